#pragma once

#include "core/tcolor.h"
#include "core/tfont.h"

#include <QColor>
#include <QDialog>
#include <QFont>

class QComboBox;
class QFontDialog;

// The colour chooser: opens at `colour` (a system colour shows as its current RGB value)
// with the custom colours in view; they last while the program runs. True and an RGB
// colour in `colour` when the user confirms.
bool runColourChooser(QWidget *parent, TColor &colour);

// The font chooser: Qt's font panel, which offers face, style, size, underline and
// strike-out, with a text colour list beside it, since Qt's own chooser has no colour.
// Its answer follows the stored font's rules: whatever the user did not touch stays as it
// was, so a face the desktop lacks, shown as its stand-in, comes back under its own name.
class FontChooser : public QDialog
{
    Q_OBJECT
public:
    explicit FontChooser(const TFont &start, QWidget *parent = nullptr);

    // The start font with the user's choices applied.
    TFont chosenFont() const;

    QFontDialog *fontPanel() const { return m_panel; }
    QComboBox *colourList() const { return m_colours; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TFont m_start;
    QFont m_shownAtStart; // what the panel made of the start font
    int m_startColourIndex = 0;
    QFontDialog *m_panel = nullptr;
    QComboBox *m_colours = nullptr;
};

// Runs the font chooser; true and the chosen font in `font` when the user confirms.
bool runFontChooser(QWidget *parent, TFont &font);
