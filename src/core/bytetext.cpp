#include "core/bytetext.h"

#include <algorithm>

namespace ByteText {

namespace {

// QString::fromUtf8 drops a byte-order mark at the start of what it is given. A run handed to
// it here can start anywhere in the file, and a mark is an ordinary character to us whose
// bytes must come back on encoding.
void appendUtf8(QString &out, const char *p, qsizetype n)
{
    while (n >= 3 && p[0] == '\xEF' && p[1] == '\xBB' && p[2] == '\xBF') {
        out.append(QChar(char16_t(0xFEFF)));
        p += 3;
        n -= 3;
    }
    out.append(QString::fromUtf8(p, n));
}

bool isEscape(char16_t c)
{
    return c >= EscapeBase + 0x80 && c <= EscapeBase + 0xFF;
}

} // namespace

int utf8Sequence(const unsigned char *p, qsizetype left, char32_t &codePoint)
{
    const unsigned char c = p[0];
    if (c < 0x80) {
        codePoint = c;
        return 1;
    }
    int length;
    char32_t least;
    if ((c & 0xE0) == 0xC0) {
        length = 2;
        least = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
        length = 3;
        least = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
        length = 4;
        least = 0x10000;
    } else {
        return 0;
    }
    if (left < length)
        return 0;
    char32_t cp = c & (0x7F >> length);
    for (int i = 1; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    codePoint = cp;
    return length;
}

QString decode(QByteArrayView bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const qsizetype n = bytes.size();
    // Fast path: pure ASCII or valid UTF-8 is the common case.
    qsizetype i = 0;
    while (i < n && p[i] < 0x80)
        ++i;
    if (i == n)
        return QString::fromLatin1(bytes.data(), n);

    QString out;
    out.reserve(n);
    out.append(QLatin1StringView(bytes.data(), i));
    qsizetype runStart = i;
    while (i < n) {
        char32_t codePoint;
        const int len = utf8Sequence(p + i, n - i, codePoint);
        if (len > 0) {
            i += len;
            continue;
        }
        if (i > runStart)
            appendUtf8(out, bytes.data() + runStart, i - runStart);
        out.append(QChar(char16_t(EscapeBase + p[i])));
        ++i;
        runStart = i;
    }
    if (i > runStart)
        appendUtf8(out, bytes.data() + runStart, i - runStart);
    return out;
}

QByteArray encode(QStringView text)
{
    if (!hasEscapedBytes(text))
        return text.toUtf8();
    QByteArray out;
    out.reserve(text.size() * 3 / 2);
    qsizetype runStart = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (!isEscape(c))
            continue;
        // A genuine surrogate pair never starts with a low surrogate, but guard anyway.
        if (i > 0 && QChar::isHighSurrogate(text[i - 1].unicode()))
            continue;
        out.append(text.mid(runStart, i - runStart).toUtf8());
        out.append(char(c - EscapeBase));
        runStart = i + 1;
    }
    out.append(text.mid(runStart).toUtf8());
    return out;
}

bool hasEscapedBytes(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isEscape(text[i].unicode()) &&
            !(i > 0 && QChar::isHighSurrogate(text[i - 1].unicode())))
            return true;
    }
    return false;
}

QString displayable(QStringView text)
{
    QString out = text.toString();
    for (qsizetype i = 0; i < out.size(); ++i) {
        if (isEscape(out[i].unicode()) && !(i > 0 && out[i - 1].isHighSurrogate()))
            out[i] = QChar::ReplacementCharacter;
    }
    return out;
}

// Characters that change how a name looks without showing themselves: zero-width ones,
// which hide inside a name ("a\u200Bb" looks like "ab"), and the bidirectional controls,
// which reorder it ("\u202Egnp.exe" looks like "exe.png").
static bool misleads(char16_t c)
{
    return (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2060 && c <= 0x2069) || c == 0x061C || c == 0xFEFF;
}

QString visible(QStringView text)
{
    const bool plain = std::none_of(text.begin(), text.end(), [](QChar c) {
        return isEscape(c.unicode()) || misleads(c.unicode());
    });
    if (plain)
        return text.toString();
    QString out;
    out.reserve(text.size() + 16);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (isEscape(c) && !(i > 0 && QChar::isHighSurrogate(text[i - 1].unicode())))
            out.append(QLatin1String("\\x") +
                       QString::number(unsigned(c - EscapeBase), 16).toUpper());
        else if (misleads(c))
            out.append(QLatin1String("\\u") +
                       QStringLiteral("%1").arg(unsigned(c), 4, 16, QLatin1Char('0')).toUpper());
        else
            out.append(QChar(c));
    }
    return out;
}

} // namespace ByteText
