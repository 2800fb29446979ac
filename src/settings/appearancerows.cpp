/*
 * Keeps three places in step for each row: the swatch, the preview and the styled control. A
 * chooser edits a copy of the swatch's value, which is written back on confirmation; the preview
 * and the control are then set from the swatch. The resets give one default to all three.
 */
#include "settings/appearancerows.h"

#include "settings/swatches.h"
#include "widgets/services.h"

// The page is held by reference and must outlive this object; the control pointers are copied.
AppearanceRows::AppearanceRows(const SettingsPageUi &page, const Controls &styled)
    : m_page(page), m_styled(styled)
{
}

void AppearanceRows::applyAll() const
{
    for (int row = 0; row < AppearanceAreaCount; ++row)
        applyColour(m_styled[row], m_page.Colour[row]->colour());
    for (int row = 0; row < AppearanceAreaCount; ++row)
        applyFont(m_styled[row], m_page.Font[row]->storedFont());
    for (int row = 0; row < AppearanceAreaCount; ++row)
        applyColour(m_page.Preview[row], m_page.Colour[row]->colour());
    for (int row = 0; row < AppearanceAreaCount; ++row)
        applyFont(m_page.Preview[row], m_page.Font[row]->storedFont());
}

// The row indexes the arrays unchecked, so it must lie in 0..AppearanceAreaCount - 1.
void AppearanceRows::chooseColour(QWidget *parent, int row) const
{
    ColourSwatch *swatch = m_page.Colour[row];
    TColor colour = swatch->colour();
    if (SystemServices::instance().chooseColour(parent, colour))
        swatch->setColour(colour);
    // Runs after a cancel too, when the swatch still holds its old colour.
    applyColour(m_page.Preview[row], swatch->colour());
    applyColour(m_styled[row], swatch->colour());
}

void AppearanceRows::chooseFont(QWidget *parent, int row) const
{
    FontSwatch *swatch = m_page.Font[row];
    TFont font = swatch->storedFont();
    if (SystemServices::instance().chooseFont(parent, font))
        swatch->setStoredFont(font);
    if (row == 0) {
        // The toolbar's captions are always black once its font has been chosen, even after
        // a cancel; only All Fonts brings back the window text colour.
        TFont black = swatch->storedFont();
        black.setColor(clBlack);
        // Stored before the two calls below, which read the swatch again and so pass on the black
        // font.
        swatch->setStoredFont(black);
    }
    applyFont(m_page.Preview[row], swatch->storedFont());
    applyFont(m_styled[row], swatch->storedFont());
}

void AppearanceRows::resetColours() const
{
    for (int row = 0; row < AppearanceAreaCount; ++row)
        m_page.Colour[row]->setColour(AppearanceAreas[row].defaultColour);
    for (int row = 0; row < AppearanceAreaCount; ++row)
        applyColour(m_page.Preview[row], AppearanceAreas[row].defaultColour);
    for (int row = 0; row < AppearanceAreaCount; ++row)
        applyColour(m_styled[row], AppearanceAreas[row].defaultColour);
}

void AppearanceRows::resetFonts() const
{
    // This replaces each stored font whole, text colour included, so the black set on row 0 by
    // chooseFont goes too.
    const TFont font = TFont::mainWindowFont();
    for (int row = 0; row < AppearanceAreaCount; ++row)
        m_page.Font[row]->setStoredFont(font);
    for (int row = 0; row < AppearanceAreaCount; ++row)
        applyFont(m_page.Preview[row], font);
    for (int row = 0; row < AppearanceAreaCount; ++row)
        applyFont(m_styled[row], font);
}
