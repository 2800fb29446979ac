// Safe writes against real files and real faults: what a save keeps of the file (owner,
// group, mode, hard links), who may not write it (root included), and what an in-place write
// leaves when it fails part-way. Faults that need another user, a missing capability or a
// failing system call run the probe in a child process.
#include "core/safefile.h"
#include "scopedenv.h"
#include "testfiles.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uid_t Nobody = 65534;

struct stat statusOf(const QString &path)
{
    struct stat st
    {
    };
    ::stat(QFile::encodeName(path).constData(), &st);
    return st;
}

QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// The probe's output lines, or a marker for a run that did not finish.
QStringList runProbe(const QStringList &prefix, const QStringList &arguments,
                     const QString &stateHome)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_STATE_HOME"), stateHome);
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    process.setProcessEnvironment(env);
    QStringList all = prefix;
    all << QStringLiteral(SAFEFILE_PROBE) << arguments;
    process.start(all.takeFirst(), all);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return {QStringLiteral("<probe failed: %1>")
                    .arg(QString::fromLocal8Bit(process.readAllStandardError()))};
    return QString::fromLocal8Bit(process.readAllStandardOutput())
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QStringList asUser(const QString &user)
{
    if (user == QLatin1String("nobody"))
        return {QStringLiteral("setpriv"), QStringLiteral("--reuid=65534"),
                QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups")};
    // Root as it is for a user whose system keeps root from overriding permissions.
    return {QStringLiteral("setpriv"),
            QStringLiteral("--bounding-set=-dac_override,-dac_read_search"),
            QStringLiteral("--inh-caps=-all")};
}

} // namespace

