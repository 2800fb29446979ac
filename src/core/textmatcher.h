#pragma once

#include <QByteArrayView>
#include <QString>

#include <memory>
#include <vector>

struct pcre2_real_code_8;

// How a query is taken: by default a text found in any letter case.
struct MatchOptions
{
    bool matchCase = false;
    // The match is not part of a longer word: the characters either side of it are no word
    // characters (letters, numbers, non-spacing marks, connector punctuation such as "_").
    bool wholeWords = false;
    bool expression = false; // a Perl-compatible regular expression (PCRE2)
    bool operator==(const MatchOptions &) const = default;
};

// Finds a query in a note's raw bytes, case-insensitively by Unicode simple case folding
// (exactly with MatchOptions::matchCase), without decoding the note. The query becomes, per
// character, the UTF-8 forms of every character that folds to the same one ("k" -> k, K and the
// Kelvin sign), and the bytes are matched against those. UTF-8 is self-synchronising and the
// decoder we use (ByteText) takes a valid sequence wherever one starts, so a byte match is exactly
// a match in the editor's text, and a stray byte, which the editor shows as an escape, can never be
// part of one. An expression is matched by PCRE2 on the same bytes, in its mode for text that may
// hold invalid UTF-8 (which keeps a match off stray bytes just as well), one line at a time.
class TextMatcher
{
public:
    // An empty query, or one holding a line break, NUL or an unpaired surrogate, matches
    // nothing: a match never spans lines and an escape never matches. Nor does an expression
    // that does not compile (see error()).
    explicit TextMatcher(QStringView query, MatchOptions options = {});

    bool matchesNothing() const { return m_positions.empty() && !m_expression; }
    // What is wrong with an expression that does not compile; empty otherwise.
    const QString &error() const { return m_error; }
    const MatchOptions &options() const { return m_options; }

    // The first match starting at or after `from` in data[0, size): its start, with its end
    // in `end`; -1 when there is none.
    qsizetype find(const char *data, qsizetype size, qsizetype from, qsizetype &end) const;

private:
    qsizetype findPlain(const char *data, qsizetype size, qsizetype from, qsizetype &end) const;
    qsizetype findExpression(const char *data, qsizetype size, qsizetype from,
                             qsizetype &end) const;
    void compileExpression(QStringView query);

    // One character of the query: the UTF-8 forms of every character folding like it. An
    // ASCII form is one byte, kept as a bit; the longer forms are listed.
    struct Position
    {
        struct Form
        {
            unsigned char length;
            unsigned char bytes[4];
        };
        quint64 ascii[2]{};
        std::vector<Form> wide;

        bool hasAscii(unsigned char b) const { return (ascii[b >> 6] >> (b & 63)) & 1; }
    };

    // Up to eight bytes a scan compares each byte of the text with.
    struct ByteSet
    {
        unsigned char bytes[8]{};
        int count = 0;
    };

    static std::vector<Position> positionsOf(QStringView query, bool matchCase);
    // The distinct first bytes of a position's forms and how common they are together; a
    // cost of 1 << 30 when there are more than a scan compares with.
    static int leadsOf(const Position &position, ByteSet &set);
    static bool caseBit(const ByteSet &set, unsigned char &value, unsigned char &bit);
    void chooseScan(const std::vector<Position> &positions);

    // Positions [first, end of query) from p.
    bool matchForward(const unsigned char *p, const unsigned char *end, size_t first,
                      const unsigned char *&matchEnd) const;
    // Positions [0, before) ending at p.
    bool matchBackward(const unsigned char *begin, const unsigned char *p, size_t before,
                       const unsigned char *&matchStart) const;

    std::vector<Position> m_positions;
    // What a scan looks for: the first bytes of one position, and of a second one a fixed
    // number of bytes on when the query has one (only one-byte forms between them), which
    // leaves few false candidates; else the position whose bytes are rarest, alone
    // (distance 0, the same bytes twice).
    size_t m_scanFirst = 0;
    size_t m_scanDistance = 0;
    ByteSet m_scanLeads[2];
    bool m_scanSimple = false; // each a byte, or a letter in either case
    unsigned char m_scanValue[2]{};
    unsigned char m_scanCaseBit[2]{};

    MatchOptions m_options;
    // Compiled once and shared by every copy and every thread: PCRE2's compiled code is only
    // read while matching.
    std::shared_ptr<pcre2_real_code_8> m_expression;
    QString m_error;
};

// Lines in a note's raw bytes, measured without decoding them.
namespace RawLines {

// How many UTF-16 units the editor's text has for these bytes (which hold no line break):
// one per ASCII or stray byte, one per 2- or 3-byte sequence, two per 4-byte sequence.
qsizetype utf16Length(const char *data, qsizetype size);

// Where the line holding data[from] ends: the first CR or LF at or after `from`, else size.
qsizetype lineEnd(const char *data, qsizetype size, qsizetype from);

// Whether the characters either side of data[start, end) are no word characters (see
// MatchOptions::wholeWords); a stray byte is none.
bool standsAlone(const char *data, qsizetype size, qsizetype start, qsizetype end);
// The same test for one character.
bool isWordCharacter(char32_t c);

// Line breaks in data[from, to): LF, and CR not followed by LF. data[to] is looked at when
// to < size, so a CR LF pair split by `to` counts once, at its LF.
qsizetype countBreaks(const char *data, qsizetype size, qsizetype from, qsizetype to);

} // namespace RawLines
