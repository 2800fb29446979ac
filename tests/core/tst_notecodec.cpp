#include "core/bytetext.h"
#include "core/failure.h"
#include "core/notebytes.h"
#include "core/notecodec.h"
#include "faults.h"
#include "scopedenv.h"
#include "testfiles.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>
#include <vector>

namespace {

// The text an invalid UTF-8 byte decodes to.
QChar escaped(unsigned char byte)
{
    return QChar(char16_t(0xDC00 + byte));
}

// The message of the Failure that call throws, or a marker when it throws none.
template <typename Call> QString failureOf(Call call)
{
    try {
        call();
    } catch (const Failure &failure) {
        return failure.message();
    }
    return QStringLiteral("<no failure>");
}

int run(const QString &program, const QStringList &arguments, QByteArray *out = nullptr,
        QByteArray *err = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return -1;
    if (out)
        *out = process.readAllStandardOutput();
    if (err)
        *err = process.readAllStandardError();
    return process.exitCode();
}

// unshare's arguments for a private mount namespace, or none where it cannot make one. In a
// chroot whose root is not a mount point, unshare -m fails making every mount private; one
// that leaves the mounts' propagation as it is still works, but a mount made in it may show
// through to this namespace too, so whatever runs in it unmounts what it mounted.
QStringList mountNamespace()
{
    for (QStringList arguments : {QStringList{QStringLiteral("-m")},
                                  QStringList{QStringLiteral("-m"), QStringLiteral("--propagation"),
                                              QStringLiteral("unchanged")}}) {
        if (run(QStringLiteral("unshare"), arguments + QStringList{QStringLiteral("true")}) == 0)
            return arguments;
    }
    return {};
}

} // namespace

// The note codec against real files: the byte table, round trips, failures made real.
class TestNoteCodec : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void readAndWriteBack_data();
    void readAndWriteBack();
    void writeAddsNothing_data();
    void writeAddsNothing();
    void byteTextKeepsByteOrderMarks_data();
    void byteTextKeepsByteOrderMarks();
    void piecewiseEncodingGivesTheSameBytes();

    void readFailures_data();
    void readFailures();
    void tooLargeForEditor();
    void largerThanServedIsRefused_data();
    void largerThanServedIsRefused();

    void writeToMissingFolder();
    void writeToImmutable_data();
    void writeToImmutable();
    void diskFullKeepsOldNote_data();
    void diskFullKeepsOldNote();
    void symlinkWrittenThrough();
    void modeBitsKept();

    void changeOnDisk_data();
    void changeOnDisk();
    void ownWritesAreNoChange();
    void visibleShowsWhatMisleads_data();
    void visibleShowsWhatMisleads();
    void writeLandingDuringSaveIsKept_data();
    void writeLandingDuringSaveIsKept();

