// The search engine on raw note bytes: case folding beyond ASCII, the three line ends, stray
// bytes, names against texts, and the folder search with its pieces and its cancellation.
#include "core/notesearch.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <random>
#include <sys/stat.h>

using namespace NoteSearch;

namespace {

// "line:column:length" for each kept line, then the marks of the first one.
QStringList describe(const TextHits &hits)
{
    QStringList out;
    for (const LineHit &l : hits.lines)
        out << QStringLiteral("%1:%2:%3").arg(l.line).arg(l.column).arg(l.length);
    return out;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// Runs a search to its end and returns what it found, sorted by folder and file name.
QList<NoteHit> searchAll(const QStringList &folders, const QString &query, int threads = 2)
{
    QThreadPool pool;
    pool.setMaxThreadCount(threads);
    Search search(folders, query, [] {});
    search.start(pool);
    pool.waitForDone();
    QList<NoteHit> hits = search.takeResults();
    std::sort(hits.begin(), hits.end(), [](const NoteHit &a, const NoteHit &b) {
        return std::pair(a.folder, a.fileName) < std::pair(b.folder, b.fileName);
    });
    return hits;
}

// The code point of the valid UTF-8 sequence at p, advancing p; -1 for anything else.
qint32 decodeOne(const unsigned char *&p, const unsigned char *end)
{
    const unsigned char c = *p;
    const int length = c < 0x80             ? 1
                       : (c & 0xE0) == 0xC0 ? 2
                       : (c & 0xF0) == 0xE0 ? 3
                       : (c & 0xF8) == 0xF0 ? 4
                                            : 0;
    if (length == 0 || end - p < length)
        return -1;
    qint32 cp = length == 1 ? c : c & (0x7F >> length);
    for (int k = 1; k < length; ++k) {
        if ((p[k] & 0xC0) != 0x80)
            return -1;
        cp = (cp << 6) | (p[k] & 0x3F);
    }
    static constexpr qint32 least[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < least[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return -1;
    p += length;
    return cp;
}

// The text as the editor decodes it: each valid sequence with its code point, each stray
// byte alone (code point -1). [start, end) of the bytes.
struct Decoded
{
    qsizetype start;
    qsizetype end;
    qint32 cp;
};
QList<Decoded> decodeAll(const QByteArray &bytes)
{
    QList<Decoded> out;
    const auto *begin = reinterpret_cast<const unsigned char *>(bytes.constData());
    const auto *end = begin + bytes.size();
    for (const unsigned char *p = begin; p < end;) {
        const unsigned char *at = p;
        const qint32 cp = decodeOne(p, end);
        if (cp < 0)
            ++p;
        out.append({at - begin, p - begin, cp});
    }
    return out;
}

// A word character by the plain rule: letters, numbers, non-spacing marks, "_" and the
// other connector punctuation.
bool wordCharacter(qint32 cp)
{
    if (cp < 0)
        return false;
    const QChar::Category c = QChar::category(char32_t(cp));
    return (c >= QChar::Letter_Uppercase && c <= QChar::Letter_Other) ||
           (c >= QChar::Number_DecimalDigit && c <= QChar::Number_Other) ||
           c == QChar::Mark_NonSpacing || c == QChar::Punctuation_Connector;
}

// Whether [start, end) has no word character right before or after it.
bool aloneIn(const QList<Decoded> &text, qsizetype start, qsizetype end)
{
    for (const Decoded &d : text) {
        if ((d.end == start || d.start == end) && wordCharacter(d.cp))
            return false;
    }
    return true;
}

// Every match by the plain definition, tried at every byte: each query character against the
// valid sequence there, both case folded (or as they are). [start, end) pairs.
QList<std::pair<qsizetype, qsizetype>>
plainMatches(const QList<uint> &query, const QByteArray &bytes, MatchOptions options = {})
{
    QList<std::pair<qsizetype, qsizetype>> found;
    const auto *begin = reinterpret_cast<const unsigned char *>(bytes.constData());
    const auto *end = begin + bytes.size();
    const auto fold = [&](char32_t c) { return options.matchCase ? c : QChar::toCaseFolded(c); };
    const QList<Decoded> text = options.wholeWords ? decodeAll(bytes) : QList<Decoded>();
    for (const unsigned char *s = begin; s < end; ++s) {
        const unsigned char *p = s;
        bool all = true;
        for (const uint q : query) {
            const qint32 c = p < end ? decodeOne(p, end) : -1;
            if (c < 0 || fold(char32_t(c)) != fold(q)) {
                all = false;
                break;
            }
        }
        if (all && (!options.wholeWords || aloneIn(text, s - begin, p - begin)))
            found.append({s - begin, p - begin});
    }
    return found;
}

// Every match of an expression by its plain definition: the same expression, matched by Qt's
// own engine on each line's decoded text, one stretch between stray bytes at a time (no match
// takes in a stray byte), left to right without overlaps; as whole words, the first match at
// a place that has no word character either side. [start, end) pairs of the bytes.
QList<std::pair<qsizetype, qsizetype>>
expressionMatches(const QString &pattern, const QByteArray &bytes, MatchOptions options)
{
    QRegularExpression::PatternOptions flags = QRegularExpression::UseUnicodePropertiesOption;
    if (!options.matchCase)
        flags |= QRegularExpression::CaseInsensitiveOption;
    const QString word = QStringLiteral("[\\p{L}\\p{N}\\p{Mn}\\p{Pc}]");
    const QRegularExpression expression(
        options.wholeWords ? "(?<!" + word + ")(?:" + pattern + ")(?!" + word + ")" : pattern,
        flags);
    if (!expression.isValid())
        qFatal("bad test expression %s", qPrintable(pattern));
    QList<std::pair<qsizetype, qsizetype>> found;
    const QList<Decoded> text = decodeAll(bytes);
    for (qsizetype i = 0; i < text.size();) {
        // A stretch: valid characters up to a line end or a stray byte.
        qsizetype j = i;
        QString chunk;
        QList<qsizetype> byteAt; // UTF-16 index -> byte offset
        while (j < text.size() && text[j].cp >= 0 && text[j].cp != '\n' && text[j].cp != '\r') {
            const QString c = QString::fromUcs4(reinterpret_cast<const char32_t *>(&text[j].cp), 1);
            for (qsizetype k = 0; k < c.size(); ++k)
                byteAt.append(text[j].start);
            chunk += c;
            ++j;
        }
        byteAt.append(j < text.size() ? text[j].start : bytes.size());
        for (qsizetype at = 0; at < chunk.size();) {
            const QRegularExpressionMatch m = expression.match(chunk, at);
            if (!m.hasMatch())
                break;
            if (m.capturedLength() == 0) { // never a match of ours
                at = m.capturedStart() + 1;
                continue;
            }
            const qsizetype s = byteAt[m.capturedStart()];
            const qsizetype e = byteAt[m.capturedEnd()];
            if (options.wholeWords && !aloneIn(text, s, e))
                qFatal("the whole-word form of %s matched inside a word", qPrintable(pattern));
            found.append({s, e});
            at = m.capturedEnd();
        }
        i = j == i ? i + 1 : j;
    }
    return found;
}

} // namespace

class TestNoteSearch : public QObject
{
    Q_OBJECT
private slots:
    void text_data();
    void text();
    void textInPieces_data() { text_data(); }
    void textInPieces();
    void keptLines();
    void againstPlainMatching();
    void optionsAgainstPlainMatching_data();
    void optionsAgainstPlainMatching();
    void expressionsAgainstPlainMatching_data();
    void expressionsAgainstPlainMatching();
    void expressionLines_data();
    void expressionLines();
    void badExpression_data();
    void badExpression();
    void everyMatch();
    void lineBreaksCounted();
    void shownLine_data();
    void shownLine();
    void names_data();
    void names();
    void folders();
    void cancelled();
    void recheck();
    void longNotesCountedLast();
};

void TestNoteSearch::text_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("lineCount");
    QTest::addColumn<QStringList>("lines"); // line:column:length per kept line

    QTest::newRow("ASCII case, CR LF") << "hello" << QByteArray("Say HELLO\r\nhello\r\nhelo") << 2
                                       << QStringList{"0:4:5", "1:0:5"};
    QTest::newRow("lone LF, lone CR, LF CR, CR CR LF")
        << "x" << QByteArray("a\nb\rx\n\rx\r\r\nx") << 3 << QStringList{"2:0:1", "4:0:1", "6:0:1"};
    QTest::newRow("final line break")
        << "end" << QByteArray("\r\n\r\nthe END\r\n") << 1 << QStringList{"2:4:3"};
    QTest::newRow("German umlaut folds")
        << "ÄRGER" << QByteArray("kein ärger\nÄrger") << 2 << QStringList{"0:5:5", "1:0:5"};
    QTest::newRow("capital sharp s folds to ß") << "straße"
                                                << QByteArray("STRA\xE1\xBA\x9E"
                                                              "E")
                                                << 1 << QStringList{"0:0:6"};
    QTest::newRow("final sigma is sigma")
        << "ΣΟΦΟΣ" << QByteArray("σοφος σοφοσ") << 1 << QStringList{"0:0:5"};
    QTest::newRow("Kelvin sign is k") << "kelvin"
                                      << QByteArray("5 \xE2\x84\xAA"
                                                    "ELVIN")
                                      << 1 << QStringList{"0:2:6"};
    QTest::newRow("long s is s") << "s" << QByteArray("\xC5\xBF") << 1 << QStringList{"0:0:1"};
    QTest::newRow("4-byte character counts two units")
        << "x" << QByteArray("\xF0\x9F\x98\x80x") << 1 << QStringList{"0:2:1"};
    QTest::newRow("Latin-1 é is no UTF-8 é")
        << "café" << QByteArray("caf\xE9") << 0 << QStringList{};
    QTest::newRow("stray bytes count one unit each") << "abc"
                                                     << QByteArray("\xFF\xFE\xE9"
                                                                   "abc")
                                                     << 1 << QStringList{"0:3:3"};
    QTest::newRow("truncated sequence never matches")
        << "é" << QByteArray("\xC3 \xC3\x28 \xA9") << 0 << QStringList{};
    QTest::newRow("stray lead before a character")
        << "é" << QByteArray("\xE2\xC3\xA9") << 1 << QStringList{"0:1:1"};
    QTest::newRow("overlong slash is no slash")
        << "/" << QByteArray("\xC0\xAF") << 0 << QStringList{};
    QTest::newRow("text ends at NUL")
        << "abc" << QByteArray("x\nabc\0abc\nabc", 13) << 1 << QStringList{"1:0:3"};
    QTest::newRow("several matches on a line count once")
        << "ab" << QByteArray("ab Ab aB\nab") << 2 << QStringList{"0:0:2", "1:0:2"};
    QTest::newRow("no match across a line end")
        << "a b" << QByteArray("a\nb a\rb") << 0 << QStringList{};
    QTest::newRow("query with a line break") << "a\nb" << QByteArray("a\nb") << 0 << QStringList{};
    QTest::newRow("empty query") << "" << QByteArray("abc") << 0 << QStringList{};
    QTest::newRow("empty note") << "a" << QByteArray() << 0 << QStringList{};
    QTest::newRow("overlapping candidates")
        << "aab" << QByteArray("aaab") << 1 << QStringList{"0:1:3"};
}

void TestNoteSearch::text()
{
    QFETCH(QString, query);
    QFETCH(QByteArray, bytes);
    QFETCH(int, lineCount);
    QFETCH(QStringList, lines);
    const TextHits hits = scanText(TextMatcher(query), bytes);
    QCOMPARE(hits.lineCount, lineCount);
    QCOMPARE(describe(hits), lines);
}

// The same notes read from files in pieces of a few bytes: a piece ends inside a CR LF, a
// character or a match, and the results must not change.
void TestNoteSearch::textInPieces()
{
    QFETCH(QString, query);
    QFETCH(QByteArray, bytes);
    QFETCH(int, lineCount);
    QFETCH(QStringList, lines);
    QTemporaryDir dir;
    writeFile(dir.filePath(QStringLiteral("note.txt")), bytes);
    for (const qsizetype piece : {2, 3, 5, 256 * 1024}) {
        Search::setPieceSize(piece);
        const QList<NoteHit> hits = searchAll({dir.path()}, query, 1);
        Search::setPieceSize(256 * 1024);
        QCOMPARE(hits.size(), lineCount ? 1 : 0);
        if (lineCount) {
            QCOMPARE(hits[0].text.lineCount, lineCount);
            QCOMPARE(describe(hits[0].text), lines);
        }
    }
}

void TestNoteSearch::keptLines()
{
    QByteArray bytes;
    for (int i = 0; i < 25; ++i)
        bytes += "line with Word\r\nline without\r\n";
    const TextHits hits = scanText(TextMatcher(QStringLiteral("word")), bytes);
    QCOMPARE(hits.lineCount, 25);
    QCOMPARE(hits.lines.size(), TextHits::KeptLines);
    QCOMPARE(hits.lines.last().line, 2 * (TextHits::KeptLines - 1));
}

// The matcher's fast scans (sixteen bytes at a time, two query characters at once) against
// the plain definition, on random texts of the pieces that trip them: case variants, the
// Kelvin sign and long s beside k and s, 2- to 4-byte characters, stray and truncated
// bytes, line ends, lengths that end anywhere in a chunk, and the query at either end.
namespace {

// What random texts are made of: case variants, the Kelvin sign and long s beside k and s,
// 2- to 4-byte characters, stray and truncated bytes, line ends, and for whole words a digit,
// "_", "-" and a combining mark.
const char *const pieces[] = {"t",
                              "T",
                              "h",
                              "H",
                              "e",
                              "E",
                              " ",
                              "\n",
                              "\r",
                              "k",
                              "K",
                              "\xE2\x84\xAA",
                              "s",
                              "S",
                              "\xC5\xBF",
                              "\xC3\x9F",
                              "\xE1\xBA\x9E",
                              "\xC3\xA9",
                              "\xC3\x89",
                              "\xFF",
                              "\xC3",
                              "\xA9",
                              "\xE2\x84",
                              "\xF0\x9F\x98\x80",
                              "\xCF\x83",
                              "\xCE\xA3",
                              "\xCF\x82",
                              "x",
                              "7",
                              "_",
                              "-",
                              "\xCC\x81",
                              "  "};

// A random text of up to 90 pieces; every third round ends with `tail`, every third starts
// with it: the scans' last and first chunks.
QByteArray randomText(std::mt19937 &random, int round, const QByteArray &tail, int pieceCount)
{
    QByteArray bytes;
    const int length = int(random() % 90);
    for (int i = 0; i < length; ++i)
        bytes += pieces[random() % unsigned(pieceCount)];
    if (round % 3 == 1)
        bytes += tail;
    else if (round % 3 == 2)
        bytes.prepend(tail);
    return bytes;
}

// Every match find() gives from each place on: overlapping ones for a plain query, one after
// the other for an expression.
QList<std::pair<qsizetype, qsizetype>> matcherMatches(const TextMatcher &matcher,
                                                      const QByteArray &bytes, bool overlapping)
{
    QList<std::pair<qsizetype, qsizetype>> got;
    qsizetype end = 0;
    for (qsizetype from = 0;;) {
        const qsizetype start = matcher.find(bytes.constData(), bytes.size(), from, end);
        if (start < 0)
            break;
        got.append({start, end});
        from = overlapping ? start + 1 : end;
    }
    return got;
}

} // namespace

void TestNoteSearch::againstPlainMatching()
{
    const QStringList queries = {"the", "t",  "th", "e the", "k",   "kk",   "ks",
                                 "ss",  "ß",  "sß", "é",     "té",  "eé",   "😀",
                                 "😀e",  "e😀", "σς", "tHe T", "x😀x", "kéth", "ske"};
    std::mt19937 random(7);
    for (const QString &query : queries) {
        const TextMatcher matcher(query);
        const QList<uint> characters = query.toUcs4();
        for (int round = 0; round < 300; ++round) {
            // The query itself, in a random mix of cases, at the very end or start.
            QString variant;
            for (const QChar c : query)
                variant += random() % 2 ? c.toUpper() : c;
            // The pieces the fast scans were first checked with (before the word ones).
            const QByteArray bytes = randomText(random, round, variant.toUtf8(), 28);
            const auto got = matcherMatches(matcher, bytes, true);
            const auto expected = plainMatches(characters, bytes);
            if (got != expected)
                qWarning() << query << bytes.toHex(' ');
            QCOMPARE(got, expected);
        }
    }
}

// Match case and whole words on the same random texts, against the plain definition.
void TestNoteSearch::optionsAgainstPlainMatching_data()
{
    QTest::addColumn<bool>("matchCase");
    QTest::addColumn<bool>("wholeWords");
    QTest::newRow("match case") << true << false;
    QTest::newRow("whole words") << false << true;
    QTest::newRow("both") << true << true;
}

void TestNoteSearch::optionsAgainstPlainMatching()
{
    QFETCH(bool, matchCase);
    QFETCH(bool, wholeWords);
    const MatchOptions options{matchCase, wholeWords, false};
    const QStringList queries = {"the", "t", "The", "e the", "k",      "K",  "ks",
                                 "ß",   "é", "É",   "😀",     "e😀",     "σς", "-t",
                                 "t-",  "_", "7e",  "tHe T", "e\u0301"};
    std::mt19937 random(11);
    for (const QString &query : queries) {
        const TextMatcher matcher(query, options);
        const QList<uint> characters = query.toUcs4();
        for (int round = 0; round < 300; ++round) {
            const QByteArray bytes =
                randomText(random, round, query.toUtf8(), int(std::size(pieces)));
            const auto got = matcherMatches(matcher, bytes, true);
            const auto expected = plainMatches(characters, bytes, options);
            if (got != expected)
                qWarning() << query << bytes.toHex(' ');
            QCOMPARE(got, expected);
        }
    }
}

// Expressions on random texts against the same expression matched line by line on the
// decoded text: offsets in bytes, stray bytes, the three line ends, matches that would run
// over a line end, case and whole words.
void TestNoteSearch::expressionsAgainstPlainMatching_data()
{
    QTest::addColumn<bool>("matchCase");
    QTest::addColumn<bool>("wholeWords");
    QTest::newRow("any case") << false << false;
    QTest::newRow("match case") << true << false;
    QTest::newRow("whole words") << false << true;
    QTest::newRow("whole words, match case") << true << true;
}

void TestNoteSearch::expressionsAgainstPlainMatching()
{
    QFETCH(bool, matchCase);
    QFETCH(bool, wholeWords);
    const MatchOptions options{matchCase, wholeWords, true};
    const QStringList patterns = {
        "the",    "th?e",      "t|th",  "[sk]+", "k.",        "é+",       "\\w+",
        "e\\s+t", "\\S\\s\\S", "[^ ]e", "ß",     "\\p{Lu}",   "x😀",       "(?:th)+e?",
        "σ|ς",    "\\bt",      "\\d_?", "-\\w",  "e\\x{301}", "\\Qt-\\E", "h\\s*\\R?t"};
    std::mt19937 random(5);
    for (const QString &pattern : patterns) {
        const TextMatcher matcher(pattern, options);
        QVERIFY2(matcher.error().isEmpty(), qPrintable(matcher.error()));
        for (int round = 0; round < 300; ++round) {
            const QByteArray bytes = randomText(random, round, "the", int(std::size(pieces)));
            const auto got = matcherMatches(matcher, bytes, false);
            const auto expected = expressionMatches(pattern, bytes, options);
            if (got != expected)
                qWarning() << pattern << bytes.toHex(' ');
            QCOMPARE(got, expected);
        }
    }
}

// "^" and "$" at each of the three line ends, but not beside a stray byte (which the editor
// shows as a character), and a match never runs over a line end.
void TestNoteSearch::expressionLines_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("lines"); // line:column:length per line
    QTest::newRow("^ after each line end") << "^a" << QByteArray("a\nb a\ra\r\na\xFF\na")
                                           << QStringList{"0:0:1", "2:0:1", "3:0:1", "4:0:1"};
    QTest::newRow("$ before each line end")
        << "a$" << QByteArray("a\na b\ra\r\na\xFF\nxa") << QStringList{"0:0:1", "2:0:1", "4:1:1"};
    QTest::newRow("not over a line end")
        << "a\\s+b" << QByteArray("a\r\nb a \nb a  b") << QStringList{"2:2:4"};
    QTest::newRow("not over a stray byte") << "a.b"
                                           << QByteArray("a\xFF"
                                                         "b a\xC3\xA9"
                                                         "b")
                                           << QStringList{"0:4:3"};
}

void TestNoteSearch::expressionLines()
{
    QFETCH(QString, pattern);
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, lines);
    const TextHits hits =
        scanText(TextMatcher(pattern, {false, false, true}), bytes, TextHits::AllLines);
    QCOMPARE(describe(hits), lines);
}

