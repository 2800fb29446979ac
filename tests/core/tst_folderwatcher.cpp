/*
 * Makes real changes in two temporary folders, "01" and "Tags", and checks what FolderWatcher
 * reports about them. Before each test init() builds the folders anew and starts a fresh watcher;
 * the test then attaches a QSignalSpy, changes files and reads the Changes value carried by the
 * signal. Reports arrive either through the event loop, which the QTRY macros and qWait keep
 * running, or at once through flush(). Besides the content of a report, the tests check how many
 * there are, since changes close together must share one.
 */
#include "core/folderwatcher.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

// Another program's changes to a watched folder, made for real on the file system.
class TestFolderWatcher : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void reportsEachKindOfChange_data();
    void reportsEachKindOfChange();
    void renameWithinFolderIsOnePair();
    void moveBetweenWatchedFolders();
    void burstArrivesCoalesced();
    void longBurstIsReportedRarely();
    void idleReportsNothing();
    void flushReportsAtOnce();
    void unwatchedFolderIsQuiet();
    void namesTheFilesOrSaysItCannot();

private:
    // Ends in a slash, so a file name can be appended directly; the same spelling is given to
    // setFolders() and looked up in the reports.
    QString folder(const char *name) const { return m_dir.filePath(QLatin1String(name)) + u'/'; }
    // A failed QVERIFY or QCOMPARE in here marks the test as failed but returns only from this
    // helper, so the caller still runs on. The file is closed on return, which puts the bytes on
    // disk before the next step.
    void write(const QString &path, const QByteArray &bytes)
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(f.write(bytes), bytes.size());
    }

    QTemporaryDir m_dir;
    // Declared after m_dir, so it is destroyed first and stops watching before the folders are
    // removed.
    std::unique_ptr<FolderWatcher> m_watcher;
};

Q_DECLARE_METATYPE(FolderWatcher::Changes)

void TestFolderWatcher::init()
{
    // Lets QSignalSpy store the signal's argument as a QVariant, from which the tests take it
    // back.
    qRegisterMetaType<FolderWatcher::Changes>();
    // This removes the temporary root itself too; mkpath makes it again along with the subfolder.
    QDir(m_dir.path()).removeRecursively();
    QDir().mkpath(folder("01"));
    QDir().mkpath(folder("Tags"));
    write(folder("01") + QStringLiteral("plan.txt"), "plan\n");
    // Created once the files are in place, so that the setup does not count as a change in the
    // test that follows.
    m_watcher = std::make_unique<FolderWatcher>();
    m_watcher->setFolders({folder("01"), folder("Tags")});
}

void TestFolderWatcher::reportsEachKindOfChange_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("write in place") << QStringLiteral("in place");
    QTest::newRow("write and rename over") << QStringLiteral("rename over");
    QTest::newRow("delete") << QStringLiteral("delete");
    QTest::newRow("create") << QStringLiteral("create");
    QTest::newRow("touch") << QStringLiteral("touch");
}

void TestFolderWatcher::reportsEachKindOfChange()
{
    QFETCH(QString, kind);
    QSignalSpy reports(m_watcher.get(), &FolderWatcher::changed);
    const QString plan = folder("01") + QStringLiteral("plan.txt");
    // Opened without truncation: four bytes are overwritten and the file keeps its length of five.
    // The change reaches the disk when f closes at the end of the block.
    if (kind == u"in place") {
        QFile f(plan);
        QVERIFY(f.open(QIODevice::ReadWrite));
        f.seek(0);
        f.write("PLAN");
    } else if (kind == u"rename over") {
        // The temporary file lies in the watched folder as well, so its creation, writing and
        // renaming must all merge into one report. std::rename is used because QFile::rename
        // refuses to replace an existing file.
        write(folder("01") + QStringLiteral(".syncthing.plan.txt.tmp"), "received\n");
        QVERIFY(
            std::rename(QFile::encodeName(folder("01") + QStringLiteral(".syncthing.plan.txt.tmp"))
                            .constData(),
                        QFile::encodeName(plan).constData()) == 0);
    } else if (kind == u"delete") {
        QVERIFY(QFile::remove(plan));
    } else if (kind == u"create") {
        write(folder("01") + QStringLiteral("new.txt"), "new\n");
    } else {
        QFile f(plan);
        QVERIFY(f.open(QIODevice::ReadWrite));
        // Only the modification time changes, not the content, and that must be reported too.
        QVERIFY(f.setFileTime(QDateTime::currentDateTime().addDays(-1),
                              QFileDevice::FileModificationTime));
    }
    QTRY_COMPARE(reports.size(), 1);
    const auto changes = reports.first().first().value<FolderWatcher::Changes>();
    QVERIFY(changes.touches(folder("01")));
    QVERIFY(!changes.touches(folder("Tags")));
    // The quiet moment passes without a second report for the same change.
    QTest::qWait(3 * FolderWatcher::QuietMs);
    QCOMPARE(reports.size(), 1);
}

