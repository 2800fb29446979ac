/*
 * Opens the notes window on a folder made for the test, changes files in that folder the way
 * another program would, and checks what the window then shows and what ends up on disk.
 * NotesFixture supplies the window, the folder and the recorded messages and errors, and each test
 * builds a new one, so no state passes between tests. The outside change is made with file calls,
 * through writeElsewhere() or by running git. The window hears of such changes through its event
 * loop, so checks that depend on the watcher wait with the QTRY_ macros, while plain QCOMPARE
 * checks demand that something already holds.
 */
#include "app/livenotes.h"
#include "core/folderwatcher.h"
#include "core/syncnames.h"
#include "formfixture.h"
#include "notes/noteeditor.h"

#include <QAbstractTextDocumentLayout>
#include <QLabel>
#include <QScrollBar>

#include <cstdio>

// Another program working in the base folder while the window is open: the lists, the open
// note and the tag tree follow what it did, and nothing either side wrote is lost.
class TestLiveNotes : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs each private slot as a test; a slot with the same name plus _data is run first
    // and supplies the rows, and the test then runs once per row.
    void listFollowsKeepingSelection_data();
    void listFollowsKeepingSelection();
    void clickOnNoteDeletedElsewhere();
    void overflowReadsTheFolderAgain();
    void openNoteFollowsFile_data();
    void openNoteFollowsFile();
    void caretStaysInTheUsersLine_data();
    void caretStaysInTheUsersLine();
    void changeWhileALargeNoteGoesIn_data();
    void changeWhileALargeNoteGoesIn();
    void conflictKeepsBothSides();
    void renamedNoteIsFollowed_data();
    void renamedNoteIsFollowed();
    void deletedNote_data();
    void deletedNote();
    void deleteAndCreateAgainIsAChange();
    void syncConflictCopyLeavesTheNote_data();
    void syncConflictCopyLeavesTheNote();
    void leavingTheWindowWrites();
    void tagFileFollows();
    void namesPeopleCanRead();
    void gitScenarios_data();
    void gitScenarios();

private:
    // Writes as another program does: in place, or to a temporary name renamed over the note.
    static void writeElsewhere(NotesFixture &f, const QString &relative, const QByteArray &bytes,
                               bool renameOver)
    {
        // Truncating in place lets a reader meet the file empty or half written. The bytes are
        // written without the Text flag, so the \r\n endings arrive just as the test spells them.
        // The destructor closes the file on return.
        if (!renameOver) {
            QFile file(f.path(relative));
            // QVERIFY and QCOMPARE return from this helper, not from the test that called it: the
            // test is marked as failed but goes on. They also need the helper to return void.
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QCOMPARE(file.write(bytes), bytes.size());
            return;
        }
        // The temporary file lies in the same folder as the note, so the rename stays within one
        // file system. Its name ends in .tmp, for example plan.txt.syncthing.tmp.
        const QString temp = f.path(relative) + QStringLiteral(".syncthing.tmp");
        QFile file(temp);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(bytes), bytes.size());
        // Closed before the rename so that buffered bytes are in the file by the time it takes the
        // note's name.
        file.close();
        // QFile::rename() refuses to replace an existing file, so the C function is used: on Linux
        // it swaps the new file in as one step, and the name then belongs to a different file from
        // the one the window read.
        QVERIFY(std::rename(QFile::encodeName(temp).constData(),
                            QFile::encodeName(f.path(relative)).constData()) == 0);
    }
    // Picks out the recorded messages that ask the user to decide something, known by their
    // wording. Plain notices, such as the one about a conflict, are not counted, so an empty
    // result means that nothing was asked, not that nothing was said.
    static QStringList questions(const NotesFixture &f)
    {
        QStringList asked;
        for (const QString &m : f.services.messages) {
            if (m.contains(u"Replace") || m.contains(u"again?"))
                asked << m;
        }
        return asked;
    }
};

void TestLiveNotes::listFollowsKeepingSelection_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QStringList>("listed");
    QTest::newRow("create") << QStringLiteral("create") << QStringList{"a", "a2", "b", "c", "d"};
    QTest::newRow("delete") << QStringLiteral("delete") << QStringList{"b", "c", "d"};
    QTest::newRow("rename") << QStringLiteral("rename") << QStringList{"b", "c", "d", "z"};
    QTest::newRow("hidden and temporary files")
        << QStringLiteral("hidden") << QStringList{"a", "b", "c", "d"};
    // The empty list is a placeholder: the test builds the 2004 expected names itself.
    QTest::newRow("burst") << QStringLiteral("burst") << QStringList{};
}