// A bad expression matches nothing and says what is wrong, and where in what was typed.
void TestNoteSearch::badExpression_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<bool>("wholeWords");
    QTest::addColumn<QString>("error");
    QTest::newRow("missing )") << "é(ab" << false << "missing closing parenthesis at character 5";
    QTest::newRow("nothing to repeat")
        << "a|*" << false << "quantifier does not follow a repeatable item at character 3";
    QTest::newRow("as whole words") << "(a" << true << "missing closing parenthesis at character 3";
}

void TestNoteSearch::badExpression()
{
    QFETCH(QString, pattern);
    QFETCH(bool, wholeWords);
    QFETCH(QString, error);
    const TextMatcher matcher(pattern, {false, wholeWords, true});
    QVERIFY(matcher.matchesNothing());
    QCOMPARE(matcher.error(), error);
    qsizetype end = 0;
    QCOMPARE(matcher.find("a(ab", 4, 0, end), -1);
    QVERIFY(TextMatcher(QStringLiteral("(a"), {}).error().isEmpty()); // as text it is fine
}

// Every match of a note with its place in the editor, several on a line, past stray bytes
// and 4-byte characters, over the three line ends.
void TestNoteSearch::everyMatch()
{
    const QByteArray bytes = "ab AB\r\n\xFF\xF0\x9F\x98\x80"
                             "ab\rx\nab\r\n\r\nzab";
    const QList<MatchPlace> found =
        NoteSearch::everyMatch(TextMatcher(QStringLiteral("ab")), bytes);
    QCOMPARE(found, (QList<MatchPlace>{{0, 0, 2}, {0, 3, 2}, {1, 3, 2}, {3, 0, 2}, {5, 1, 2}}));
    QVERIFY(NoteSearch::everyMatch(TextMatcher(QString()), bytes).isEmpty());
    QCOMPARE(
        NoteSearch::everyMatch(TextMatcher(QStringLiteral("b\\b"), {false, false, true}), bytes)
            .size(),
        5);
}

