/*
 * Feeds byte strings and real files to TagFile and compares the outline, or the failure message,
 * with what is expected. The parse rows hold content, expected tags and error text; parse()
 * flattens the returned outline with dump() and compares the three parts, so a row with an error
 * also fixes which tags were read before it. The read tests work on files in a temporary folder
 * that goes away with each test, and expect a Failure to be thrown where parsing would have put
 * its error in the outline.
 */
#include "core/bytetext.h"
#include "core/failure.h"
#include "core/tagoutline.h"
#include "testfiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// The tag file reader: bytes to outline, line by line, and the file read in front of it.
class TestTagOutline : public QObject
{
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void parseWithoutBuffer();
    void readGivesTheWholeFile();
    void readFailures_data();
    void readFailures();
    void sizeLimit_data();
    void sizeLimit();
};

namespace {

// "depth:bytes" per tag. The bytes come from encoding the tag text back, so a reader that
// loses or alters a byte shows up here.
QByteArrayList dump(const TagOutline &outline)
{
    QByteArrayList lines;
    for (const OutlineTag &tag : outline.tags)
        lines.append(QByteArray::number(tag.depth) + ':' + ByteText::encode(tag.text));
    return lines;
}

} // namespace

void TestTagOutline::parse_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArrayList>("outline");
    QTest::addColumn<QString>("error");

    const QString none;

    // Line ends
    QTest::newRow("empty file") << QByteArray() << QByteArrayList{} << none;
    // Three line ends give three empty tags and not four: each CR LF closes a line, and nothing
    // after the last one opens another.
    QTest::newRow("three CR LF") << QByteArray("\r\n\r\n\r\n") << QByteArrayList{"0:", "0:", "0:"}
                                 << none;
    QTest::newRow("final CR LF opens no line")
        << QByteArray("Work\r\n") << QByteArrayList{"0:Work"} << none;
    QTest::newRow("CR LF CR LF at end")
        << QByteArray("Work\r\n\r\n") << QByteArrayList{"0:Work", "0:"} << none;
    QTest::newRow("LF and CR alone")
        << QByteArray("A\nB\rC\r") << QByteArrayList{"0:A", "0:B", "0:C"} << none;
    // Only CR followed by LF is a pair. Here LF ends "A", then CR ends an empty line, so an empty
    // tag stands between A and B.
    QTest::newRow("LF CR is two ends")
        << QByteArray("A\n\rB") << QByteArrayList{"0:A", "0:", "0:B"} << none;
    // The first CR ends "A" by itself because the next byte is not LF. The CR LF after it is one
    // end, closing an empty line, so the result is three tags and not four.
    QTest::newRow("CR then CR LF")
        << QByteArray("A\r\r\nB") << QByteArrayList{"0:A", "0:", "0:B"} << none;
    QTest::newRow("lone line end") << QByteArray("\n") << QByteArrayList{"0:"} << none;

    // Text taken unchanged
    QTest::newRow("trailing spaces kept")
        << QByteArray("Call  ") << QByteArrayList{"0:Call  "} << none;
    QTest::newRow("TAB inside text")
        << QByteArray("Call\tClient\r\n") << QByteArrayList{"0:Call\tClient"} << none;
    QTest::newRow("Ctrl+Z is a tag")
        << QByteArray("A\r\n\x1a") << QByteArrayList{"0:A", "0:\x1a"} << none;
    QTest::newRow("BOM belongs to the text")
        << QByteArray("\xEF\xBB\xBFWork") << QByteArrayList{"0:\xEF\xBB\xBFWork"} << none;
    // The leading TAB is indentation and is dropped, and as the first tag it lands at depth 0. The
    // rest must come back byte for byte, with the three BOMs after the invalid byte neither
    // skipped nor merged.
    QTest::newRow("BOM bytes after an invalid byte") << QByteArray("\t\xE9\xEF\xBB\xBF"
                                                                   "x\xEF\xBB\xBF\xEF\xBB\xBF")
                                                     << QByteArrayList{"0:\xE9\xEF\xBB\xBF"
                                                                       "x\xEF\xBB\xBF\xEF\xBB\xBF"}
                                                     << none;
    QTest::newRow("invalid UTF-8 kept byte for byte")
        << QByteArray("Caf\xE9\r\n\t\xFF\xFE x\r\nCaf\xC3\xA9")
        << QByteArrayList{"0:Caf\xE9", "1:\xFF\xFE x", "0:Caf\xC3\xA9"} << none;

    // NUL ends the content
    QTest::newRow("NUL mid-line") << QByteArray("Work\r\n\tMee\0ting\r\nHome", 22)
                                  << QByteArrayList{"0:Work", "1:Mee"} << none;
    // The length is passed because a QByteArray made from a bare literal stops at the first NUL.
    // The five bytes are A, CR, LF, NUL and B. A NUL straight after a line end adds no empty tag,
    // while one in mid-line still leaves the text before it as a tag.
    QTest::newRow("NUL after a line end")
        << QByteArray("A\r\n\0B", 5) << QByteArrayList{"0:A"} << none;
    QTest::newRow("NUL first") << QByteArray("\0A", 2) << QByteArrayList{} << none;

    // Levels
    QTest::newRow("nesting") << QByteArray("Work\r\n\tMeeting\r\n\tCall\r\n\t\tClient\r\nHome\r\n"
                                           "\tShopping")
                             << QByteArrayList{"0:Work",   "1:Meeting", "1:Call",
                                               "2:Client", "0:Home",    "1:Shopping"}
                             << none;
    QTest::newRow("up one level") << QByteArray("Work\n\tMeeting\n\tCall\n\t\tClient\n\tErrands")
                                  << QByteArrayList{"0:Work", "1:Meeting", "1:Call", "2:Client",
                                                    "1:Errands"}
                                  << none;
    // Going up may pass several levels at once, here from 3 to 0. Going down is limited to one
    // level per line.
    QTest::newRow("up three levels") << QByteArray("A\n\tB\n\t\tC\n\t\t\tD\nE")
                                     << QByteArrayList{"0:A", "1:B", "2:C", "3:D", "0:E"} << none;
    // The first tag gets depth 0 whatever its indentation, so a TAB on the second line makes it a
    // child and not a sibling.
    QTest::newRow("first line indented")
        << QByteArray("\tWork\r\n\tMeeting") << QByteArrayList{"0:Work", "1:Meeting"} << none;
    QTest::newRow("first line deeply indented")
        << QByteArray("\t\t\tWork\r\nHome") << QByteArrayList{"0:Work", "0:Home"} << none;
    // The empty line becomes the tag that the next line is measured against: "Call" at level 1 is
    // a child of the empty tag, no longer of "Work".
    QTest::newRow("empty line is a top-level tag")
        << QByteArray("Work\r\n\tMeeting\r\n\r\n\tCall")
        << QByteArrayList{"0:Work", "1:Meeting", "0:", "1:Call"} << none;
    // Blanks count as indentation up to the end of the line, so a lone TAB is an empty tag at
    // depth 1, and TAB plus SPACE an empty tag at depth 2.
    QTest::newRow("blank-only line") << QByteArray("Work\r\n\t\r\n\t \r\nHome")
                                     << QByteArrayList{"0:Work", "1:", "2:", "0:Home"} << none;
    // TAB and SPACE weigh the same in any order: " \t" before E is level 3 with its leading SPACE,
    // TAB and SPACE, just as "\t \t" is for D.
    QTest::newRow("mixed TAB and SPACE")
        << QByteArray("A\n\tB\n \tC\n\t \tD\n \t E")
        << QByteArrayList{"0:A", "1:B", "2:C", "3:D", "3:E"} << none;
    QTest::newRow("one SPACE is one level")
        << QByteArray("Work\n Meeting") << QByteArrayList{"0:Work", "1:Meeting"} << none;

    // Level errors keep the tags before the bad line
    QTest::newRow("two SPACEs too deep")
        << QByteArray("Work\n  Meeting") << QByteArrayList{"0:Work"}
        << QStringLiteral("Invalid level (2) for item \"Meeting\"");
    // "Client" has depth 2, so 3 is the deepest level allowed next and 4 is refused. "Home" would
    // be valid but comes after the error, so it is not in the outline. The message keeps the two
    // trailing spaces of the text.
    QTest::newRow("error in fifth line")
        << QByteArray("Work\r\n\tMeeting\r\n\tCall\r\n\t\tClient\r\n\t\t\t\tBad  \r\nHome")
        << QByteArrayList{"0:Work", "1:Meeting", "1:Call", "2:Client"}
        << QStringLiteral("Invalid level (4) for item \"Bad  \"");
    // Both lines have two TABs, but the first was put at depth 0. The second is therefore two
    // levels below it, and equal indentation does not make them siblings.
    QTest::newRow("measured against depth, not indentation")
        << QByteArray("\t\tWork\n\t\tMeeting") << QByteArrayList{"0:Work"}
        << QStringLiteral("Invalid level (2) for item \"Meeting\"");
    QTest::newRow("blank-only line too deep")
        << QByteArray("Work\n\t\t\nHome") << QByteArrayList{"0:Work"}
        << QStringLiteral("Invalid level (2) for item \"\"");
    // A message put together by chained QString::arg() calls would take the "%1" in the tag text
    // for a place to fill in.
    QTest::newRow("placeholder in the text stays literal")
        << QByteArray("A\n\t\t%1 %2") << QByteArrayList{"0:A"}
        << QStringLiteral("Invalid level (2) for item \"%1 %2\"");
    // The message is text for display, so the byte that is no UTF-8 turns into U+FFFD there. The
    // outline itself keeps such bytes.
    QTest::newRow("invalid byte shown as replacement")
        << QByteArray("A\n\t\t\xE9x") << QByteArrayList{"0:A"}
        << QStringLiteral("Invalid level (2) for item \"\uFFFDx\"");
}