void TestLiveNotes::listFollowsKeepingSelection()
{
    QFETCH(QString, change);
    QFETCH(QStringList, listed);
    NotesFixture f;
    for (const char *name : {"a", "b", "c", "d"})
        f.write(QStringLiteral("01/%1.txt").arg(QLatin1String(name)), name);
    // Lists the files just written, so the click finds its row without waiting for the watcher.
    f.w->FileListBox->relist();
    f.click(QStringLiteral("c"));
    QSignalSpy changes(f.w->liveNotes()->watcher(), &FolderWatcher::changed);
    if (change == u"create") {
        f.write(QStringLiteral("01/a2.txt"), "new");
    } else if (change == u"delete") {
        QVERIFY(QFile::remove(f.path(QStringLiteral("01/a.txt"))));
    } else if (change == u"rename") {
        QVERIFY(
            QFile::rename(f.path(QStringLiteral("01/a.txt")), f.path(QStringLiteral("01/z.txt"))));
    } else if (change == u"hidden") {
        for (const char *name : {".a.txt", ".syncthing.b.txt.tmp", "~c.txt", ".~lock.d.txt#"})
            f.write(QStringLiteral("01/%1").arg(QLatin1String(name)), "x");
        // The hidden and temporary names should leave the list as it was, so waiting for an
        // unchanged list would succeed before the watcher had said anything. This visible note is
        // written last; once zz is listed, the names written before it have had their chance to
        // appear.
        f.write(QStringLiteral("01/zz.txt"), "x");
        listed << QStringLiteral("zz");
    } else {
        // Four digits with leading zeros make the order of names the order of numbers: n0002 comes
        // before n0010, where n10 would come before n2.
        for (int i = 0; i < 2000; ++i)
            f.write(QStringLiteral("01/n%1.txt").arg(i, 4, 10, QLatin1Char('0')), "x");
        listed = QStringList{"a", "b", "c", "d"};
        for (int i = 0; i < 2000; ++i)
            listed << QStringLiteral("n%1").arg(i, 4, 10, QLatin1Char('0'));
    }
    // Runs the event loop until the list matches or the time is up, which is what lets the
    // watcher's reports through.
    QTRY_COMPARE(f.listed(), listed);
    // What the user had picked stays picked; no click was made for them.
    QCOMPARE(f.w->FileListBox->selectedPaths(), QStringList{f.path(QStringLiteral("01/c.txt"))});
    QCOMPARE(f.w->CurrentFile->caption(), QStringLiteral("c"));
    // Changes have to be gathered into few reports: the burst creates 2000 files and may still
    // cause no more than three.
    QVERIFY(changes.size() <= 3);
}

void TestLiveNotes::clickOnNoteDeletedElsewhere()
{
    NotesFixture f;
    f.write(QStringLiteral("01/a.txt"), "a");
    f.write(QStringLiteral("01/b.txt"), "b");
    f.w->FileListBox->relist();
    // Deleted, and clicked before the list heard of it.
    QVERIFY(QFile::remove(f.path(QStringLiteral("01/b.txt"))));
    f.click(QStringLiteral("b"));
    // Compared at once, not waited for: the click itself has to find the file gone, take its entry
    // out and leave the editor disabled.
    QCOMPARE(f.listed(), QStringList{"a"});
    QVERIFY(!f.editor()->isEnabled());
}

void TestLiveNotes::overflowReadsTheFolderAgain()
{
    // More changes than the kernel queues while the window does not read them: it drops the
    // rest and says so, and only reading the folder again finds every note.
    QFile limit(QStringLiteral("/proc/sys/fs/inotify/max_queued_events"));
    QVERIFY(limit.open(QIODevice::ReadOnly));
    const int queued = limit.readAll().trimmed().toInt();
    // toInt() gives 0 for text it can't read, so this also catches a limit that was not
    // understood.
    QVERIFY(queued > 0);
    NotesFixture f;
    for (const char *name : {"a", "b", "c", "d"})
        f.write(QStringLiteral("01/%1.txt").arg(QLatin1String(name)), name);
    f.w->FileListBox->relist();
    f.click(QStringLiteral("c"));
    QSignalSpy changes(f.w->liveNotes()->watcher(), &FolderWatcher::changed);
    // Each new written file queues at least a creation and a close.
    const int files = queued / 2 + 1000;
    QStringList listed{"a", "b", "c", "d"};
    for (int i = 0; i < files; ++i) {
        // Six digits here, since the number of files follows the system's limit and may pass 9999;
        // the names must still sort in the order they are made.
        const QString name = QStringLiteral("n%1").arg(i, 6, 10, QLatin1Char('0'));
        f.write(QStringLiteral("01/") + name + QStringLiteral(".txt"), "x");
        listed << name;
    }
    // Reading and listing thousands of notes can outlast the usual five seconds of the QTRY_
    // macros, so the limit is 30.
    QTRY_VERIFY_WITH_TIMEOUT(f.listed() == listed, 30000);
    // The overflow may be told in any one of the reports, so all that were caught are searched.
    // Without this check the test could pass on a queue that never filled.
    QVERIFY(std::any_of(changes.cbegin(), changes.cend(), [](const QList<QVariant> &report) {
        return report.first().value<FolderWatcher::Changes>().overflowed;
    }));
    QCOMPARE(f.w->FileListBox->selectedPaths(), QStringList{f.path(QStringLiteral("01/c.txt"))});
    QCOMPARE(f.w->CurrentFile->caption(), QStringLiteral("c"));
}

