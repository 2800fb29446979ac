#include "core/textmatcher.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <QChar>

#include <algorithm>
#include <cstring>
#include <pcre2.h>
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

#ifdef __SSE2__
// Bytes of a 16-byte chunk equal to any byte of the set, as a bit mask.
int matchMask(__m128i chunk, const __m128i *wanted, int count)
{
    __m128i hit = _mm_cmpeq_epi8(chunk, wanted[0]);
    for (int i = 1; i < count; ++i)
        hit = _mm_or_si128(hit, _mm_cmpeq_epi8(chunk, wanted[i]));
    return _mm_movemask_epi8(hit);
}

__m128i load(const unsigned char *p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
}
#endif

// A form is one to four bytes: comparing them in place beats a call to memcmp.
bool sameBytes(const unsigned char *p, const unsigned char *form, int length)
{
    for (int i = 0; i < length; ++i) {
        if (p[i] != form[i])
            return false;
    }
    return true;
}

bool inSet(unsigned char b, const unsigned char *set, int count)
{
    for (int i = 0; i < count; ++i) {
        if (b == set[i])
            return true;
    }
    return false;
}

// The valid UTF-8 sequence at p, as ByteText decodes it: its length and code point, or 0
// for a stray byte.
int validSequence(const unsigned char *p, qsizetype left, char32_t &cp)
{
    const unsigned char c = p[0];
    if (c < 0x80) {
        cp = c;
        return 1;
    }
    const int length = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    if (length == 0 || left < length)
        return 0;
    cp = c & (0x7F >> length);
    for (int k = 1; k < length; ++k) {
        if ((p[k] & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (p[k] & 0x3F);
    }
    static constexpr char32_t least[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < least[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return length;
}

struct CodeFree
{
    void operator()(pcre2_code *code) const { pcre2_code_free(code); }
};

// Match data for one pair of offsets, one per thread: every expression can use it (PCRE2
// fills what fits), and a search makes no allocation per match.
pcre2_match_data *threadMatchData()
{
    struct Holder
    {
        pcre2_match_data *data = pcre2_match_data_create(1, nullptr);
        ~Holder() { pcre2_match_data_free(data); }
    };
    thread_local Holder holder;
    return holder.data;
}

bool isBreakByte(char c)
{
    return c == '\n' || c == '\r';
}

} // namespace

// The query's characters with every form they match; none when the query can match nothing
// (a lone surrogate, a null or a line break).
std::vector<TextMatcher::Position> TextMatcher::positionsOf(QStringView query, bool matchCase)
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
            return {};
        }
        const char32_t folded = matchCase ? c : QChar::toCaseFolded(c);
        std::vector<char32_t> members{folded};
        if (auto it = groups.find(folded); it != groups.end() && !matchCase)
            members.insert(members.end(), it->second.begin(), it->second.end());
        Position position;
        for (const char32_t m : members) {
            Position::Form form{};
            form.length = static_cast<unsigned char>(encodeUtf8(m, form.bytes));
            if (form.length == 1)
                position.ascii[form.bytes[0] >> 6] |= quint64(1) << (form.bytes[0] & 63);
            else
                position.wide.push_back(form);
        }
        positions.push_back(std::move(position));
    }
    return positions;
}

int TextMatcher::leadsOf(const Position &position, ByteSet &set)
{
    int cost = 0;
    set.count = 0;
    const auto add = [&](unsigned char b) {
        if (inSet(b, set.bytes, set.count))
            return true;
        if (set.count == 8)
            return false;
        set.bytes[set.count++] = b;
        cost += commonness(b);
        return true;
    };
    for (int b = 1; b < 0x80; ++b) {
        if (position.hasAscii(static_cast<unsigned char>(b)) && !add(static_cast<unsigned char>(b)))
            return 1 << 30;
    }
    for (const auto &form : position.wide) {
        if (!add(form.bytes[0]))
            return 1 << 30;
    }
    return cost;
}

// One byte, or one letter in both cases: a byte ORed with the case bit equals it.
bool TextMatcher::caseBit(const ByteSet &set, unsigned char &value, unsigned char &bit)
{
    if (set.count == 1) {
        value = set.bytes[0];
        bit = 0;
        return true;
    }
    const unsigned char lower = set.bytes[0] | 0x20;
    if (set.count == 2 && (set.bytes[0] ^ set.bytes[1]) == 0x20 && lower >= 'a' && lower <= 'z') {
        value = lower;
        bit = 0x20;
        return true;
    }
    return false;
}

