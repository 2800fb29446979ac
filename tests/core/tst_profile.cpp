/*
 * Runs the INI profile and the settings path against real files on disk. Each test puts raw bytes
 * in a temporary folder, loads them through Profile, and checks either the values it gives back or
 * the exact bytes that a save leaves. Functions ending in _data fill a table, and Qt Test calls
 * the function of the same name once per row, where QFETCH picks up the columns. After a save the
 * tests read the file itself or load it into a new Profile, so they see what reached the disk and
 * not what the first object still holds.
 */
#include "core/failure.h"
#include "core/profile.h"
#include "core/settingsfile.h"
#include "faults.h"
#include "scopedenv.h"
#include "testfiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <optional>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

// Bytes of a literal that holds NULs.
template <qsizetype N> QByteArray literal(const char (&text)[N])
{
    // N counts the NUL the compiler appends, so N - 1 drops that one and keeps those inside. The
    // literal "x\0y" has N = 4 and gives 3 bytes; passing the pointer alone would stop after "x".
    return QByteArray(text, N - 1);
}

// The arguments of one writeString call, held as test data so that a row can list several writes
// to be made in order before a single save.
struct Write
{
    QString section;
    QString key;
    QString value;
};

} // namespace

// Test columns travel as QMetaType values, so their types have to be known to it. The macro
// specialises a Qt template and therefore stands at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(QList<Write>)

// The INI profile: how values are found and read back, how writes change the file, and that
// a damaged file or a failing disk never costs more than the keys the program writes.
class TestProfile : public QObject
{
    Q_OBJECT

private slots:
    // In test mode QStandardPaths gives writable folders set apart for tests, which keeps the
    // user's own configuration out of reach.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void readRules_data();
    void readRules();
    void missingFileGivesDefaults();
    void nonRegularFileIsRefused_data();
    void nonRegularFileIsRefused();
    void writeRules_data();
    void writeRules();
    void lineBreakInValueCannotAddKeys();
    void saveAndReloadKeepsInvalidBytes();
    void damagedFilesStayHarmless_data();
    void damagedFilesStayHarmless();
    void failedSaveKeepsOldFile_data();
    void failedSaveKeepsOldFile();
    void settingsFileLivesInConfigFolder();

private:
    // Shared by the tests that make no folder of their own. Rows of one test mostly reuse one file
    // name, so each row has to overwrite or remove what the row before it left.
    QTemporaryDir m_dir;
};