void TestTagOutline::parse()
{
    QFETCH(QByteArray, content);
    QFETCH(QByteArrayList, outline);
    QFETCH(QString, error);

    const TagOutline result = TagFile::parse(content);
    QCOMPARE(dump(result), outline);
    QCOMPARE(result.error, error);
    QCOMPARE(result.hasError(), !error.isEmpty());
}

// An empty file read may hand over no buffer at all; the sanitizer build catches a reader
// that passes it on to the C library.
void TestTagOutline::parseWithoutBuffer()
{
    // A default view has a null pointer and size 0, unlike the "empty file" row, whose content
    // comes from a QByteArray.
    const TagOutline outline = TagFile::parse(QByteArrayView());
    QVERIFY(outline.tags.isEmpty());
    QVERIFY(!outline.hasError());
}

void TestTagOutline::readGivesTheWholeFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("Work.txt");
    QByteArray bytes;
    // The literal holds eight bytes: "tag ", E9, NUL, CR and LF. 100000 steps repeat it 12500
    // times, so a read that stops at NUL, converts line ends or decodes the text gives a different
    // result. The size stays below the limit tested further down.
    for (int i = 0; i < 100000; ++i)
        bytes += "tag \xE9\0\r\n"[i % 8];
    QVERIFY(writeFile(path, bytes));

    QCOMPARE(TagFile::read(path), bytes);
}

