/*
 * Follows a note through its life in the window: opening, typing, saving, deleting, creating and
 * closing, with the emphasis on never losing text. A NotesFixture already has its window up, so a
 * test writes its files, calls relist() to make them appear, clicks one and types. Leaving the
 * editor, switching notebook, opening another note or closing the window then leads to a save, and
 * the test compares the bytes on disk with the editor, captions and save buttons. Later tests make
 * that save fail or let another program change the file first, and count the errors and questions
 * recorded by the fixture's services.
 */
#include "core/filestamp.h"
#include "faults.h"
#include "formfixture.h"
#include "notes/noteeditor.h"

#include <QDirIterator>
#include <QMenu>
#include <QSignalSpy>
#include <QTimer>
#include <QTreeWidget>

#include <csignal>
#include <sys/resource.h>

using namespace Qt::StringLiterals;

class TestNoteEditing : public QObject
{
    Q_OBJECT

    static QStringList filesUnder(const QString &folder)
    {
        // Hidden and system entries are included so that leftovers such as dot files or dangling
        // links show up too. The iterator promises no order, so the list is sorted to let two
        // snapshots be compared directly.
        QStringList files;
        QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
        files.sort();
        return files;
    }

private slots:
    void opening_data()
    {
        QTest::addColumn<bool>("autoFocus");
        QTest::newRow("focus stays in the list") << false;
        QTest::newRow("focus to the editor") << true;
    }
    void opening()
    {
        QFETCH(bool, autoFocus);
        NotesFixture f;
        // The text mixes CR LF, a lone CR and a lone LF; the editor must show all three as plain
        // line breaks.
        f.write(QStringLiteral("01/plan.txt"), "one\r\ntwo\rthree\n");
        // The window listed the folder before this file was written, so without a fresh listing
        // there would be no entry to click.
        f.w->FileListBox->relist();
        f.w->MemoAutoFocus->setChecked(autoFocus);
        QSignalSpy changes(f.w->Memo, &QPlainTextEdit::textChanged);

        f.click(QStringLiteral("plan"));

        QCOMPARE(f.editor()->text(), QStringLiteral("one\ntwo\nthree\n"));
        // One signal for the whole load: clearing the editor and then filling it in two visible
        // steps would give more.
        QCOMPARE(changes.size(), 1);
        QVERIFY(f.w->Memo->isEnabled());
        QCOMPARE(f.w->CurrentFile->caption(), QStringLiteral("plan"));
        QCOMPARE(f.w->MemoHeader->caption(), QStringLiteral(" Filename : plan"));
        QVERIFY(!f.saveItemsEnabled());
        QVERIFY(f.w->ShowTags->isEnabled());
        QVERIFY(f.w->ShowTagsSC->isEnabled());
        QVERIFY(f.w->DeleteFile->isEnabled());
        // The cast gives both arms of the conditional a common type; the two widget classes are
        // not otherwise convertible to each other.
        QWidget *focus = autoFocus ? static_cast<QWidget *>(f.w->Memo) : f.w->FileListBox;
        QTRY_COMPARE(QApplication::focusWidget(), focus);
        QVERIFY(f.services.errors.isEmpty());
    }

    // The file is removed after the listing, so the click lands on an entry with nothing behind
    // it. The window must stay as it was with no note open, and no error is shown.
    void entryWhoseFileVanishedChangesNothing()
    {
        NotesFixture f;
        f.write(QStringLiteral("01/gone.txt"), "text");
        f.w->FileListBox->relist();
        QFile::remove(f.path(QStringLiteral("01/gone.txt")));
        f.click(QStringLiteral("gone"));
        QVERIFY(!f.w->Memo->isEnabled());
        QCOMPARE(f.w->CurrentFile->caption(), QString());
        QCOMPARE(f.w->MemoHeader->caption(), QStringLiteral(" Filename : (none)"));
        QVERIFY(!f.w->ShowTags->isEnabled());
        QVERIFY(f.services.errors.isEmpty());
    }

    void focusLossWritesTheNote()
    {
        NotesFixture f;
        f.write(QStringLiteral("01/a.txt"), "first");
        f.w->FileListBox->relist();
        f.click(QStringLiteral("a"));
        f.type(QStringLiteral("\nsecond"));
        QVERIFY(f.saveItemsEnabled());

        f.leaveEditor();
        // Line breaks are written as CR LF, whatever the editor holds: "first", a line feed and
        // "second" become 13 bytes on disk.
        QCOMPARE(f.read(QStringLiteral("01/a.txt")), QByteArray("first\r\nsecond"));
        QVERIFY(!f.saveItemsEnabled());
        // A save lists the folder again, and that drops the selection.
        QVERIFY(f.w->FileListBox->selectionModel()->selectedIndexes().isEmpty());

        // Unchanged, the note is still written again when the focus leaves.
        const FileStamp before = FileStamp::of(f.path(QStringLiteral("01/a.txt")));
        f.w->Memo->setFocus(Qt::MouseFocusReason);
        f.leaveEditor();
        // The bytes are the same before and after, so only the stamp can show that the file was
        // written a second time.
        QVERIFY(FileStamp::of(f.path(QStringLiteral("01/a.txt"))) != before);
        QCOMPARE(f.read(QStringLiteral("01/a.txt")), QByteArray("first\r\nsecond"));
        QVERIFY(f.services.errors.isEmpty());
    }

    void tabLeavesTheEditorAndSaves()
    {
        NotesFixture f;
        f.write(QStringLiteral("01/a.txt"), "x");
        f.w->FileListBox->relist();
        f.click(QStringLiteral("a"));
        f.type(QStringLiteral("y"));
        // Tab has to move the focus on and not enter a character. The text "xy" below proves that
        // no tab was inserted, and the file proves that the focus change saved the note.
        QTest::keyClick(f.w->Memo, Qt::Key_Tab);
        QVERIFY(QApplication::focusWidget() != f.w->Memo);
        QCOMPARE(f.editor()->text(), QStringLiteral("xy"));
        QCOMPARE(f.read(QStringLiteral("01/a.txt")), QByteArray("xy"));
    }

