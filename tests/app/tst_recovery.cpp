// Typed text kept for recovery in the real window: the copy follows the edits and goes when
// they are written or let go; the unattended writes of a session's end ask nothing; copies left
// by an earlier run come back at start with one message.
#include "core/notecodec.h"
#include "core/recoverystore.h"
#include "faults.h"
#include "formfixture.h"
#include "notes/recoverykeeper.h"
#include "testfiles.h"

#include <QRandomGenerator>
#include <QTextBlock>

class TestRecovery : public QObject
{
    Q_OBJECT

    static QStringList copies()
    {
        return QDir(RecoveryStore::defaultFolder()).entryList({QStringLiteral("*.copy")});
    }

    // The one copy in the store; fails the test when there is none or more.
    static RecoveryStore::Copy theCopy()
    {
        const QStringList files = copies();
        if (files.size() != 1)
            qFatal("expected one copy, found %lld", qlonglong(files.size()));
        const QByteArray bytes =
            readFile(RecoveryStore::defaultFolder() + QLatin1Char('/') + files[0]);
        RecoveryStore::Copy copy;
        if (bytes == Unreadable || !RecoveryStore::decode(bytes, &copy))
            qFatal("the copy cannot be read");
        return copy;
    }

    static bool copyHolds(const QByteArray &bytes)
    {
        return copies().size() == 1 && theCopy().bytes == bytes;
    }

private slots:
    // The copy appears within about two seconds of typing and names its note; each way the
    // edits are settled takes it away again.
    void copyFollowsTheEdits_data()
    {
        QTest::addColumn<QString>("how");
        for (const char *how : {"Ctrl+S", "focus loss", "notebook switch", "lose them at close"})
            QTest::newRow(how) << QString::fromLatin1(how);
    }
    void copyFollowsTheEdits()
    {
        QFETCH(QString, how);
        NotesFixture f;
        f.write(QStringLiteral("01/plan.txt"), "old");
        f.w->FileListBox->relist();
        f.click(QStringLiteral("plan"));
        f.type(QStringLiteral("\ntyped"));
        QTRY_VERIFY_WITH_TIMEOUT(copyHolds("old\r\ntyped"), 4000);
        const RecoveryStore::Copy copy = theCopy();
        QCOMPARE(copy.notePath, f.path(QStringLiteral("01/plan.txt")));
        QCOMPARE(copy.notebook, QStringLiteral("01"));
        QCOMPARE(copy.name, QStringLiteral("plan"));
        QCOMPARE(f.read(QStringLiteral("01/plan.txt")), "old");

        if (how == QLatin1String("Ctrl+S")) {
            QTest::keyClick(f.w->Memo, Qt::Key_S, Qt::ControlModifier);
        } else if (how == QLatin1String("focus loss")) {
            f.leaveEditor();
        } else if (how == QLatin1String("notebook switch")) {
            QTest::keyClick(f.w->Memo, Qt::Key_F2, Qt::ControlModifier);
        } else {
            // The write fails; the user lets the changes go.
            Immutable frozen(f.path(QStringLiteral("01/plan.txt")));
            REQUIRE_IMMUTABLE(frozen);
            // Yes to every question: the last one is whether to close and lose them.
            f.services.answers = {true, true, true};
            QVERIFY(f.w->close());
            QVERIFY(!f.services.messages.isEmpty());
        }
        QTRY_COMPARE(copies(), QStringList());
        if (how != QLatin1String("lose them at close"))
            QCOMPARE(f.read(QStringLiteral("01/plan.txt")), "old\r\ntyped");
    }

    // Refusing to lose them keeps the window open and the copy where it is.
    void keptEditsKeepTheCopy()
    {
        NotesFixture f;
        f.write(QStringLiteral("01/plan.txt"), "old");
        f.w->FileListBox->relist();
        f.click(QStringLiteral("plan"));
        f.type(QStringLiteral("!"));
        Immutable frozen(f.path(QStringLiteral("01/plan.txt")));
        REQUIRE_IMMUTABLE(frozen);
        f.services.answers = {false};
        QVERIFY(!f.w->close());
        f.w->recovery()->flush();
        QVERIFY(copyHolds("old!"));
    }

    // Edits made anywhere in a large note while its copy is being read in slices all end up
    // in the copy: it equals the editor's text once typing stops, long lines included.
    void editsDuringTheReadAreInTheCopy()
    {
        NotesFixture f;
        QByteArray bytes;
        // Some lines long enough to be held in pieces, which edits join and cut again.
        for (int i = 0; bytes.size() < 3'000'000; ++i) {
            bytes += "line " + QByteArray::number(i) + " of a long note";
            if (i % 100 == 0)
                bytes += QByteArray(" and on").repeated(3000);
            bytes += "\r\n";
        }
        f.write(QStringLiteral("01/big.txt"), bytes);
        f.w->FileListBox->relist();
        f.click(QStringLiteral("big"));
        f.w->Memo->setFocus(Qt::MouseFocusReason);
        QTextDocument *document = f.w->Memo->document();
        auto *random = QRandomGenerator::global();
        QElapsedTimer clock;
        clock.start();
        // Typing without a pause for longer than the longest wait: copies are read while the
        // edits go on, before and behind the read position, joining and splitting lines.
        while (clock.elapsed() < 3000) {
            QTextCursor cursor(document);
            cursor.setPosition(int(random->bounded(document->characterCount() - 1)));
            switch (random->bounded(3)) {
            case 0:
                cursor.insertText(QStringLiteral("x"));
                break;
            case 1:
                cursor.insertText(QStringLiteral("\n"));
                break;
            default:
                cursor.deleteChar();
                break;
            }
            QTest::qWait(3);
        }
        QVERIFY(f.saveItemsEnabled());
        const QByteArray expected = NoteCodec::toBytes(f.editor()->text());
        QTRY_VERIFY_WITH_TIMEOUT(copyHolds(expected), 5000);
    }

