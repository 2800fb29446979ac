#include "core/textmatcher.h"

#include <QChar>

#include <algorithm>
#include <cstring>
#include <unordered_map>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// Every character whose simple case folding is not itself, grouped by what it folds to.
// Built once (about a million lookups, a few milliseconds) on the first search.
const std::unordered_map<char32_t, std::vector<char32_t>> &foldGroups()
{
    static const auto groups = [] {
        std::unordered_map<char32_t, std::vector<char32_t>> map;
        for (char32_t c = 0; c <= 0x10FFFF; ++c) {
            if (c == 0xD800)
                c = 0xE000;
            const char32_t folded = QChar::toCaseFolded(c);
            if (folded != c)
                map[folded].push_back(c);
        }
        return map;
    }();
    return groups;
}

int encodeUtf8(char32_t c, unsigned char *out)
{
    if (c < 0x80) {
        out[0] = static_cast<unsigned char>(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = static_cast<unsigned char>(0xC0 | (c >> 6));
        out[1] = static_cast<unsigned char>(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = static_cast<unsigned char>(0xE0 | (c >> 12));
        out[1] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
        out[2] = static_cast<unsigned char>(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = static_cast<unsigned char>(0xF0 | (c >> 18));
    out[1] = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F));
    out[2] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
    out[3] = static_cast<unsigned char>(0x80 | (c & 0x3F));
    return 4;
}

// How often a byte turns up in notes, roughly (English prose, some markup): the rarer the
// bytes a scan looks for, the fewer candidates it has to check.
int commonness(unsigned char b)
{
    static const char order[] = " etaoinsrhldcumfpgwybvkxjqz";
    if (b >= 'A' && b <= 'Z')
        b = static_cast<unsigned char>(b - 'A' + 'a');
    if (const char *at = std::strchr(order, b); b && at)
        return 100 - int(at - order) * 3;
    if (b >= '0' && b <= '9')
        return 40;
    if (b == '\n' || b == '\r' || b == '.' || b == ',')
        return 60;
    if (b < 0x80)
        return 20;
    if (b >= 0xC2 && b <= 0xC3)
        return 25; // Latin-1 letters' lead bytes
    return 10;
}

const unsigned char *findAnyOf(const unsigned char *p, const unsigned char *end,
                               const unsigned char *set, int count)
{
    if (count == 1) {
        return static_cast<const unsigned char *>(std::memchr(p, set[0], size_t(end - p))) ?: end;
    }
#ifdef __SSE2__
    __m128i wanted[8];
    for (int i = 0; i < count; ++i)
        wanted[i] = _mm_set1_epi8(static_cast<char>(set[i]));
    while (end - p >= 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        __m128i hit = _mm_cmpeq_epi8(chunk, wanted[0]);
        for (int i = 1; i < count; ++i)
            hit = _mm_or_si128(hit, _mm_cmpeq_epi8(chunk, wanted[i]));
        if (const int mask = _mm_movemask_epi8(hit))
            return p + __builtin_ctz(unsigned(mask));
        p += 16;
    }
#endif
    for (; p < end; ++p) {
        for (int i = 0; i < count; ++i) {
            if (*p == set[i])
                return p;
        }
    }
    return end;
}

// A form is one to four bytes: comparing them in place beats a call to memcmp.
bool sameBytes(const unsigned char *p, const unsigned char *form, int length)
{
    for (int i = 0; i < length; ++i) {
        if (p[i] != form[i])
            return false;
    }
    return true;
}

} // namespace

TextMatcher::TextMatcher(QStringView query)
{
    const auto &groups = foldGroups();
    std::vector<Position> positions;
    for (qsizetype i = 0; i < query.size(); ++i) {
        char32_t c = query[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < query.size() &&
            QChar::isLowSurrogate(query[i + 1].unicode())) {
            c = QChar::surrogateToUcs4(char16_t(c), query[i + 1].unicode());
            ++i;
        } else if (QChar::isSurrogate(c) || c == 0 || c == '\n' || c == '\r') {
            return;
        }
        const char32_t folded = QChar::toCaseFolded(c);
        std::vector<char32_t> members{folded};
        if (auto it = groups.find(folded); it != groups.end())
            members.insert(members.end(), it->second.begin(), it->second.end());
        Position position;
        for (const char32_t m : members) {
            Position::Form form{};
            form.length = static_cast<unsigned char>(encodeUtf8(m, form.bytes));
            position.forms.push_back(form);
        }
        positions.push_back(std::move(position));
    }
    if (positions.empty())
        return;

    // Scan for the position whose distinct first bytes are rarest together.
    int bestCost = 0;
    for (size_t i = 0; i < positions.size(); ++i) {
        unsigned char leads[8];
        int count = 0;
        int cost = 0;
        for (const auto &form : positions[i].forms) {
            if (std::find(leads, leads + count, form.bytes[0]) != leads + count)
                continue;
            if (count == 8) {
                cost = 1 << 30;
                break;
            }
            leads[count++] = form.bytes[0];
            cost += commonness(form.bytes[0]);
        }
        if (i == 0 || cost < bestCost) {
            bestCost = cost;
            m_anchor = i;
            m_leadCount = count;
            std::copy(leads, leads + count, m_leads);
        }
    }
    m_positions = std::move(positions);
}

bool TextMatcher::matchForward(const unsigned char *p, const unsigned char *end, size_t first,
                               const unsigned char *&matchEnd) const
{
    for (size_t i = first; i < m_positions.size(); ++i) {
        bool found = false;
        for (const auto &form : m_positions[i].forms) {
            if (end - p >= form.length && sameBytes(p, form.bytes, form.length)) {
                p += form.length;
                found = true;
                break; // UTF-8 is prefix-free: at most one form fits here
            }
        }
        if (!found)
            return false;
    }
    matchEnd = p;
    return true;
}

bool TextMatcher::matchBackward(const unsigned char *begin, const unsigned char *p,
                                const unsigned char *&matchStart) const
{
    for (size_t i = m_anchor; i-- > 0;) {
        bool found = false;
        for (const auto &form : m_positions[i].forms) {
            if (p - begin >= form.length && sameBytes(p - form.length, form.bytes, form.length)) {
                p -= form.length;
                found = true;
                break; // and suffix-free: at most one form ends here
            }
        }
        if (!found)
            return false;
    }
    matchStart = p;
    return true;
}

qsizetype TextMatcher::find(const char *data, qsizetype size, qsizetype from, qsizetype &end) const
{
    if (m_positions.empty())
        return -1;
    const auto *begin = reinterpret_cast<const unsigned char *>(data);
    const unsigned char *limit = begin + size;
    const unsigned char *floor = begin + from;
    for (const unsigned char *p = floor; p < limit; ++p) {
        p = findAnyOf(p, limit, m_leads, m_leadCount);
        if (p == limit)
            break;
        const unsigned char *start = nullptr;
        const unsigned char *stop = nullptr;
        if (matchBackward(floor, p, start) && matchForward(p, limit, m_anchor, stop)) {
            end = stop - begin;
            return start - begin;
        }
    }
    return -1;
}

namespace TextBytes {

qsizetype utf16Length(const char *data, qsizetype size)
{
    qsizetype units = 0;
    const auto *p = reinterpret_cast<const unsigned char *>(data);
    for (qsizetype i = 0; i < size;) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++units;
            ++i;
            continue;
        }
        // The same rule as ByteText::utf8Sequence: a valid sequence, or one stray byte.
        int length = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
        if (length == 0 || size - i < length) {
            ++units;
            ++i;
            continue;
        }
        char32_t cp = c & (0x7F >> length);
        bool valid = true;
        for (int k = 1; k < length && valid; ++k) {
            valid = (p[i + k] & 0xC0) == 0x80;
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        static constexpr char32_t least[5] = {0, 0, 0x80, 0x800, 0x10000};
        if (!valid || cp < least[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            ++units;
            ++i;
            continue;
        }
        units += length == 4 ? 2 : 1;
        i += length;
    }
    return units;
}

qsizetype countBreaks(const char *data, qsizetype size, qsizetype from, qsizetype to)
{
    qsizetype breaks = 0;
    qsizetype i = from;
#ifdef __SSE2__
    // Most of a line holds no break: skip sixteen bytes at a time to the next one.
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    while (to - i >= 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i));
        const int mask =
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(chunk, lf), _mm_cmpeq_epi8(chunk, cr)));
        if (mask == 0) {
            i += 16;
            continue;
        }
        const qsizetype at = i + __builtin_ctz(unsigned(mask));
        if (data[at] == '\n' || at + 1 >= size || data[at + 1] != '\n')
            ++breaks;
        i = at + 1;
    }
#endif
    for (; i < to; ++i) {
        if (data[i] == '\n')
            ++breaks;
        else if (data[i] == '\r' && (i + 1 >= size || data[i + 1] != '\n'))
            ++breaks;
    }
    return breaks;
}

} // namespace TextBytes