void TestLiveNotes::openNoteFollowsFile_data()
{
    QTest::addColumn<bool>("renameOver");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QByteArray>("written");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("unsaved");
    QTest::addColumn<bool>("notice");
    // The note starts as the lines one to five. In the rows without typing the file's new text
    // simply replaces it, and there is nothing to save or to announce.
    QTest::newRow("no edits, written in place")
        << false << QString() << QByteArray("one\r\nTWO\r\nthree\r\nfour\r\nfive")
        << QStringLiteral("one\nTWO\nthree\nfour\nfive") << false << false;
    QTest::newRow("no edits, written and renamed over")
        << true << QString() << QByteArray("one\r\nTWO\r\nthree\r\nfour\r\nfive")
        << QStringLiteral("one\nTWO\nthree\nfour\nfive") << false << false;
    // The user's ! is on the last line and the other program's ONE on the first, so both fit into
    // one text. The file lacks the !, which is why the note still counts as unsaved, and the
    // notice tells of the merge.
    QTest::newRow("edits, other lines changed in place")
        << false << QStringLiteral("!") << QByteArray("ONE\r\ntwo\r\nthree\r\nfour\r\nfive")
        << QStringLiteral("ONE\ntwo\nthree\nfour\nfive!") << true << true;
    QTest::newRow("edits, other lines renamed over")
        << true << QStringLiteral("!") << QByteArray("ONE\r\ntwo\r\nthree\r\nfour\r\nfive")
        << QStringLiteral("ONE\ntwo\nthree\nfour\nfive!") << true << true;
    // The file comes to hold just what the editor shows, so the edit is no longer unsaved and
    // there is no merge to announce.
    QTest::newRow("edits, file now holds them")
        << false << QStringLiteral("!") << QByteArray("one\r\ntwo\r\nthree\r\nfour\r\nfive!")
        << QStringLiteral("one\ntwo\nthree\nfour\nfive!") << false << false;
}

void TestLiveNotes::openNoteFollowsFile()
{
    QFETCH(bool, renameOver);
    QFETCH(QString, typed);
    QFETCH(QByteArray, written);
    QFETCH(QString, shown);
    QFETCH(bool, unsaved);
    QFETCH(bool, notice);
    NotesFixture f;
    f.write(QStringLiteral("01/plan.txt"), "one\r\ntwo\r\nthree\r\nfour\r\nfive");
    f.w->FileListBox->relist();
    f.click(QStringLiteral("plan"));
    if (!typed.isEmpty())
        f.type(typed);
    else {
        // Lines count from 0, so {2, 3} is after "thr" in "three". A reload that put the caret at
        // the start or the end of the note would be noticed.
        QTextCursor caret = f.editor()->textCursor();
        caret.setPosition(f.editor()->note()->position({2, 3}));
        f.editor()->setTextCursor(caret);
    }
    // No row adds or removes a line, so the place taken here must still be right after the change.
    const NotePlace caret = f.editor()->caretPlace();
    writeElsewhere(f, QStringLiteral("01/plan.txt"), written, renameOver);
    QTRY_COMPARE(f.editor()->text(), shown);
    // This one waits too: in the row where the file already holds the edits, the text matches from
    // the start, and only the save items show that the change has been taken in.
    QTRY_COMPARE(f.saveItemsEnabled(), unsaved);
    QCOMPARE(f.editor()->caretPlace(), caret);
    QCOMPARE(f.form->findChild<QLabel *>(QStringLiteral("MergeNotice"))->isVisible(), notice);
    if (notice) {
        // The merge is one step of the undo history: undone, the editor shows what it did.
        f.editor()->undo();
        QCOMPARE(f.editor()->text(), QStringLiteral("one\ntwo\nthree\nfour\nfive!"));
        f.editor()->redo();
        QCOMPARE(f.editor()->text(), shown);
    }
    f.leaveEditor();
    f.w->SaveFileClick();
    // The window must know the changed file as its own starting point by now; otherwise saving
    // would ask whether to replace what the other program wrote.
    QCOMPARE(questions(f), QStringList());
    QCOMPARE(f.services.errors, QStringList());
    // The editor works with \n alone, while the file must keep the \r\n endings it came with.
    QCOMPARE(f.read(QStringLiteral("01/plan.txt")), ByteText::encode(shown).replace("\n", "\r\n"));
}

void TestLiveNotes::caretStaysInTheUsersLine_data()
{
    QTest::addColumn<QString>("typed"); // at the end of the last line, before the change
    QTest::newRow("no edits: reloaded") << QString();
    QTest::newRow("edits: merged") << QStringLiteral(" and m");
}

void TestLiveNotes::caretStaysInTheUsersLine()
{
    // Another program adds a line at the top while the user types at the end: the next keys
    // go on where the user was, not into the line that now has that number.
    QFETCH(QString, typed);
    NotesFixture f;
    f.write(QStringLiteral("01/plan.txt"), "one\r\ntwo\r\nthree");
    f.w->FileListBox->relist();
    f.click(QStringLiteral("plan"));
    // The row without edits passes an empty string and still counts on the caret being at the end
    // of the text afterwards, as the column expected below shows.
    f.type(typed);
    writeElsewhere(f, QStringLiteral("01/plan.txt"), "zero\r\none\r\ntwo\r\nthree", true);
    QTRY_VERIFY(f.editor()->text().startsWith(u"zero\n"));
    QCOMPARE(f.editor()->caretPlace(), (NotePlace{3, int(5 + typed.size())}));
    QTest::keyClicks(f.editor(), QStringLiteral("ore"));
    QCOMPARE(f.editor()->text(), QStringLiteral("zero\none\ntwo\nthree") + typed + u"ore");
}