void TestProfile::readRules_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    // An empty optional means the key was not found. That differs from a key present with nothing
    // after the equals sign, so V() and V(u""_s) are different expectations.
    QTest::addColumn<std::optional<QString>>("expected");

    using V = std::optional<QString>;
    const QByteArray plain = "[Settings]\r\nSidePanel_Width=177\r\n";
    QTest::newRow("exact") << plain << u"Settings"_s << u"SidePanel_Width"_s << V(u"177"_s);
    QTest::newRow("case of key and section")
        << plain << u"SETTINGS"_s << u"sidepanel_WIDTH"_s << V(u"177"_s);
    QTest::newRow("LF only") << QByteArray("[Settings]\nA=1\nB=2\n") << u"Settings"_s << u"B"_s
                             << V(u"2"_s);
    QTest::newRow("no final line break")
        << QByteArray("[Settings]\r\nA=1\r\nB=2") << u"Settings"_s << u"B"_s << V(u"2"_s);
    QTest::newRow("blanks around key and value")
        << QByteArray("[Settings]\r\n  A \t=  \tsome value \t \r\n") << u"Settings"_s << u"A"_s
        << V(u"some value"_s);
    QTest::newRow("blanks around header")
        << QByteArray("  [ Settings ]  \r\nA=1\r\n") << u"Settings"_s << u"A"_s << V(u"1"_s);
    // Blanks outside the quotes go first, then the quotes, and nothing is trimmed after that: the
    // raw text ` " x y " ` ends as ` x y ` with its inner blanks.
    QTest::newRow("double quotes removed, inner blanks kept")
        << QByteArray("[Settings]\r\nA= \" x y \" \r\n") << u"Settings"_s << u"A"_s
        << V(u" x y "_s);
    QTest::newRow("single quotes removed")
        << QByteArray("[Settings]\r\nA='x'\r\n") << u"Settings"_s << u"A"_s << V(u"x"_s);
    QTest::newRow("only one pair removed")
        << QByteArray("[Settings]\r\nA=\"\"x\"\"\r\n") << u"Settings"_s << u"A"_s << V(u"\"x\""_s);
    QTest::newRow("mixed quotes kept")
        << QByteArray("[Settings]\r\nA=\"x'\r\n") << u"Settings"_s << u"A"_s << V(u"\"x'"_s);
    // Here the first and last character are the same one, so a check of both ends alone would take
    // it for a pair. Removing quotes needs at least two characters.
    QTest::newRow("lone quote kept")
        << QByteArray("[Settings]\r\nA=\"\r\n") << u"Settings"_s << u"A"_s << V(u"\""_s);
    QTest::newRow("empty value is present")
        << QByteArray("[Settings]\r\nA=\r\n") << u"Settings"_s << u"A"_s << V(u""_s);
    QTest::newRow("first of two keys")
        << QByteArray("[Settings]\r\nA=1\r\na=2\r\n") << u"Settings"_s << u"A"_s << V(u"1"_s);
    // The search ends with the first section whose name matches. The second [settings] is not
    // merged into it, so A counts as missing although it stands further down.
    QTest::newRow("first of two sections")
        << QByteArray("[Settings]\r\nB=1\r\n[settings]\r\nA=2\r\n") << u"Settings"_s << u"A"_s
        << V();
    QTest::newRow("key of another section")
        << QByteArray("[Other]\r\nA=1\r\n[Settings]\r\nB=2\r\n") << u"Settings"_s << u"A"_s << V();
    QTest::newRow("key before any section")
        << QByteArray("A=1\r\n[Settings]\r\n") << u"Settings"_s << u"A"_s << V();
    QTest::newRow("missing section") << plain << u"Other"_s << u"SidePanel_Width"_s << V();
    QTest::newRow("commented-out key")
        << QByteArray("[Settings]\r\n;A=1\r\n") << u"Settings"_s << u"A"_s << V();
    QTest::newRow("line without equals sign")
        << QByteArray("[Settings]\r\nA\r\n") << u"Settings"_s << u"A"_s << V();
    QTest::newRow("value holding equals signs")
        << QByteArray("[Settings]\r\nA=b=c\r\n") << u"Settings"_s << u"A"_s << V(u"b=c"_s);
    QTest::newRow("NUL inside value kept")
        << literal("[Settings]\r\nA=x\0y\r\n") << u"Settings"_s << u"A"_s << V(QString(u"x\0y"_s));
    QTest::newRow("2047 characters returned of 3000")
        << QByteArray("[Settings]\r\nA=" + QByteArray(3000, 'v') + "\r\n") << u"Settings"_s
        << u"A"_s << V(QString(2047, u'v'));
    // The raw value is 2049 characters long. Cutting it to 2047 first would leave the opening
    // quote, 2046 letters and no closing quote to pair it with.
    QTest::newRow("quotes removed before the cut")
        << QByteArray("[Settings]\r\nA=\"" + QByteArray(2047, 'v') + "\"\r\n") << u"Settings"_s
        << u"A"_s << V(QString(2047, u'v'));
    // Each of these characters takes two bytes in UTF-8, so a cut at 2047 bytes would give 1023
    // characters and half of another.
    QTest::newRow("cut counts characters, not bytes")
        << QByteArray("[Settings]\r\nA=" + QString(3000, u'\u00e9').toUtf8() + "\r\n")
        << u"Settings"_s << u"A"_s << V(QString(2047, u'\u00e9'));
    // The three mark bytes stand right before the bracket. Unless they are skipped, the first line
    // does not begin with a bracket and the section is not found.
    QTest::newRow("byte-order mark before the header")
        << QByteArray("\xEF\xBB\xBF[Settings]\r\nA=1\r\n") << u"Settings"_s << u"A"_s << V(u"1"_s);
    QTest::newRow("key after a 100000-character line")
        << QByteArray("[Settings]\r\nX=" + QByteArray(100000, 'x') + "\r\nA=1\r\n") << u"Settings"_s
        << u"A"_s << V(u"1"_s);
}

void TestProfile::readRules()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(std::optional<QString>, expected);

    const QString path = m_dir.filePath(u"read.ini"_s);
    QVERIFY(writeFile(path, file));
    const Profile profile(path);
    QCOMPARE(profile.value(section, key), expected);
    // Both ways of reading must agree, and the default may stand in only for a missing key. In the
    // row with an empty value, readString has to return the empty string.
    QCOMPARE(profile.readString(section, key, u"default"_s), expected.value_or(u"default"_s));
}

void TestProfile::missingFileGivesDefaults()
{
    const QString path = m_dir.filePath(u"never-written.ini"_s);
    const Profile profile(path);
    // Loading a path where no file exists is no error: the constructor does not throw, and the
    // profile acts as an empty one.
    QCOMPARE(profile.readString(u"Settings"_s, u"SidePanel_Width"_s, u"177"_s), u"177"_s);
    QVERIFY(!QFile::exists(path)); // reading alone creates nothing
}