// A line is shown without its indentation, a long one as a stretch round its first match
// (of a very long one only that stretch is kept, never cut inside a character), with every
// match marked where it is shown.
// Line breaks counted sixteen bytes at a time against one at a time, on random runs of LF,
// CR and other bytes cut anywhere: a CR LF split by the end counts once, at its LF.
void TestNoteSearch::lineBreaksCounted()
{
    std::mt19937 random(3);
    const char alphabet[] = {'\n', '\r', 'x', ' '};
    for (int round = 0; round < 2000; ++round) {
        QByteArray bytes;
        const int length = int(random() % 80);
        for (int i = 0; i < length; ++i)
            bytes += alphabet[random() % 4];
        const qsizetype from = length ? qsizetype(random() % unsigned(length + 1)) : 0;
        const qsizetype to = from + qsizetype(random() % unsigned(length - from + 1));
        qsizetype expected = 0;
        for (qsizetype i = from; i < to; ++i) {
            if (bytes[i] == '\n' || (bytes[i] == '\r' && (i + 1 >= length || bytes[i + 1] != '\n')))
                ++expected;
        }
        const qsizetype got = RawLines::countBreaks(bytes.constData(), length, from, to);
        if (got != expected)
            qWarning() << bytes.toHex(' ') << from << to;
        QCOMPARE(got, expected);
    }
    // Runs of breaks long enough to fill a byte of the sum many times over.
    const QByteArray runs = QByteArray("\r\n").repeated(10000) + QByteArray(5000, '\n') +
                            QByteArray(3000, '\r') + "x\r";
    QCOMPARE(RawLines::countBreaks(runs.constData(), runs.size(), 0, runs.size()), 18001);
    QCOMPARE(RawLines::countBreaks(runs.constData(), runs.size(), 1, 20000), 10000);
}