    // The copy holds the note's own text, whatever the editor does to show it: a line longer
    // than a piece is held in several blocks, and characters that would break a paragraph are
    // shown by stand-ins.
    void copyHoldsTheNoteAsItIs_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray longLine = QByteArray("word ").repeated(5000);
        QTest::newRow("short lines") << QByteArray("one\r\ntwo\r\n");
        QTest::newRow("a line longer than a piece") << longLine;
        QTest::newRow("long lines between short ones")
            << "top\r\n" + longLine + "\r\nmiddle\r\n" + longLine + "\r\nend";
        QTest::newRow("separators inside a line") << QByteArray("a\xe2\x80\xa8"
                                                                "b\xe2\x80\xa9"
                                                                "c\xc2\xa0"
                                                                "d\x0b"
                                                                "e\x0c"
                                                                "f");
    }
    void copyHoldsTheNoteAsItIs()
    {
        QFETCH(QByteArray, bytes);
        NotesFixture f;
        f.write(QStringLiteral("01/plan.txt"), bytes);
        f.w->FileListBox->relist();
        f.click(QStringLiteral("plan"));
        f.type(QStringLiteral("!"));
        const QByteArray expected = bytes + "!";
        QCOMPARE(NoteCodec::toBytes(f.editor()->text()), expected);
        QTRY_VERIFY_WITH_TIMEOUT(copies().size() == 1, 4000);
        QCOMPARE(theCopy().bytes, expected);
    }

    // The end of a session asks nothing: a note another program changed is not written over
    // and a note that cannot be written is not reported; both stay in the store.
    void unattendedWritesAskNothing_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("none") << "none";
        QTest::newRow("changed by another program") << "changed";
        QTest::newRow("removed by another program") << "removed";
        QTest::newRow("cannot be written") << "immutable";
        QTest::newRow("settings cannot be written") << "settings";
    }
    void unattendedWritesAskNothing()
    {
        QFETCH(QString, fault);
        NotesFixture f;
        f.write(QStringLiteral("01/plan.txt"), "old");
        f.w->FileListBox->relist();
        f.click(QStringLiteral("plan"));
        f.type(QStringLiteral("!"));
        std::unique_ptr<Immutable> frozen;
        if (fault == QLatin1String("changed"))
            f.write(QStringLiteral("01/plan.txt"), "theirs");
        if (fault == QLatin1String("removed"))
            QVERIFY(QFile::remove(f.path(QStringLiteral("01/plan.txt"))));
        if (fault == QLatin1String("immutable"))
            frozen = std::make_unique<Immutable>(f.path(QStringLiteral("01/plan.txt")));
        if (fault == QLatin1String("settings"))
            frozen = std::make_unique<Immutable>(
                QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
        if (frozen)
            REQUIRE_IMMUTABLE(*frozen);

        f.w->endSession();

        QCOMPARE(f.services.errors, QStringList());
        QCOMPARE(f.services.messages, QStringList());
        const bool written = fault == QLatin1String("none") || fault == QLatin1String("settings");
        QCOMPARE(f.saveItemsEnabled(), !written);
        if (written) {
            QCOMPARE(f.read(QStringLiteral("01/plan.txt")), "old!");
            QCOMPARE(copies(), QStringList());
        } else {
            QVERIFY(copyHolds("old!"));
            // A note removed by another program stays removed: it is not written back empty.
            QCOMPARE(f.read(QStringLiteral("01/plan.txt")),
                     fault == QLatin1String("changed")   ? QByteArray("theirs")
                     : fault == QLatin1String("removed") ? Unreadable
                                                         : QByteArray("old"));
        }
        // Nor does the window's end: no second chance for the settings in a box.
        f.form.reset();
        QCOMPARE(f.services.errors, QStringList());
    }

    // A copy left by an earlier run comes back beside its note, listed, with one message.
    void leftoversComeBackAtStart()
    {
        FormFixture f;
        f.write(QStringLiteral("01/plan.txt"), "theirs");
        {
            RecoveryStore earlier(RecoveryStore::defaultFolder());
            QVERIFY(earlier.write({f.path(QStringLiteral("01/plan.txt")), QStringLiteral("01"),
                                   QStringLiteral("plan"), "mine"}));
        }
        f.start();
        QTRY_COMPARE(f.services.messages.size(), 1);
        const QString placed = f.path(QStringLiteral("01/plan (recovered).txt"));
        QVERIFY(f.services.messages[0].startsWith(QLatin1String("Quillane|")));
        QVERIFY2(f.services.messages[0].contains(placed), qPrintable(f.services.messages[0]));
        QCOMPARE(f.read(QStringLiteral("01/plan (recovered).txt")), "mine");
        QCOMPARE(f.read(QStringLiteral("01/plan.txt")), "theirs");
        QCOMPARE(copies(), QStringList());
        QStringList listed;
        for (const Listing::Entry &e : f.form->FileListBox->entries())
            listed << e.caption();
        QCOMPARE(listed, QStringList({QStringLiteral("plan"), QStringLiteral("plan (recovered)")}));
    }
};

QTEST_MAIN(TestRecovery)
#include "tst_recovery.moc"