// A change made elsewhere while a large note goes in waits behind the keys typed meanwhile,
// so the window answers on; the other program's text and every key end in the note as if
// the note had gone in at once, the keys typed after the change where the merge left the
// caret.
void TestLiveNotes::changeWhileALargeNoteGoesIn_data()
{
    QTest::addColumn<QString>("before"); // typed at the note's start before the change
    QTest::addColumn<QString>("after");  // typed after it
    QTest::addColumn<QString>("theirs"); // the other program's last line ("end" here)
    QTest::addColumn<QString>("first");  // the note's first line at the end
    QTest::addColumn<bool>("unsaved");
    QTest::newRow("no keys: reloaded") << ""
                                       << ""
                                       << "END"
                                       << "one" << false;
    // The keys touch the first line and the other program the last, so the merge keeps both, and
    // "new " is still to be saved.
    QTest::newRow("keys before: merged") << "new "
                                         << ""
                                         << "END"
                                         << "new one" << true;
    // The merge leaves the caret behind "new ", at column 4, so "old " goes in there and the line
    // reads "new old one".
    QTest::newRow("keys before and after: merged between them") << "new "
                                                                << "old "
                                                                << "END"
                                                                << "new old one" << true;
    // Nothing was typed when the file changed, so the note is simply reloaded; the keys typed
    // later then make it unsaved.
    QTest::newRow("keys after only: reloaded, then typed") << ""
                                                           << "new "
                                                           << "the end"
                                                           << "new one" << true;
}

void TestLiveNotes::changeWhileALargeNoteGoesIn()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(QString, theirs);
    QFETCH(QString, first);
    QFETCH(bool, unsaved);
    QByteArray middle;
    // More than twice what goes in at once, so the note is still going in when the click returns
    // and stays so while the keys are typed.
    while (middle.size() <= 2 * NoteEditor::LoadedAtOnce)
        middle += "a line of a note that takes several slices to go in\r\n";
    NotesFixture f;
    f.write(QStringLiteral("01/big.txt"), "one\r\ntwo\r\n" + middle + "end");
    f.w->FileListBox->relist();
    f.click(QStringLiteral("big"));
    // A condition of the test, not a result: with the note already in, the rest would pass without
    // trying a change during loading.
    QVERIFY(f.editor()->isLoading());
    f.editor()->setFocus(Qt::MouseFocusReason);
    QTest::keyClicks(f.editor(), before);
    writeElsewhere(f, QStringLiteral("01/big.txt"), "one\r\ntwo\r\n" + middle + theirs.toUtf8(),
                   true);
    // Has the watcher report now instead of after its usual delay, so that the change comes
    // between the two groups of keys.
    f.w->liveNotes()->watcher()->flush();
    QTest::keyClicks(f.editor(), after);
    // Still loading, so both groups of keys and the change fell within the loading.
    QVERIFY(f.editor()->isLoading());

    // Both conditions are needed: loading may end before the change has been taken in. The text
    // first loaded ends in a line that is just "end", which matches neither "END" nor "the end".
    QTRY_VERIFY_WITH_TIMEOUT(!f.editor()->isLoading() && f.editor()->text().endsWith(theirs),
                             30000);
    const QString expected =
        first + QStringLiteral("\ntwo\n") +
        QString::fromLatin1(middle).replace(QLatin1String("\r\n"), QLatin1String("\n")) + theirs;
    // Checked by itself because a mismatch here prints two short lines; the full comparison that
    // follows reports only true or false for a very large text.
    QCOMPARE(f.editor()->text().section(u'\n', 0, 0), first);
    QVERIFY(f.editor()->text() == expected);
    QCOMPARE(f.saveItemsEnabled(), unsaved);
    // In the row with both groups the caret is at column 8, after the four characters of "new "
    // and the four of "old ".
    QCOMPARE(f.editor()->caretPlace(), (NotePlace{0, int(before.size() + after.size())}));
    f.leaveEditor();
    f.w->SaveFileClick();
    QCOMPARE(questions(f), QStringList());
    QCOMPARE(f.services.errors, QStringList());
    // No second note may appear beside it: changes to different lines are no conflict.
    QCOMPARE(f.listed(), QStringList{"big"});
    QVERIFY(f.read(QStringLiteral("01/big.txt")) == expected.toUtf8().replace("\n", "\r\n"));
}

void TestLiveNotes::conflictKeepsBothSides()
{
    NotesFixture f;
    f.write(QStringLiteral("01/plan.txt"), "call Ann\r\nbuy milk");
    f.w->FileListBox->relist();
    f.click(QStringLiteral("plan"));
    f.editor()->setFocus();
    // Puts the caret at the end of the first line, the same line the other program is about to
    // change, so the two versions can't be merged.
    f.editor()->moveCursor(QTextCursor::Start);
    f.editor()->moveCursor(QTextCursor::EndOfLine);
    QTest::keyClicks(f.editor(), QStringLiteral(" at 5"));
    writeElsewhere(f, QStringLiteral("01/plan.txt"), "call Ann at 6\r\nbuy milk", true);
    QTRY_COMPARE(f.services.messages.size(), 1);
    QVERIFY(f.services.messages.first().contains(u"(changed elsewhere"));
    // The editor's text is the note; the other side is a note of its own, beside it.
    QCOMPARE(f.editor()->text(), QStringLiteral("call Ann at 5\nbuy milk"));
    // Read without waiting: by the time the message is there, the editor's text must already have
    // replaced the other program's in the file. That is why nothing is left to save.
    QCOMPARE(f.read(QStringLiteral("01/plan.txt")), QByteArray("call Ann at 5\r\nbuy milk"));
    QVERIFY(!f.saveItemsEnabled());
    // The message can come before the list has heard of the new file, so the list is waited for.
    QTRY_COMPARE(f.listed().size(), 2);
    // The name is made while the program runs, so it is taken from the list, where it comes after
    // "plan", and then checked by reading the original's name back out of it.
    const QString other = f.listed().at(1);
    QVERIFY(f.services.messages.first().contains(other));
    QCOMPARE(SyncNames::conflictCopy(other).original, QStringLiteral("plan"));
    QCOMPARE(f.read(QStringLiteral("01/") + other + QStringLiteral(".txt")),
             QByteArray("call Ann at 6\r\nbuy milk"));
    // Typing on and saving asks nothing more.
    f.type(QStringLiteral("\neggs"));
    // Leaving the editor is enough to write the note; no save is clicked before the file is read
    // below.
    f.leaveEditor();
    QCOMPARE(questions(f), QStringList());
    QCOMPARE(f.read(QStringLiteral("01/plan.txt")),
             QByteArray("call Ann at 5\r\nbuy milk\r\neggs"));
}