void TestNoteSearch::shownLine_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<Span>>("marks");

    const QString dots(QChar(0x2026));
    const auto repeat = [](const QString &s, int n) { return s.repeated(n); };
    QTest::newRow("indentation, stray byte, two marks")
        << "b" << QByteArray("\t  a b c b\xFF") << 5 << QStringLiteral("a b c b\uFFFD")
        << QList<Span>{{2, 1}, {6, 1}};
    QTest::newRow("long line kept whole")
        << "NEEDLE" << QByteArray(300, 'x') + "needle" + QByteArray(300, 'y') << 300
        << dots + repeat("x", 40) + "needle" + repeat("y", 114) + dots << QList<Span>{{41, 6}};
    QTest::newRow("very long line of 2-byte characters")
        << "needle"
        << QByteArray("\xC3\xA9").repeated(20000) + "needle" +
               QByteArray("\xC3\xA9").repeated(20000)
        << 20000 << dots + repeat("é", 40) + "needle" + repeat("é", 114) + dots
        << QList<Span>{{41, 6}};
    QTest::newRow("very long line, match first")
        << "needle"
        << "needle" + QByteArray(5000, 'y') << 0 << "needle" + repeat("y", 154) + dots
        << QList<Span>{{0, 6}};
    QTest::newRow("very long line of 4-byte characters, match last")
        << "needle" << QByteArray("\xF0\x9F\x98\x80").repeated(5000) + "needle" << 10000
        << dots + repeat("😀", 20) + "needle" << QList<Span>{{41, 6}};
}