private:
    QString notePath() const { return m_dir->filePath(QStringLiteral("note.txt")); }

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestNoteCodec::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestNoteCodec::readAndWriteBack_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("saved");

    QTest::newRow("empty") << QByteArray() << QString() << QByteArray();
    QTest::newRow("one line") << QByteArray("abc") << QStringLiteral("abc") << QByteArray("abc");
    QTest::newRow("CR LF") << QByteArray("a\r\nb") << QStringLiteral("a\nb")
                           << QByteArray("a\r\nb");
    QTest::newRow("LF") << QByteArray("a\nb") << QStringLiteral("a\nb") << QByteArray("a\r\nb");
    QTest::newRow("CR") << QByteArray("a\rb") << QStringLiteral("a\nb") << QByteArray("a\r\nb");
    QTest::newRow("LF CR is two breaks")
        << QByteArray("a\n\rb") << QStringLiteral("a\n\nb") << QByteArray("a\r\n\r\nb");
    QTest::newRow("CR CR LF is two breaks")
        << QByteArray("a\r\r\nb") << QStringLiteral("a\n\nb") << QByteArray("a\r\n\r\nb");
    QTest::newRow("mixed breaks") << QByteArray("\n\r\n\r\r\n") << QStringLiteral("\n\n\n\n")
                                  << QByteArray("\r\n\r\n\r\n\r\n");
    QTest::newRow("final break kept")
        << QByteArray("a\r\n") << QStringLiteral("a\n") << QByteArray("a\r\n");
    QTest::newRow("final LF") << QByteArray("a\n") << QStringLiteral("a\n") << QByteArray("a\r\n");
    QTest::newRow("final CR") << QByteArray("a\r") << QStringLiteral("a\n") << QByteArray("a\r\n");

    // The bytes from the first NUL on are not shown and are written back untouched.
    QTest::newRow("NUL ends text")
        << QByteArray("a\0b", 3) << QStringLiteral("a") << QByteArray("a\0b", 3);
    QTest::newRow("NUL first") << QByteArray("\0a\nb", 4) << QString() << QByteArray("\0a\nb", 4);
    QTest::newRow("breaks after NUL stay raw")
        << QByteArray("a\nb\0c\nd\r\0e\r", 12) << QStringLiteral("a\nb")
        << QByteArray("a\r\nb\0c\nd\r\0e\r", 13);
    QTest::newRow("CR right before NUL")
        << QByteArray("a\r\0\n", 4) << QStringLiteral("a\n") << QByteArray("a\r\n\0\n", 5);

    // Bytes that are not UTF-8 come back as they were.
    QTest::newRow("Windows-1252") << QByteArray("caf\xE9 \x80 5\r\n\xFF")
                                  << QStringLiteral("caf") + escaped(0xE9) + u' ' + escaped(0x80) +
                                         QStringLiteral(" 5\n") + escaped(0xFF)
                                  << QByteArray("caf\xE9 \x80 5\r\n\xFF");
    QTest::newRow("cut UTF-8 sequence at end")
        << QByteArray("\xE2\x82") << QString(escaped(0xE2)) + escaped(0x82)
        << QByteArray("\xE2\x82");
    QTest::newRow("UTF-8") << QByteArray("\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xC2\xA0")
                           << QStringLiteral("\u00E9\u20AC\U0001F600\u00A0")
                           << QByteArray("\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xC2\xA0");

    // A byte-order mark is an ordinary first character, wherever it stands.
    QTest::newRow("BOM at start") << QByteArray("\xEF\xBB\xBF"
                                                "a")
                                  << QStringLiteral("\uFEFFa")
                                  << QByteArray("\xEF\xBB\xBF"
                                                "a");
    QTest::newRow("BOM after text")
        << QByteArray("a\xEF\xBB\xBF") << QStringLiteral("a\uFEFF") << QByteArray("a\xEF\xBB\xBF");
    QTest::newRow("BOMs after a bad byte")
        << QByteArray("\xFF\xEF\xBB\xBF\xEF\xBB\xBF\n")
        << QString(escaped(0xFF)) + QStringLiteral("\uFEFF\uFEFF\n")
        << QByteArray("\xFF\xEF\xBB\xBF\xEF\xBB\xBF\r\n");
}

void TestNoteCodec::readAndWriteBack()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, text);
    QFETCH(QByteArray, saved);

    QVERIFY(writeFile(notePath(), file));
    const NoteCodec::Note note = NoteCodec::read(notePath());
    QCOMPARE(note.text, text);
    QVERIFY(!note.text.contains(u'\r'));

    NoteCodec::write(notePath(), note.text, note.tail);
    QCOMPARE(readFile(notePath()), saved);

    // Once saved, the note reads back as the same text and saves to the same bytes.
    const NoteCodec::Note again = NoteCodec::read(notePath());
    QVERIFY(NoteCodec::sameText(again.text, note.text));
    QCOMPARE(again.tail, note.tail);
    NoteCodec::write(notePath(), again.text, again.tail);
    QCOMPARE(readFile(notePath()), saved);
}

void TestNoteCodec::writeAddsNothing_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("saved");

    QTest::newRow("empty") << QString() << QByteArray();
    QTest::newRow("no final break") << QStringLiteral("a\nb") << QByteArray("a\r\nb");
    QTest::newRow("final break") << QStringLiteral("a\n") << QByteArray("a\r\n");
    QTest::newRow("only breaks") << QStringLiteral("\n\n") << QByteArray("\r\n\r\n");
}

