// The search engine on raw note bytes: case folding beyond ASCII, the three line ends, stray
// bytes, names against texts, and the folder search with its pieces and its cancellation.
#include "core/notesearch.h"
#include "testfiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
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

// Every match by the plain definition, tried at every byte: each query character against the
// valid sequence there, both case folded. [start, end) pairs.
QList<std::pair<qsizetype, qsizetype>> plainMatches(const QList<uint> &query,
                                                    const QByteArray &bytes)
{
    QList<std::pair<qsizetype, qsizetype>> found;
    const auto *begin = reinterpret_cast<const unsigned char *>(bytes.constData());
    const auto *end = begin + bytes.size();
    for (const unsigned char *s = begin; s < end; ++s) {
        const unsigned char *p = s;
        bool all = true;
        for (const uint q : query) {
            const qint32 c = p < end ? decodeOne(p, end) : -1;
            if (c < 0 || QChar::toCaseFolded(char32_t(c)) != QChar::toCaseFolded(q)) {
                all = false;
                break;
            }
        }
        if (all)
            found.append({s - begin, p - begin});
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
    void shownLine_data();
    void shownLine();
    void names_data();
    void names();
    void folders();
    void cancelled();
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
    QVERIFY(writeFile(dir.filePath(QStringLiteral("note.txt")), bytes));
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
void TestNoteSearch::againstPlainMatching()
{
    // Left as written: clang-format would give each piece a line of its own.
    // clang-format off
    static const char *const pieces[] = {
        "t", "T", "h", "H", "e", "E", " ", "\n", "\r", "k", "K", "\xE2\x84\xAA", "s", "S",
        "\xC5\xBF", "\xC3\x9F", "\xE1\xBA\x9E", "\xC3\xA9", "\xC3\x89", "\xFF", "\xC3",
        "\xA9", "\xE2\x84", "\xF0\x9F\x98\x80", "\xCF\x83", "\xCE\xA3", "\xCF\x82", "x"};
    // clang-format on
    const QStringList queries = {"the", "t",  "th", "e the", "k",   "kk",   "ks",
                                 "ss",  "ß",  "sß", "é",     "té",  "eé",   "😀",
                                 "😀e",  "e😀", "σς", "tHe T", "x😀x", "kéth", "ske"};
    std::mt19937 random(7);
    for (const QString &query : queries) {
        const TextMatcher matcher(query);
        const QList<uint> characters = query.toUcs4();
        for (int round = 0; round < 300; ++round) {
            QByteArray bytes;
            const int length = int(random() % 90);
            for (int i = 0; i < length; ++i)
                bytes += pieces[random() % std::size(pieces)];
            // The query itself, in a random mix of cases, at the very end or start, where
            // the scans' last and first chunks are.
            QString variant;
            for (const QChar c : query)
                variant += random() % 2 ? c.toUpper() : c;
            if (round % 3 == 1)
                bytes += variant.toUtf8();
            else if (round % 3 == 2)
                bytes.prepend(variant.toUtf8());
            QList<std::pair<qsizetype, qsizetype>> got;
            qsizetype end = 0;
            for (qsizetype from = 0;;) {
                const qsizetype start = matcher.find(bytes.constData(), bytes.size(), from, end);
                if (start < 0)
                    break;
                got.append({start, end});
                from = start + 1;
            }
            const auto expected = plainMatches(characters, bytes);
            if (got != expected)
                qWarning() << query << bytes.toHex(' ');
            QCOMPARE(got, expected);
        }
    }
}

// A line is shown without its indentation, a long one as a stretch round its first match
// (of a very long one only that stretch is kept, never cut inside a character), with every
// match marked where it is shown.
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
    QVERIFY(writeFile(a + QStringLiteral("/Plan.txt"), "buy apples\r\n"));
    QVERIFY(writeFile(a + QStringLiteral("/Apple pie.TXT"), "flour"));
    QVERIFY(writeFile(a + QStringLiteral("/apples.md"), "apples"));
    QVERIFY(writeFile(b + QStringLiteral("/other.txt"), "no fruit"));
    QVERIFY(writeFile(b + QStringLiteral("/deep.txt"), QByteArray(1 << 20, 'z') + "\nAPPLE"));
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
        QVERIFY(writeFile(base.filePath(QStringLiteral("n%1.txt").arg(i)), "some text\n"));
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

QTEST_GUILESS_MAIN(TestNoteSearch)
#include "tst_notesearch.moc"