void TestNoteSearch::shownLine()
{
    QFETCH(QString, query);
    QFETCH(QByteArray, bytes);
    QFETCH(int, column);
    QFETCH(QString, text);
    QFETCH(QList<Span>, marks);
    const TextMatcher matcher(query);
    const TextHits hits = scanText(matcher, bytes);
    QCOMPARE(hits.lines.size(), 1);
    QCOMPARE(hits.lines[0].column, column);
    QVERIFY(hits.lineBytes.size() <= 1024); // a long line is not kept whole
    const ShownLine shown = NoteSearch::shownLine(matcher, hits, 0);
    QCOMPARE(shown.text, text);
    QCOMPARE(shown.marks, marks);
}

void TestNoteSearch::names_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QByteArray>("fileName");
    QTest::addColumn<QList<Span>>("marks");
    QTest::newRow("in the name") << "notes" << QByteArray("Meeting Notes.txt")
                                 << QList<Span>{{8, 5}};
    QTest::newRow("never in the extension") << "txt" << QByteArray("plain.txt") << QList<Span>{};
    QTest::newRow("up to the last dot") << "b" << QByteArray("a.b.txt") << QList<Span>{{2, 1}};
    QTest::newRow("non-ASCII, twice")
        << "ü" << QByteArray("Über \xC3\xBC.TXT") << QList<Span>{{0, 1}, {5, 1}};
    QTest::newRow("stray byte in a name") << "\u00e9" << QByteArray("caf\xE9.txt") << QList<Span>{};
}