void TestLiveNotes::renamedNoteIsFollowed_data()
{
    QTest::addColumn<bool>("heardFirst"); // the watcher reported before the save
    // In the first row the caption has changed before the save. In the second nothing waits for
    // the watcher, so the save has to cope with the note's old name being gone.
    QTest::newRow("reported, then saved") << true;
    QTest::newRow("saved at once") << false;
}

void TestLiveNotes::renamedNoteIsFollowed()
{
    QFETCH(bool, heardFirst);
    NotesFixture f;
    f.write(QStringLiteral("01/plan.txt"), "plan");
    f.w->FileListBox->relist();
    f.click(QStringLiteral("plan"));
    f.type(QStringLiteral(" B"));
    QVERIFY(QFile::rename(f.path(QStringLiteral("01/plan.txt")),
                          f.path(QStringLiteral("01/plan B.txt"))));
    if (heardFirst)
        QTRY_COMPARE(f.w->CurrentFile->caption(), QStringLiteral("plan B"));
    f.leaveEditor();
    QCOMPARE(f.w->CurrentFile->caption(), QStringLiteral("plan B"));
    QCOMPARE(f.w->MemoHeader->caption(), QStringLiteral(" Filename : plan B"));
    // A save to the old path would bring plan.txt back and leave the user with two notes.
    QVERIFY(!QFile::exists(f.path(QStringLiteral("01/plan.txt"))));
    // "plan B" is here the text of the note, "plan" plus the typed " B", which happens to equal
    // its new name.
    QCOMPARE(f.read(QStringLiteral("01/plan B.txt")), QByteArray("plan B"));
    QCOMPARE(questions(f), QStringList());
    QTRY_COMPARE(f.listed(), QStringList{"plan B"});
}

void TestLiveNotes::deletedNote_data()
{
    QTest::addColumn<bool>("edited");
    // Where it went: nowhere, or moved out of its notebook folder, which is as good as a
    // delete from the notebook's point of view (the tag folder is watched too, so that move
    // comes as a rename pair).
    QTest::addColumn<QString>("movedTo");
    const QStringList places{QString(), QStringLiteral("02/plan.txt"),
                             QStringLiteral("Tags/plan.txt"), QStringLiteral("outside")};
    // Four places, each without and with edits, make eight rows; addRow() fills in the place as
    // printf does, so every row has its own name.
    for (const QString &place : places) {
        const QString how =
            place.isEmpty() ? QStringLiteral("deleted") : QStringLiteral("moved to ") + place;
        QTest::addRow("no edits: no note (%s)", qPrintable(how)) << false << place;
        QTest::addRow("edits: written back (%s)", qPrintable(how)) << true << place;
    }
}

void TestLiveNotes::deletedNote()
{
    QFETCH(bool, edited);
    QFETCH(QString, movedTo);
    NotesFixture f;
    f.write(QStringLiteral("01/plan.txt"), "plan");
    // With a file in each of them, the folders 02 and Tags exist when the note is moved there; a
    // rename doesn't create folders.
    f.write(QStringLiteral("02/kept.txt"), "kept");
    f.write(QStringLiteral("Tags/tags.txt"), "tag");
    f.w->FileListBox->relist();
    f.w->TagList->relist();
    f.click(QStringLiteral("plan"));
    if (edited)
        f.type(QStringLiteral("!"));
    // "outside" goes into the fixture's home folder instead of its base folder. For a plain delete
    // this path is worked out but not used.
    const QString movedPath =
        movedTo == u"outside" ? f.home.filePath(QStringLiteral("plan.txt")) : f.path(movedTo);
    if (movedTo.isEmpty())
        QVERIFY(QFile::remove(f.path(QStringLiteral("01/plan.txt"))));
    else
        QVERIFY(QFile::rename(f.path(QStringLiteral("01/plan.txt")), movedPath));
    if (!movedTo.isEmpty()) {
        // The note's new place is not written to: the window's note stays in its notebook.
        QTest::qWait(2 * LiveNotes::GoneGraceMs);
        QCOMPARE(readFile(movedPath), QByteArray("plan"));
    }
    if (!edited) {
        // With nothing unsaved, the note is closed without a word: the editor is disabled, the
        // caption empty and no message shown.
        QTRY_VERIFY(!f.editor()->isEnabled());
        QCOMPARE(f.w->CurrentFile->caption(), QString());
        QCOMPARE(f.listed(), QStringList());
        QCOMPARE(f.services.messages, QStringList());
        return;
    }
    // Unsaved edits must not go with the file: the note is written again under its old name with
    // the whole text, "plan" plus "!", and the user is told once.
    QTRY_COMPARE(f.services.messages.size(), 1);
    QVERIFY(f.services.messages.first().contains(u"deleted"));
    QCOMPARE(f.read(QStringLiteral("01/plan.txt")), QByteArray("plan!"));
    QVERIFY(f.editor()->isEnabled());
    QVERIFY(!f.saveItemsEnabled());
    QTRY_COMPARE(f.listed(), QStringList{"plan"});
}

