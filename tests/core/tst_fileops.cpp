// Files brought into a folder by a paste or a drop: an entry of the folder that is a link to
// a file elsewhere is replaced as an entry, and the file elsewhere keeps its bytes.
#include "core/fileops.h"

#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<cannot open>");
}

bool put(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

} // namespace

class TestFileOps : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { ::umask(022); }

    void entryThatIsALinkIsReplaced_data()
    {
        QTest::addColumn<bool>("move");
        QTest::addColumn<QString>("link");
        QTest::newRow("copy over a symbolic link") << false << "symbolic";
        QTest::newRow("cut over a symbolic link") << true << "symbolic";
        QTest::newRow("copy over a hard link") << false << "hard";
        QTest::newRow("cut over a hard link") << true << "hard";
    }
    void entryThatIsALinkIsReplaced()
    {
        QFETCH(bool, move);
        QFETCH(QString, link);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString notebook = dir.filePath(QStringLiteral("01"));
        const QString from = dir.filePath(QStringLiteral("from"));
        const QString elsewhere = dir.filePath(QStringLiteral("elsewhere.txt"));
        QVERIFY(QDir().mkpath(notebook) && QDir().mkpath(from));
        QVERIFY(put(elsewhere, "outside the notebook"));
        QVERIFY(put(from + QStringLiteral("/n.txt"), "pasted"));
        const QString entry = notebook + QStringLiteral("/n.txt");
        if (link == QLatin1String("symbolic"))
            QVERIFY(QFile::link(elsewhere, entry));
        else
            QCOMPARE(::link(QFile::encodeName(elsewhere).constData(),
                            QFile::encodeName(entry).constData()),
                     0);
        int asked = 0;
        const QStringList failures =
            FileOps::bringInto({from + QStringLiteral("/n.txt")}, notebook, move,
                               [&](const QString &) { return ++asked > 0; });
        QCOMPARE(failures, QStringList());
        QCOMPARE(asked, 1);
        QCOMPARE(contents(elsewhere), QByteArray("outside the notebook"));
        QCOMPARE(contents(entry), QByteArray("pasted"));
        struct stat st
        {
        };
        QCOMPARE(::lstat(QFile::encodeName(entry).constData(), &st), 0);
        QVERIFY(S_ISREG(st.st_mode));
        QCOMPARE(st.st_nlink, nlink_t(1));
        // Made new in the notebook: the mode a new file gets there.
        if (link == QLatin1String("symbolic"))
            QCOMPARE(st.st_mode & 07777, mode_t(0644));
        QCOMPARE(QFile::exists(from + QStringLiteral("/n.txt")), !move);
    }

    // A null byte in a listed file's path, percent-encoded or raw, in either clipboard
    // format, refuses that entry alone: it would otherwise be read as the path up to the null.
    void nullByteRefusesTheEntry_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QByteArray>("list");
        QTest::addColumn<QString>("shown");
        QTest::newRow("uri-list, %00")
            << "text/uri-list" << QByteArray("file:///t/a%00.png\r\nfile:///t/b.txt\r\n")
            << "file:///t/a%00.png";
        QTest::newRow("gnome, %00 in a folder")
            << "x-special/gnome-copied-files"
            << QByteArray("copy\nfile:///t%00/a.png\nfile:///t/b.txt") << "file:///t%00/a.png";
        QTest::newRow("gnome, raw null byte")
            << "x-special/gnome-copied-files"
            << QByteArray("cut\nfile:///t/a\0.png\nfile:///t/b.txt", 36) << "file:///t/a%00.png";
    }
    void nullByteRefusesTheEntry()
    {
        QFETCH(QString, format);
        QFETCH(QByteArray, list);
        QFETCH(QString, shown);
        QMimeData data;
        data.setData(format, list);
        const FileOps::ClipboardFiles files = FileOps::readClipboardData(&data);
        QVERIFY(files.hasFileList);
        QCOMPARE(files.paths, QStringList{QStringLiteral("/t/b.txt")});
        // Shown as "%00" even when it came raw, which would end the message where it is shown.
        QCOMPARE(files.refused, QStringList{shown});
        const QStringList lines = FileOps::refusals(files);
        QCOMPARE(lines.size(), 1);
        QVERIFY(lines.constFirst().startsWith(shown));
        QVERIFY(lines.constFirst().contains(QLatin1String("null byte")));
    }
};

QTEST_GUILESS_MAIN(TestFileOps)
#include "tst_fileops.moc"
