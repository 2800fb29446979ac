/*
 * Turns settings values into text and back with free functions that keep no state between calls.
 * Most readers that can fail return an empty optional, so the caller decides what stands in;
 * integers, colours and styles also have readers that always yield a value. Integer parsing
 * underlies colours and quads, while one word splitter serves both styles and quads. Name tables
 * tie the written words to TFont's enums, so table order matters in both directions.
 */
#include "core/valuecodec.h"

#include <limits>

namespace ValueCodec {

namespace {

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// Words between any of the given separator characters; runs of separators yield no empty words.
template <typename Visit> void forEachWord(QStringView text, QStringView separators, Visit visit)
{
    qsizetype start = -1;
    // Runs one step past the last character: the end counts as a separator, which delivers a word
    // that reaches it. The size test comes first, so text[i] is not read there.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const bool separator = i == text.size() || separators.contains(text[i]);
        if (separator && start >= 0) {
            if (!visit(text.sliced(start, i - start)))
                return;
            start = -1;
        } else if (!separator && start < 0) {
            start = i;
        }
    }
}

// Paired by index with StyleFlags; the order here is also the order in which encodeStyle writes.
constexpr std::array<const char16_t *, 4> StyleNames = {u"fsBold", u"fsItalic", u"fsUnderline",
                                                        u"fsStrikeOut"};
constexpr std::array<TFont::StyleFlag, 4> StyleFlags = {TFont::fsBold, TFont::fsItalic,
                                                        TFont::fsUnderline, TFont::fsStrikeOut};
// Indexed by the numeric value of TFont::Pitch, so it must follow that enum's order.
constexpr std::array<const char16_t *, 3> PitchNames = {u"fpDefault", u"fpVariable", u"fpFixed"};

} // namespace

QString encodeInteger(qint32 value)
{
    return QString::number(value);
}

