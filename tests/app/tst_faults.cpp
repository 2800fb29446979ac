// Faults on the save paths that must never cost a note or the settings: the notebook folder
// taken away while the program runs, a folder nobody may write to, the process killed while a
// large note is being written, and a full disk under the settings file.
#include "core/notecodec.h"
#include "core/settingsfile.h"
#include "faults.h"
#include "formfixture.h"
#include "testfiles.h"

#include <QDir>
#include <QProcess>
#include <QThread>

#include <csignal>
#include <random>
#include <sys/resource.h>

class TestFaults : public QObject
{
    Q_OBJECT

    static QStringList filesIn(const QString &folder)
    {
        return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    }

    static bool isCannotCreate(const QStringList &errors, const QString &note)
    {
        return errors.size() == 1 &&
               errors.first().startsWith(QLatin1String("Cannot create file ")) &&
               errors.first().contains(note);
    }

private slots:
    // The notebook folder is removed, or a file takes its place, while a note from it is open
    // with edits. Every way the program writes must report the failure and keep the text; once
    // the folder is back the same text is written.
    void notebookFolderTakenAway_data()
    {
        QTest::addColumn<bool>("replacedByFile");
        QTest::addColumn<QString>("how");
        for (const bool replaced : {false, true}) {
            for (const char *how :
                 {"MemoSave", "Ctrl+S", "focus loss", "notebook switch", "new note", "close"}) {
                QTest::addRow("%s, %s", replaced ? "replaced by a file" : "deleted", how)
                    << replaced << QString::fromLatin1(how);
            }
        }
    }
    void notebookFolderTakenAway()
    {
        QFETCH(bool, replacedByFile);
        QFETCH(QString, how);
        NotesFixture f;
        f.write(QStringLiteral("01/plan.txt"), "old");
        f.w->FileListBox->relist();
        f.click(QStringLiteral("plan"));
        f.type(QStringLiteral("\nnew line"));
        const QString expected = QStringLiteral("old\nnew line");

        const QString folder = f.path(QStringLiteral("01"));
        QVERIFY(QDir(folder).removeRecursively());
        if (replacedByFile)
            f.write(QStringLiteral("01"), "a file, not a folder");

        // The program sees the note gone and asks whether to write it again: yes. A close
        // then asks whether to go without the changes: no.
        f.services.answers = {true, false};
        if (how == QLatin1String("MemoSave")) {
            f.w->MemoSave->click();
        } else if (how == QLatin1String("Ctrl+S")) {
            QTest::keyClick(f.w->Memo, Qt::Key_S, Qt::ControlModifier);
        } else if (how == QLatin1String("focus loss")) {
            f.leaveEditor();
        } else if (how == QLatin1String("notebook switch")) {
            QTest::keyClick(f.w->Memo, Qt::Key_F2, Qt::ControlModifier);
        } else if (how == QLatin1String("new note")) {
            f.w->NewFileSC->trigger();
        } else {
            QVERIFY(!f.w->close());
            QVERIFY(f.w->isVisible());
        }

        QVERIFY2(isCannotCreate(f.services.errors, QStringLiteral("plan.txt")),
                 qPrintable(f.services.errors.join(QStringLiteral(" | "))));
        QCOMPARE(f.editor()->text(), expected);
        QCOMPARE(f.w->CurrentFile->caption(), QStringLiteral("plan"));
        QVERIFY(f.saveItemsEnabled());
        if (replacedByFile)
            QCOMPARE(f.read(QStringLiteral("01")), QByteArray("a file, not a folder"));
        else
            QVERIFY(!QFileInfo::exists(folder));

        // The folder comes back: the next save writes the kept text.
        if (how == QLatin1String("new note"))
            QTest::mouseClick(f.w->NewCancel, Qt::LeftButton);
        QVERIFY(QFile::remove(folder) || !replacedByFile);
        QVERIFY(QDir().mkpath(folder));
        f.services.errors.clear();
        f.services.answers = {true};
        f.w->MemoSave->click();
        QCOMPARE(f.services.errors, QStringList());
        QCOMPARE(f.read(QStringLiteral("01/plan.txt")), QByteArray("old\r\nnew line"));
        QVERIFY(!f.saveItemsEnabled());
    }