void TestLiveNotes::deleteAndCreateAgainIsAChange()
{
    // git checkout removes a file and writes it anew: the note is reloaded, not closed.
    NotesFixture f;
    f.write(QStringLiteral("01/plan.txt"), "plan");
    f.w->FileListBox->relist();
    f.click(QStringLiteral("plan"));
    QVERIFY(QFile::remove(f.path(QStringLiteral("01/plan.txt"))));
    // Time for the removal to be reported on its own, before the file is back; written at once,
    // the two could reach the window as a single change.
    QTest::qWait(FolderWatcher::MaxDelayMs);
    f.write(QStringLiteral("01/plan.txt"), "branch plan");
    QTRY_COMPARE(f.editor()->text(), QStringLiteral("branch plan"));
    // Should the removal still be waiting out its grace time, it would close the note within this
    // wait. The checks are repeated afterwards for that reason.
    QTest::qWait(2 * LiveNotes::GoneGraceMs);
    QVERIFY(f.editor()->isEnabled());
    QCOMPARE(f.w->CurrentFile->caption(), QStringLiteral("plan"));
    QCOMPARE(f.editor()->text(), QStringLiteral("branch plan"));
}

void TestLiveNotes::syncConflictCopyLeavesTheNote_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::newRow("no edits") << QString() << QStringLiteral("ONE\ntwo\nthree");
    QTest::newRow("edits") << QStringLiteral("!") << QStringLiteral("ONE\ntwo\nthree!");
}

void TestLiveNotes::syncConflictCopyLeavesTheNote()
{
    // Syncthing, finding the note changed on both devices, moves this device's version aside
    // as a conflict copy and renames the other device's over the note.
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    NotesFixture f;
    f.write(QStringLiteral("01/plan.txt"), "one\r\ntwo\r\nthree");
    f.w->FileListBox->relist();
    f.click(QStringLiteral("plan"));
    if (!typed.isEmpty())
        f.type(typed);
    const QString copy = QStringLiteral("01/plan.sync-conflict-20261216-120000-ABCDEFG.txt");
    // To the watcher this first step looks like the open note being renamed, just as in
    // renamedNoteIsFollowed(), but here the window must not go along to the new name.
    QVERIFY(QFile::rename(f.path(QStringLiteral("01/plan.txt")), f.path(copy)));
    writeElsewhere(f, QStringLiteral("01/plan.txt"), "ONE\r\ntwo\r\nthree", true);
    QTRY_COMPARE(f.editor()->text(), shown);
    QTest::qWait(2 * LiveNotes::GoneGraceMs);
    // The note stays the one called plan, and no message is shown, since the edits and the other
    // device's change are on different lines.
    QCOMPARE(f.w->CurrentFile->caption(), QStringLiteral("plan"));
    QCOMPARE(f.services.messages, QStringList());
    f.leaveEditor();
    QCOMPARE(f.read(QStringLiteral("01/plan.txt")), ByteText::encode(shown).replace("\n", "\r\n"));
    // The copy keeps the text that was on disk when it was moved aside. Had the window followed
    // it, the typed ! would have been saved there.
    QCOMPARE(f.read(copy), QByteArray("one\r\ntwo\r\nthree"));
}

void TestLiveNotes::leavingTheWindowWrites()
{
    NotesFixture f;
    f.write(QStringLiteral("01/plan.txt"), "plan");
    f.w->FileListBox->relist();
    f.click(QStringLiteral("plan"));
    f.type(QStringLiteral(" typed"));
    // Sends the signal that Qt gives when the application loses focus, so no other window is
    // needed. The file is read straight afterwards, so the writing must be done before the emit
    // returns.
    emit qApp->applicationStateChanged(Qt::ApplicationInactive);
    QCOMPARE(f.read(QStringLiteral("01/plan.txt")), QByteArray("plan typed"));
    QVERIFY(!f.saveItemsEnabled());
}