void TextMatcher::chooseScan(const std::vector<Position> &positions)
{
    // The position whose first bytes are rarest: scanned for alone when there is no pair.
    size_t anchor = 0;
    ByteSet anchorLeads;
    int bestCost = 0;
    for (size_t i = 0; i < positions.size(); ++i) {
        ByteSet leads;
        const int cost = leadsOf(positions[i], leads);
        if (i == 0 || cost < bestCost) {
            bestCost = cost;
            anchor = i;
            anchorLeads = leads;
        }
    }

    // The pair: the ends of the longest run of positions with one-byte forms only; a run of
    // one takes the position after it as its end (its forms start right there).
    size_t runStart = 0;
    size_t bestStart = 0;
    size_t bestLength = 0;
    for (size_t i = 0; i <= positions.size(); ++i) {
        if (i == positions.size() || !positions[i].wide.empty()) {
            if (i - runStart > bestLength) {
                bestLength = i - runStart;
                bestStart = runStart;
            }
            runStart = i + 1;
        }
    }
    const size_t last = bestLength > 1 ? bestStart + bestLength - 1
                                       : std::min(bestStart + bestLength, positions.size() - 1);
    if (bestLength > 0 && last > bestStart &&
        leadsOf(positions[bestStart], m_scanLeads[0]) < (1 << 30) &&
        leadsOf(positions[last], m_scanLeads[1]) < (1 << 30)) {
        m_scanFirst = bestStart;
        m_scanDistance = last - bestStart;
    } else {
        m_scanFirst = anchor;
        m_scanDistance = 0;
        m_scanLeads[0] = m_scanLeads[1] = anchorLeads;
    }
    m_scanSimple = caseBit(m_scanLeads[0], m_scanValue[0], m_scanCaseBit[0]) &&
                   caseBit(m_scanLeads[1], m_scanValue[1], m_scanCaseBit[1]);
}

TextMatcher::TextMatcher(QStringView query, MatchOptions options) : m_options(options)
{
    if (options.expression) {
        if (!query.isEmpty())
            compileExpression(query);
        return;
    }
    std::vector<Position> positions = positionsOf(query, options.matchCase);
    if (positions.empty())
        return;
    chooseScan(positions);
    m_positions = std::move(positions);
}