    // A notebook folder that may not be written (immutable, which stops root as well): a note
    // in it is still saved, in place, and nothing is left in the folder; a new note there is
    // refused with the bar left open.
    void unwritableNotebookFolder_data()
    {
        QTest::addColumn<QString>("what");
        QTest::newRow("save an edit") << QStringLiteral("save");
        QTest::newRow("save on focus loss") << QStringLiteral("focus");
        QTest::newRow("create a note") << QStringLiteral("create");
    }
    void unwritableNotebookFolder()
    {
        QFETCH(QString, what);
        NotesFixture f;
        f.write(QStringLiteral("01/plan.txt"), "old\r\ntext");
        f.w->FileListBox->relist();
        f.click(QStringLiteral("plan"));
        const bool create = what == QLatin1String("create");
        if (!create)
            f.type(QStringLiteral(" more"));
        const QString folder = f.path(QStringLiteral("01"));
        Immutable guard(folder);
        REQUIRE_IMMUTABLE(guard);

        if (create) {
            f.w->NewFileSC->trigger();
            QTest::keyClicks(f.w->NewName, QStringLiteral("fresh"));
            QTest::mouseClick(f.w->NewOK, Qt::LeftButton);
            QCOMPARE(f.services.errors.size(), 1);
            QVERIFY2(f.services.errors.first().contains(QLatin1String("fresh.txt")),
                     qPrintable(f.services.errors.first()));
            QVERIFY(f.w->NewDialog->isVisible());
            QCOMPARE(f.w->NewName->text(), QStringLiteral("fresh"));
            QCOMPARE(f.w->CurrentFile->caption(), QStringLiteral("plan"));
            QTest::mouseClick(f.w->NewCancel, Qt::LeftButton);
        } else {
            if (what == QLatin1String("save"))
                f.w->MemoSave->click();
            else
                f.leaveEditor();
            QCOMPARE(f.services.errors, QStringList());
        }
        QCOMPARE(f.read(QStringLiteral("01/plan.txt")),
                 create ? QByteArray("old\r\ntext") : QByteArray("old\r\ntext more"));
        QCOMPARE(filesIn(folder), QStringList{QStringLiteral("plan.txt")});
        QCOMPARE(f.editor()->text(),
                 create ? QStringLiteral("old\ntext") : QStringLiteral("old\ntext more"));
        QVERIFY(!f.saveItemsEnabled());
        QVERIFY(f.w->Memo->isEnabled());
    }

    // A child process writes a large note through the codec again and again and is killed at
    // random moments. The note must hold one of the two texts whole every time.
    void killedMidSave()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("big.txt"));
        constexpr int SizeA = 3 * 1024 * 1024;
        constexpr int SizeB = 2 * 1024 * 1024 + 17;
        const QByteArray a(SizeA, 'a');
        const QByteArray b(SizeB, 'b');
        QVERIFY(writeFile(path, a));
        std::mt19937 random(20261215);
        std::uniform_int_distribution<int> delay(0, 250);
        int oldSeen = 0;
        int newSeen = 0;
        constexpr int Kills = 40;
        for (int kill = 0; kill < Kills; ++kill) {
            QProcess probe;
            probe.start(QStringLiteral(SAVEKILL_PROBE),
                        {path, QString::number(SizeA), QStringLiteral("a"), QString::number(SizeB),
                         QStringLiteral("b")});
            QVERIFY(probe.waitForStarted());
            QVERIFY(probe.waitForReadyRead());
            QThread::msleep(delay(random));
            probe.kill();
            QVERIFY(probe.waitForFinished());
            QVERIFY2(probe.exitStatus() == QProcess::CrashExit,
                     qPrintable(QString::fromLocal8Bit(probe.readAllStandardError())));

            const QByteArray now = readFile(path);
            if (now == a)
                ++oldSeen;
            else if (now == b)
                ++newSeen;
            else
                QFAIL(qPrintable(QStringLiteral("after kill %1 the note holds %2 bytes, "
                                                "neither text whole")
                                     .arg(kill)
                                     .arg(now.size())));
        }
        qInfo("%d kills: %d left the first text, %d the second", Kills, oldSeen, newSeen);
        // Whatever else a kill left behind is no note: the lists show "*.txt" only.
        QCOMPARE(QDir(dir.path()).entryList({QStringLiteral("*.txt")}, QDir::Files),
                 QStringList{QStringLiteral("big.txt")});
    }

    // The disk fills up (here: a file size limit) while the settings are written at close: the
    // old file stays as it was and the user is told; the second try at destruction, with room
    // again, writes the settings.
    void settingsOnFullDisk()
    {
        FormFixture f;
        const QString path = SettingsFile::path();
        const QByteArray old = "[Settings]\r\nSidePanel_Width=210\r\n";
        QVERIFY(writeFile(path, old));
        TForm1 &form = f.start();
        QCOMPARE(form.SidePanel->width(), 210);

        struct rlimit saved;
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = saved;
        small.rlim_cur = 100; // the old file fits, the full settings do not
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        form.close();
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldHandler);

        QCOMPARE(f.services.errors,
                 QStringList{QStringLiteral("Unable to write to Quillane.ini.")});
        QCOMPARE(readFile(path), old);
        QCOMPARE(filesIn(QFileInfo(path).absolutePath()),
                 QStringList{QStringLiteral("Quillane.ini")});

        f.form.reset();
        QCOMPARE(f.services.errors.size(), 1);
        const QByteArray now = readFile(path);
        QVERIFY(now.size() > old.size());
        QVERIFY(now.contains("SidePanel_Width=210"));
    }
};

QTEST_MAIN(TestFaults)
#include "tst_faults.moc"