std::optional<qint32> tryParseInteger(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && isBlank(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }
    bool hex = false;
    if (i < text.size() && text[i] == u'$') {
        hex = true;
        ++i;
    } else if (i + 1 < text.size() && text[i] == u'0' &&
               (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        hex = true;
        i += 2;
    }
    // Catches an empty text as well as a lone sign, "$" or "0x", none of which has a digit.
    if (i == text.size())
        return std::nullopt;

    if (hex) {
        quint64 pattern = 0;
        for (; i < text.size(); ++i) {
            const int digit = hexDigit(text[i]);
            if (digit < 0)
                return std::nullopt;
            pattern = pattern * 16 + quint64(digit);
            // Tested after each digit, so the 64-bit pattern cannot overflow however long the text
            // is; leading zeros cost nothing.
            if (pattern > 0xFFFFFFFFu)
                return std::nullopt;
        }
        // A sign negates modulo 2^32: "-$1" becomes 0xFFFFFFFF, which reads as -1, the same as
        // "$FFFFFFFF".
        const quint32 bits = negative ? quint32(0u - quint32(pattern)) : quint32(pattern);
        return qint32(bits);
    }

    // The negative side reaches one further: "-2147483648" is read, "2147483648" is not.
    // Magnitudes are kept in 64 bits so that both limits fit.
    const qint64 limit = negative ? -qint64(std::numeric_limits<qint32>::min())
                                  : qint64(std::numeric_limits<qint32>::max());
    qint64 magnitude = 0;
    for (; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        // Trailing blanks are refused here too: "12 " is unreadable, though " 12" gives 12.
        if (u < u'0' || u > u'9')
            return std::nullopt;
        magnitude = magnitude * 10 + (u - u'0');
        if (magnitude > limit)
            return std::nullopt;
    }
    return qint32(negative ? -magnitude : magnitude);
}

qint32 parseInteger(QStringView text)
{
    return tryParseInteger(text).value_or(0);
}

QString encodeBoolean(bool value)
{
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

std::optional<bool> parseBoolean(QStringView text)
{
    if (text.compare(u"True", Qt::CaseInsensitive) == 0)
        return true;
    if (text.compare(u"False", Qt::CaseInsensitive) == 0)
        return false;
    return std::nullopt;
}

QString encodePitch(TFont::Pitch pitch)
{
    return QString::fromUtf16(PitchNames[size_t(pitch)]);
}

std::optional<TFont::Pitch> parsePitch(QStringView text)
{
    for (size_t i = 0; i < PitchNames.size(); ++i) {
        if (text.compare(QStringView(PitchNames[i]), Qt::CaseInsensitive) == 0)
            return TFont::Pitch(i);
    }
    return std::nullopt;
}

QString trimText(QStringView text)
{
    auto isTrimmed = [](QChar c) { return c.unicode() <= 0x20 || c.unicode() == 0x7F; };
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isTrimmed(text[begin]))
        ++begin;
    while (end > begin && isTrimmed(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin).toString();
}

QString encodeText(QStringView text)
{
    const QString trimmed = trimText(text);
    // The size test guards front() and back() against an empty string and leaves a lone quote
    // character unwrapped. With it, 'a' in single quotes is written as "'a'".
    if (trimmed.size() >= 2 && trimmed.front() == trimmed.back() &&
        (trimmed.front() == u'"' || trimmed.front() == u'\''))
        return u'"' + trimmed + u'"';
    return trimmed;
}

QString parseText(QStringView text)
{
    return trimText(text);
}

std::optional<QString> parseFontName(QStringView text)
{
    if (text.isEmpty())
        return std::nullopt;
    // A temporary font does the cutting, so the length limit and the care for surrogate pairs stay
    // in TFont::setName alone.
    TFont cut;
    cut.setName(text.toString());
    return cut.name();
}

QString encodeStyle(TFont::Style style)
{
    QString out = QStringLiteral("[");
    for (size_t i = 0; i < StyleFlags.size(); ++i) {
        if (!style.testFlag(StyleFlags[i]))
            continue;
        // Longer than the opening bracket means a name has already been written, so a comma is
        // due.
        if (out.size() > 1)
            out += u',';
        out += QStringView(StyleNames[i]);
    }
    out += u']';
    return out;
}

TFont::Style parseStyle(QStringView text)
{
    TFont::Style style;
    forEachWord(text, u" \t,[]", [&style](QStringView word) {
        for (size_t i = 0; i < StyleNames.size(); ++i) {
            // Flags are OR-ed in, so repeated names and their order make no difference.
            if (word.compare(QStringView(StyleNames[i]), Qt::CaseInsensitive) == 0)
                style |= StyleFlags[i];
        }
        return true;
    });
    return style;
}

QString encodeColor(TColor color)
{
    return QString::number(color);
}

TColor parseColor(QStringView text)
{
    // Unreadable text gives colour 0, not an empty answer.
    return parseInteger(text);
}

QString encodeQuad(const std::array<qint32, 4> &values)
{
    return QStringLiteral("%1,%2,%3,%4")
        .arg(values[0])
        .arg(values[1])
        .arg(values[2])
        .arg(values[3]);
}

std::array<qint32, 4> parseQuad(QStringView text, const std::array<qint32, 4> &fallback)
{
    std::array<qint32, 4> values = fallback;
    size_t index = 0;
    forEachWord(text, u" \t,", [&](QStringView word) {
        // An unreadable word still uses up its position: "5,x,7" sets the first and third values
        // and leaves the other two at the fallback. An empty field does not, since "5,,7" holds
        // just two words and 7 lands second.
        if (const auto value = tryParseInteger(word))
            values[index] = *value;
        // Stopping after the fourth word keeps `index` in range; further words are ignored.
        return ++index < values.size();
    });
    return values;
}

QString taggedKey(QStringView key, QSize screen)
{
    return QStringLiteral("%1(%2x%3)").arg(key).arg(screen.width()).arg(screen.height());
}

WindowShow windowShowFromShowCmd(int showCmd)
{
    // Several commands share a state, so a round trip may change the number: 7 is read as
    // Minimized and written back as 2.
    switch (showCmd) {
    case 2:
    case 6:
    case 7:
        return WindowShow::Minimized;
    case 3:
        return WindowShow::Maximized;
    default:
        return WindowShow::Normal;
    }
}

int showCmdFromWindowShow(WindowShow show)
{
    switch (show) {
    case WindowShow::Minimized:
        return ShowCommandMinimized;
    case WindowShow::Maximized:
        return ShowCommandMaximized;
    case WindowShow::Normal:
        break;
    }
    return ShowCommandNormal;
}

} // namespace ValueCodec