    // Not every loss of focus is a departure from the note. A popup menu or another window taking
    // the focus must leave the edit unsaved, which shows in two ways: the save items stay enabled
    // and the file still holds "x".
    void leavingTheWindowOrOpeningTheMenuDoesNotSave()
    {
        NotesFixture f;
        f.write(QStringLiteral("01/a.txt"), "x");
        f.w->FileListBox->relist();
        f.click(QStringLiteral("a"));
        f.type(QStringLiteral("y"));

        // The editor's own context menu.
        QTimer::singleShot(0, [] {
            // This is queued before the event is sent, because a menu that runs its own event loop
            // would hold up sendEvent() until something closed it.
            if (QWidget *popup = QApplication::activePopupWidget())
                popup->close();
        });
        QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(5, 5), QPoint(5, 5));
        QApplication::sendEvent(f.w->Memo->viewport(), &menu);
        QVERIFY(f.saveItemsEnabled());
        QCOMPARE(f.read(QStringLiteral("01/a.txt")), QByteArray("x"));

        // Another window becoming active.
        f.w->Memo->setFocus(Qt::MouseFocusReason);
        QWidget other;
        other.show();
        QApplication::setActiveWindow(&other);
        QTRY_COMPARE(QApplication::activeWindow(), &other);
        QVERIFY(f.saveItemsEnabled());
        QCOMPARE(f.read(QStringLiteral("01/a.txt")), QByteArray("x"));
    }

    // Clicking the open note again, with no edits, must not reload it: a reload would emit
    // textChanged and lose the cursor. Positions 6 to 10 select "beta" in "alpha beta gamma", and
    // anchor and position are checked separately so that the direction of the selection is covered
    // as well.
    void reopeningUnchangedSignalsNothing()
    {
        NotesFixture f;
        f.write(QStringLiteral("01/a.txt"), "alpha beta gamma");
        f.w->FileListBox->relist();
        f.click(QStringLiteral("a"));
        QTextCursor cursor = f.w->Memo->textCursor();
        cursor.setPosition(6);
        cursor.setPosition(10, QTextCursor::KeepAnchor);
        f.w->Memo->setTextCursor(cursor);
        f.w->Memo->setFocus(Qt::MouseFocusReason);
        QSignalSpy changes(f.w->Memo, &QPlainTextEdit::textChanged);

        f.click(QStringLiteral("a"));

        QCOMPARE(changes.size(), 0);
        QCOMPARE(f.w->Memo->textCursor().anchor(), 6);
        QCOMPARE(f.w->Memo->textCursor().position(), 10);
        QVERIFY(!f.saveItemsEnabled());
    }

    // The click first takes the focus out of the editor, which saves the edit; the note opened
    // afterwards must therefore hold the new text and count as unmodified.
    void reopeningAfterAnEditWritesAndReloads()
    {
        NotesFixture f;
        f.write(QStringLiteral("01/a.txt"), "alpha");
        f.w->FileListBox->relist();
        f.click(QStringLiteral("a"));
        f.type(QStringLiteral("!"));
        f.click(QStringLiteral("a"));
        QCOMPARE(f.read(QStringLiteral("01/a.txt")), QByteArray("alpha!"));
        QCOMPARE(f.editor()->text(), QStringLiteral("alpha!"));
        QVERIFY(!f.saveItemsEnabled());
    }

    void notebookSwitchWritesAndClosesTheNote()
    {
        NotesFixture f;
        f.write(QStringLiteral("01/a.txt"), "old");
        f.w->FileListBox->relist();
        f.click(QStringLiteral("a"));
        f.type(QStringLiteral(" new"));
        f.w->Quil[2]->trigger();
        // The note must be written before the window turns to the other folder. In the reverse
        // order the text could end up as a new note in 03, which the last check of this test rules
        // out.
        QCOMPARE(f.read(QStringLiteral("01/a.txt")), QByteArray("old new"));
        QVERIFY(!f.saveItemsEnabled());
        QCOMPARE(f.editor()->text(), QString());
        QVERIFY(!f.w->Memo->isEnabled());
        QCOMPARE(f.w->CurrentFile->caption(), QString());
        QCOMPARE(f.w->MemoHeader->caption(), QStringLiteral(" Filename : (none)"));
        QVERIFY(!QFile::exists(f.path(QStringLiteral("03/a.txt"))));
    }

    // Keys typed while a large note still goes in wait for the rest of it, and are part of the
    // note all the same when it is written before the load ends: by a save, or on the way to
    // another note or notebook.
    void keysTypedWhileALargeNoteLoadsAreWritten_data()
    {
        QTest::addColumn<QString>("then");
        QTest::newRow("save") << QStringLiteral("save");
        QTest::newRow("another note") << QStringLiteral("another note");
        QTest::newRow("another notebook") << QStringLiteral("another notebook");
    }
    void keysTypedWhileALargeNoteLoadsAreWritten()
    {
        QFETCH(QString, then);
        NotesFixture f;
        QByteArray big;
        // The text is made larger than two slices, so that a single slice put in by the click
        // cannot finish the load.
        while (big.size() <= 2 * NoteEditor::LoadedAtOnce)
            big += "a line of a note that takes several slices to go in\r\n";
        f.write(QStringLiteral("01/big.txt"), big);
        f.write(QStringLiteral("01/small.txt"), "small");
        f.w->FileListBox->relist();
        f.click(QStringLiteral("big"));
        QVERIFY(f.editor()->isLoading());
        f.w->Memo->setFocus(Qt::MouseFocusReason);
        QTest::keyClicks(f.w->Memo, QStringLiteral("typed"));
        // Together with the isLoading() check this secures the precondition. If the load had
        // already ended, the keys would go straight into the text and the test would pass without
        // trying held input.
        QVERIFY(f.editor()->note()->hasHeldInput());

        if (then == QLatin1String("save"))
            f.w->SaveFile->trigger();
        else if (then == QLatin1String("another note"))
            f.click(QStringLiteral("small"));
        else
            f.w->Quil[2]->trigger();
        // The cursor of a freshly opened note is at its start, so the held keys come out in front.
        // The rest must match byte for byte, including the part that had not yet reached the
        // editor.
        QCOMPARE(f.read(QStringLiteral("01/big.txt")), "typed" + big);
        QVERIFY(f.services.errors.isEmpty());
    }

    // The button and the menu action must do the same: write the note, turn the save items off and
    // leave the focus in the editor, so that typing can go on.
    void saveCommandsWrite_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("MemoSave") << QStringLiteral("MemoSave");
        QTest::newRow("SaveFile") << QStringLiteral("SaveFile");
    }
    void saveCommandsWrite()
    {
        QFETCH(QString, command);
        NotesFixture f;
        f.write(QStringLiteral("01/a.txt"), "a");
        f.w->FileListBox->relist();
        f.click(QStringLiteral("a"));
        f.type(QStringLiteral("b"));
        if (command == QLatin1String("MemoSave"))
            f.w->MemoSave->click();
        else
            f.w->SaveFile->trigger();
        QCOMPARE(f.read(QStringLiteral("01/a.txt")), QByteArray("ab"));
        QVERIFY(!f.saveItemsEnabled());
        QCOMPARE(QApplication::focusWidget(), f.w->Memo);
    }

    void deleteClosesTheNote_data()
    {
        // Delete works on the note selected in the list, which need not be the open one. In all
        // three rows the open note is closed, even when the user answers no; only the fate of the
        // selected file depends on the answer.
        QTest::addColumn<QString>("selected");
        QTest::addColumn<bool>("confirm");
        QTest::newRow("the open note") << QStringLiteral("a") << true;
        QTest::newRow("another note") << QStringLiteral("b") << true;
        QTest::newRow("cancelled") << QStringLiteral("b") << false;
    }
    void deleteClosesTheNote()
    {
        QFETCH(QString, selected);
        QFETCH(bool, confirm);
        NotesFixture f;
        f.write(QStringLiteral("01/a.txt"), "a");
        f.write(QStringLiteral("01/b.txt"), "b");
        f.w->FileListBox->relist();
        f.click(QStringLiteral("a"));
        f.type(QStringLiteral("+"));
        // Leaving the editor saves "a+" before the delete, so the later check can tell that
        // closing the note did not undo or drop that edit.
        f.leaveEditor();
        f.select(selected);
        f.services.answers = {confirm};

        f.w->DeleteFile->trigger();

        const QString deleted = f.path(QStringLiteral("01/") + selected + QStringLiteral(".txt"));
        QCOMPARE(QFile::exists(deleted), !confirm);
        // The file goes to the trash through the services, which record the full path. After a
        // refusal the record must be empty.
        QCOMPARE(f.services.trashed, confirm ? QStringList{deleted} : QStringList());
        QCOMPARE(f.listed().contains(selected), !confirm);
        if (selected != QLatin1String("a"))
            QCOMPARE(f.read(QStringLiteral("01/a.txt")), QByteArray("a+"));
        QCOMPARE(f.editor()->text(), QString());
        QVERIFY(!f.w->Memo->isEnabled());
        QCOMPARE(f.w->CurrentFile->caption(), QString());
        // After a delete this caption begins with two blanks, while the other ways of closing a
        // note give one.
        QCOMPARE(f.w->MemoHeader->caption(), QStringLiteral("  Filename : (none)"));
        QVERIFY(!f.saveItemsEnabled());
    }

    // With nothing selected there is no file to remove and nothing is trashed, but the open note
    // is still closed, just as it is after a delete.
    void deleteWithNothingSelectedStillCloses()
    {
        NotesFixture f;
        f.write(QStringLiteral("01/a.txt"), "a");
        f.w->FileListBox->relist();
        f.click(QStringLiteral("a"));
        f.w->MemoSave->click(); // the re-list clears the selection
        f.w->DeleteFileSC->trigger();
        QVERIFY(f.services.trashed.isEmpty());
        QVERIFY(QFile::exists(f.path(QStringLiteral("01/a.txt"))));
        QCOMPARE(f.w->CurrentFile->caption(), QString());
        QCOMPARE(f.w->MemoHeader->caption(), QStringLiteral("  Filename : (none)"));
    }

    void newNote()
    {
        NotesFixture f;
        f.write(QStringLiteral("01/a.txt"), "a");
        f.w->FileListBox->relist();
        f.click(QStringLiteral("a"));
        f.type(QStringLiteral("b"));
        f.w->NewFileSC->trigger();

        QVERIFY(f.w->NewDialog->isVisible());
        QCOMPARE(f.read(QStringLiteral("01/a.txt")), QByteArray("ab")); // the focus left the editor
        // While the bar is open the lists and the editor are disabled, so no other note can be
        // opened or edited until a name is accepted or the bar is cancelled.
        for (QWidget *disabled :
             std::initializer_list<QWidget *>{f.w->FileListBox, f.w->Memo, f.w->TagList, f.w->Tags})
            QVERIFY2(!disabled->isEnabled(), qPrintable(disabled->objectName()));
        const QRect outer = f.w->frameGeometry();
        QCOMPARE(f.w->NewDialog->pos(),
                 QPoint((outer.width() - 370) / 2, (outer.height() - 62) / 2));
        QTRY_COMPARE(QApplication::focusWidget(), f.w->NewName);

        // A letter is typed, removed and typed again to show that OK follows the content of the
        // box in both directions, not just the first key.
        QTest::keyClicks(f.w->NewName, QStringLiteral("y"));
        QVERIFY(f.w->NewOK->isEnabled());
        QTest::keyClick(f.w->NewName, Qt::Key_Backspace);
        QVERIFY(!f.w->NewOK->isEnabled());
        QTest::keyClicks(f.w->NewName, QStringLiteral("x"));
        QTest::mouseClick(f.w->NewOK, Qt::LeftButton);

        const QString created = f.path(QStringLiteral("01/x.txt"));
        QVERIFY(QFileInfo(created).isFile());
        // The file is created empty as soon as OK is clicked and does not wait for a first save.
        QCOMPARE(QFileInfo(created).size(), 0);
        QCOMPARE(f.listed(), (QStringList{QStringLiteral("a"), QStringLiteral("x")}));
        QVERIFY(f.w->FileListBox->selectionModel()->selectedIndexes().isEmpty());
        QCOMPARE(f.w->CurrentFile->caption(), QStringLiteral("x"));
        QCOMPARE(f.w->MemoHeader->caption(), QStringLiteral(" Filename : x"));
        QCOMPARE(f.editor()->text(), QString());
        QVERIFY(f.w->Memo->isEnabled());
        QTRY_COMPARE(QApplication::focusWidget(), f.w->Memo);
        QVERIFY(!f.w->NewDialog->isVisible());
        // Name and button are reset on the way out, so the next use of the bar starts empty with
        // OK disabled.
        QCOMPARE(f.w->NewName->text(), QString());
        QVERIFY(!f.w->NewOK->isEnabled());
        QVERIFY(f.w->FileListBox->isEnabled() && f.w->TagList->isEnabled() &&
                f.w->Tags->isEnabled());
        QVERIFY(!f.saveItemsEnabled());
        QVERIFY(f.services.errors.isEmpty());

        // Typing into the new note and leaving writes it; the old note is untouched.
        f.type(QStringLiteral("z"));
        f.leaveEditor();
        QCOMPARE(f.read(QStringLiteral("01/x.txt")), QByteArray("z"));
        QCOMPARE(f.read(QStringLiteral("01/a.txt")), QByteArray("ab"));
    }

    // Cancel has to put back the state from before the bar and not simply enable everything: with
    // no note open the editor must stay disabled, while the lists come back in both rows.
    void cancelReturnsToTheNote_data()
    {
        QTest::addColumn<bool>("noteOpen");
        QTest::newRow("with a note open") << true;
        QTest::newRow("with no note") << false;
    }
    void cancelReturnsToTheNote()
    {
        QFETCH(bool, noteOpen);
        NotesFixture f;
        f.write(QStringLiteral("01/a.txt"), "kept");
        f.w->FileListBox->relist();
        if (noteOpen)
            f.click(QStringLiteral("a"));
        f.w->NewFile->trigger();
        QTest::keyClicks(f.w->NewName, QStringLiteral("nope"));
        QTest::mouseClick(f.w->NewCancel, Qt::LeftButton);

        QVERIFY(!f.w->NewDialog->isVisible());
        QCOMPARE(f.w->NewName->text(), QString());
        QVERIFY(!f.w->NewOK->isEnabled());
        QVERIFY(f.w->FileListBox->isEnabled() && f.w->TagList->isEnabled() &&
                f.w->Tags->isEnabled());
        QCOMPARE(f.w->Memo->isEnabled(), noteOpen);
        QCOMPARE(f.editor()->text(), noteOpen ? QStringLiteral("kept") : QString());
        QCOMPARE(f.w->CurrentFile->caption(), noteOpen ? QStringLiteral("a") : QString());
        QVERIFY(!QFile::exists(f.path(QStringLiteral("01/nope.txt"))));
    }

    // The bar answers Enter and Esc as a dialog does, from each of its controls.
    void newNoteBarKeys_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("focus");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("outcome"); // "created", "cancelled" or "open"
        QTest::newRow("Enter in the name box creates")
            << u"x"_s << u"NewName"_s << int(Qt::Key_Return) << u"created"_s;
        QTest::newRow("keypad Enter in the name box creates")
            << u"x"_s << u"NewName"_s << int(Qt::Key_Enter) << u"created"_s;
        // With an empty box there is nothing to create, so Enter leaves the bar open and the focus
        // in the box, and no error is shown.
        QTest::newRow("Enter with no name keeps the bar")
            << QString() << u"NewName"_s << int(Qt::Key_Return) << u"open"_s;
        QTest::newRow("Enter on OK creates")
            << u"x"_s << u"NewOK"_s << int(Qt::Key_Return) << u"created"_s;
        QTest::newRow("Enter on Cancel cancels")
            << u"x"_s << u"NewCancel"_s << int(Qt::Key_Return) << u"cancelled"_s;
        QTest::newRow("Esc in the name box cancels")
            << u"x"_s << u"NewName"_s << int(Qt::Key_Escape) << u"cancelled"_s;
        QTest::newRow("Esc on OK cancels")
            << u"x"_s << u"NewOK"_s << int(Qt::Key_Escape) << u"cancelled"_s;
        QTest::newRow("Esc with no name cancels")
            << QString() << u"NewName"_s << int(Qt::Key_Escape) << u"cancelled"_s;
    }
    void newNoteBarKeys()
    {
        QFETCH(QString, name);
        QFETCH(QString, focus);
        QFETCH(int, key);
        QFETCH(QString, outcome);
        NotesFixture f;
        f.write(QStringLiteral("01/a.txt"), "kept");
        f.w->FileListBox->relist();
        f.click(QStringLiteral("a"));
        f.w->NewFileSC->trigger();
        QTest::keyClicks(f.w->NewName, name);
        // The row names the control by its object name. The temporary byte array lives until the
        // end of this statement, so the pointer taken from it is valid during the lookup.
        QWidget *target = f.control<QWidget>(focus.toLatin1().constData());
        target->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), target);
        // A real keypad Enter arrives with the keypad modifier set, so the simulated one carries
        // it too.
        QTest::keyClick(target, Qt::Key(key),
                        key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);

        const bool created = QFile::exists(f.path(QStringLiteral("01/x.txt")));
        QCOMPARE(created, outcome == u"created"_s);
        QCOMPARE(f.w->NewDialog->isVisible(), outcome == u"open"_s);
        if (outcome == u"created"_s) {
            QCOMPARE(f.w->CurrentFile->caption(), QStringLiteral("x"));
            QTRY_COMPARE(QApplication::focusWidget(), f.w->Memo);
        } else if (outcome == u"cancelled"_s) {
            QCOMPARE(f.w->CurrentFile->caption(), QStringLiteral("a"));
            QCOMPARE(f.editor()->text(), QStringLiteral("kept"));
            QVERIFY(f.w->Memo->isEnabled() && f.w->FileListBox->isEnabled());
            QCOMPARE(f.w->NewName->text(), QString());
        } else {
            QCOMPARE(QApplication::focusWidget(), f.w->NewName);
        }
        QVERIFY(f.services.errors.isEmpty());
    }

    // The notebook that counts is the one active when OK is clicked. The bar was opened in 01, but
    // after the switch the note must be created in 02, and the bar stays open through the switch.
    void notebookSwitchWhileNaming()
    {
        NotesFixture f;
        f.write(QStringLiteral("01/a.txt"), "a");
        f.w->FileListBox->relist();
        f.click(QStringLiteral("a"));
        f.w->NewFile->trigger();
        QTest::keyClicks(f.w->NewName, QStringLiteral("n"));
        f.w->Quil[1]->trigger();
        QVERIFY(f.w->NewDialog->isVisible());
        QCOMPARE(f.w->CurrentFile->caption(), QString());
        QTest::mouseClick(f.w->NewOK, Qt::LeftButton);
        QVERIFY(QFile::exists(f.path(QStringLiteral("02/n.txt"))));
        QVERIFY(!QFile::exists(f.path(QStringLiteral("01/n.txt"))));
    }

    // Writing
    void unwritableNoteStaysModified()
    {
        NotesFixture f;
        f.write(QStringLiteral("01/ro.txt"), "locked");
        const QString path = f.path(QStringLiteral("01/ro.txt"));
        // The file must be written before it is made immutable. Declared after the fixture, the
        // guard is destroyed before it, so the file is released before the fixture goes.
        Immutable guard(path);
        REQUIRE_IMMUTABLE(guard);
        f.w->FileListBox->relist();
        f.click(QStringLiteral("ro"));
        QCOMPARE(f.editor()->text(), QStringLiteral("locked"));
        f.type(QStringLiteral("!"));

        f.w->MemoSave->click();
        QCOMPARE(f.services.errors,
                 QStringList{QStringLiteral("Cannot create file ") + path + QLatin1Char('.')});
        // A failed save must leave the note marked as modified. Otherwise later saves would take
        // it for written, and the edit would be lost without notice.
        QVERIFY(f.saveItemsEnabled());
        QCOMPARE(f.read(QStringLiteral("01/ro.txt")), QByteArray("locked"));

        f.leaveEditor(); // the next save tries again
        QCOMPARE(f.services.errors.size(), 2);
        QVERIFY(f.saveItemsEnabled());
        QCOMPARE(f.editor()->text(), QStringLiteral("locked!"));
        QCOMPARE(f.read(QStringLiteral("01/ro.txt")), QByteArray("locked"));
        // Only the note's own file was ever tried: nothing new in the folder.
        QCOMPARE(QDir(f.path(QStringLiteral("01"))).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("ro.txt")});
    }

    void fullDiskKeepsTheOldNote()
    {
        NotesFixture f;
        f.write(QStringLiteral("01/a.txt"), "the old text");
        f.w->FileListBox->relist();
        f.click(QStringLiteral("a"));
        f.w->Memo->setFocus(Qt::MouseFocusReason);
        // 64 KiB of text against a limit of 8 KiB ensures that the write begins and then breaks
        // off part-way.
        f.w->Memo->insertPlainText(QString(64 * 1024, QLatin1Char('n')));

        // Files may grow to 8 KiB: the write stops part-way, like on a full disk.
        struct rlimit old;
        getrlimit(RLIMIT_FSIZE, &old);
        // By default SIGXFSZ ends the process. When it is ignored, the write that passes the limit
        // returns an error instead, which the program can report.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = old;
        // Only the soft limit is lowered. The hard limit stays as it was, because a process
        // without privileges could not raise it again afterwards.
        small.rlim_cur = 8192;
        setrlimit(RLIMIT_FSIZE, &small);
        f.w->MemoSave->click();
        // Limit and handler are restored before any check: a failing QCOMPARE returns from the
        // function at once, and the limit would then stay in force for the tests that follow.
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);

        QCOMPARE(f.services.errors, QStringList{QStringLiteral("Stream write error.")});
        // The old text is intact although the new one was partly written, so the note cannot have
        // been cut short in place. The folder check below shows that the partial text was not left
        // behind either.
        QCOMPARE(f.read(QStringLiteral("01/a.txt")), QByteArray("the old text"));
        QVERIFY(f.saveItemsEnabled());
        QCOMPARE(QDir(f.path(QStringLiteral("01"))).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("a.txt")});
    }

    // The note must be saved under the name it was found with. A path rebuilt from the caption "c"
    // and a lower-case suffix would create a second file next to c.TXT.
    void upperCaseSuffixIsTheSameNote()
    {
        NotesFixture f;
        f.write(QStringLiteral("01/c.TXT"), "c");
        f.w->FileListBox->relist();
        f.click(QStringLiteral("c"));
        f.type(QStringLiteral("d"));
        f.leaveEditor();
        QCOMPARE(f.read(QStringLiteral("01/c.TXT")), QByteArray("cd"));
        QVERIFY(!QFile::exists(f.path(QStringLiteral("01/c.txt"))));
        QVERIFY(f.services.messages.isEmpty());
    }

    void hiddenTailStaysWithItsNote()
    {
        NotesFixture f;
        // The length is passed explicitly because a byte array built from a plain C string would
        // end at the NUL. The editor shows only what comes before that NUL, "ab"; the remaining
        // three bytes are kept aside and put back after the edited text, so adding Z gives six
        // bytes.
        f.write(QStringLiteral("01/bin.txt"), QByteArray("ab\0cd", 5));
        f.write(QStringLiteral("01/plain.txt"), "p");
        f.w->FileListBox->relist();

        f.click(QStringLiteral("bin"));
        QCOMPARE(f.editor()->text(), QStringLiteral("ab"));
        f.type(QStringLiteral("Z"));
        f.leaveEditor();
        QCOMPARE(f.read(QStringLiteral("01/bin.txt")), QByteArray("abZ\0cd", 6));

        // Another note opened after it, or a new one, does not get its tail.
        f.click(QStringLiteral("plain"));
        f.type(QStringLiteral("q"));
        f.leaveEditor();
        QCOMPARE(f.read(QStringLiteral("01/plain.txt")), QByteArray("pq"));

        // The note with the tail is opened again so that its tail is held at the moment the new
        // note is made. Saving the new note must then produce an empty file and not those three
        // bytes.
        f.click(QStringLiteral("bin"));
        f.w->NewFile->trigger();
        QTest::keyClicks(f.w->NewName, QStringLiteral("fresh"));
        QTest::mouseClick(f.w->NewOK, Qt::LeftButton);
        f.w->MemoSave->click();
        QCOMPARE(f.read(QStringLiteral("01/fresh.txt")), QByteArray());
    }

    // New-note names
    void existingNameIsRefused_data()
    {
        // The value only selects what is put in the way; in each row it sits at 01/x.txt, where
        // the new note would go.
        QTest::addColumn<QString>("existing");
        QTest::newRow("a note") << QStringLiteral("x.txt");
        QTest::newRow("a dangling link") << QStringLiteral("link");
        QTest::newRow("a folder") << QStringLiteral("dir");
    }
    void existingNameIsRefused()
    {
        QFETCH(QString, existing);
        NotesFixture f;
        const QString path = f.path(QStringLiteral("01/x.txt"));
        // An existence test that follows links reports a dangling link as absent, and creating the
        // note through it would make the file it points to. The later check that "nowhere" does
        // not exist covers this.
        if (existing == QLatin1String("link"))
            QVERIFY(QFile::link(f.path(QStringLiteral("nowhere")), path));
        else if (existing == QLatin1String("dir"))
            QVERIFY(QDir().mkpath(path));
        else
            f.write(QStringLiteral("01/x.txt"), "precious");
        f.w->FileListBox->relist();
        f.w->NewFile->trigger();
        QTest::keyClicks(f.w->NewName, QStringLiteral("x"));
        QTest::mouseClick(f.w->NewOK, Qt::LeftButton);

        QCOMPARE(f.services.errors,
                 QStringList{QStringLiteral(
                     "A note named \"x\" already exists in this notebook; choose another name.")});
        if (existing == QLatin1String("x.txt"))
            QCOMPARE(f.read(QStringLiteral("01/x.txt")), QByteArray("precious"));
        QVERIFY(!QFile::exists(f.path(QStringLiteral("nowhere"))));
        // Still naming, with the name there for correction.
        QVERIFY(f.w->NewDialog->isVisible());
        QCOMPARE(f.w->NewName->text(), QStringLiteral("x"));
        QVERIFY(!f.w->FileListBox->isEnabled());
        QVERIFY(!f.w->Memo->isEnabled());
        QCOMPARE(f.w->CurrentFile->caption(), QString());
    }

    void badNamesAreRefused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        // File names on the usual Linux file systems hold at most 255 bytes; the suffix .txt takes
        // four of them, which leaves 251 for the name.
        const QString tooLong = QStringLiteral("A note name can be at most 251 bytes long.");
        QTest::newRow("slash") << QStringLiteral("a/b")
                               << QStringLiteral("A note name cannot contain a slash.");
        QTest::newRow("parent folder") << QStringLiteral("../../escape")
                                       << QStringLiteral("A note name cannot contain a slash.");
        QTest::newRow("NUL") << QStringLiteral("a") + QChar(u'\0') + QStringLiteral("b")
                             << QStringLiteral("A note name cannot contain a NUL character.");
        QTest::newRow("dot") << QStringLiteral(".")
                             << QStringLiteral("\".\" is not a note name the notebook can hold.");
        QTest::newRow("dot dot") << QStringLiteral("..")
                                 << QStringLiteral(
                                        "\"..\" is not a note name the notebook can hold.");
        QTest::newRow("blanks") << QStringLiteral("   ")
                                << QStringLiteral("A note name cannot be blank.");
        QTest::newRow("tab") << QStringLiteral("\t")
                             << QStringLiteral("A note name cannot be blank.");
        QTest::newRow("252 bytes") << QString(252, QLatin1Char('n')) << tooLong;
        // The limit counts encoded bytes, not characters: 126 characters of two bytes each make
        // 252, one too many, although the name looks short.
        QTest::newRow("252 bytes of two-byte characters")
            << QString(126, QChar(u'\u00e9')) << tooLong;
        // Half of a surrogate pair has no valid UTF-8 form, so no file name could stand for what
        // was typed.
        QTest::newRow("lone surrogate")
            << QStringLiteral("a") + QChar(char16_t(0xD800))
            << QStringLiteral("A note name cannot contain the character that was typed.");
    }
    void badNamesAreRefused()
    {
        QFETCH(QString, name);
        QFETCH(QString, message);
        NotesFixture f;
        const QStringList before = filesUnder(f.base.path());
        f.w->NewFile->trigger();
        f.w->NewName->setText(name);
        // OK is enabled for any text that is not empty, blanks included. The name itself is judged
        // only on the click.
        QVERIFY(f.w->NewOK->isEnabled());
        QTest::mouseClick(f.w->NewOK, Qt::LeftButton);
        QCOMPARE(f.services.errors, QStringList{message});
        // The comparison covers the whole base folder, so a file created in some other notebook
        // would be noticed as well.
        QCOMPARE(filesUnder(f.base.path()), before);
        QVERIFY(!QFile::exists(QDir::cleanPath(f.path(QStringLiteral("escape.txt")))));
        QVERIFY(f.w->NewDialog->isVisible());
        QCOMPARE(f.w->CurrentFile->caption(), QString());
    }

    // The upper bound itself is valid: 251 bytes plus the four of .txt make exactly 255.
    void longestNameIsAccepted()
    {
        NotesFixture f;
        const QString name = QString(251, QLatin1Char('n'));
        f.w->NewFile->trigger();
        f.w->NewName->setText(name);
        QTest::mouseClick(f.w->NewOK, Qt::LeftButton);
        QVERIFY(f.services.errors.isEmpty());
        QVERIFY(QFile::exists(f.path(QStringLiteral("01/") + name + QStringLiteral(".txt"))));
        QCOMPARE(f.w->CurrentFile->caption(), name);
    }

    // Another program changing the open note
    void cleanNoteChangedElsewhereIsNotOverwritten_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("focus loss") << QStringLiteral("focus");
        QTest::newRow("notebook switch") << QStringLiteral("switch");
        QTest::newRow("save button") << QStringLiteral("button");
    }
    void cleanNoteChangedElsewhereIsNotOverwritten()
    {
        QFETCH(QString, how);
        NotesFixture f;
        f.write(QStringLiteral("01/a.txt"), "mine");
        f.w->FileListBox->relist();
        f.click(QStringLiteral("a"));
        f.w->Memo->setFocus(Qt::MouseFocusReason);
        // Another program's write is imitated without a new listing, so the window is not told of
        // it. The longer text changes the size as well as the time of the file.
        f.write(QStringLiteral("01/a.txt"), "theirs, longer");

        if (how == QLatin1String("focus"))
            f.leaveEditor();
        else if (how == QLatin1String("switch"))
            f.w->Quil[1]->trigger();
        else
            f.w->MemoSave->click();

        // A note without edits is normally written again when the focus leaves. Here that would
        // put "mine" over the newer text, so the save has to notice the change on disk and hold
        // back, without a question or an error, on each of the three routes.
        QCOMPARE(f.read(QStringLiteral("01/a.txt")), QByteArray("theirs, longer"));
        QVERIFY(f.services.messages.isEmpty());
        QVERIFY(f.services.errors.isEmpty());
        QVERIFY(!f.saveItemsEnabled());
    }

    // The same rule for a file that is gone: with no edits to protect, writing would only bring
    // back a note that was deleted elsewhere.
    void cleanNoteDeletedElsewhereIsNotRecreated()
    {
        NotesFixture f;
        f.write(QStringLiteral("01/a.txt"), "mine");
        f.w->FileListBox->relist();
        f.click(QStringLiteral("a"));
        f.w->Memo->setFocus(Qt::MouseFocusReason);
        QFile::remove(f.path(QStringLiteral("01/a.txt")));
        f.leaveEditor();
        QVERIFY(!QFile::exists(f.path(QStringLiteral("01/a.txt"))));
        QVERIFY(f.services.messages.isEmpty());
    }

    // Edits over a change made elsewhere to the same lines: nothing is asked and nothing is
    // lost. The editor's text becomes the note, the other program's is kept as a note beside
    // it, and one message names it.
    void editsOverAChangeElsewhereKeepBoth()
    {
        NotesFixture f;
        f.write(QStringLiteral("01/a.txt"), "mine");
        f.w->FileListBox->relist();
        f.click(QStringLiteral("a"));
        f.type(QStringLiteral("!"));
        f.write(QStringLiteral("01/a.txt"), "theirs, longer");

        f.leaveEditor();

        QCOMPARE(f.services.messages.size(), 1);
        // The services record a message as its title and its text with a bar between them.
        QVERIFY(f.services.messages.first().startsWith(
            QStringLiteral("Quillane|\"a\" was changed by another program")));
        QCOMPARE(f.read(QStringLiteral("01/a.txt")), QByteArray("mine!"));
        QVERIFY(!f.saveItemsEnabled());
        QCOMPARE(f.editor()->text(), QStringLiteral("mine!"));
        QVERIFY(f.services.errors.isEmpty());
        const QStringList listed = f.listed();
        QCOMPARE(listed.size(), 2);
        QVERIFY(f.services.messages.first().contains(listed.at(1)));
        // The list holds "a" first and the kept copy second, so entry 1 is the copy's caption. The
        // same caption must appear in the message, or the user could not find the other text.
        QCOMPARE(f.read(QStringLiteral("01/") + listed.at(1) + QStringLiteral(".txt")),
                 QByteArray("theirs, longer"));

        // A notebook switch writes as always and asks nothing more.
        f.w->Quil[1]->trigger();
        // Still one message: after the first save the editor's text is the note on disk, so the
        // switch finds no conflict to report again.
        QCOMPARE(f.services.messages.size(), 1);
        QVERIFY(f.services.errors.isEmpty());
        QVERIFY(!f.w->Quil[1]->isEnabled());
        QCOMPARE(f.read(QStringLiteral("01/a.txt")), QByteArray("mine!"));
    }

    // Unsaved changes that cannot be written
    void unwritableEditsAreNotDroppedByOpening_data()
    {
        QTest::addColumn<bool>("discard");
        QTest::newRow("keep") << false;
        QTest::newRow("discard") << true;
    }
    void unwritableEditsAreNotDroppedByOpening()
    {
        QFETCH(bool, discard);
        NotesFixture f;
        f.write(QStringLiteral("01/a.txt"), "a");
        f.write(QStringLiteral("01/b.txt"), "b");
        Immutable guard(f.path(QStringLiteral("01/a.txt")));
        REQUIRE_IMMUTABLE(guard);
        f.w->FileListBox->relist();
        f.click(QStringLiteral("a"));
        f.type(QStringLiteral("+"));
        // The answer is supplied before the click, because the question is asked while the click
        // is being handled.
        f.services.answers = {discard};

        f.click(QStringLiteral("b")); // the focus-loss save fails, then the open tries again

        // The two errors come from two attempts, but there is only one question. Answering no
        // keeps note a with its edit and its enabled save items; answering yes opens b and gives
        // up the edit.
        QCOMPARE(f.services.errors.size(), 2);
        QCOMPARE(f.services.messages.size(), 1);
        QVERIFY(f.services.messages.first().contains(QStringLiteral("Open the note anyway")));
        QCOMPARE(f.w->CurrentFile->caption(), discard ? QStringLiteral("b") : QStringLiteral("a"));
        QCOMPARE(f.editor()->text(), discard ? QStringLiteral("b") : QStringLiteral("a+"));
        QCOMPARE(f.saveItemsEnabled(), !discard);
    }

    void closingWithUnwritableEditsAsks_data()
    {
        QTest::addColumn<bool>("closeAnyway");
        QTest::newRow("keep the window") << false;
        QTest::newRow("close and lose them") << true;
    }
    void closingWithUnwritableEditsAsks()
    {
        QFETCH(bool, closeAnyway);
        NotesFixture f;
        f.write(QStringLiteral("01/a.txt"), "a");
        Immutable guard(f.path(QStringLiteral("01/a.txt")));
        REQUIRE_IMMUTABLE(guard);
        f.w->FileListBox->relist();
        f.click(QStringLiteral("a"));
        f.type(QStringLiteral("+"));
        f.services.answers = {closeAnyway};

        // close() returns false when the window refuses to close, so its result must equal the
        // answer given.
        QCOMPARE(f.w->close(), closeAnyway);

        // Closing tries the save once and then asks, so there is a single error here, where
        // opening another note gives two.
        QCOMPARE(f.services.errors,
                 QStringList{QStringLiteral("Cannot create file ") +
                             f.path(QStringLiteral("01/a.txt")) + QLatin1Char('.')});
        QCOMPARE(f.services.messages.size(), 1);
        QVERIFY(f.services.messages.first().contains(QStringLiteral("Close the window anyway")));
        QCOMPARE(f.w->isVisible(), !closeAnyway);
        if (!closeAnyway) {
            QCOMPARE(f.editor()->text(), QStringLiteral("a+"));
            QVERIFY(f.saveItemsEnabled());
        }
    }

    void closingWritesOnlyUnsavedChanges_data()
    {
        QTest::addColumn<bool>("edited");
        QTest::newRow("modified") << true;
        QTest::newRow("clean") << false;
    }
    void closingWritesOnlyUnsavedChanges()
    {
        QFETCH(bool, edited);
        NotesFixture f;
        f.write(QStringLiteral("01/a.txt"), "a");
        f.w->FileListBox->relist();
        f.click(QStringLiteral("a"));
        if (edited)
            f.w->Memo->insertPlainText(QStringLiteral("+")); // no focus change, no save
        QCOMPARE(f.saveItemsEnabled(), edited);
        const FileStamp before = FileStamp::of(f.path(QStringLiteral("01/a.txt")));

        QVERIFY(f.w->close());

        // insertPlainText() works at the cursor, which is still at the start after opening, so the
        // plus sign comes before the "a". The fixture's type() adds at the end.
        QCOMPARE(f.read(QStringLiteral("01/a.txt")), edited ? QByteArray("+a") : QByteArray("a"));
        // The stamps are equal exactly when nothing was edited: closing does not write a clean
        // note again, whereas leaving the editor does.
        QCOMPARE(FileStamp::of(f.path(QStringLiteral("01/a.txt"))) == before, !edited);
        QVERIFY(f.services.messages.isEmpty());
    }

    // Ctrl+Q closes the window as its close button does, wherever the keys are.
    void ctrlQCloses_data()
    {
        QTest::addColumn<QString>("focus");
        QTest::newRow("editor") << u"Memo"_s;
        QTest::newRow("note list") << u"FileListBox"_s;
        QTest::newRow("new-note name box") << u"NewName"_s;
        QTest::newRow("settings page") << u"TitleText"_s;
    }
    void ctrlQCloses()
    {
        QFETCH(QString, focus);
        NotesFixture f;
        f.write(QStringLiteral("01/a.txt"), "a");
        f.w->FileListBox->relist();
        f.click(QStringLiteral("a"));
        // The name box and the settings field can take the focus only once their bar or page is
        // showing, so those two rows open it first.
        if (focus == u"NewName"_s)
            f.w->NewFileSC->trigger();
        if (focus == u"TitleText"_s)
            f.w->SettingsClick();
        QWidget *target = f.control<QWidget>(focus.toLatin1().constData());
        target->setFocus(Qt::OtherFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), target);
        // An edit the close must write (the bar disabled the editor; it still holds the note).
        f.w->Memo->setEnabled(true);
        f.w->Memo->insertPlainText(QStringLiteral("-"));
        QVERIFY(f.saveItemsEnabled());

        // The key is sent to the control that has the focus, so a row fails if that control keeps
        // Ctrl+Q to itself. The file check then shows that closing this way saves the edit too.
        QTest::keyClick(target, Qt::Key_Q, Qt::ControlModifier);

        QVERIFY(!f.w->isVisible());
        QCOMPARE(f.read(QStringLiteral("01/a.txt")), QByteArray("-a"));
        QVERIFY(f.services.errors.isEmpty());
    }
};

QTEST_MAIN(TestNoteEditing)
#include "tst_noteediting.moc"
