#pragma once

#include <QByteArray>
#include <QString>

// Lossless bytes <-> text for files in the locale's encoding (UTF-8). Valid UTF-8 decodes
// as usual; every byte that is not part of a valid sequence becomes the lone surrogate
// U+DC80 + byte, which valid UTF-8 can never produce, and turns back into that same byte
// on encoding. A Windows-1252 note thus survives an open and a save byte for byte.
namespace ByteText {

// Byte b (0x80..0xFF) that is no part of valid UTF-8 is the lone surrogate EscapeBase + b.
inline constexpr char16_t EscapeBase = 0xDC00;
inline constexpr QChar escaped(unsigned char byte)
{
    return QChar(char16_t(EscapeBase + byte));
}

// The length of the valid UTF-8 sequence at p (at most `left` bytes) and its code point, or
// 0 when it is not one: no overlong forms, no surrogates, nothing above U+10FFFF.
int utf8Sequence(const unsigned char *p, qsizetype left, char32_t &codePoint);

QString decode(QByteArrayView bytes);
QByteArray encode(QStringView text);

// True when the text holds an escaped byte (so it did not come from valid UTF-8).
bool hasEscapedBytes(QStringView text);

// For display where a lone surrogate would be meaningless: escaped bytes become U+FFFD.
QString displayable(QStringView text);

// For file names on screen and in messages: each escaped byte is shown as "\xE9", so a name
// that is not valid UTF-8 shows which bytes it holds and never looks like a name holding a
// real U+FFFD. Characters that hide or reorder what is around them (zero-width characters,
// bidirectional controls) are shown as "\u200B" the same way, so no name passes for another.
// Text without either is returned as it is.
QString visible(QStringView text);

} // namespace ByteText
