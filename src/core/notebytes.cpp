#include "core/notebytes.h"

#include "core/bytetext.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace NoteBytes {

namespace {

using ByteText::EscapeBase;

#if defined(__SSE2__)
// After a sixteen-wide step whose lanes needing a closer look are the bits of `special`:
// moves both sides past the plain lanes, and says whether all sixteen were plain.
template <typename Out> inline bool skipPlain(unsigned special, qsizetype &i, Out *&out)
{
    const int plain = special == 0 ? 16 : __builtin_ctz(special);
    i += plain;
    out += plain;
    return special == 0;
}
#endif

bool isHighSurrogate(char16_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}

bool isLowSurrogate(char16_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

} // namespace

QString decode(QByteArrayView bytes)
{
    const auto *in = reinterpret_cast<const unsigned char *>(bytes.data());
    const qsizetype size = bytes.size();
    // Never more characters than bytes, so one allocation serves.
    QString text(size, Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(text.data());
    char16_t *const start = out;
    qsizetype i = 0;
    while (i < size) {
#if defined(__SSE2__)
        // Sixteen bytes at a time are widened and stored whole; only a CR or a byte >= 0x80
        // needs a closer look. The output never runs ahead of the input, so storing all
        // sixteen stays inside the text even when only the first few are kept.
        if (i + 16 <= size) {
            const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i));
            const __m128i zero = _mm_setzero_si128();
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_unpacklo_epi8(chunk, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 8), _mm_unpackhi_epi8(chunk, zero));
            const __m128i cr = _mm_cmpeq_epi8(chunk, _mm_set1_epi8('\r'));
            const unsigned special = unsigned(_mm_movemask_epi8(_mm_or_si128(chunk, cr)));
            if (skipPlain(special, i, out))
                continue;
        }
#endif
        const unsigned char c = in[i];
        if (c == '\r') {
            *out++ = u'\n';
            i += (i + 1 < size && in[i + 1] == '\n') ? 2 : 1;
        } else if (c < 0x80) {
            *out++ = c;
            ++i;
        } else {
            char32_t cp;
            const int length = ByteText::utf8Sequence(in + i, size - i, cp);
            if (length == 0) {
                *out++ = char16_t(EscapeBase + c);
                ++i;
            } else if (cp < 0x10000) {
                *out++ = char16_t(cp);
                i += length;
            } else {
                *out++ = char16_t(0xD7C0 + (cp >> 10));
                *out++ = char16_t(0xDC00 + (cp & 0x3FF));
                i += length;
            }
        }
    }
    text.truncate(out - start);
    return text;
}

namespace {

// Encodes text from position i on into out..end and returns where the bytes end: i is then
// text's size, or the first character that might not have fitted. Whatever the room, each
// step needs at most four bytes: a surrogate pair's UTF-8 form.
char *encodeInto(QStringView text, qsizetype &i, char *out, char *const end)
{
    const char16_t *in = text.utf16();
    const qsizetype size = text.size();
    while (i < size) {
#if defined(__SSE2__)
        // Sixteen characters at a time are narrowed and stored whole; only a '\n' or a
        // character >= 0x80 needs a closer look. Only done with room for all sixteen bytes.
        if (i + 16 <= size && end - out >= 16) {
            const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i));
            const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i + 8));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_packus_epi16(low, high));
            // Lanes that are neither >= 0x80 nor '\n', as 0xFF bytes after the signed pack.
            const __m128i notAscii = _mm_set1_epi16(short(0xFF80));
            const __m128i lf = _mm_set1_epi16('\n');
            const __m128i zero = _mm_setzero_si128();
            const __m128i plainLow = _mm_andnot_si128(
                _mm_cmpeq_epi16(low, lf), _mm_cmpeq_epi16(_mm_and_si128(low, notAscii), zero));
            const __m128i plainHigh = _mm_andnot_si128(
                _mm_cmpeq_epi16(high, lf), _mm_cmpeq_epi16(_mm_and_si128(high, notAscii), zero));
            const unsigned special =
                unsigned(_mm_movemask_epi8(_mm_packs_epi16(plainLow, plainHigh))) ^ 0xFFFF;
            if (skipPlain(special, i, out))
                continue;
        }
#endif
        if (end - out < 4)
            break;
        const char16_t c = in[i++];
        if (c == u'\n') {
            *out++ = '\r';
            *out++ = '\n';
        } else if (c < 0x80) {
            *out++ = char(c);
        } else if (c < 0x800) {
            *out++ = char(0xC0 | (c >> 6));
            *out++ = char(0x80 | (c & 0x3F));
        } else if (isHighSurrogate(c) && i < size && isLowSurrogate(in[i])) {
            const char32_t cp = 0x10000 + ((char32_t(c) - 0xD800) << 10) + (in[i++] - 0xDC00);
            *out++ = char(0xF0 | (cp >> 18));
            *out++ = char(0x80 | ((cp >> 12) & 0x3F));
            *out++ = char(0x80 | ((cp >> 6) & 0x3F));
            *out++ = char(0x80 | (cp & 0x3F));
        } else if (c >= EscapeBase + 0x80 && c <= EscapeBase + 0xFF) {
            *out++ = char(c - EscapeBase); // a byte that was not UTF-8 when read
        } else if (isHighSurrogate(c) || isLowSurrogate(c)) {
            *out++ = '?'; // half a pair, typed or pasted: what QString::toUtf8 writes too
        } else {
            *out++ = char(0xE0 | (c >> 12));
            *out++ = char(0x80 | ((c >> 6) & 0x3F));
            *out++ = char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

} // namespace

QByteArray encode(QStringView text, QByteArrayView tail)
{
    // At most three bytes per character ('\n' takes two, a pair four), plus the room one
    // step may ask for; pages never written are never touched, and the buffer is cut to
    // size at the end.
    QByteArray bytes(text.size() * 3 + 4 + tail.size(), Qt::Uninitialized);
    qsizetype i = 0;
    char *out = encodeInto(text, i, bytes.data(), bytes.data() + bytes.size());
    if (!tail.isEmpty()) {
        std::memcpy(out, tail.data(), tail.size());
        out += tail.size();
    }
    bytes.truncate(out - bytes.data());
    return bytes;
}

Encoder::Encoder(QStringView text, QByteArrayView tail) : m_text(text), m_tail(tail) {}

QByteArrayView Encoder::next(char *buffer, qsizetype capacity)
{
    Q_ASSERT(capacity >= MinimumCapacity);
    if (m_position < m_text.size()) {
        char *end = encodeInto(m_text, m_position, buffer, buffer + capacity);
        return QByteArrayView(buffer, end - buffer);
    }
    const QByteArrayView tail = m_tail;
    m_tail = {};
    return tail;
}

} // namespace NoteBytes