void TestNoteCodec::writeAddsNothing()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, saved);

    // A new note: nothing at the path yet.
    NoteCodec::write(notePath(), text);
    QCOMPARE(readFile(notePath()), saved);
    // An existing, longer note is replaced, not overwritten in part.
    QVERIFY(writeFile(notePath(), QByteArray(1000, 'x')));
    NoteCodec::write(notePath(), text);
    QCOMPARE(readFile(notePath()), saved);
}

void TestNoteCodec::byteTextKeepsByteOrderMarks_data()
{
    // ByteText decodes other files than notes; its runs of valid UTF-8 start at the file's
    // start, after plain ASCII and after a stray byte.
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("at start") << QByteArray("\xEF\xBB\xBF"
                                            "a\xFF");
    QTest::newRow("after ASCII") << QByteArray("a\xEF\xBB\xBF");
    QTest::newRow("after a stray byte") << QByteArray("\xFF\xEF\xBB\xBF\xEF\xBB\xBF"
                                                      "a");
}

void TestNoteCodec::byteTextKeepsByteOrderMarks()
{
    QFETCH(QByteArray, bytes);
    QCOMPARE(ByteText::encode(ByteText::decode(bytes)), bytes);
}

// Saving hands the file a buffer's worth at a time. Every kind of character must come out
// whole wherever a buffer ends: a line break's CR LF, two- and three-byte characters, a
// surrogate pair, an escaped byte, half a pair, and the sixteen-character runs of ASCII.
void TestNoteCodec::piecewiseEncodingGivesTheSameBytes()
{
    const QString kinds[] = {QStringLiteral("\n"),
                             QStringLiteral("\u00E9"),
                             QStringLiteral("\u20AC"),
                             QStringLiteral("\U0001F600"),
                             QString(escaped(0xE9)),
                             QString(QChar(char16_t(0xD800))),
                             QString(QChar(char16_t(0xDC00)))};
    QString text;
    for (int ascii = 0; ascii < 40; ++ascii) {
        text += QString(ascii, QChar(u'a' + ascii % 26));
        text += kinds[ascii % std::size(kinds)];
    }
    const QByteArray tail("\0after\r", 8);
    const QByteArray whole = NoteBytes::encode(text, tail);

    for (qsizetype capacity = NoteBytes::Encoder::MinimumCapacity; capacity <= 70; ++capacity) {
        NoteBytes::Encoder encoder(text, tail);
        std::vector<char> buffer(capacity);
        QByteArray joined;
        int pieces = 0;
        for (QByteArrayView piece = encoder.next(buffer.data(), capacity); !piece.isEmpty();
             piece = encoder.next(buffer.data(), capacity)) {
            QVERIFY2(piece.size() <= capacity || piece == tail,
                     qPrintable(QString::number(capacity)));
            joined += piece;
            QVERIFY(++pieces <= whole.size());
        }
        QVERIFY2(joined == whole, qPrintable(QStringLiteral("capacity %1").arg(capacity)));
        QVERIFY(encoder.next(buffer.data(), capacity).isEmpty());
    }
}

void TestNoteCodec::readFailures_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("missing") << QStringLiteral("missing.txt");
    QTest::newRow("folder") << QStringLiteral("folder.txt");
    QTest::newRow("FIFO") << QStringLiteral("fifo.txt");
}

void TestNoteCodec::readFailures()
{
    QFETCH(QString, name);
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("folder.txt")));
    const QString fifo = m_dir->filePath(QStringLiteral("fifo.txt"));
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);

    // A FIFO must fail at once rather than wait for a writer that never comes.
    const QString path = m_dir->filePath(name);
    QCOMPARE(failureOf([&] { NoteCodec::read(path); }), QStringLiteral("Cannot open file ") + path);
}

void TestNoteCodec::tooLargeForEditor()
{
    // Sparse, so this takes no disk space; the size alone must be refused, before reading.
    QFile file(notePath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.resize(NoteCodec::MaxFileSize + 1));
    file.close();
    QCOMPARE(failureOf([&] { NoteCodec::read(notePath()); }),
             QStringLiteral("Text exceeds memo capacity"));
}

