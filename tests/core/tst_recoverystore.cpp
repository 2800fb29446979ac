// The recovery store on its own: what a copy file must hold to count as one, how copies left
// by earlier runs are given back without replacing anything, and that nothing planted in or
// around the store (links, devices, FIFOs, folders of other users) leads it anywhere else.
#include "core/recoverystore.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uid_t Nobody = 65534;

mode_t modeOf(const QString &path)
{
    struct stat st
    {
    };
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 07777;
}

bool setOwnerAndMode(const QString &path, uid_t owner, mode_t mode)
{
    const QByteArray native = QFile::encodeName(path);
    return ::lchown(native.constData(), owner, owner) == 0 &&
           ::chmod(native.constData(), mode) == 0;
}

} // namespace

class TestRecoveryStore : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_store;
    QString m_base;

    void put(const QString &path, const QByteArray &bytes)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(bytes), bytes.size());
    }

    static QByteArray get(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    QStringList storeFiles() const { return QDir(m_store).entryList(QDir::Files); }

    // A copy left by a program that is no longer running.
    void leave(const RecoveryStore::Copy &copy)
    {
        RecoveryStore store(m_store);
        QVERIFY2(store.write(copy), qPrintable(store.refusal()));
    }

    QString plantCopy(const QString &folder, const QString &notePath)
    {
        const QString file = folder + QStringLiteral("/123-0123456789abcdef.copy");
        put(file, RecoveryStore::encode(
                      {notePath, QStringLiteral("01"), QStringLiteral("evil"), "planted"}));
        return file;
    }

    QStringList notebookFiles() const
    {
        return QDir(m_base + QStringLiteral("/01")).entryList(QDir::Files | QDir::Hidden);
    }

private slots:
    void initTestCase()
    {
        // The mode a new note gets is what the user's umask leaves of 0666.
        ::umask(022);
    }

    void init()
    {
        QVERIFY(m_dir.isValid());
        m_store = m_dir.filePath(
            QStringLiteral("store-%1").arg(QString::fromUtf8(QTest::currentDataTag())));
        m_base = m_dir.filePath(
            QStringLiteral("base-%1").arg(QString::fromUtf8(QTest::currentDataTag())));
        QDir(m_store).removeRecursively();
        QFile::remove(m_store); // a test that wants no folder there leaves a file
        QDir(m_base).removeRecursively();
        QDir().mkpath(m_base + QStringLiteral("/01"));
        QDir().mkpath(m_base + QStringLiteral("/02"));
    }

    void decodeRefuses_data()
    {
        const QByteArray good = RecoveryStore::encode(
            {QStringLiteral("/n/01/a.txt"), QStringLiteral("01"), QStringLiteral("a"), "text"});
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("as written") << good << true;
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("foreign") << QByteArray("[Settings]\nx=1\n") << false;
        QTest::newRow("text cut short") << good.chopped(1) << false;
        QTest::newRow("text grown") << good + "x" << false;
        QTest::newRow("header cut") << good.left(30) << false;
        QTest::newRow("relative path")
            << RecoveryStore::encode({QStringLiteral("n/01/a.txt"), QStringLiteral("01"),
                                      QStringLiteral("a"), "text"})
            << false;
        QTest::newRow("size not a number") << QByteArray(good).replace("size=4", "size=x") << false;
        QTest::newRow("field missing")
            << QByteArray(good).replace("notebook=01\n", QByteArray()) << false;
    }
    void decodeRefuses()
    {
        QFETCH(QByteArray, file);
        QFETCH(bool, accepted);
        RecoveryStore::Copy copy;
        QCOMPARE(RecoveryStore::decode(file, &copy), accepted);
        if (accepted) {
            QCOMPARE(copy.notePath, QStringLiteral("/n/01/a.txt"));
            QCOMPARE(copy.bytes, QByteArray("text"));
        }
    }

    void roundTripKeepsEveryByte()
    {
        QByteArray bytes;
        for (int i = 0; i < 256; ++i)
            bytes += char(i);
        bytes += "\n\nQUILLANE RECOVERY 1\n";
        const RecoveryStore::Copy copy{QStringLiteral("/n/01/new\nline %.txt"),
                                       QStringLiteral("01"), QStringLiteral("new\nline %"), bytes};
        RecoveryStore::Copy back;
        QVERIFY(RecoveryStore::decode(RecoveryStore::encode(copy), &back));
        QCOMPARE(back.notePath, copy.notePath);
        QCOMPARE(back.name, copy.name);
        QCOMPARE(back.bytes, bytes);
    }

    // What a start finds on disk decides what becomes of a copy.
    void recover_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("placedAs"); // relative to the base; empty: nothing placed
        QTest::newRow("note older") << "older"
                                    << "01/plan (recovered).txt";
        QTest::newRow("note equal") << "equal"
                                    << "";
        QTest::newRow("note gone") << "gone"
                                   << "01/plan (recovered).txt";
        QTest::newRow("name taken") << "taken"
                                    << "01/plan (recovered 3).txt";
        QTest::newRow("notebook gone") << "notebook gone"
                                       << "01/plan (recovered).txt";
        // The copy's path is only its word: the note comes back into this base's notebook.
        QTest::newRow("note outside the base") << "outside"
                                               << "01/plan (recovered).txt";
    }
    void recover()
    {
        QFETCH(QString, situation);
        QFETCH(QString, placedAs);
        const QString note = m_base + QStringLiteral("/01/plan.txt");
        // The notebook of another base folder that is gone: the start's own notebook of that
        // number takes the note.
        QString notePath = note;
        if (situation == QLatin1String("notebook gone"))
            notePath = m_dir.filePath(QStringLiteral("gone/01/plan.txt"));
        const QString outside = m_dir.filePath(QStringLiteral("outside"));
        if (situation == QLatin1String("outside")) {
            QDir().mkpath(outside);
            notePath = outside + QStringLiteral("/plan.txt");
        }
        put(note, situation == QLatin1String("equal") ? "typed" : "old");
        if (situation == QLatin1String("gone"))
            QVERIFY(QFile::remove(note));
        if (situation == QLatin1String("taken")) {
            put(m_base + QStringLiteral("/01/plan (recovered).txt"), "first");
            put(m_base + QStringLiteral("/01/plan (recovered 2).txt"), "second");
        }
        leave({notePath, QStringLiteral("01"), QStringLiteral("plan"), "typed"});

        const auto results = RecoveryStore::recoverLeftovers(m_store, m_base);

        QCOMPARE(storeFiles(), QStringList()); // copy and lock both gone
        if (placedAs.isEmpty()) {
            QCOMPARE(results.size(), 0);
        } else {
            QCOMPARE(results.size(), 1);
            QCOMPARE(results[0].placedAt, m_base + QLatin1Char('/') + placedAs);
            QCOMPARE(results[0].name, QStringLiteral("plan"));
            QCOMPARE(get(results[0].placedAt), QByteArray("typed"));
            // The mode any new note gets there, not one private to the store.
            QCOMPARE(modeOf(results[0].placedAt), mode_t(0644));
            QVERIFY(results[0].keptAt.isEmpty());
            QVERIFY(RecoveryStore::describe(results).contains(results[0].placedAt));
        }
        if (situation != QLatin1String("gone"))
            QCOMPARE(get(note), situation == QLatin1String("equal") ? "typed" : "old");
        if (situation == QLatin1String("outside"))
            QCOMPARE(QDir(outside).entryList(QDir::Files | QDir::Hidden), QStringList());
        if (situation == QLatin1String("taken")) {
            QCOMPARE(get(m_base + QStringLiteral("/01/plan (recovered).txt")), "first");
            QCOMPARE(get(m_base + QStringLiteral("/01/plan (recovered 2).txt")), "second");
        }
        // No stray temporary is left beside the notes.
        for (const QString &name :
             QDir(m_base + QStringLiteral("/01")).entryList(QDir::Files | QDir::Hidden))
            QVERIFY2(name.endsWith(QLatin1String(".txt")), qPrintable(name));
    }

    // Nowhere to put it: the copy stays in the store and the message says where.
    void unplaceableCopyStays()
    {
        leave({m_dir.filePath(QStringLiteral("gone/elsewhere/plan.txt")),
               QStringLiteral("elsewhere"), QStringLiteral("plan"), "typed"});
        const QStringList before = storeFiles();
        const auto results = RecoveryStore::recoverLeftovers(m_store, m_base);
        QCOMPARE(results.size(), 1);
        QVERIFY(results[0].placedAt.isEmpty());
        QVERIFY(results[0].keptAt.startsWith(m_store));
        QCOMPARE(storeFiles(), before);
        QVERIFY(RecoveryStore::describe(results).contains(QStringLiteral("tried again")));
    }

    // A copy whose program still runs is that program's business.
    void liveCopyIsLeftAlone()
    {
        RecoveryStore live(m_store);
        QVERIFY(live.write({m_base + QStringLiteral("/01/plan.txt"), QStringLiteral("01"),
                            QStringLiteral("plan"), "typed"}));
        QCOMPARE(RecoveryStore::recoverLeftovers(m_store, m_base).size(), 0);
        QCOMPARE(storeFiles().size(), 2);
        QVERIFY(!QFile::exists(m_base + QStringLiteral("/01/plan (recovered).txt")));
        live.remove();
        QCOMPARE(storeFiles().size(), 1); // the lock, until the program ends
    }

    // Foreign or damaged files in the store: left alone, never given back, no crash.
    void foreignFilesAreLeftAlone()
    {
        put(m_store + QStringLiteral("/junk.copy"), "QUILLANE RECOVERY 1\npath=/x\n");
        put(m_store + QStringLiteral("/notes.txt"), "not a copy");
        put(m_store + QStringLiteral("/empty.copy"), QByteArray());
        QDir().mkpath(m_store + QStringLiteral("/folder.copy"));
        QCOMPARE(RecoveryStore::recoverLeftovers(m_store, m_base).size(), 0);
        QCOMPARE(get(m_store + QStringLiteral("/junk.copy")), "QUILLANE RECOVERY 1\npath=/x\n");
        QVERIFY(QFile::exists(m_store + QStringLiteral("/notes.txt")));
        QVERIFY(QFile::exists(m_store + QStringLiteral("/empty.copy")));
    }

    void writeReplacesAndRemoveClears()
    {
        RecoveryStore store(m_store);
        store.remove(); // nothing written yet: nothing to do
        QVERIFY(store.write(
            {QStringLiteral("/n/01/a.txt"), QStringLiteral("01"), QStringLiteral("a"), "first"}));
        QVERIFY(store.write(
            {QStringLiteral("/n/01/a.txt"), QStringLiteral("01"), QStringLiteral("a"), "second"}));
        const QStringList copies = QDir(m_store).entryList({QStringLiteral("*.copy")});
        QCOMPARE(copies.size(), 1);
        RecoveryStore::Copy copy;
        QVERIFY(RecoveryStore::decode(get(m_store + QLatin1Char('/') + copies[0]), &copy));
        QCOMPARE(copy.bytes, QByteArray("second"));
        QCOMPARE(modeOf(m_store), mode_t(0700));
        QCOMPARE(modeOf(m_store + QLatin1Char('/') + copies[0]), mode_t(0600));
        store.remove();
        QCOMPARE(QDir(m_store).entryList({QStringLiteral("*.copy")}), QStringList());
    }

    // The folder cannot be made (a file stands where it should be): writes fail, no crash.
    void unwritableStoreFailsQuietly()
    {
        put(m_store, "a file, not a folder");
        RecoveryStore store(m_store + QStringLiteral("/recovery"));
        QVERIFY(!store.write(
            {QStringLiteral("/n/01/a.txt"), QStringLiteral("01"), QStringLiteral("a"), "typed"}));
        store.remove();
        QCOMPARE(
            RecoveryStore::recoverLeftovers(m_store + QStringLiteral("/recovery"), m_base).size(),
            0);
    }

    // A store folder, or the folder holding it, that others could have put things into or that
    // leads elsewhere is not used at all: no copy is written there, none is given back from
    // there, its mode is left as it is, and the reason is given.
    void unsafeFolderIsNotUsed_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("reason");
        QTest::newRow("another user's, open to all") << "foreign"
                                                     << "belongs to another user";
        QTest::newRow("ours, writable by all") << "writable"
                                               << "other users can write to it";
        QTest::newRow("a link to a shared folder") << "link"
                                                   << "symbolic link";
        QTest::newRow("held by another user's folder") << "foreign holder"
                                                       << "belongs to another user";
    }
    void unsafeFolderIsNotUsed()
    {
        QFETCH(QString, fault);
        QFETCH(QString, reason);
        const QString holder = m_dir.filePath(QStringLiteral("holder-") + QTest::currentDataTag());
        const QString store = holder + QStringLiteral("/recovery");
        const QString shared = m_dir.filePath(QStringLiteral("shared-") + QTest::currentDataTag());
        const QString outside =
            m_dir.filePath(QStringLiteral("outside-") + QTest::currentDataTag());
        QDir().mkpath(outside);
        QDir().mkpath(shared);
        QDir().mkpath(holder);
        QVERIFY(setOwnerAndMode(holder, ::geteuid(), 0700));
        QString planted;
        if (fault == QLatin1String("link")) {
            QVERIFY(setOwnerAndMode(shared, ::geteuid(), 01777));
            QVERIFY(QFile::link(shared, store));
            planted = plantCopy(shared, outside + QStringLiteral("/evil.txt"));
        } else {
            QDir().mkpath(store);
            planted = plantCopy(store, outside + QStringLiteral("/evil.txt"));
            QVERIFY(setOwnerAndMode(store, fault == QLatin1String("foreign") ? Nobody : ::geteuid(),
                                    fault == QLatin1String("writable") ? 0777 : 0700));
            if (fault == QLatin1String("foreign"))
                QVERIFY(setOwnerAndMode(store, Nobody, 0777));
            if (fault == QLatin1String("foreign holder"))
                QVERIFY(setOwnerAndMode(holder, Nobody, 0755));
        }
        const QString examined = fault == QLatin1String("foreign holder") ? holder : store;
        const mode_t modeBefore = modeOf(fault == QLatin1String("link") ? shared : examined);
        const QStringList before = QDir(QFileInfo(planted).absolutePath()).entryList(QDir::Files);

        QString refusal;
        QCOMPARE(RecoveryStore::recoverLeftovers(store, m_base, &refusal).size(), 0);
        QVERIFY2(refusal.contains(reason), qPrintable(refusal));
        QVERIFY(refusal.contains(examined));
        QVERIFY(RecoveryStore::describe({}, refusal).contains(reason));
        {
            RecoveryStore mine(store);
            QVERIFY(!mine.write({m_base + QStringLiteral("/01/a.txt"), QStringLiteral("01"),
                                 QStringLiteral("a"), "typed"}));
            QVERIFY(mine.refusal().contains(reason));
        }
        QCOMPARE(QDir(QFileInfo(planted).absolutePath()).entryList(QDir::Files), before);
        QCOMPARE(modeOf(fault == QLatin1String("link") ? shared : examined), modeBefore);
        QCOMPARE(QDir(outside).entryList(QDir::Files | QDir::Hidden), QStringList());
        QCOMPARE(notebookFiles(), QStringList());
    }

    // A folder of the user's that others may only read is closed, as nobody could have put
    // anything into it; its copies are then used as usual.
    void readableFolderIsClosed()
    {
        QDir().mkpath(m_store);
        QVERIFY(setOwnerAndMode(m_store, ::geteuid(), 0755));
        leave({m_base + QStringLiteral("/01/plan.txt"), QStringLiteral("01"),
               QStringLiteral("plan"), "typed"});
        QCOMPARE(modeOf(m_store), mode_t(0700));
        QCOMPARE(RecoveryStore::recoverLeftovers(m_store, m_base).size(), 1);
    }

    // A link put where this program's copy is: the next copy replaces the link, and the file it
    // pointed to keeps its bytes.
    void linkInPlaceOfTheCopyIsReplaced()
    {
        const QString victim = m_dir.filePath(QStringLiteral("victim.txt"));
        put(victim, "precious");
        RecoveryStore store(m_store);
        QVERIFY(store.write({m_base + QStringLiteral("/01/a.txt"), QStringLiteral("01"),
                             QStringLiteral("a"), "one"}));
        const QStringList copies = QDir(m_store).entryList({QStringLiteral("*.copy")});
        QCOMPARE(copies.size(), 1);
        const QString copy = m_store + QLatin1Char('/') + copies[0];
        QVERIFY(QFile::remove(copy));
        QVERIFY(QFile::link(victim, copy));
        QVERIFY(store.write({m_base + QStringLiteral("/01/a.txt"), QStringLiteral("01"),
                             QStringLiteral("a"), "two"}));
        QCOMPARE(get(victim), QByteArray("precious"));
        QVERIFY(!QFileInfo(copy).isSymLink());
        RecoveryStore::Copy back;
        QVERIFY(RecoveryStore::decode(get(copy), &back));
        QCOMPARE(back.bytes, QByteArray("two"));
    }

    // Files planted in the store itself are never followed, waited on or read past a note's
    // size: each is left alone, nothing is given back from it, nothing is created elsewhere.
    void plantedFilesAreLeftAlone_data()
    {
        QTest::addColumn<QString>("plant");
        QTest::newRow("lock is a link") << "lock link";
        QTest::newRow("copy is a link to a copy") << "copy link";
        QTest::newRow("copy is a link to /dev/zero") << "zero";
        QTest::newRow("copy is a FIFO") << "fifo";
        QTest::newRow("copy of another user") << "foreign copy";
    }
    void plantedFilesAreLeftAlone()
    {
        QFETCH(QString, plant);
        QDir().mkpath(m_store);
        QVERIFY(setOwnerAndMode(m_store, ::geteuid(), 0700));
        const QString id = m_store + QStringLiteral("/123-0123456789abcdef");
        const QString victim = m_dir.filePath(QStringLiteral("victim-") + QTest::currentDataTag());
        const QString elsewhere =
            m_dir.filePath(QStringLiteral("elsewhere-") + QTest::currentDataTag());
        QDir().mkpath(elsewhere);
        if (plant == QLatin1String("lock link")) {
            plantCopy(m_store, m_base + QStringLiteral("/01/evil.txt"));
            QVERIFY(QFile::link(victim, id + QStringLiteral(".lock")));
        } else if (plant == QLatin1String("copy link")) {
            QVERIFY(QFile::link(plantCopy(elsewhere, m_base + QStringLiteral("/01/evil.txt")),
                                id + QStringLiteral(".copy")));
        } else if (plant == QLatin1String("zero")) {
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), id + QStringLiteral(".copy")));
        } else if (plant == QLatin1String("fifo")) {
            QCOMPARE(::mkfifo(QFile::encodeName(id + QStringLiteral(".copy")).constData(), 0600),
                     0);
        } else {
            QVERIFY(setOwnerAndMode(plantCopy(m_store, m_base + QStringLiteral("/01/evil.txt")),
                                    Nobody, 0600));
        }
        // The lock a start takes for a copy it looks at is its own business.
        const QStringList planted = {QStringLiteral("*.copy")};
        const QStringList before =
            QDir(m_store).entryList(planted, QDir::AllEntries | QDir::System);
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(RecoveryStore::recoverLeftovers(m_store, m_base).size(), 0);
        QVERIFY(clock.elapsed() < 5000);
        QVERIFY(!QFileInfo::exists(victim));
        QCOMPARE(notebookFiles(), QStringList());
        QCOMPARE(QDir(m_store).entryList(planted, QDir::AllEntries | QDir::System), before);
        if (plant == QLatin1String("lock link"))
            QVERIFY(QFileInfo(id + QStringLiteral(".lock")).isSymLink());
    }

    // A start killed at any point of giving a copy back, then run again, ends with exactly one
    // recovered note holding the text and nothing else new in the notebook or the store.
    void killedRecoveryIsRepeatable_data()
    {
        QTest::addColumn<QString>("injection");
        QTest::newRow("while the note is written") << "fdatasync:signal=KILL:when=1";
        QTest::newRow("as the note is named") << "renameat2:signal=KILL:when=1";
        QTest::newRow("after it is named, before the copy goes") << "fsync:signal=KILL:when=1";
    }
    void killedRecoveryIsRepeatable()
    {
        QFETCH(QString, injection);
        if (QStandardPaths::findExecutable(QStringLiteral("strace")).isEmpty())
            QSKIP("strace is not installed");
        leave({m_base + QStringLiteral("/01/plan.txt"), QStringLiteral("01"),
               QStringLiteral("plan"), "typed"});
        QProcess probe;
        probe.start(QStringLiteral("strace"),
                    {QStringLiteral("-f"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
                     QStringLiteral("-e"), QStringLiteral("inject=") + injection,
                     QStringLiteral(RECOVERY_PROBE), m_store, m_base});
        QVERIFY(probe.waitForFinished(60000));
        // strace ends itself with the signal that ended the probe.
        QCOMPARE(probe.exitStatus(), QProcess::CrashExit);
        QCOMPARE(probe.exitCode(), SIGKILL);

        const auto results = RecoveryStore::recoverLeftovers(m_store, m_base);
        QCOMPARE(results.size(), 1);
        QCOMPARE(results[0].placedAt, m_base + QStringLiteral("/01/plan (recovered).txt"));
        QCOMPARE(notebookFiles(), QStringList{QStringLiteral("plan (recovered).txt")});
        QCOMPARE(get(results[0].placedAt), QByteArray("typed"));
        QCOMPARE(storeFiles(), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestRecoveryStore)
#include "tst_recoverystore.moc"