class TestSafeFile : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    std::optional<ScopedEnv> m_stateHome;

    QString path(const QString &name) const { return m_dir->filePath(name); }
    QString stateHome() const { return path(QStringLiteral("state")); }
    QString safetyFolder() const { return stateHome() + QStringLiteral("/quillane/unsaved"); }

    // A folder the test's other user can reach and, with `mode`, write.
    QString folder(const QString &name, uid_t owner, mode_t mode) const
    {
        const QString p = path(name);
        QDir().mkpath(p);
        if (::chown(QFile::encodeName(p).constData(), owner, owner) != 0 ||
            ::chmod(QFile::encodeName(p).constData(), mode) != 0)
            qFatal("cannot prepare %s", qPrintable(p));
        return p;
    }

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        // The other user must reach the files and the safety folder below it.
        QCOMPARE(::chmod(QFile::encodeName(m_dir->path()).constData(), 0755), 0);
        QVERIFY(QDir().mkpath(stateHome()));
        QCOMPARE(::chmod(QFile::encodeName(stateHome()).constData(), 0777), 0);
        m_stateHome.emplace("XDG_STATE_HOME", QFile::encodeName(stateHome()));
    }
    void cleanup() { m_stateHome.reset(); }

    // A save as root gives the note back with its owner, group and mode, whoever owns it.
    void ownerGroupAndModeKept_data()
    {
        QTest::addColumn<uint>("owner");
        QTest::addColumn<uint>("group");
        QTest::addColumn<uint>("mode");
        QTest::newRow("another user's private note") << 1234u << 1234u << 0600u;
        QTest::newRow("group-writable note") << 0u << 4321u << 0664u;
        QTest::newRow("set-group-id bit") << 1234u << 4321u << 02640u;
        QTest::newRow("write-only for its owner") << 1234u << 1234u << 0200u;
    }
    void ownerGroupAndModeKept()
    {
        QFETCH(uint, owner);
        QFETCH(uint, group);
        QFETCH(uint, mode);
        const QString note = path(QStringLiteral("note.txt"));
        QVERIFY(writeFile(note, "old"));
        QCOMPARE(::chown(QFile::encodeName(note).constData(), owner, group), 0);
        QCOMPARE(::chmod(QFile::encodeName(note).constData(), mode), 0);

        QCOMPARE(SafeFile::write(note, "new"), SafeFile::Result::Ok);
        const struct stat st = statusOf(note);
        QCOMPARE(uint(st.st_uid), owner);
        QCOMPARE(uint(st.st_gid), group);
        QCOMPARE(uint(st.st_mode & 07777), mode);
        QCOMPARE(readFile(note), QByteArray("new"));
        QCOMPARE(filesIn(m_dir->path()), QStringList{QStringLiteral("note.txt")});
    }

    // No write bit at all: read-only for everyone, root included; nothing is touched.
    void noWriteBitIsReadOnlyForRoot_data()
    {
        QTest::addColumn<uint>("mode");
        QTest::newRow("0444") << 0444u;
        QTest::newRow("0400") << 0400u;
        QTest::newRow("0555") << 0555u;
        QTest::newRow("0000") << 0000u;
    }
    void noWriteBitIsReadOnlyForRoot()
    {
        QFETCH(uint, mode);
        QCOMPARE(::geteuid(), 0u);
        const QString note = path(QStringLiteral("note.txt"));
        QVERIFY(writeFile(note, "old"));
        QCOMPARE(::chmod(QFile::encodeName(note).constData(), mode), 0);
        const ino_t inode = statusOf(note).st_ino;

        QCOMPARE(SafeFile::write(note, "new"), SafeFile::Result::CannotCreate);
        QCOMPARE(readFile(note), QByteArray("old"));
        QCOMPARE(uint(statusOf(note).st_mode & 07777), mode);
        QCOMPARE(statusOf(note).st_ino, inode);
        QCOMPARE(filesIn(m_dir->path()), QStringList{QStringLiteral("note.txt")});
    }

    // A note with other names keeps them: it is written in place, and every name shows the
    // new text.
    void hardLinksKept()
    {
        const QString note = path(QStringLiteral("note.txt"));
        const QString other = path(QStringLiteral("elsewhere.txt"));
        QVERIFY(writeFile(note, QByteArray(5000, 'a')));
        QCOMPARE(::link(QFile::encodeName(note).constData(), QFile::encodeName(other).constData()),
                 0);
        const ino_t inode = statusOf(note).st_ino;

        QCOMPARE(SafeFile::write(note, "short"), SafeFile::Result::Ok);
        QCOMPARE(readFile(note), QByteArray("short"));
        QCOMPARE(readFile(other), QByteArray("short"));
        QCOMPARE(statusOf(note).st_ino, inode);
        QCOMPARE(statusOf(note).st_nlink, nlink_t(2));
        QCOMPARE(filesIn(m_dir->path()),
                 (QStringList{QStringLiteral("elsewhere.txt"), QStringLiteral("note.txt")}));
    }

    // Permissions made real for a process that does not override them: another user, and root
    // without the capability. A folder that may not be written no longer stops a writable
    // note (it is written in place); a note without write permission is refused.
    void permissionsHonoured_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<uint>("folderOwner");
        QTest::addColumn<uint>("folderMode");
        QTest::addColumn<uint>("noteOwner");
        QTest::addColumn<uint>("noteMode");
        QTest::addColumn<QString>("result");
        QTest::newRow("user: writable note, folder not writable")
            << "nobody" << 0u << 0755u << uint(Nobody) << 0644u << "Ok";
        QTest::newRow("user: note without write permission")
            << "nobody" << uint(Nobody) << 0755u << uint(Nobody) << 0444u << "CannotCreate";
        QTest::newRow("user: another owner's note in a shared folder")
            << "nobody" << 0u << 0777u << 0u << 0666u << "Ok";
        QTest::newRow("user: another owner's note, no write permission")
            << "nobody" << 0u << 0777u << 0u << 0644u << "CannotCreate";
        QTest::newRow("root without override: writable note, folder not writable")
            << "root" << 0u << 0555u << 0u << 0644u << "Ok";
        QTest::newRow("root without override: another owner's note, no write permission")
            << "root" << 0u << 0755u << 1234u << 0644u << "CannotCreate";
    }
    void permissionsHonoured()
    {
        QFETCH(QString, user);
        QFETCH(uint, folderOwner);
        QFETCH(uint, folderMode);
        QFETCH(uint, noteOwner);
        QFETCH(uint, noteMode);
        QFETCH(QString, result);
        const QString dir = folder(QStringLiteral("notes"), folderOwner, 0755);
        const QString note = dir + QStringLiteral("/note.txt");
        QVERIFY(writeFile(note, "old text"));
        QCOMPARE(::chown(QFile::encodeName(note).constData(), noteOwner, noteOwner), 0);
        QCOMPARE(::chmod(QFile::encodeName(note).constData(), noteMode), 0);
        QCOMPARE(::chmod(QFile::encodeName(dir).constData(), folderMode), 0);
        const ino_t inode = statusOf(note).st_ino;

        const QStringList out = runProbe(
            asUser(user), {QStringLiteral("write"), note, QStringLiteral("3"), QStringLiteral("n")},
            stateHome());
        QCOMPARE(out, QStringList{result});
        const bool written = result == QLatin1String("Ok");
        QCOMPARE(readFile(note), written ? QByteArray("nnn") : QByteArray("old text"));
        const struct stat st = statusOf(note);
        QCOMPARE(uint(st.st_uid), noteOwner);
        QCOMPARE(uint(st.st_mode & 07777), noteMode);
        // Where no new file could take the note's place or owner, its own inode was written.
        QCOMPARE(st.st_ino, inode);
        QCOMPARE(filesIn(dir), QStringList{QStringLiteral("note.txt")});
        QCOMPARE(filesIn(safetyFolder()), QStringList());
    }

    // The settings file goes through the same writes: a writable settings file in a folder
    // that may not be written is saved all the same.
    void settingsInUnwritableFolder_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<uint>("owner");
        QTest::newRow("user") << "nobody" << uint(Nobody);
        QTest::newRow("root without override") << "root" << 0u;
    }
    void settingsInUnwritableFolder()
    {
        QFETCH(QString, user);
        QFETCH(uint, owner);
        const QString dir = folder(QStringLiteral("config"), 0, 0755);
        const QString settings = dir + QStringLiteral("/Quillane.ini");
        QVERIFY(writeFile(settings, "[Settings]\nTitle=Mine\n"));
        QCOMPARE(::chown(QFile::encodeName(settings).constData(), owner, owner), 0);
        QCOMPARE(::chmod(QFile::encodeName(dir).constData(), 0555), 0);

        const QStringList out =
            runProbe(asUser(user), {QStringLiteral("settings"), settings}, stateHome());
        QCOMPARE(out, QStringList{QStringLiteral("Ok")});
        QCOMPARE(readFile(settings), QByteArray("[Settings]\nTitle=Mine\nProbe=written\r\n"));
        QCOMPARE(filesIn(dir), QStringList{QStringLiteral("Quillane.ini")});
        QCOMPARE(filesIn(safetyFolder()), QStringList());
    }

    // An in-place write (a hard-linked note) with a system call failing part-way, made real
    // with strace's fault injection on the note's own descriptor. The note ends with its
    // complete old bytes; where even the restore fails, both versions are kept in copies
    // beside it and named.
    void inPlaceFailurePartWay_data()
    {
        QTest::addColumn<QString>("inject");
        QTest::addColumn<QString>("result");
        QTest::newRow("third piece fails") << "pwrite64:error=EIO:when=3"
                                           << "ShortWrite";
        QTest::newRow("disk full at the third piece") << "pwrite64:error=ENOSPC:when=3"
                                                      << "ShortWrite";
        QTest::newRow("sync fails") << "fdatasync:error=EIO:when=1"
                                    << "ShortWrite";
        QTest::newRow("size cannot be set") << "ftruncate:error=EIO:when=1"
                                            << "ShortWrite";
        QTest::newRow("write and restore fail") << "pwrite64:error=EIO:when=3+"
                                                << "Damaged";
    }
    void inPlaceFailurePartWay()
    {
        QFETCH(QString, inject);
        QFETCH(QString, result);
        const QString note = path(QStringLiteral("note.txt"));
        const QString other = path(QStringLiteral("link.txt"));
        const QByteArray oldBytes(300000, 'a');
        QVERIFY(writeFile(note, oldBytes));
        QCOMPARE(::link(QFile::encodeName(note).constData(), QFile::encodeName(other).constData()),
                 0);

        const QStringList out = runProbe(
            {QStringLiteral("strace"), QStringLiteral("-f"), QStringLiteral("-o"),
             QStringLiteral("/dev/null"), QStringLiteral("-P"), note, QStringLiteral("-e"),
             QStringLiteral("inject=") + inject},
            {QStringLiteral("write"), note, QStringLiteral("1000000"), QStringLiteral("b")},
            stateHome());
        QVERIFY2(!out.isEmpty() && out.first() == result, qPrintable(out.join(u'|')));
        QCOMPARE(statusOf(note).st_nlink, nlink_t(2));
        if (result == QLatin1String("ShortWrite")) {
            QCOMPARE(readFile(note), oldBytes);
            QCOMPARE(readFile(other), oldBytes);
            QCOMPARE(filesIn(m_dir->path()),
                     (QStringList{QStringLiteral("link.txt"), QStringLiteral("note.txt")}));
            return;
        }
        // Damaged: the two copies beside the note hold the new and the old text whole.
        QCOMPARE(out.size(), 3);
        const QString newCopy = out.at(1);
        const QString oldCopy = out.at(2);
        QVERIFY2(newCopy.startsWith(note + u'.') && newCopy.endsWith(QLatin1String("-new")),
                 qPrintable(newCopy));
        QVERIFY2(oldCopy.startsWith(note + u'.') && oldCopy.endsWith(QLatin1String("-old")),
                 qPrintable(oldCopy));
        QCOMPARE(readFile(newCopy), QByteArray(1000000, 'b'));
        QCOMPARE(readFile(oldCopy), oldBytes);
        QCOMPARE(filesIn(m_dir->path()).size(), 4);
    }

    // The folder may not be written: the copies go to the program's state folder, and are
    // gone again after a write that succeeded.
    void safetyCopiesOutsideAnUnwritableFolder()
    {
        const QString dir = folder(QStringLiteral("notes"), 0, 0755);
        const QString note = dir + QStringLiteral("/note.txt");
        QVERIFY(writeFile(note, "old"));
        QCOMPARE(::chmod(QFile::encodeName(dir).constData(), 0555), 0);
        const QStringList out = runProbe(
            {QStringLiteral("strace"), QStringLiteral("-f"), QStringLiteral("-o"),
             QStringLiteral("/dev/null"), QStringLiteral("-P"), note, QStringLiteral("-e"),
             QStringLiteral("inject=pwrite64:error=EIO:when=1+"), QStringLiteral("setpriv"),
             QStringLiteral("--bounding-set=-dac_override,-dac_read_search")},
            {QStringLiteral("write"), note, QStringLiteral("10"), QStringLiteral("n")},
            stateHome());
        QCOMPARE(out.size(), 3);
        QCOMPARE(out.first(), QStringLiteral("Damaged"));
        QVERIFY2(out.at(1).startsWith(safetyFolder() + QStringLiteral("/note.txt.")),
                 qPrintable(out.at(1)));
        QCOMPARE(readFile(out.at(1)), QByteArray(10, 'n'));
        QCOMPARE(readFile(out.at(2)), QByteArray("old"));
        QCOMPARE(filesIn(dir), QStringList{QStringLiteral("note.txt")});
    }
};

QTEST_GUILESS_MAIN(TestSafeFile)
#include "tst_safefile.moc"
