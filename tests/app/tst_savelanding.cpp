#include "core/syncnames.h"
#include "formfixture.h"

#include <QProcess>

#include <cstdio>

// Another program writes the open note while Quillane's save of it is under way. Run through
// strace, which holds every sync of this program up for two seconds, as a large note's save is
// held up by its size: the other program's write lands between the save's last look at the
// file and its rename. Its change is taken in as any change made elsewhere is, and the save
// goes again; nothing is reported as a failure and neither side is lost.
class TestSaveLanding : public QObject
{
    Q_OBJECT

    static bool traced()
    {
        QFile status(QStringLiteral("/proc/self/status"));
        if (!status.open(QIODevice::ReadOnly))
            return false;
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("TracerPid:"))
                return line.mid(10).trimmed() != "0";
        }
        return false;
    }

private slots:
    void initTestCase()
    {
        if (!traced())
            QSKIP("needs its syncs held up: ctest runs it through strace");
    }

    void changeLandingDuringSaveIsTakenIn_data()
    {
        QTest::addColumn<QByteArray>("theirs");
        QTest::addColumn<bool>("renameOver");
        QTest::addColumn<QByteArray>("saved");
        QTest::addColumn<QByteArray>("besideIt"); // the other side kept as a note of its own
        // The user types at the end of the last line.
        QTest::newRow("another line, written in place")
            << QByteArray("CALL ANN\r\nthen\r\nbuy milk") << false
            << QByteArray("CALL ANN\r\nthen\r\nbuy milk!") << QByteArray();
        QTest::newRow("another line, renamed over")
            << QByteArray("CALL ANN\r\nthen\r\nbuy milk") << true
            << QByteArray("CALL ANN\r\nthen\r\nbuy milk!") << QByteArray();
        QTest::newRow("the same line") << QByteArray("call Ann\r\nthen\r\nbuy bread") << true
                                       << QByteArray("call Ann\r\nthen\r\nbuy milk!")
                                       << QByteArray("call Ann\r\nthen\r\nbuy bread");
    }
    void changeLandingDuringSaveIsTakenIn()
    {
        QFETCH(QByteArray, theirs);
        QFETCH(bool, renameOver);
        QFETCH(QByteArray, saved);
        QFETCH(QByteArray, besideIt);
        NotesFixture f;
        f.write(QStringLiteral("01/plan.txt"), "call Ann\r\nthen\r\nbuy milk");
        f.w->FileListBox->relist();
        f.click(QStringLiteral("plan"));
        f.type(QStringLiteral("!"));
        // The other program writes a second from now, while the save waits in its sync.
        const QString note = f.path(QStringLiteral("01/plan.txt"));
        const QString script =
            renameOver
                ? QStringLiteral("sleep 1; printf '%s' \"$1\" > \"$2.tmp\"; mv \"$2.tmp\" \"$2\"")
                : QStringLiteral("sleep 1; printf '%s' \"$1\" > \"$2\"");
        QProcess other;
        other.start(QStringLiteral("sh"), {QStringLiteral("-c"), script, QStringLiteral("sh"),
                                           QString::fromLatin1(theirs), note});
        QVERIFY(other.waitForStarted());
        QTest::keyClick(f.editor(), Qt::Key_S, Qt::ControlModifier);
        QVERIFY(other.waitForFinished());
        QCOMPARE(other.exitCode(), 0);

        QCOMPARE(f.services.errors, QStringList());
        QCOMPARE(f.read(QStringLiteral("01/plan.txt")), saved);
        QCOMPARE(f.editor()->text(),
                 QString::fromLatin1(saved).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        QVERIFY(!f.saveItemsEnabled());
        if (besideIt.isEmpty()) {
            QCOMPARE(f.listed(), QStringList{QStringLiteral("plan")});
        } else {
            QTRY_COMPARE(f.listed().size(), 2);
            const QString copy = f.listed().at(1);
            QCOMPARE(SyncNames::conflictCopy(copy).original, QStringLiteral("plan"));
            QCOMPARE(f.read(QStringLiteral("01/") + copy + QStringLiteral(".txt")), besideIt);
        }
    }
};

QTEST_MAIN(TestSaveLanding)
#include "tst_savelanding.moc"