void TestTagOutline::readFailures_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("missing file") << QStringLiteral("Gone.txt");
    QTest::newRow("a folder") << QStringLiteral("Folder.txt");
}

void TestTagOutline::readFailures()
{
    QFETCH(QString, name);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The folder exists in both rows, and only the row's name decides whether the path leads to it
    // or to nothing. Both cases must give the same message.
    QVERIFY(QDir(dir.path()).mkdir("Folder.txt"));
    const QString path = dir.filePath(name);
    try {
        TagFile::read(path);
        QFAIL("read did not fail");
    } catch (const Failure &failure) {
        QCOMPARE(failure.message(), "Cannot open file " + path);
    }
}

void TestTagOutline::sizeLimit_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("message"); // empty: read
    QTest::newRow("at the limit") << TagFile::LargestFile << QString();
    // One byte over is rounded up to 1.1 MiB. Rounded to the nearest tenth it would read as 1 MiB,
    // and the message would contradict itself.
    QTest::newRow("a byte more") << TagFile::LargestFile + 1
                                 << "Big.txt is 1.1 MiB; tag files of up to 1 MiB are read";
    // The cast gives the value the column's type. QTest checks the type of each value in a row
    // against its column, and a plain int would not match qint64.
    QTest::newRow("1 GiB") << (qint64(1) << 30)
                           << "Big.txt is 1 GiB; tag files of up to 1 MiB are read";
}

// A tag file is built into the tree in one go: one past what that does quickly is refused
// before any of it is read (sparse files, so no disk space is taken).
void TestTagOutline::sizeLimit()
{
    QFETCH(qint64, size);
    QFETCH(QString, message);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("Big.txt");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(size));
    file.close();
    // Stays empty when read() returns, which is how the rows mark success, so one comparison
    // covers both outcomes.
    QString failed;
    QByteArray bytes;
    try {
        bytes = TagFile::read(path);
    } catch (const Failure &failure) {
        failed = failure.message();
    }
    QCOMPARE(failed, message);
    // When read() throws, the assignment does not take place and bytes keeps its size of 0.
    QCOMPARE(bytes.size(), message.isEmpty() ? size : 0);
}

QTEST_GUILESS_MAIN(TestTagOutline)
#include "tst_tagoutline.moc"