void TestProfile::nonRegularFileIsRefused_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("FIFO") << u"fifo"_s;
    QTest::newRow("folder") << u"folder"_s;
}

void TestProfile::nonRegularFileIsRefused()
{
    // A FIFO with no writer would hold the read, and with it the start, for good.
    QFETCH(QString, kind);
    // The kind is part of the name because both rows share m_dir, and mkpath could not make a
    // folder where the FIFO of the first row still stands.
    const QString path = m_dir.filePath(u"special-"_s + kind + u".ini"_s);
    if (kind == u"fifo"_s)
        QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
    else
        QVERIFY(QDir().mkpath(path));
    // The refusal has to come from the constructor, as nothing is asked of the profile afterwards.
    // QFAIL records the failure and returns without throwing, so the handler below does not see
    // it.
    try {
        const Profile profile(path);
        QFAIL("a non-regular file was read");
    } catch (const Failure &failure) {
        QCOMPARE(failure.message(), path + u" is not a regular file"_s);
    }
    QVERIFY(!QFileInfo(path).isFile()); // left as it was
}

// Lines that the program writes end in CR LF whatever the rest of the file uses, while untouched
// lines keep their own endings. The rows mix both to show the difference.
void TestProfile::writeRules_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QList<Write>>("writes");
    QTest::addColumn<QByteArray>("after");

    const QString s = u"Settings"_s;
    QTest::newRow("first write creates file and section")
        << QByteArray() << QList<Write>{{s, u"A"_s, u"1"_s}, {s, u"B"_s, u"2"_s}}
        << QByteArray("[Settings]\r\nA=1\r\nB=2\r\n");
    QTest::newRow("present key replaced in place")
        << QByteArray("[Settings]\r\nA=1\r\nB=2\r\nC=3\r\n") << QList<Write>{{s, u"B"_s, u"9"_s}}
        << QByteArray("[Settings]\r\nA=1\r\nB=9\r\nC=3\r\n");
    // The whole key line is rebuilt, with the caller's spelling and without the blanks around the
    // equals sign. The section header keeps the spelling it has in the file.
    QTest::newRow("key found without regard to case")
        << QByteArray("[settings]\r\nsidepanel_width = 1\r\n")
        << QList<Write>{{s, u"SidePanel_Width"_s, u"5"_s}}
        << QByteArray("[settings]\r\nSidePanel_Width=5\r\n");
    QTest::newRow("new key at end of its section, before the blank line")
        << QByteArray("[Settings]\r\nA=1\r\n\r\n[Other]\r\nX=1\r\n")
        << QList<Write>{{s, u"B"_s, u"2"_s}}
        << QByteArray("[Settings]\r\nA=1\r\nB=2\r\n\r\n[Other]\r\nX=1\r\n");
    QTest::newRow("new key into an empty section")
        << QByteArray("[Settings]\r\n[Other]\r\n") << QList<Write>{{s, u"A"_s, u"1"_s}}
        << QByteArray("[Settings]\r\nA=1\r\n[Other]\r\n");
    // A=1 is replaced and gains CR LF, while ;A=2 is a comment and no match for A. B is new and
    // goes after zz, the last line, which first gets the line break it lacked. The bytes \xe9 are
    // not valid UTF-8 here and must still come out unchanged.
    QTest::newRow("other lines kept byte for byte")
        << QByteArray("; mine\n[Other]\n  k = v \t\n\xe9t\xe9\n[Settings]\nA=1\n;A=2\nzz")
        << QList<Write>{{s, u"A"_s, u"7"_s}, {s, u"B"_s, u"8"_s}}
        << QByteArray(
               "; mine\n[Other]\n  k = v \t\n\xe9t\xe9\n[Settings]\nA=7\r\n;A=2\nzz\r\nB=8\r\n");
    QTest::newRow("section added after a last line without break")
        << QByteArray("[Other]\nX=1") << QList<Write>{{s, u"A"_s, u"1"_s}}
        << QByteArray("[Other]\nX=1\r\n[Settings]\r\nA=1\r\n");
    QTest::newRow("byte-order mark kept, its section written to")
        << QByteArray("\xEF\xBB\xBF[Settings]\r\nA=1\r\n")
        << QList<Write>{{s, u"A"_s, u"2"_s}, {s, u"B"_s, u"3"_s}}
        << QByteArray("\xEF\xBB\xBF[Settings]\r\nA=2\r\nB=3\r\n");
    // Nothing is added to protect quotes or outer blanks, so such a value does not read back the
    // same: by the reading rules above, "q" returns as q and the blanks around x are lost.
    QTest::newRow("value written as given")
        << QByteArray() << QList<Write>{{s, u"A"_s, u"\"q\""_s}, {s, u"B"_s, u" x "_s}}
        << QByteArray("[Settings]\r\nA=\"q\"\r\nB= x \r\n");
}

