#include "core/tfont.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace {

// a * b / c rounded to the nearest integer, halves away from zero, kept within 32 bits so that
// a hand-edited size of two billion points cannot overflow into a small or positive height.
int mulDivRounded(qint64 a, qint64 b, qint64 c)
{
    const qint64 product = a * b;
    const qint64 magnitude = (std::llabs(product) + c / 2) / c;
    const qint64 result = product < 0 ? -magnitude : magnitude;
    if (result > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    if (result < std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    return int(result);
}

} // namespace

TFont::TFont(int pixelsPerInch)
    : m_pixelsPerInch(pixelsPerInch > 0 ? pixelsPerInch : DefaultPixelsPerInch)
{
}

TFont TFont::mainWindowFont(int pixelsPerInch)
{
    TFont font(pixelsPerInch);
    font.setName(QStringLiteral("MS Sans Serif"));
    font.setSize(8);
    return font;
}

void TFont::setCharset(int charset)
{
    if (charset >= 0 && charset <= 255)
        m_charset = charset;
}

void TFont::setName(const QString &name)
{
    qsizetype length = std::min<qsizetype>(name.size(), MaxNameLength);
    // Never keep half of a surrogate pair at the cut.
    if (length < name.size() && length > 0 && name.at(length - 1).isHighSurrogate() &&
        name.at(length).isLowSurrogate())
        --length;
    m_name = name.left(length);
}

int TFont::size() const
{
    return mulDivRounded(-qint64(m_height), 72, m_pixelsPerInch);
}

void TFont::setSize(int points)
{
    m_height = mulDivRounded(-qint64(points), m_pixelsPerInch, 72);
}