void TestNoteSearch::names()
{
    QFETCH(QString, query);
    QFETCH(QByteArray, fileName);
    QFETCH(QList<Span>, marks);
    QCOMPARE(scanName(TextMatcher(query), fileName), marks);
}

// Names and texts over several folders: only "*.txt" files (any case of it), links to them
// too, never a folder or a pipe (which would hang the read), and nothing is written.
void TestNoteSearch::folders()
{
    QTemporaryDir base;
    const QString a = base.filePath(QStringLiteral("01"));
    const QString b = base.filePath(QStringLiteral("02"));
    QDir().mkpath(a);
    QDir().mkpath(b);
    writeFile(a + QStringLiteral("/Plan.txt"), "buy apples\r\n");
    writeFile(a + QStringLiteral("/Apple pie.TXT"), "flour");
    writeFile(a + QStringLiteral("/apples.md"), "apples");
    writeFile(b + QStringLiteral("/other.txt"), "no fruit");
    writeFile(b + QStringLiteral("/deep.txt"), QByteArray(1 << 20, 'z') + "\nAPPLE");
    QDir().mkpath(b + QStringLiteral("/apple.txt"));
    QVERIFY(::mkfifo(QFile::encodeName(b + QStringLiteral("/apple fifo.txt")).constData(), 0600) ==
            0);
    QVERIFY(QFile::link(a + QStringLiteral("/Plan.txt"), b + QStringLiteral("/link.txt")));
    QVERIFY(QFile::link(b + QStringLiteral("/apple fifo.txt"), b + QStringLiteral("/pipe.txt")));
    const QDateTime before = QFileInfo(a + QStringLiteral("/Plan.txt")).lastModified();

    const QList<NoteHit> hits =
        searchAll({a, b, base.filePath(QStringLiteral("missing"))}, QStringLiteral("apple"));
    QCOMPARE(hits.size(), 4);
    QCOMPARE(hits[0].fileName, QStringLiteral("Apple pie.TXT"));
    QCOMPARE(hits[0].caption, QStringLiteral("Apple pie"));
    QCOMPARE(hits[0].nameMarks, (QList<Span>{{0, 5}}));
    QCOMPARE(hits[0].text.lineCount, 0);
    QCOMPARE(hits[1].fileName, QStringLiteral("Plan.txt"));
    QVERIFY(hits[1].nameMarks.isEmpty());
    QCOMPARE(describe(hits[1].text), QStringList{"0:4:5"});
    QCOMPARE(hits[2].folder, 1);
    QCOMPARE(describe(hits[2].text), QStringList{"1:0:5"});
    QCOMPARE(hits[3].fileName, QStringLiteral("link.txt"));
    QCOMPARE(describe(hits[3].text), QStringList{"0:4:5"});
    QCOMPARE(QFileInfo(a + QStringLiteral("/Plan.txt")).lastModified(), before);
}

