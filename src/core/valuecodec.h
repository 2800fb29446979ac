#pragma once

#include "core/tcolor.h"
#include "core/tfont.h"

#include <QSize>
#include <QString>

#include <array>
#include <optional>

// The written forms of the settings file's values and the forgiving parsers that read them
// back: a hand-edited or damaged value never stops a restore, it falls back by its kind.
namespace ValueCodec {

// Integers: a signed 32-bit decimal is written. Reading allows leading blanks, one sign, and
// hexadecimal digits after "$" or "0x". A hexadecimal value is a 32-bit pattern, so "$8000000F"
// reads as the system colour it spells. A decimal value outside 32 bits, more than eight
// significant hexadecimal digits, or any other character makes the value unreadable: nothing
// is returned by tryParseInteger, and parseInteger gives 0 as it does for an empty value.
QString encodeInteger(qint32 value);
std::optional<qint32> tryParseInteger(QStringView text);
qint32 parseInteger(QStringView text);

// "True" / "False"; reading ignores case, and anything else (including "0" and "1") is no
// answer, so the caller keeps what it had.
QString encodeBoolean(bool value);
std::optional<bool> parseBoolean(QStringView text);

QString encodePitch(TFont::Pitch pitch);
std::optional<TFont::Pitch> parsePitch(QStringView text);

// Blanks and control characters at either end never survive a save or a restore.
QString trimText(QStringView text);
// The trimmed text; one that begins and ends with the same quote character goes inside one
// more pair of double quotes, since reading removes one pair.
QString encodeText(QStringView text);
QString parseText(QStringView text);

// A face name is cut to the 31 characters a font can hold; an empty value names no face and
// gives no answer.
std::optional<QString> parseFontName(QStringView text);

// "[fsBold,fsItalic,fsUnderline,fsStrikeOut]" in that order, "[]" for none. Reading takes the
// words between blanks, commas and brackets, matches style names without regard to case and
// ignores other words; the result is the whole set, so a value naming no style clears it.
QString encodeStyle(TFont::Style style);
TFont::Style parseStyle(QStringView text);

QString encodeColor(TColor color);
TColor parseColor(QStringView text);

// Four numbers "%d,%d,%d,%d" of the window placement. Reading splits at runs of blanks and
// commas; a missing or unreadable word takes the fallback at its position.
QString encodeQuad(const std::array<qint32, 4> &values);
std::array<qint32, 4> parseQuad(QStringView text, const std::array<qint32, 4> &fallback);

// The key directly followed by the screen size: "NormPos(1024x768)".
QString taggedKey(QStringView key, QSize screen);

// The window states the stored show command stands for.
enum class WindowShow
{
    Normal,
    Minimized,
    Maximized
};

// The show commands the file stores for each state.
inline constexpr int ShowCommandNormal = 1;
inline constexpr int ShowCommandMinimized = 2;
inline constexpr int ShowCommandMaximized = 3;

// 1, 5, 9 normal; 2, 6, 7 minimized; 3 maximized; anything else normal.
WindowShow windowShowFromShowCmd(int showCmd);
int showCmdFromWindowShow(WindowShow show);

} // namespace ValueCodec
