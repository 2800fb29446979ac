#pragma once

#include "core/tcolor.h"
#include "core/tfont.h"
#include "widgets/panel.h"

// The part both swatches share: a small panel that acts as a button. It takes the focus in
// the Tab chain and Space or Enter opens its chooser as a click does, so colours and fonts
// can be chosen without a mouse.
class SwatchButton : public Panel
{
    Q_OBJECT
public:
    explicit SwatchButton(QWidget *parent = nullptr);

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
};

// The small "C" panel of an appearance row: it holds the row's colour (the value the
// settings file stores) and shows it by being filled with it.
class ColourSwatch : public SwatchButton
{
    Q_OBJECT
public:
    explicit ColourSwatch(QWidget *parent = nullptr);

    TColor colour() const { return m_colour; }
    void setColour(TColor colour);

protected:
    void changeEvent(QEvent *event) override;

private:
    void paintColour();
    TColor m_colour = clBtnFace;
};

// The small "F" panel of an appearance row: it holds the row's font and draws its "F" in it.
class FontSwatch : public SwatchButton
{
    Q_OBJECT
public:
    explicit FontSwatch(QWidget *parent = nullptr);

    const TFont &storedFont() const { return m_font; }
    void setStoredFont(const TFont &font);

private:
    void describeFont();
    TFont m_font;
};

// Gives a control the colour of an appearance area (its background) and the font (face,
// size, style, and the text colour).
void applyColour(QWidget *control, TColor colour);
void applyFont(QWidget *control, const TFont &font);