void TestNoteCodec::largerThanServedIsRefused_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("message");
    QTest::newRow("at the limit") << NoteCodec::LargestNote << QStringLiteral("<no failure>");
    QTest::newRow("a byte more") << NoteCodec::LargestNote + 1
                                 << QStringLiteral(
                                        "note.txt is 8.1 MiB; notes of up to 8 MiB are opened");
    QTest::newRow("1 GiB") << (qint64(1) << 30)
                           << QStringLiteral("note.txt is 1 GiB; notes of up to 8 MiB are opened");
}

// Beyond the size the window serves well a note is refused at once, naming both sizes: the
// file is sparse, so a read of it would take seconds and the memory, not disk space.
void TestNoteCodec::largerThanServedIsRefused()
{
    QFETCH(qint64, size);
    QFETCH(QString, message);
    QFile file(notePath());
    QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(size));
    file.close();
    QCOMPARE(failureOf([&] { NoteCodec::read(notePath()); }), message);
}

void TestNoteCodec::writeToMissingFolder()
{
    const QString path = m_dir->filePath(QStringLiteral("gone/note.txt"));
    QCOMPARE(failureOf([&] { NoteCodec::write(path, u"text"); }),
             QStringLiteral("Cannot create file ") + path);
    QVERIFY(!QFile::exists(m_dir->filePath(QStringLiteral("gone"))));
}

void TestNoteCodec::writeToImmutable_data()
{
    // Root ignores mode bits, so the file or its folder is made immutable instead. A note that
    // may be written in a folder that may not is written in place, its safety copies kept
    // outside that folder meanwhile.
    QTest::addColumn<bool>("folder");
    QTest::newRow("note immutable") << false;
    QTest::newRow("folder immutable") << true;
}

void TestNoteCodec::writeToImmutable()
{
    QFETCH(bool, folder);
    QTemporaryDir state;
    const ScopedEnv stateHome("XDG_STATE_HOME", QFile::encodeName(state.path()));
    QVERIFY(writeFile(notePath(), "old\r\nnote"));
    const QString locked = folder ? m_dir->path() : notePath();
    Immutable immutable(locked);
    REQUIRE_IMMUTABLE(immutable);

    if (folder) {
        NoteCodec::write(notePath(), u"new");
        QCOMPARE(readFile(notePath()), QByteArray("new"));
    } else {
        QCOMPARE(failureOf([&] { NoteCodec::write(notePath(), u"new"); }),
                 QStringLiteral("Cannot create file ") + notePath());
        QCOMPARE(readFile(notePath()), QByteArray("old\r\nnote"));
    }
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("note.txt")});
    QCOMPARE(QDir(state.path() + QStringLiteral("/quillane/unsaved")).entryList(QDir::Files),
             QStringList());
}

void TestNoteCodec::diskFullKeepsOldNote_data()
{
    QTest::addColumn<QString>("size");
    QTest::addColumn<int>("oldCount");
    QTest::addColumn<int>("newCount");
    // The note is written a few hundred kilobytes at a time: the disk may fill up in the
    // first piece or in a later one.
    QTest::newRow("first piece") << QStringLiteral("64k") << 20000 << 60000;
    QTest::newRow("later piece") << QStringLiteral("1m") << 200000 << 1500000;
}

void TestNoteCodec::diskFullKeepsOldNote()
{
    QFETCH(QString, size);
    QFETCH(int, oldCount);
    QFETCH(int, newCount);
    // A small file system in a private mount namespace: the old note fits, its replacement
    // does not. The old note must be left whole and the failure reported.
    const QStringList unshare = mountNamespace();
    if (unshare.isEmpty())
        QSKIP("no private mount namespace here (unshare -m fails, and with --propagation "
              "unchanged too)");
    const QString mountPoint = m_dir->filePath(QStringLiteral("small"));
    QVERIFY(QDir().mkpath(mountPoint));
    const QString script = QStringLiteral("mount -t tmpfs -o size=%1 tmpfs \"$1\" || exit 99\n"
                                          "trap 'umount \"$1\" || exit 97' EXIT\n"
                                          "\"$2\" write \"$1/note.txt\" %2 a || exit 98\n"
                                          "\"$2\" write \"$1/note.txt\" %3 b\n"
                                          "echo \"exit $?\" >&2\n"
                                          "cat \"$1/note.txt\"\n"
                                          "ls -A \"$1\" >&2\n")
                               .arg(size)
                               .arg(oldCount)
                               .arg(newCount);
    QByteArray out, err;
    const int code = run(QStringLiteral("unshare"),
                         unshare + QStringList{QStringLiteral("bash"), QStringLiteral("-c"), script,
                                               QStringLiteral("probe"), mountPoint,
                                               QStringLiteral(NOTECODEC_PROBE)},
                         &out, &err);
    if (code == 99)
        QSKIP("cannot mount a tmpfs in a private mount namespace here");
    QCOMPARE(code, 0);
    QCOMPARE(err, QByteArray("Stream write error\nexit 1\nnote.txt\n"));
    QCOMPARE(out, QByteArray(oldCount, 'a'));
}