// A cancelled search stops early and never calls back again, even with workers still
// running; destroying it does not wait for them.
void TestNoteSearch::cancelled()
{
    QTemporaryDir base;
    for (int i = 0; i < 2000; ++i)
        writeFile(base.filePath(QStringLiteral("n%1.txt").arg(i)), "some text\n");
    QThreadPool pool;
    pool.setMaxThreadCount(2);
    std::atomic<int> calls{0};
    std::atomic<bool> afterCancel{false};
    {
        Search search({base.path()}, QStringLiteral("text"), [&] {
            if (afterCancel)
                qFatal("called back after cancel");
            ++calls;
        });
        search.start(pool);
        QTRY_VERIFY(calls > 0);
        search.cancel();
        afterCancel = true;
    }
    pool.waitForDone();
    QVERIFY(calls > 0);

    // Uncancelled, the same search reads every note.
    Search full({base.path()}, QStringLiteral("text"), [] {});
    full.start(pool);
    pool.waitForDone();
    QVERIFY(full.finished());
    QCOMPARE(full.notesRead(), 2000);
    QCOMPARE(full.takeResults().size(), 2000);
}

// Reading a folder's notes again after it changed: only those whose status changed since it
// was read (a copy that keeps an old modification time too), known notes gone or no longer
// matching named, every line of a note that wants them, and nothing when cancelled.
void TestNoteSearch::recheck()
{
    QTemporaryDir base;
    const auto at = [&](const char *name) { return base.filePath(QLatin1String(name)); };
    for (const char *name : {"same.txt", "edited.txt", "dropped.txt", "deleted.txt", "many.txt"})
        writeFile(at(name), "apple\n");
    writeFile(at("old.txt"), "pear\n");
    const qint64 since = changeClockNs();
    writeFile(at("edited.txt"), "apple\nx\nAPPLE\n");
    writeFile(at("dropped.txt"), "pear\n");
    QVERIFY(QFile::remove(at("deleted.txt")));
    writeFile(at("many.txt"), QByteArray("apple\n").repeated(5));
    writeFile(at("new.txt"), "apple pie");
    writeFile(at("plain.txt"), "pear");
    writeFile(at("copied.txt"), "an apple");
    QFile copied(at("copied.txt"));
    QVERIFY(copied.open(QIODevice::ReadWrite));
    QVERIFY(copied.setFileTime(QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC),
                               QFileDevice::FileModificationTime));
    copied.close();

    RecheckFolder folder;
    folder.folder = 3;
    folder.path = base.path();
    folder.sinceNs = since;
    folder.known = {{"same.txt", false},
                    {"edited.txt", false},
                    {"dropped.txt", false},
                    {"deleted.txt", false},
                    {"many.txt", true}};
    const TextMatcher matcher(QStringLiteral("apple"));
    std::atomic<bool> cancelled{false};
    QList<Rechecked> found = NoteSearch::recheck(matcher, {folder}, cancelled);
    std::sort(found.begin(), found.end(),
              [](const Rechecked &x, const Rechecked &y) { return x.fileName < y.fileName; });
    QStringList got;
    for (const Rechecked &r : found) {
        QCOMPARE(r.folder, 3);
        got << QStringLiteral("%1 %2 %3/%4")
                   .arg(r.fileName, r.gone ? QStringLiteral("gone") : QStringLiteral("here"))
                   .arg(r.hit.text.lineCount)
                   .arg(r.hit.text.lines.size());
    }
    QCOMPARE(got,
             (QStringList{"copied.txt here 1/1", "deleted.txt gone 0/0", "dropped.txt here 0/0",
                          "edited.txt here 2/2", "many.txt here 5/5", "new.txt here 1/1"}));
    QCOMPARE(found[3].hit.caption, QStringLiteral("edited"));
    QCOMPARE(describe(found[3].hit.text), (QStringList{"0:0:5", "2:0:5"}));

    // A note not known keeps only its first lines, as the search does.
    writeFile(at("new.txt"), QByteArray("apple\n").repeated(5));
    found = NoteSearch::recheck(matcher, {folder}, cancelled);
    const auto fresh = std::find_if(found.cbegin(), found.cend(), [](const Rechecked &r) {
        return r.fileName == QLatin1String("new.txt");
    });
    QVERIFY(fresh != found.cend());
    QCOMPARE(fresh->hit.text.lineCount, 5);
    QCOMPARE(fresh->hit.text.lines.size(), TextHits::KeptLines);

    cancelled = true;
    QVERIFY(NoteSearch::recheck(matcher, {folder}, cancelled).isEmpty());
}

