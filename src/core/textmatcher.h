#pragma once

#include <QByteArrayView>
#include <QString>

#include <vector>

// Finds a query in a note's raw bytes, case-insensitively by Unicode simple case folding,
// without decoding the note. The query becomes, per character, the UTF-8 forms of every
// character that folds to the same one ("k" -> k, K and the Kelvin sign), and the bytes are
// matched against those. UTF-8 is self-synchronising and the decoder we use (ByteText) takes
// a valid sequence wherever one starts, so a byte match is exactly a match in the editor's
// text, and a stray byte, which the editor shows as an escape, can never be part of one.
class TextMatcher
{
public:
    // An empty query, or one holding a line break, NUL or an unpaired surrogate, matches
    // nothing: a match never spans lines and an escape never matches.
    explicit TextMatcher(QStringView query);

    bool matchesNothing() const { return m_positions.empty(); }

    // The first match starting at or after `from` in data[0, size): its start, with its end
    // in `end`; -1 when there is none.
    qsizetype find(const char *data, qsizetype size, qsizetype from, qsizetype &end) const;

private:
    // One character of the query: the UTF-8 forms of every character folding like it.
    struct Position
    {
        struct Form
        {
            unsigned char length;
            unsigned char bytes[4];
        };
        std::vector<Form> forms;
    };

    bool matchForward(const unsigned char *p, const unsigned char *end, size_t first,
                      const unsigned char *&matchEnd) const;
    bool matchBackward(const unsigned char *begin, const unsigned char *p,
                       const unsigned char *&matchStart) const;

    std::vector<Position> m_positions;
    size_t m_anchor = 0;        // the position scanned for: the one whose bytes are rarest
    unsigned char m_leads[8]{}; // first bytes of the anchor's forms
    int m_leadCount = 0;
};

namespace TextBytes {

// How many UTF-16 units the editor's text has for these bytes (which hold no line break):
// one per ASCII or stray byte, one per 2- or 3-byte sequence, two per 4-byte sequence.
qsizetype utf16Length(const char *data, qsizetype size);

// Line breaks in data[from, to): LF, and CR not followed by LF. data[to] is looked at when
// to < size, so a CR LF pair split by `to` counts once, at its LF.
qsizetype countBreaks(const char *data, qsizetype size, qsizetype from, qsizetype to);

} // namespace TextBytes
