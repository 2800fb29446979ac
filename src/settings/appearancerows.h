#pragma once

#include "settings/settingspageui.h"

#include <array>

class QWidget;

// The seven appearance rows of the settings page and the window controls they style. A
// row's swatches hold its colour and font; its preview and its styled control show copies.
class AppearanceRows
{
public:
    using Controls = std::array<QWidget *, AppearanceAreaCount>;

    AppearanceRows(const SettingsPageUi &page, const Controls &styled);

    // Copies every swatch onto the styled controls and the previews.
    void applyAll() const;
    // Opens the chooser at the row's value; a confirmed choice goes to the swatch, and the
    // swatch's value (chosen or not) to the preview and the styled control.
    void chooseColour(QWidget *parent, int row) const;
    void chooseFont(QWidget *parent, int row) const;
    // Every row back to its area's default colour, or to the main window's font.
    void resetColours() const;
    void resetFonts() const;

private:
    const SettingsPageUi &m_page;
    Controls m_styled;
};
