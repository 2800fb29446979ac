// A note written in place by rename is only safe from a power cut once its folder is synced
// too. Watched with strace on a child process that writes one note: the folder's fsync comes
// after the rename, and a folder that fails to sync fails the save.
#include "testfiles.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// LeakSanitizer cannot run under strace's ptrace, and a sanitized probe would then fail
// for that alone.
static void withoutLeakCheck(QProcess &probe)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    probe.setProcessEnvironment(env);
}

class TestFolderSync : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("strace")).isEmpty())
            QSKIP("strace is not installed");
    }

    void folderSyncedAfterRename_data()
    {
        QTest::addColumn<bool>("existing");
        QTest::newRow("new note") << false;
        QTest::newRow("note replaced") << true;
    }
    void folderSyncedAfterRename()
    {
        QFETCH(bool, existing);
        const QString folder = QDir(m_dir.path()).canonicalPath() + QLatin1Char('/') +
                               QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-');
        QVERIFY(QDir().mkpath(folder));
        if (existing) {
            QVERIFY(writeFile(folder + QStringLiteral("/n.txt"), "old"));
        }
        const QString log = m_dir.filePath(QStringLiteral("trace"));
        QProcess probe;
        withoutLeakCheck(probe);
        probe.start(QStringLiteral("strace"),
                    {QStringLiteral("-f"), QStringLiteral("-qq"), QStringLiteral("-o"), log,
                     QStringLiteral("-e"),
                     QStringLiteral("trace=openat,rename,renameat,renameat2,linkat,fsync"),
                     QStringLiteral(NOTECODEC_PROBE), QStringLiteral("write"),
                     folder + QStringLiteral("/n.txt"), QStringLiteral("10"), QStringLiteral("a")});
        QVERIFY(probe.waitForFinished(60000));
        QCOMPARE(probe.exitCode(), 0);
        const QByteArray traced = readFile(log);
        QVERIFY(traced != Unreadable);
        const QString text = QString::fromLocal8Bit(traced);
        // Qt puts a new file in place with linkat, and replaces one with rename.
        const qsizetype rename = text.indexOf(QRegularExpression(
            QStringLiteral("(rename|linkat)\\(.*\"%1/n\\.txt\".*\\) = 0").arg(folder)));
        QVERIFY2(rename >= 0, qPrintable(text.right(2000)));
        const QRegularExpressionMatch open =
            QRegularExpression(
                QStringLiteral(
                    "openat\\(AT_FDCWD, \"%1/?\", O_RDONLY[^)]*O_DIRECTORY[^)]*\\) = (\\d+)")
                    .arg(folder))
                .match(text, rename);
        QVERIFY2(open.hasMatch(), qPrintable(text.mid(rename)));
        QVERIFY2(text.indexOf(QRegularExpression(
                                  QStringLiteral("fsync\\(%1\\) +=  ?0").arg(open.captured(1))),
                              open.capturedEnd()) > 0,
                 qPrintable(text.mid(rename)));
    }

    // The note is in place either way; whether the save says so depends on the folder sync.
    void folderSyncFailure_data()
    {
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("EIO: reported") << "EIO" << 1;
        QTest::newRow("EINVAL: cannot be synced at all") << "EINVAL" << 0;
    }
    void folderSyncFailure()
    {
        QFETCH(QString, error);
        QFETCH(int, exitCode);
        const QString folder = QDir(m_dir.path()).canonicalPath() + QLatin1Char('/') + error;
        QVERIFY(QDir().mkpath(folder));
        QProcess probe;
        withoutLeakCheck(probe);
        probe.start(QStringLiteral("strace"),
                    {QStringLiteral("-f"), QStringLiteral("-qq"), QStringLiteral("-o"),
                     QStringLiteral("/dev/null"), QStringLiteral("-P"), folder,
                     QStringLiteral("-e"), QStringLiteral("inject=fsync:error=") + error,
                     QStringLiteral(NOTECODEC_PROBE), QStringLiteral("write"),
                     folder + QStringLiteral("/n.txt"), QStringLiteral("10"), QStringLiteral("a")});
        QVERIFY(probe.waitForFinished(60000));
        QCOMPARE(probe.exitCode(), exitCode);
        if (exitCode != 0)
            QCOMPARE(probe.readAllStandardError().trimmed(), QByteArray("Stream write error"));
    }
};

QTEST_GUILESS_MAIN(TestFolderSync)
#include "tst_foldersync.moc"