void TestNoteCodec::symlinkWrittenThrough()
{
    const QString target = m_dir->filePath(QStringLiteral("real.txt"));
    QVERIFY(writeFile(target, "old"));
    QVERIFY(QFile::link(target, notePath()));

    NoteCodec::write(notePath(), u"new\n");
    QVERIFY(QFileInfo(notePath()).isSymLink());
    QCOMPARE(readFile(target), QByteArray("new\r\n"));
}

void TestNoteCodec::modeBitsKept()
{
    QVERIFY(writeFile(notePath(), "old"));
    QCOMPARE(::chmod(QFile::encodeName(notePath()).constData(), 0604), 0);

    NoteCodec::write(notePath(), u"new");
    struct stat st;
    QCOMPARE(::stat(QFile::encodeName(notePath()).constData(), &st), 0);
    QCOMPARE(st.st_mode & 07777, 0604u);
    QCOMPARE(readFile(notePath()), QByteArray("new"));
}

void TestNoteCodec::changeOnDisk_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("changed");

    QTest::newRow("untouched") << QStringLiteral("none") << false;
    QTest::newRow("read again") << QStringLiteral("read") << false;
    QTest::newRow("rewritten in place, same size") << QStringLiteral("rewrite") << true;
    QTest::newRow("rewritten, old time restored") << QStringLiteral("retime") << true;
    QTest::newRow("replaced by rename") << QStringLiteral("rename") << true;
    QTest::newRow("appended") << QStringLiteral("append") << true;
    QTest::newRow("deleted") << QStringLiteral("delete") << true;
}

void TestNoteCodec::changeOnDisk()
{
    QFETCH(QString, change);
    QFETCH(bool, changed);

    QVERIFY(writeFile(notePath(), "one\r\ntwo"));
    const NoteCodec::Note note = NoteCodec::read(notePath());
    QVERIFY(!note.stamp.isNull());
    const QByteArray path = QFile::encodeName(notePath());
    struct stat before;
    QCOMPARE(::stat(path.constData(), &before), 0);

    // File times tick with the kernel's coarse clock; a rewrite within the same tick as
    // our read would look untouched, so let one pass as any real other program would.
    QTest::qSleep(50);
    if (change == QLatin1String("read")) {
        QCOMPARE(readFile(notePath()), QByteArray("one\r\ntwo"));
    } else if (change == QLatin1String("rewrite")) {
        QVERIFY(writeFile(notePath(), "ONE\r\nTWO"));
    } else if (change == QLatin1String("retime")) {
        QVERIFY(writeFile(notePath(), "ONE\r\nTWO"));
        const struct timespec times[2] = {before.st_atim, before.st_mtim};
        QCOMPARE(::utimensat(AT_FDCWD, path.constData(), times, 0), 0);
    } else if (change == QLatin1String("rename")) {
        const QString other = m_dir->filePath(QStringLiteral("other"));
        QVERIFY(writeFile(other, "one\r\ntwo"));
        QCOMPARE(::rename(QFile::encodeName(other).constData(), path.constData()), 0);
    } else if (change == QLatin1String("append")) {
        QFile file(notePath());
        QVERIFY(file.open(QIODevice::Append));
        QCOMPARE(file.write("!"), 1);
    } else if (change == QLatin1String("delete")) {
        QVERIFY(QFile::remove(notePath()));
    }
    QCOMPARE(changedSince(notePath(), note.stamp), changed);
}

