#pragma once

#include "core/tcolor.h"

#include <array>

class ColourSwatch;
class FontSwatch;
class Panel;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QToolButton;

// One styled region of the main window with its row on the settings page.
struct AppearanceArea
{
    const char *name;    // "Toolbar" -> ColourToolbar, FontToolbar, PreviewToolbar
    const char *caption; // the preview's caption
    TColor defaultColour;
};

inline constexpr int AppearanceAreaCount = 7;
inline constexpr std::array<AppearanceArea, AppearanceAreaCount> AppearanceAreas{{
    {"Toolbar", " Toolbar", clBtnFace},
    {"Left", " Left Header", clBtnFace},
    {"Right", " Right Header", clBtnFace},
    {"FileBrowse", " File Browser", clWindow},
    {"TagBrowse", " Tag Browser", clWindow},
    {"Tags", " Tag Display", clWindow},
    {"Text", " Text Window", clWindow},
}};

// The controls of the settings page, which fills the window in place of the toolbar, the
// side panel and the editor while it is open. The swatches hold the values the settings
// file stores; the previews and the styled controls are copies of them.
class SettingsPageUi
{
public:
    void setupSettingsPage(Panel *settingsPanel);

    QScrollArea *ScrollBox = nullptr;
    Panel *SettingsHeader = nullptr;
    QFrame *SettingsBevel = nullptr;
    Panel *SettingsClosePanel = nullptr;
    QToolButton *SettingsClose2 = nullptr;
    QLineEdit *TitleText = nullptr;
    QLabel *TitleLabel = nullptr;
    QGroupBox *TBGroup = nullptr;
    std::array<QLineEdit *, 10> QuilText{}; // Quil01Text .. Quil10Text
    QGroupBox *ColourGroup = nullptr;
    std::array<ColourSwatch *, AppearanceAreaCount> Colour{}; // ColourToolbar .. ColourText
    std::array<FontSwatch *, AppearanceAreaCount> Font{};     // FontToolbar .. FontText
    std::array<Panel *, AppearanceAreaCount> Preview{};       // PreviewToolbar .. PreviewText
    QGroupBox *ResetGroup = nullptr;
    QPushButton *ResetColours = nullptr;
    QPushButton *ResetFonts = nullptr;
    QFrame *Bevel1 = nullptr;
    QLabel *SetOKLabel = nullptr;
    QPushButton *SettingsClose = nullptr;
};