void TestFolderWatcher::renameWithinFolderIsOnePair()
{
    QSignalSpy reports(m_watcher.get(), &FolderWatcher::changed);
    QVERIFY(QFile::rename(folder("01") + QStringLiteral("plan.txt"),
                          folder("01") + QStringLiteral("plans.txt")));
    QTRY_COMPARE(reports.size(), 1);
    const auto changes = reports.first().first().value<FolderWatcher::Changes>();
    // The old and the new name must come joined as one pair of full paths, old name first.
    QCOMPARE(changes.renames.size(), 1);
    QCOMPARE(changes.renames.first().first, folder("01") + QStringLiteral("plan.txt"));
    QCOMPARE(changes.renames.first().second, folder("01") + QStringLiteral("plans.txt"));
}

void TestFolderWatcher::moveBetweenWatchedFolders()
{
    QSignalSpy reports(m_watcher.get(), &FolderWatcher::changed);
    QVERIFY(QFile::rename(folder("01") + QStringLiteral("plan.txt"),
                          folder("Tags") + QStringLiteral("plan.txt")));
    QTRY_COMPARE(reports.size(), 1);
    const auto changes = reports.first().first().value<FolderWatcher::Changes>();
    QVERIFY(changes.touches(folder("01")) && changes.touches(folder("Tags")));
    // The pair must also be formed when the two names lie in different watched folders.
    QCOMPARE(changes.renames.size(), 1);
    QCOMPARE(changes.renames.first().second, folder("Tags") + QStringLiteral("plan.txt"));
}

void TestFolderWatcher::burstArrivesCoalesced()
{
    QSignalSpy reports(m_watcher.get(), &FolderWatcher::changed);
    // As a sync engine brings in a batch: each file received under a temporary name and
    // renamed, with no pause between them. The event loop does not run meanwhile, so all of
    // it is queued when the watcher first looks.
    constexpr int Files = 3000;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < Files; ++i) {
        const QString temp = folder("01") + QStringLiteral(".syncthing.n%1.txt.tmp").arg(i);
        write(temp, "x");
        QVERIFY(std::rename(QFile::encodeName(temp).constData(),
                            QFile::encodeName(folder("01") + QStringLiteral("n%1.txt").arg(i))
                                .constData()) == 0);
    }
    QTRY_VERIFY(reports.size() >= 1);
    // Leaves time for late reports to be counted. The clock runs on during this wait, so the limit
    // below is at least 1 + 3 = 4 reports, against 3000 files.
    QTest::qWait(3 * FolderWatcher::MaxDelayMs);
    // One report, or a few when the writing took longer than the longest wait: never one
    // per file.
    QVERIFY2(reports.size() <= 1 + clock.elapsed() / FolderWatcher::MaxDelayMs,
             qPrintable(QString::number(reports.size())));
}

void TestFolderWatcher::longBurstIsReportedRarely()
{
    // A sync that goes on for a while, the event loop running between its files: the first
    // report comes soon, the next when it pauses, not one every MaxDelayMs.
    QSignalSpy reports(m_watcher.get(), &FolderWatcher::changed);
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; clock.elapsed() < 1200; ++i) {
        write(folder("01") + QStringLiteral("n%1.txt").arg(i), "x");
        // Runs the event loop between files, so the watcher can report while the burst is still
        // going on.
        QTest::qWait(3);
    }
    // Taken before the event loop runs again, so the closing report, which comes once the writing
    // pauses, is not included. With one report during the burst the total must become two and stay
    // there.
    const int duringBurst = int(reports.size());
    QVERIFY(duringBurst >= 1);
    QTRY_COMPARE(reports.size(), duringBurst + 1);
    QVERIFY2(duringBurst <= 2, qPrintable(QString::number(duringBurst)));
    QTest::qWait(3 * FolderWatcher::QuietMs);
    QCOMPARE(reports.size(), duringBurst + 1);
}

