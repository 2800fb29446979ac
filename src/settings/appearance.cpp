#include "settings/appearance.h"

#include <QGuiApplication>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace Appearance {

namespace {

struct PaletteEntry
{
    QPalette::ColorGroup group;
    QPalette::ColorRole role;
};

constexpr auto A = QPalette::Active;
constexpr auto I = QPalette::Inactive;
constexpr auto D = QPalette::Disabled;

// The desktop's system colours by index, each on the palette entry drawn in the same place.
constexpr std::array<std::optional<PaletteEntry>, TColors::SystemColorCount> SystemEntries = {{
    PaletteEntry{A, QPalette::Button},          // 0 scroll bar
    PaletteEntry{A, QPalette::Dark},            // 1 desktop background
    PaletteEntry{A, QPalette::Highlight},       // 2 active caption
    PaletteEntry{I, QPalette::Highlight},       // 3 inactive caption
    PaletteEntry{A, QPalette::Window},          // 4 menu
    PaletteEntry{A, QPalette::Base},            // 5 window
    PaletteEntry{A, QPalette::Shadow},          // 6 window frame
    PaletteEntry{A, QPalette::WindowText},      // 7 menu text
    PaletteEntry{A, QPalette::Text},            // 8 window text
    PaletteEntry{A, QPalette::HighlightedText}, // 9 caption text
    PaletteEntry{A, QPalette::Window},          // 10 active border
    PaletteEntry{I, QPalette::Window},          // 11 inactive border
    PaletteEntry{A, QPalette::Mid},             // 12 application workspace
    PaletteEntry{A, QPalette::Highlight},       // 13 highlight
    PaletteEntry{A, QPalette::HighlightedText}, // 14 highlight text
    PaletteEntry{A, QPalette::Button},          // 15 button face
    PaletteEntry{A, QPalette::Dark},            // 16 button shadow
    PaletteEntry{D, QPalette::Text},            // 17 gray text
    PaletteEntry{A, QPalette::ButtonText},      // 18 button text
    PaletteEntry{I, QPalette::HighlightedText}, // 19 inactive caption text
    PaletteEntry{A, QPalette::Light},           // 20 button highlight
    PaletteEntry{A, QPalette::Shadow},          // 21 3D dark shadow
    PaletteEntry{A, QPalette::Midlight},        // 22 3D light
    PaletteEntry{A, QPalette::ToolTipText},     // 23 info text
    PaletteEntry{A, QPalette::ToolTipBase},     // 24 info background
    std::nullopt,                               // 25 unused
    PaletteEntry{A, QPalette::Link},            // 26 hot-tracked item
    PaletteEntry{A, QPalette::Highlight},       // 27 active caption gradient
    PaletteEntry{I, QPalette::Highlight},       // 28 inactive caption gradient
    PaletteEntry{A, QPalette::Highlight},       // 29 menu highlight
    PaletteEntry{A, QPalette::Window},          // 30 menu bar
}};

// Past this a font is no longer text on a window; a damaged file must not make Qt rasterise
// glyphs of millions of pixels.
constexpr int MaxPixelSize = 1024;

} // namespace

QColor systemColor(int index, const QPalette &palette)
{
    if (index < 0 || index >= TColors::SystemColorCount || !SystemEntries[size_t(index)])
        return QColor(Qt::black);
    const PaletteEntry entry = *SystemEntries[size_t(index)];
    return palette.color(entry.group, entry.role);
}

QColor toQColor(TColor color, const QPalette &palette)
{
    if (TColors::isSystemColor(color))
        return systemColor(TColors::systemColorIndex(color), palette);
    return QColor(TColors::red(color), TColors::green(color), TColors::blue(color));
}

QColor toQColor(TColor color)
{
    return toQColor(color, QGuiApplication::palette());
}

TColor fromQColor(const QColor &color)
{
    const QColor rgb = color.toRgb();
    return TColors::rgb(rgb.red(), rgb.green(), rgb.blue());
}

QFont toQFont(const TFont &tfont)
{
    QFont font(tfont.name());
    const bool fixed = tfont.pitch() == TFont::Pitch::fpFixed;
    font.setStyleHint(fixed ? QFont::TypeWriter : QFont::SansSerif);
    font.setFixedPitch(fixed);
    if (tfont.height() < 0) {
        // The character height is the em height Qt's pixel size means.
        font.setPixelSize(int(std::clamp<qint64>(-qint64(tfont.height()), 1, MaxPixelSize)));
    } else if (tfont.size() != 0) {
        // A positive height is a cell height; its size (then negative) still gives the points.
        font.setPointSize(
            int(std::clamp<qint64>(std::llabs(qint64(tfont.size())), 1, MaxPixelSize)));
    }
    font.setBold(tfont.style().testFlag(TFont::fsBold));
    font.setItalic(tfont.style().testFlag(TFont::fsItalic));
    font.setUnderline(tfont.style().testFlag(TFont::fsUnderline));
    font.setStrikeOut(tfont.style().testFlag(TFont::fsStrikeOut));
    return font;
}

TFont fromChosenFont(const TFont &start, const QFont &chosen, std::optional<QColor> changedColor)
{
    TFont font = start;
    font.setName(chosen.family());
    if (chosen.pixelSize() > 0) {
        font.setHeight(-chosen.pixelSize());
    } else if (chosen.pointSizeF() > 0) {
        font.setHeight(-int(std::lround(chosen.pointSizeF() * font.pixelsPerInch() / 72.0)));
    }
    TFont::Style style;
    // Qt's weights are on the same 100..900 scale; anything heavier than normal counts as bold.
    if (chosen.weight() > QFont::Normal)
        style |= TFont::fsBold;
    if (chosen.italic())
        style |= TFont::fsItalic;
    if (chosen.underline())
        style |= TFont::fsUnderline;
    if (chosen.strikeOut())
        style |= TFont::fsStrikeOut;
    font.setStyle(style);
    if (changedColor)
        font.setColor(fromQColor(*changedColor));
    return font;
}

} // namespace Appearance
