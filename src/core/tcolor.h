#pragma once

#include <QtGlobal>

// A colour as the settings file and the appearance areas keep it: a signed 32-bit value that
// is either a fixed RGB colour (red + 256 green + 65536 blue) or, with the top bit set, one of
// the desktop's system colours, which follows the desktop's colour scheme.
using TColor = qint32;

namespace TColors {

inline constexpr TColor SystemColorFlag = TColor(0x80000000u);

constexpr TColor systemColor(int index)
{
    return TColor(0x80000000u | (quint32(index) & 0xFFu));
}

constexpr TColor rgb(int red, int green, int blue)
{
    return TColor((quint32(red) & 0xFFu) | ((quint32(green) & 0xFFu) << 8) |
                  ((quint32(blue) & 0xFFu) << 16));
}

constexpr bool isSystemColor(TColor color)
{
    return color < 0;
}

// Only the low byte names the system colour; the rest of a negative value is ignored, as the
// desktop itself does when it resolves one.
constexpr int systemColorIndex(TColor color)
{
    return int(quint32(color) & 0xFFu);
}

// Values above 0x00FFFFFF that are not system colours carry flag bits in their top byte;
// only the low three bytes are a colour.
constexpr int red(TColor color)
{
    return int(quint32(color) & 0xFFu);
}
constexpr int green(TColor color)
{
    return int((quint32(color) >> 8) & 0xFFu);
}
constexpr int blue(TColor color)
{
    return int((quint32(color) >> 16) & 0xFFu);
}

// The desktop's system colour indices; index 25 is unused.
inline constexpr int SystemColorCount = 31;

} // namespace TColors

inline constexpr TColor clScrollBar = TColors::systemColor(0);
inline constexpr TColor clBackground = TColors::systemColor(1);
inline constexpr TColor clActiveCaption = TColors::systemColor(2);
inline constexpr TColor clInactiveCaption = TColors::systemColor(3);
inline constexpr TColor clMenu = TColors::systemColor(4);
inline constexpr TColor clWindow = TColors::systemColor(5);
inline constexpr TColor clWindowFrame = TColors::systemColor(6);
inline constexpr TColor clMenuText = TColors::systemColor(7);
inline constexpr TColor clWindowText = TColors::systemColor(8);
inline constexpr TColor clCaptionText = TColors::systemColor(9);
inline constexpr TColor clActiveBorder = TColors::systemColor(10);
inline constexpr TColor clInactiveBorder = TColors::systemColor(11);
inline constexpr TColor clAppWorkSpace = TColors::systemColor(12);
inline constexpr TColor clHighlight = TColors::systemColor(13);
inline constexpr TColor clHighlightText = TColors::systemColor(14);
inline constexpr TColor clBtnFace = TColors::systemColor(15);
inline constexpr TColor clBtnShadow = TColors::systemColor(16);
inline constexpr TColor clGrayText = TColors::systemColor(17);
inline constexpr TColor clBtnText = TColors::systemColor(18);
inline constexpr TColor clInactiveCaptionText = TColors::systemColor(19);
inline constexpr TColor clBtnHighlight = TColors::systemColor(20);
inline constexpr TColor cl3DDkShadow = TColors::systemColor(21);
inline constexpr TColor cl3DLight = TColors::systemColor(22);
inline constexpr TColor clInfoText = TColors::systemColor(23);
inline constexpr TColor clInfoBk = TColors::systemColor(24);
inline constexpr TColor clHotLight = TColors::systemColor(26);
inline constexpr TColor clGradientActiveCaption = TColors::systemColor(27);
inline constexpr TColor clGradientInactiveCaption = TColors::systemColor(28);
inline constexpr TColor clMenuHighlight = TColors::systemColor(29);
inline constexpr TColor clMenuBar = TColors::systemColor(30);

inline constexpr TColor clBlack = 0;

static_assert(clBtnFace == TColor(0x8000000Fu) && clBtnFace == -2147483633);
static_assert(clWindow == -2147483643 && clWindowText == -2147483640);