void TestFolderWatcher::idleReportsNothing()
{
    QSignalSpy reports(m_watcher.get(), &FolderWatcher::changed);
    QFile f(folder("01") + QStringLiteral("plan.txt"));
    QVERIFY(f.open(QIODevice::ReadOnly)); // reading is no change
    QCOMPARE(f.readAll(), QByteArray("plan\n"));
    // Waits well beyond the longest delay, so a report that was merely held back would still show
    // up.
    QTest::qWait(4 * FolderWatcher::MaxDelayMs);
    QCOMPARE(reports.size(), 0);
}

void TestFolderWatcher::flushReportsAtOnce()
{
    QSignalSpy reports(m_watcher.get(), &FolderWatcher::changed);
    QVERIFY(QFile::rename(folder("01") + QStringLiteral("plan.txt"),
                          folder("01") + QStringLiteral("renamed.txt")));
    // No turn of the event loop: a save right after the rename learns of it.
    m_watcher->flush();
    QCOMPARE(reports.size(), 1);
    QCOMPARE(reports.first().first().value<FolderWatcher::Changes>().renames.size(), 1);
    // The first flush has used up the pending rename, so a second one has nothing to report and
    // the count stays at one.
    m_watcher->flush();
    QCOMPARE(reports.size(), 1);
}

void TestFolderWatcher::unwatchedFolderIsQuiet()
{
    // The new list replaces the old one, so "01" is no longer watched although it still exists.
    m_watcher->setFolders({folder("Tags")});
    QSignalSpy reports(m_watcher.get(), &FolderWatcher::changed);
    write(folder("01") + QStringLiteral("new.txt"), "new\n");
    QTest::qWait(3 * FolderWatcher::MaxDelayMs);
    QCOMPARE(reports.size(), 0);
    // A folder deleted and made again is watched again once it is asked for.
    QVERIFY(QDir(folder("Tags")).removeRecursively());
    QVERIFY(QDir().mkpath(folder("Tags")));
    // Waits until the deletion has been reported, so that this report is cleared below and not
    // counted for the new file.
    QTRY_VERIFY(reports.size() >= 1);
    // The list is the same as before, but the folder behind the path is a new one; asking again is
    // what renews the watch.
    m_watcher->setFolders({folder("Tags")});
    reports.clear();
    write(folder("Tags") + QStringLiteral("t.txt"), "t\n");
    QTRY_COMPARE(reports.size(), 1);
}

void TestFolderWatcher::namesTheFilesOrSaysItCannot()
{
    QSignalSpy reports(m_watcher.get(), &FolderWatcher::changed);
    write(folder("01") + QStringLiteral("new.txt"), "new\n");
    QVERIFY(QFile::rename(folder("01") + QStringLiteral("plan.txt"),
                          folder("Tags") + QStringLiteral("moved.txt")));
    m_watcher->flush();
    QCOMPARE(reports.size(), 1);
    // takeFirst() empties the spy, so the count after the next flush starts from zero again.
    auto changes = reports.takeFirst().first().value<FolderWatcher::Changes>();
    QVERIFY(changes.named(folder("01")) && changes.named(folder("Tags")));
    // A rename names the file in both places: the old name in the folder it left, the new name in
    // the folder it entered.
    QCOMPARE(changes.names.value(folder("01")),
             (QSet<QString>{QStringLiteral("new.txt"), QStringLiteral("plan.txt")}));
    QCOMPARE(changes.names.value(folder("Tags")), QSet<QString>{QStringLiteral("moved.txt")});

    // A change to the folder itself names no file in it.
    QVERIFY(QFile::setPermissions(folder("01"), QFileDevice::ReadOwner | QFileDevice::ExeOwner |
                                                    QFileDevice::WriteOwner));
    m_watcher->flush();
    QCOMPARE(reports.size(), 1);
    changes = reports.takeFirst().first().value<FolderWatcher::Changes>();
    QVERIFY(!changes.named(folder("01")));
    // Nothing happened in "Tags" this time, and named() must still hold for it: one folder's
    // unnamed change does not spoil the answer for another.
    QVERIFY(changes.named(folder("Tags")));
}

QTEST_GUILESS_MAIN(TestFolderWatcher)
#include "tst_folderwatcher.moc"