void TestProfile::writeRules()
{
    QFETCH(QByteArray, before);
    QFETCH(QList<Write>, writes);
    QFETCH(QByteArray, after);

    const QString path = m_dir.filePath(u"write.ini"_s);
    // Rows share this name. Without the removal, a row with empty starting bytes would load the
    // previous row's result instead of starting with no file.
    QFile::remove(path);
    if (!before.isEmpty())
        QVERIFY(writeFile(path, before));
    Profile profile(path);
    for (const Write &write : writes)
        profile.writeString(write.section, write.key, write.value);
    profile.save();
    QCOMPARE(readFile(path), after);
}

void TestProfile::lineBreakInValueCannotAddKeys()
{
    const QString path = m_dir.filePath(u"inject.ini"_s);
    QFile::remove(path);
    Profile profile(path);
    // Each CR and each LF becomes one space, so the CR LF turns into two spaces and the lone LF
    // into one. The text stays on a single line, where neither the key nor the header in it can be
    // taken for a real one.
    profile.writeString(u"Settings"_s, u"TitleText_Text"_s, u"x\r\nSidePanel_Width=5\n[Other]"_s);
    profile.save();
    const Profile reread(path);
    QCOMPARE(reread.value(u"Settings"_s, u"SidePanel_Width"_s), std::nullopt);
    QCOMPARE(reread.value(u"Other"_s, u"SidePanel_Width"_s), std::nullopt);
    QCOMPARE(reread.value(u"Settings"_s, u"TitleText_Text"_s), u"x  SidePanel_Width=5 [Other]"_s);
}

void TestProfile::saveAndReloadKeepsInvalidBytes()
{
    // A value holding bytes that are not UTF-8 (an old Windows-1252 caption) survives a reload
    // and a save that writes it back.
    const QString path = m_dir.filePath(u"bytes.ini"_s);
    QVERIFY(writeFile(path, "[Settings]\r\nQuil01_Caption=Caf\xe9\r\n"));
    const QString caption = Profile(path).readString(u"Settings"_s, u"Quil01_Caption"_s, {});
    // The stray byte must count as exactly one character. The byte comparison at the end then
    // shows that this character still carries its byte, which a plain replacement character would
    // have lost.
    QCOMPARE(caption.size(), 4);
    Profile profile(path);
    profile.writeString(u"Settings"_s, u"Quil02_Caption"_s, caption);
    profile.save();
    QCOMPARE(readFile(path),
             QByteArray("[Settings]\r\nQuil01_Caption=Caf\xe9\r\nQuil02_Caption=Caf\xe9\r\n"));
}

void TestProfile::damagedFilesStayHarmless_data()
{
    QTest::addColumn<QByteArray>("file");

    QByteArray garbage(256 * 1024, Qt::Uninitialized);
    // The fixed seed gives the same bytes in each run, so a failure can be repeated.
    QRandomGenerator random(8);
    for (char &c : garbage)
        c = char(random.bounded(256));
    QTest::newRow("random bytes") << garbage;
    QTest::newRow("NULs everywhere") << QByteArray(65536, '\0');
    QTest::newRow("NULs in a section")
        << literal("[Sett\0ings]\r\nA\0=1\r\n[Settings]\r\n\0=\0\r\n");
    QTest::newRow("one 100000-character line") << QByteArray(100000, '[');
    QTest::newRow("huge value") << QByteArray("[Settings]\r\nA=" + QByteArray(20'000'000, '"'));
    QTest::newRow("many tiny sections") << QByteArray("[Settings]\n").repeated(100000);
    QTest::newRow("only line breaks") << QByteArray("\r\r\n\n\r").repeated(100000);
}