bool TextMatcher::matchForward(const unsigned char *p, const unsigned char *end, size_t first,
                               const unsigned char *&matchEnd) const
{
    for (size_t i = first; i < m_positions.size(); ++i) {
        if (p == end)
            return false;
        const Position &position = m_positions[i];
        if (*p < 0x80) { // an ASCII byte is a whole character: only a one-byte form fits
            if (!position.hasAscii(*p))
                return false;
            ++p;
            continue;
        }
        bool found = false;
        for (const auto &form : position.wide) {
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

bool TextMatcher::matchBackward(const unsigned char *begin, const unsigned char *p, size_t before,
                                const unsigned char *&matchStart) const
{
    for (size_t i = before; i-- > 0;) {
        if (p == begin)
            return false;
        const Position &position = m_positions[i];
        if (p[-1] < 0x80) {
            if (!position.hasAscii(p[-1]))
                return false;
            --p;
            continue;
        }
        bool found = false;
        for (const auto &form : position.wide) {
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
    if (m_expression)
        return findExpression(data, size, from, end);
    if (!m_options.wholeWords)
        return findPlain(data, size, from, end);
    for (;;) {
        const qsizetype start = findPlain(data, size, from, end);
        if (start < 0 || RawLines::standsAlone(data, size, start, end))
            return start;
        from = start + 1;
    }
}

qsizetype TextMatcher::findPlain(const char *data, qsizetype size, qsizetype from,
                                 qsizetype &end) const
{
    if (m_positions.empty() || from >= size)
        return -1;
    const auto *begin = reinterpret_cast<const unsigned char *>(data);
    const unsigned char *floor = begin + from;
    const unsigned char *limit = begin + size;
    // Candidates are where the scanned position's bytes start; the positions before it are
    // matched backwards from there.
    const auto tryAt = [&](const unsigned char *p) -> qsizetype {
        const unsigned char *start = nullptr;
        const unsigned char *stop = nullptr;
        if (!matchBackward(floor, p, m_scanFirst, start))
            return qsizetype(-1);
        if (!matchForward(p, limit, m_scanFirst, stop))
            return qsizetype(-1);
        end = stop - begin;
        return start - begin;
    };
    const size_t distance = m_scanDistance;
    const ByteSet &first = m_scanLeads[0];
    const ByteSet &second = m_scanLeads[1];
    const unsigned char *p = floor;
#ifdef __SSE2__
    if (m_scanSimple) {
        const __m128i firstValue = _mm_set1_epi8(static_cast<char>(m_scanValue[0]));
        const __m128i firstBit = _mm_set1_epi8(static_cast<char>(m_scanCaseBit[0]));
        const __m128i secondValue = _mm_set1_epi8(static_cast<char>(m_scanValue[1]));
        const __m128i secondBit = _mm_set1_epi8(static_cast<char>(m_scanCaseBit[1]));
        for (; limit - p >= qsizetype(16 + distance); p += 16) {
            const __m128i a = _mm_cmpeq_epi8(_mm_or_si128(load(p), firstBit), firstValue);
            const __m128i b =
                _mm_cmpeq_epi8(_mm_or_si128(load(p + distance), secondBit), secondValue);
            for (unsigned mask = unsigned(_mm_movemask_epi8(_mm_and_si128(a, b))); mask;
                 mask &= mask - 1) {
                if (const qsizetype start = tryAt(p + __builtin_ctz(mask)); start >= 0)
                    return start;
            }
        }
    }
    __m128i wantedFirst[8];
    __m128i wantedSecond[8];
    for (int i = 0; i < first.count; ++i)
        wantedFirst[i] = _mm_set1_epi8(static_cast<char>(first.bytes[i]));
    for (int i = 0; i < second.count; ++i)
        wantedSecond[i] = _mm_set1_epi8(static_cast<char>(second.bytes[i]));
    for (; limit - p >= qsizetype(16 + distance); p += 16) {
        unsigned mask = unsigned(matchMask(load(p), wantedFirst, first.count) &
                                 matchMask(load(p + distance), wantedSecond, second.count));
        for (; mask; mask &= mask - 1) {
            if (const qsizetype start = tryAt(p + __builtin_ctz(mask)); start >= 0)
                return start;
        }
    }
#endif
    for (; limit - p > qsizetype(distance); ++p) {
        if (inSet(*p, first.bytes, first.count) && inSet(p[distance], second.bytes, second.count)) {
            if (const qsizetype start = tryAt(p); start >= 0)
                return start;
        }
    }
    return -1;
}

void TextMatcher::compileExpression(QStringView query)
{
    const QByteArray pattern = query.toUtf8();
    quint32 flags = PCRE2_UTF | PCRE2_MATCH_INVALID_UTF | PCRE2_UCP | PCRE2_MULTILINE;
    if (!m_options.matchCase)
        flags |= PCRE2_CASELESS;
    pcre2_compile_context *context = pcre2_compile_context_create(nullptr);
    // The note's three line ends: "$" before each, and "." never across one.
    pcre2_set_newline(context, PCRE2_NEWLINE_ANYCRLF);
    const auto compile = [&](const QByteArray &text, int &error, PCRE2_SIZE &offset) {
        return pcre2_compile(reinterpret_cast<PCRE2_SPTR>(text.constData()),
                             PCRE2_SIZE(text.size()), flags, &error, &offset, context);
    };
    int error = 0;
    PCRE2_SIZE offset = 0;
    // Compiled as typed first, so that what is wrong is told at the user's own characters.
    pcre2_code *code = compile(pattern, error, offset);
    if (code && m_options.wholeWords) {
        pcre2_code_free(code);
        // Balanced, since it compiled alone; "\E" ends a quote the pattern left open.
        static const QByteArray word = "[\\p{L}\\p{N}\\p{Mn}\\p{Pc}]";
        code = compile("(?<!" + word + ")(?:" + pattern + "\\E)(?!" + word + ")", error, offset);
        if (!code)
            offset = PCRE2_SIZE(pattern.size());
    }
    pcre2_compile_context_free(context);
    if (!code) {
        PCRE2_UCHAR message[256];
        pcre2_get_error_message(error, message, sizeof message);
        const qsizetype at = std::min<qsizetype>(qsizetype(offset), pattern.size());
        m_error = QStringLiteral("%1 at character %2")
                      .arg(QString::fromUtf8(reinterpret_cast<const char *>(message)))
                      .arg(QString::fromUtf8(pattern.left(at)).size() + 1);
        return;
    }
    pcre2_jit_compile(code, PCRE2_JIT_COMPLETE); // without JIT it still matches, slower
    m_expression = std::shared_ptr<pcre2_code>(code, CodeFree());
}

qsizetype TextMatcher::findExpression(const char *data, qsizetype size, qsizetype from,
                                      qsizetype &end) const
{
    pcre2_match_data *match = threadMatchData();
    const auto *subject = reinterpret_cast<PCRE2_SPTR>(data);
    // An empty match marks nothing and is never a hit.
    const auto run = [&](qsizetype begin, qsizetype stop, qsizetype at, qsizetype &start) {
        const int rc = pcre2_match(m_expression.get(), subject + begin, PCRE2_SIZE(stop - begin),
                                   PCRE2_SIZE(at - begin), PCRE2_NOTEMPTY, match, nullptr);
        if (rc < 0)
            return false; // none, or a limit reached (taken as none)
        const PCRE2_SIZE *pair = pcre2_get_ovector_pointer(match);
        start = begin + qsizetype(pair[0]);
        end = begin + qsizetype(pair[1]);
        return true;
    };
    while (from < size) {
        qsizetype start = 0;
        if (!run(0, size, from, start))
            return -1;
        // Most matches lie within a line. One that runs over a line end ("\s+" does) is
        // tried again on its first line alone, where a match must lie.
        const char *breakAt =
            static_cast<const char *>(std::memchr(data + start, '\n', size_t(end - start)));
        if (!breakAt)
            breakAt =
                static_cast<const char *>(std::memchr(data + start, '\r', size_t(end - start)));
        if (!breakAt)
            return start;
        qsizetype lineStart = start;
        while (lineStart > 0 && !isBreakByte(data[lineStart - 1]))
            --lineStart;
        const qsizetype lineEnd = RawLines::lineEnd(data, size, start);
        if (run(lineStart, lineEnd, start, start))
            return start;
        from = lineEnd + 1;
    }
    return -1;
}

namespace RawLines {

bool isWordCharacter(char32_t c)
{
    if (c == U'_')
        return true;
    switch (QChar::category(c)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Punctuation_Connector:
        return true;
    default:
        return false;
    }
}

bool standsAlone(const char *data, qsizetype size, qsizetype start, qsizetype end)
{
    const auto *p = reinterpret_cast<const unsigned char *>(data);
    char32_t c = 0;
    if (end < size && validSequence(p + end, size - end, c) && isWordCharacter(c))
        return false;
    // The character before: the valid sequence that ends right at start, if there is one.
    for (qsizetype lead = start - 1; lead >= 0 && lead >= start - 4; --lead) {
        if ((p[lead] & 0xC0) == 0x80)
            continue;
        return !(validSequence(p + lead, size - lead, c) == start - lead && isWordCharacter(c));
    }
    return true;
}

qsizetype utf16Length(const char *data, qsizetype size)
{
    qsizetype units = 0;
    const auto *p = reinterpret_cast<const unsigned char *>(data);
    for (qsizetype i = 0; i < size;) {
#ifdef __SSE2__
        // ASCII, the usual text, a unit a byte sixteen bytes at a time.
        if (size - i >= 16 &&
            _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i))) == 0) {
            units += 16;
            i += 16;
            continue;
        }
#endif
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

qsizetype lineEnd(const char *data, qsizetype size, qsizetype from)
{
    qsizetype i = from;
#ifdef __SSE2__
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    for (; size - i >= 16; i += 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i));
        if (const int mask = _mm_movemask_epi8(
                _mm_or_si128(_mm_cmpeq_epi8(chunk, lf), _mm_cmpeq_epi8(chunk, cr))))
            return i + __builtin_ctz(unsigned(mask));
    }
#endif
    while (i < size && data[i] != '\n' && data[i] != '\r')
        ++i;
    return i;
}

qsizetype countBreaks(const char *data, qsizetype size, qsizetype from, qsizetype to)
{
    qsizetype breaks = 0;
    qsizetype i = from;
#ifdef __SSE2__
    // Sixteen bytes at a time without a branch per break: every LF, and every CR but one
    // followed by an LF (the next sixteen bytes, one on, say which), each a -1 in its byte
    // of a sum that is added up before a byte can overflow. A note of short lines not
    // holding the query is counted through at memory speed.
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i zero = _mm_setzero_si128();
    while (to - i >= 16 && size - i >= 17) {
        __m128i sum = zero;
        for (int round = 0; round < 255 && to - i >= 16 && size - i >= 17; ++round, i += 16) {
            const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i));
            const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i + 1));
            const __m128i isBreak =
                _mm_or_si128(_mm_cmpeq_epi8(chunk, lf),
                             _mm_andnot_si128(_mm_cmpeq_epi8(next, lf), _mm_cmpeq_epi8(chunk, cr)));
            sum = _mm_sub_epi8(sum, isBreak);
        }
        const __m128i total = _mm_sad_epu8(sum, zero);
        breaks += _mm_cvtsi128_si32(total) + _mm_cvtsi128_si32(_mm_srli_si128(total, 8));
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

} // namespace RawLines