// A note longer than a piece is read only until its first lines are kept, and listed so; its
// count comes once every note is listed. One that fits a piece is counted at once.
void TestNoteSearch::longNotesCountedLast()
{
    QTemporaryDir base;
    writeFile(base.filePath(QStringLiteral("long.txt")),
              QByteArray("apple pie\r\nno\r\n").repeated(40));
    writeFile(base.filePath(QStringLiteral("short.txt")), "apple\napple\napple\napple\n");
    Search::setPieceSize(64);
    QThreadPool pool;
    pool.setMaxThreadCount(2);
    Search search({base.path()}, QStringLiteral("apple"), [] {});
    search.start(pool);
    pool.waitForDone();
    Search::setPieceSize(256 * 1024);
    QVERIFY(search.listed());
    QVERIFY(search.finished());
    QList<NoteHit> hits = search.takeResults();
    std::sort(hits.begin(), hits.end(),
              [](const NoteHit &a, const NoteHit &b) { return a.fileName < b.fileName; });
    QCOMPARE(hits.size(), 2);
    QVERIFY(!hits[0].text.counted);
    QCOMPARE(hits[0].text.lineCount, TextHits::KeptLines);
    QCOMPARE(describe(hits[0].text), (QStringList{"0:0:5", "2:0:5", "4:0:5"}));
    QVERIFY(hits[1].text.counted);
    QCOMPARE(hits[1].text.lineCount, 4);
    const QList<Search::Count> counts = search.takeCounts();
    QCOMPARE(counts.size(), 1);
    QCOMPARE(counts[0].fileName, QStringLiteral("long.txt"));
    QCOMPARE(counts[0].folder, 0);
    QCOMPARE(counts[0].lineCount, 40);
}

QTEST_GUILESS_MAIN(TestNoteSearch)
#include "tst_notesearch.moc"