void TestProfile::damagedFilesStayHarmless()
{
    QFETCH(QByteArray, file);

    const QString path = m_dir.filePath(u"damaged.ini"_s);
    QVERIFY(writeFile(path, file));
    QElapsedTimer timer;
    timer.start();
    Profile profile(path);
    // The first key is A, which the row with the huge value already holds, so both its long read
    // and its replacement are exercised. The others run from Key1 to Key98.
    for (int i = 0; i < 99; ++i) {
        const QString key = i == 0 ? u"A"_s : u"Key%1"_s.arg(i);
        QVERIFY(profile.readString(u"Settings"_s, key, {}).size() <= Profile::MaxValueLength);
        profile.writeString(u"Settings"_s, key, u"v"_s);
    }
    profile.save();
    QVERIFY2(timer.elapsed() < 20000, "a damaged file must not stall a restore or a save");
    // Whatever the damage, the written keys must be found again by a fresh load. Checking the
    // first and the last one shows that the save did not stop partway.
    const Profile reread(path);
    QCOMPARE(reread.value(u"Settings"_s, u"A"_s), u"v"_s);
    QCOMPARE(reread.value(u"Settings"_s, u"Key98"_s), u"v"_s);
}

void TestProfile::failedSaveKeepsOldFile_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("lock"); // what gets made immutable: "folder", "file" or "none"
    QTest::addColumn<bool>("folderExists");
    // True means that save() must return normally and the new value be on disk; false means that
    // it must throw Failure and leave things as they were.
    QTest::addColumn<bool>("saved");

    // A writable file in a folder that may not be written is saved in place.
    QTest::newRow("immutable folder") << u"Quillane.ini"_s << u"folder"_s << true << true;
    QTest::newRow("immutable file") << u"Quillane.ini"_s << u"file"_s << true << false;
    QTest::newRow("another file name") << u"Other.ini"_s << u"folder"_s << true << true;
    QTest::newRow("folder missing") << u"Quillane.ini"_s << u"none"_s << false << false;
}

void TestProfile::failedSaveKeepsOldFile()
{
    QFETCH(QString, fileName);
    QFETCH(QString, lock);
    QFETCH(bool, folderExists);
    QFETCH(bool, saved);

    QTemporaryDir dir;
    QTemporaryDir state;
    // Anything that looks up the state folder during the save finds a throwaway one. It is
    // declared after that folder, so it is destroyed before the folder is.
    const ScopedEnv stateHome("XDG_STATE_HOME", QFile::encodeName(state.path()));
    const QString folder = folderExists ? dir.path() : dir.filePath(u"gone"_s);
    const QString path = folder + u'/' + fileName;
    const QByteArray old = "[Settings]\r\nSidePanel_Width=177\r\n";
    if (folderExists)
        QVERIFY(writeFile(path, old));

    // Declared after dir, so that an early return destroys it before dir tries to delete the
    // folder. The old file is written earlier still, since an immutable file or folder would not
    // let it be created.
    std::optional<Immutable> immutable;
    if (lock != u"none"_s) {
        immutable.emplace(lock == u"folder"_s ? folder : path);
        REQUIRE_IMMUTABLE(*immutable);
    }

    // Loading stays outside the try block because it has to succeed in each row, even with the
    // folder missing. Only the save is allowed to fail.
    Profile profile(path);
    profile.writeString(u"Settings"_s, u"SidePanel_Width"_s, u"200"_s);
    try {
        profile.save();
        QVERIFY2(saved, "the save reported success");
    } catch (const Failure &failure) {
        QVERIFY2(!saved, qPrintable(failure.message()));
        // The message names the file without its folder.
        QCOMPARE(failure.message(), u"Unable to write to "_s + fileName);
    }
    // Released by hand so that a lock which cannot be lifted fails the test.
    if (immutable)
        QVERIFY(immutable->release());
    QCOMPARE(readFile(path), saved          ? QByteArray("[Settings]\r\nSidePanel_Width=200\r\n")
                             : folderExists ? old
                                            : Unreadable);
    if (folderExists)
        QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{fileName}); // no stray temp
}

void TestProfile::settingsFileLivesInConfigFolder()
{
    // A home of its own, so that creating the missing folder touches nothing shared.
    QTemporaryDir home;
    const ScopedEnv homeEnv("HOME", QFile::encodeName(home.path()));

    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    // Checked before SettingsFile::path() runs, because that call creates the folder: if HOME had
    // no effect, the test would stop here without having made anything elsewhere.
    QVERIFY(config.startsWith(home.path()));
    // The folder must be absent now, or finding it after the call would not prove that path()
    // created it.
    QVERIFY(!QFileInfo::exists(config));
    const QString path = SettingsFile::path();
    QCOMPARE(path, config + u"/Quillane.ini"_s);
    QVERIFY(QFileInfo(config).isDir());
    Profile profile(path);
    profile.writeString(u"Settings"_s, u"FormVersion"_s, u"0"_s);
    profile.save();
    QCOMPARE(readFile(path), QByteArray("[Settings]\r\nFormVersion=0\r\n"));
}

// The guiless form starts a QCoreApplication, so the tests run without a display. The moc output
// is included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestProfile)
#include "tst_profile.moc"