void TestLiveNotes::tagFileFollows()
{
    NotesFixture f;
    f.write(QStringLiteral("Tags/people.txt"), "Ann\r\n\tPhone call\r\n\tVisit\r\nBob\r\n\tMail");
    f.write(QStringLiteral("Tags/other.txt"), "x");
    f.w->TagList->relist();
    TagTree *tree = f.w->Tags;
    // The file is loaded straight into the tree instead of being picked in the list, so the test
    // enables the tree itself.
    tree->loadFile(f.path(QStringLiteral("Tags/people.txt")));
    tree->setEnabled(true);
    QAbstractItemModel *model = tree->model();
    const QModelIndex ann = model->index(0, 0);
    tree->expand(ann);
    // Selects the tag without a click. "Phone call" is the first child of Ann, row 0 under row 0.
    tree->selectionModel()->select(model->index(0, 0, ann), QItemSelectionModel::ClearAndSelect);
    QCOMPARE(tree->selectedTagText(), QStringLiteral("Phone call"));
    // Another program puts a tag before Ann and renames Visit: Ann stays open and Phone call
    // selected, found by their path.
    writeElsewhere(f, QStringLiteral("Tags/people.txt"),
                   "Zed\r\nAnn\r\n\tPhone call\r\n\tHome visit\r\nBob\r\n\tMail", true);
    QTRY_COMPARE(model->rowCount(), 3);
    // Rows are looked up again, since indexes taken before the reload can't be relied on. Zed now
    // has row 0, Ann row 1 and Bob row 2, so keeping the open state by row number would open the
    // wrong tag.
    const QModelIndex annNow = model->index(1, 0);
    QVERIFY(tree->isExpanded(annNow));
    QVERIFY(!tree->isExpanded(model->index(2, 0)));
    QCOMPARE(model->index(1, 0, annNow).data().toString(), QStringLiteral("Home visit"));
    QCOMPARE(tree->selectedTagText(), QStringLiteral("Phone call"));
    // Removed: its outline goes, and so does its entry.
    QVERIFY(QFile::remove(f.path(QStringLiteral("Tags/people.txt"))));
    QTRY_COMPARE(model->rowCount(), 0);
    QVERIFY(!tree->isEnabled());
    // Of the two tag files, other.txt is the one left.
    QCOMPARE(f.w->TagList->entries().size(), 1);
}

void TestLiveNotes::namesPeopleCanRead()
{
    NotesFixture f;
    // About a hundred characters, to be wider than the list. Its start and its end both carry
    // words, which eliding in the middle keeps in view.
    const QString longName = QStringLiteral("a rather long note name that goes on ") +
                             QString(60, u'x') + QStringLiteral(" and ends here");
    f.write(QStringLiteral("01/") + longName + QStringLiteral(".txt"), "x");
    f.write(QStringLiteral("01/plan.sync-conflict-20261216-120000-ABCDEFG.txt"), "x");
    f.write(QStringLiteral("01/plan.txt"), "x");
    f.w->FileListBox->relist();
    FileListView *list = f.w->FileListBox;
    QCOMPARE(list->textElideMode(), Qt::ElideMiddle);
    const QModelIndex longRow = list->model()->index(f.rowOf(longName), 0);
    // The row is as wide as its name needs instead of being cut to the viewport, so the rest of
    // the name can be scrolled to.
    QVERIFY(list->visualRect(longRow).width() > list->viewport()->width());
    QVERIFY(list->model()->data(longRow, Qt::ToolTipRole).toString().startsWith(longName));
    const QModelIndex copy = list->model()->index(
        f.rowOf(QStringLiteral("plan.sync-conflict-20261216-120000-ABCDEFG")), 0);
    const QModelIndex plan = list->model()->index(f.rowOf(QStringLiteral("plan")), 0);
    QVERIFY(list->model()->data(copy, Qt::ToolTipRole).toString().contains(u"Syncthing"));
    // Searched without its first letter, so that both "Conflict" and "conflict" would be found.
    QVERIFY(!list->model()->data(plan, Qt::ToolTipRole).toString().contains(u"onflict"));
    // QIcon has no comparison operator, so the cache keys are used to tell that the two rows have
    // different icons.
    QVERIFY(list->model()->data(copy, Qt::DecorationRole).value<QIcon>().cacheKey() !=
            list->model()->data(plan, Qt::DecorationRole).value<QIcon>().cacheKey());
}

// Runs git in folder as a user would at a terminal beside the window; its output on failure.
static QByteArray git(const QString &folder, const QStringList &args)
{
    QProcess p;
    p.setWorkingDirectory(folder);
    // The settings are given on the command line so that the result doesn't hang on the user's own
    // configuration: commits need a name and an address, the \r\n endings must pass through
    // unchanged, and the scenarios call the first branch main.
    p.start(QStringLiteral("git"),
            QStringList{"-c", "user.name=T", "-c", "user.email=t@example.org", "-c",
                        "core.autocrlf=false", "-c", "init.defaultBranch=main", "-c",
                        "advice.detachedHead=false"} +
                args);
    // Waiting here doesn't run the window's event loop, so what git did is heard of later, when
    // the test waits. A failed run is logged and not passed on as a status; it is the checks after
    // it that have to show it.
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        qWarning("git %s: %s%s", qPrintable(args.join(u' ')), p.readAllStandardOutput().constData(),
                 p.readAllStandardError().constData());
    return p.readAllStandardOutput();
}

void TestLiveNotes::gitScenarios_data()
{
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<QString>("typed");   // put at the end of the first line, not saved
    QTest::addColumn<QByteArray>("file"); // the note's file after the save that follows
    // Git's change is on the third line and the typed text on the first, so the two can be merged
    // in every row with edits.
    const QByteArray branch = "one\r\ntwo\r\nTHREE (branch)";
    QTest::newRow("checkout, no edits") << QStringLiteral("checkout") << QString() << branch;
    QTest::newRow("checkout, edits") << QStringLiteral("checkout") << QStringLiteral(" typed")
                                     << QByteArray("one typed\r\ntwo\r\nTHREE (branch)");
    QTest::newRow("pull, no edits") << QStringLiteral("pull") << QString() << branch;
    QTest::newRow("pull, edits") << QStringLiteral("pull") << QStringLiteral(" typed")
                                 << QByteArray("one typed\r\ntwo\r\nTHREE (branch)");
    // The working tree holds a saved, uncommitted change of line three; stash takes it away.
    QTest::newRow("stash, no edits")
        << QStringLiteral("stash") << QString() << QByteArray("one\r\ntwo\r\nthree");
    QTest::newRow("stash, edits") << QStringLiteral("stash") << QStringLiteral(" typed")
                                  << QByteArray("one typed\r\ntwo\r\nthree");
}