void TestNoteCodec::ownWritesAreNoChange()
{
    // The stamp returned by a save is the file as saved; a missing note matches the null stamp.
    QVERIFY(!changedSince(notePath(), FileStamp()));
    FileStamp stamp = NoteCodec::write(notePath(), u"first");
    QVERIFY(!stamp.isNull());
    QVERIFY(!changedSince(notePath(), stamp));
    QVERIFY(changedSince(notePath(), FileStamp()));

    QTest::qSleep(50);
    const FileStamp previous = stamp;
    stamp = NoteCodec::write(notePath(), u"second");
    QVERIFY(!changedSince(notePath(), stamp));
    QVERIFY(changedSince(notePath(), previous));
}

QTEST_GUILESS_MAIN(TestNoteCodec)
#include "tst_notecodec.moc"

// Another program writes the note while a save is under way (held up at its sync by strace, as
// a large note's save is by its size): the save fails and says so, and the other program's
// bytes stay.
void TestNoteCodec::writeLandingDuringSaveIsKept_data()
{
    QTest::addColumn<bool>("inPlace");
    QTest::newRow("written in place") << true;
    QTest::newRow("replaced by a rename") << false;
}

void TestNoteCodec::writeLandingDuringSaveIsKept()
{
    QFETCH(bool, inPlace);
    if (QProcess::execute(QStringLiteral("strace"), {QStringLiteral("-V")}) != 0)
        QSKIP("strace is not installed");
    QVERIFY(writeFile(notePath(), "old"));
    QProcess probe;
    // LeakSanitizer cannot run under ptrace; a sanitizer build's probe would abort.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    probe.setProcessEnvironment(env);
    probe.start(QStringLiteral("strace"),
                {QStringLiteral("-f"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
                 QStringLiteral("-e"), QStringLiteral("inject=fdatasync:delay_enter=3000000"),
                 QStringLiteral(NOTECODEC_PROBE), QStringLiteral("save"), notePath(),
                 QStringLiteral("saved")});
    QVERIFY(probe.waitForStarted());
    // The probe has read the note and is held in its save's sync (a sanitizer build starts
    // slowly, hence the margin).
    QTest::qWait(1500);
    if (inPlace) {
        QVERIFY(writeFile(notePath(), "other program"));
    } else {
        const QString beside = m_dir->filePath(QStringLiteral("other.tmp"));
        QVERIFY(writeFile(beside, "other program"));
        QCOMPARE(::rename(QFile::encodeName(beside).constData(),
                          QFile::encodeName(notePath()).constData()),
                 0);
    }
    QVERIFY(probe.waitForFinished(60000));
    QCOMPARE(probe.exitCode(), 1);
    QVERIFY2(probe.readAllStandardError().contains("changed by another program"),
             "the failure names the change");
    QFile note(notePath());
    QVERIFY(note.open(QIODevice::ReadOnly));
    QCOMPARE(note.readAll(), QByteArray("other program"));
    // Nothing of the abandoned save is left beside the note.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("note.txt")});
}

// Names shown on screen and in messages: what would hide or reorder characters is shown as
// what it is, as bytes that are not UTF-8 are.
void TestNoteCodec::visibleShowsWhatMisleads_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shown");
    QTest::newRow("plain") << QStringLiteral("plan") << QStringLiteral("plan");
    QTest::newRow("zero-width space") << QStringLiteral("a\u200Bb") << QStringLiteral("a\\u200Bb");
    QTest::newRow("right-to-left override")
        << QStringLiteral("\u202Egnp.exe") << QStringLiteral("\\u202Egnp.exe");
    QTest::newRow("isolate and word joiner")
        << QStringLiteral("x\u2066y\u2060") << QStringLiteral("x\\u2066y\\u2060");
    QTest::newRow("byte-order mark") << QStringLiteral("\uFEFFa") << QStringLiteral("\\uFEFFa");
    QTest::newRow("with a byte that is not UTF-8")
        << ByteText::decode("\xE9\xE2\x80\x8B") << QStringLiteral("\\xE9\\u200B");
    QTest::newRow("letters of other scripts stay")
        << QStringLiteral("\u05D0\u00E9") << QStringLiteral("\u05D0\u00E9");
}

void TestNoteCodec::visibleShowsWhatMisleads()
{
    QFETCH(QString, name);
    QFETCH(QString, shown);
    QCOMPARE(ByteText::visible(name), shown);
}
