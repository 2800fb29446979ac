#pragma once

#include "core/tcolor.h"
#include "core/tfont.h"
#include "widgets/panel.h"

// The small "C" panel of an appearance row: it holds the row's colour (the value the
// settings file stores) and shows it by being filled with it.
class ColourSwatch : public Panel
{
    Q_OBJECT
public:
    explicit ColourSwatch(QWidget *parent = nullptr);

    TColor colour() const { return m_colour; }
    void setColour(TColor colour);

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void paintColour();
    TColor m_colour = clBtnFace;
};

// The small "F" panel of an appearance row: it holds the row's font and draws its "F" in it.
class FontSwatch : public Panel
{
    Q_OBJECT
public:
    explicit FontSwatch(QWidget *parent = nullptr);

    const TFont &storedFont() const { return m_font; }
    void setStoredFont(const TFont &font);

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    TFont m_font;
};

// Gives a control the colour of an appearance area (its background) and the font (face,
// size, style, and the text colour).
void applyColour(QWidget *control, TColor colour);
void applyFont(QWidget *control, const TFont &font);