void TestLiveNotes::gitScenarios()
{
    QFETCH(QString, scenario);
    QFETCH(QString, typed);
    QFETCH(QByteArray, file);
    NotesFixture f;
    // The repository is the notes folder itself, so git's own files change inside the folder the
    // window has open.
    const QString repo = f.base.path();
    f.write(QStringLiteral("01/plan.txt"), "one\r\ntwo\r\nthree");
    git(repo, {"init", "-q"});
    git(repo, {"add", "01/plan.txt"});
    git(repo, {"commit", "-q", "-m", "base"});
    const QString other = f.home.filePath(QStringLiteral("other"));
    const QString origin = f.home.filePath(QStringLiteral("origin.git"));
    if (scenario == u"checkout") {
        git(repo, {"checkout", "-q", "-b", "branch"});
        f.write(QStringLiteral("01/plan.txt"), "one\r\ntwo\r\nTHREE (branch)");
        git(repo, {"commit", "-q", "-am", "branch"});
        // Back on main, the note holds its first text again. The later checkout of the branch is
        // the change made under the open window.
        git(repo, {"checkout", "-q", "main"});
    } else if (scenario == u"pull") {
        // A bare copy serves as the shared repository, since git by default refuses a push to a
        // branch that is checked out.
        git(repo, {"clone", "-q", "--bare", repo, origin});
        git(repo, {"remote", "add", "origin", origin});
        // Fetching creates origin/main, which has to exist before it can be set as the upstream;
        // the plain pull later relies on that setting.
        git(repo, {"fetch", "-q", "origin"});
        git(repo, {"branch", "-q", "--set-upstream-to=origin/main"});
        git(f.home.path(), {"clone", "-q", origin, other});
        QFile changed(other + QStringLiteral("/01/plan.txt"));
        QVERIFY(changed.open(QIODevice::WriteOnly));
        changed.write("one\r\ntwo\r\nTHREE (branch)");
        changed.close();
        git(other, {"commit", "-q", "-am", "elsewhere"});
        // The second clone is now one commit ahead and this repository has none of its own, so the
        // pull can be a fast-forward, as --ff-only demands.
        git(other, {"push", "-q", "origin", "main"});
    } else {
        f.write(QStringLiteral("01/plan.txt"), "one\r\ntwo\r\nthree (saved, not committed)");
    }
    f.w->FileListBox->relist();
    f.click(QStringLiteral("plan"));
    if (!typed.isEmpty()) {
        f.editor()->setFocus();
        f.editor()->moveCursor(QTextCursor::Start);
        f.editor()->moveCursor(QTextCursor::EndOfLine);
        QTest::keyClicks(f.editor(), typed);
        // The typed text must still be in the editor alone. Saved to the file, it would be an
        // uncommitted change, and git would refuse the checkout or the pull.
        QVERIFY(f.saveItemsEnabled());
    }
    if (scenario == u"checkout")
        git(repo, {"checkout", "-q", "branch"});
    else if (scenario == u"pull")
        git(repo, {"pull", "-q", "--ff-only"});
    else
        git(repo, {"stash", "-q"});
    // A copy, because replace() changes the array in place and the \r\n form in file is needed
    // again below. QTRY_COMPARE may run the expression many times; after the first run there is no
    // \r\n left to replace.
    QByteArray shown = file;
    QTRY_COMPARE(ByteText::encode(f.editor()->text()), shown.replace("\r\n", "\n"));
    // Git may remove a file before writing it anew, so the wait goes past the grace time to show
    // that the note was not closed later on.
    QTest::qWait(2 * LiveNotes::GoneGraceMs);
    QVERIFY(f.editor()->isEnabled());
    f.leaveEditor();
    f.w->SaveFileClick();
    QCOMPARE(questions(f), QStringList());
    // The file holds git's lines and the typed words together. In the status that follows, git
    // prints a blank before the M for a change not yet staged, and trimmed() takes it off.
    QCOMPARE(f.read(QStringLiteral("01/plan.txt")), file);
    // Nothing under another name: git sees the note and nothing else.
    QCOMPARE(git(repo, {"status", "--porcelain", "--untracked-files=all"}).trimmed(),
             typed.isEmpty() ? QByteArray() : QByteArray("M 01/plan.txt"));
    // Done just for the row without edits: in the other one the saved words are an uncommitted
    // change to the same file, and git would refuse to put the stash back over it.
    if (scenario == u"stash" && typed.isEmpty()) {
        // And back: the stashed change shows again.
        git(repo, {"stash", "pop", "-q"});
        QTRY_COMPARE(f.editor()->text(), QStringLiteral("one\ntwo\nthree (saved, not committed)"));
    }
}

// Supplies main() with an application object and runs the class. The moc file is included below
// because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestLiveNotes)
#include "tst_livenotes.moc"
