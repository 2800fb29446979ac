#include "core/notecodec.h"
#include "notes/noteeditor.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <QVBoxLayout>

#include <atomic>

// The editor alone, in a window of its own beside one other control.
struct EditorWindow
{
    QWidget window;
    NoteEditor *editor = new NoteEditor(&window);
    QLineEdit *other = new QLineEdit(&window);

    EditorWindow()
    {
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(editor);
        layout->addWidget(other);
        window.show();
        QApplication::setActiveWindow(&window);
        if (!QTest::qWaitForWindowActive(&window))
            qWarning("window did not become active");
    }
};

class TestNoteEditor : public QObject
{
    Q_OBJECT

private slots:
    void loadingTheSameTextChangesNothing()
    {
        EditorWindow w;
        QSignalSpy changes(w.editor, &QPlainTextEdit::textChanged);
        QVERIFY(w.editor->loadText(QStringLiteral("one\ntwo\nthree")));
        QCOMPARE(changes.size(), 1);
        QTextCursor cursor = w.editor->textCursor();
        cursor.setPosition(2);
        cursor.setPosition(6, QTextCursor::KeepAnchor);
        w.editor->setTextCursor(cursor);

        QVERIFY(!w.editor->loadText(QStringLiteral("one\ntwo\nthree")));
        QCOMPARE(changes.size(), 1);
        QCOMPARE(w.editor->textCursor().anchor(), 2);
        QCOMPARE(w.editor->textCursor().position(), 6);

        QVERIFY(w.editor->loadText(QStringLiteral("one\ntwo\nthree\n")));
        QCOMPARE(changes.size(), 2);
        QCOMPARE(w.editor->text(), QStringLiteral("one\ntwo\nthree\n"));
        // A load is not an edit that Ctrl+Z could take back into another note's text.
        QVERIFY(!w.editor->document()->isUndoAvailable());
    }

    void emptyingSilently()
    {
        EditorWindow w;
        w.editor->loadText(QStringLiteral("text"));
        w.editor->setOrigin({QStringLiteral("/some/a.txt"), QByteArray("\0x", 2), {}});
        QSignalSpy changes(w.editor, &QPlainTextEdit::textChanged);
        w.editor->clearSilently();
        QCOMPARE(changes.size(), 0);
        QCOMPARE(w.editor->text(), QString());
        QVERIFY(w.editor->origin().path.isEmpty());
        QVERIFY(w.editor->origin().tail.isEmpty());
        // Typing afterwards is an edit again.
        w.editor->setFocus();
        QTest::keyClicks(w.editor, QStringLiteral("z"));
        QCOMPARE(changes.size(), 1);
    }

    // Each load and each emptying hands the editor a fresh document and frees the old one
    // elsewhere; what the user set on the editor (font, tab width, wrapping) must carry over,
    // editing must go on working, and every old document must really be freed.
    void replacedDocumentsKeepTheSettingsAndAreFreed()
    {
        std::atomic<int> freed = 0;
        {
            EditorWindow w;
            QFont font(QStringLiteral("Monospace"), 23);
            font.setItalic(true);
            w.editor->setFont(font);
            w.editor->setTabStopDistance(77);
            w.editor->setLineWrapMode(QPlainTextEdit::NoWrap);
            const QFont shown = w.editor->document()->defaultFont();

            // Without a context object the call is direct, in whichever thread frees it.
            auto watch = [&freed](QTextDocument *doc) {
                QObject::connect(doc, &QObject::destroyed, [&freed] { ++freed; });
            };
            watch(w.editor->document());
            w.editor->loadText(QStringLiteral("first"));
            watch(w.editor->document());
            w.editor->clearSilently();
            watch(w.editor->document());
            w.editor->loadText(QStringLiteral("second	line"));
            QTRY_COMPARE(freed.load(), 3);

            QCOMPARE(w.editor->document()->defaultFont(), shown);
            QCOMPARE(w.editor->tabStopDistance(), 77.0);
            QCOMPARE(w.editor->document()->defaultTextOption().wrapMode(), QTextOption::NoWrap);
            QSignalSpy changes(w.editor, &QPlainTextEdit::textChanged);
            w.editor->setFocus();
            w.editor->moveCursor(QTextCursor::End);
            QTest::keyClicks(w.editor, QStringLiteral("!"));
            QCOMPARE(changes.size(), 1);
            QCOMPARE(w.editor->text(), QStringLiteral("second\tline!"));
            // A document still waiting when the editor goes is freed all the same.
            watch(w.editor->document());
            w.editor->loadText(QStringLiteral("third"));
        }
        QCOMPARE(freed.load(), 4);
    }

    // A double click leaves the text control holding a cursor into the document, which the
    // next mouse press lets go. That must not happen while the document is still being torn
    // down on the disposer's thread: the press waits until it is gone. A large document
    // keeps the teardown going long after the press would otherwise have been handled.
    void mouseWaitsForTheReplacedDocument()
    {
        EditorWindow w;
        QString big;
        while (big.size() < 8'000'000)
            big += QStringLiteral("some words on a line of a rather long note\n");
        w.editor->loadText(big);
        QWidget *viewport = w.editor->viewport();
        const QPoint onFirstWord(w.editor->cursorRect(w.editor->textCursor()).center() +
                                 QPoint(12, 0));
        QTest::mouseDClick(viewport, Qt::LeftButton, {}, onFirstWord);
        QCOMPARE(w.editor->textCursor().selectedText(), QStringLiteral("some"));

        std::atomic<bool> freed = false;
        QObject::connect(w.editor->document(), &QObject::destroyed, [&freed] { freed = true; });
        w.editor->loadText(QStringLiteral("small"));
        QTest::mousePress(viewport, Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(freed);
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(5, 5));
        QTest::keyClicks(w.editor, QStringLiteral("!"));
        QCOMPARE(w.editor->text(), QStringLiteral("!small"));
    }

    // A large note shows at once and the rest goes in while the event loop runs: meanwhile
    // the editor's text is the whole note (what a save writes) and no edit reaches the part
    // loaded so far; a key waits for the rest, and another note stops the load. The slices
    // never split a surrogate pair or change a character.
    void largeNoteLoadsInSlices()
    {
        QString big;
        while (big.size() <= NoteEditor::LoadedAtOnce)
            big += QStringLiteral("line with \U0001F600 and \u00A0 in it\n");
        big += QStringLiteral("the last line");
        const auto loading = [&big](EditorWindow &w) {
            w.editor->loadText(big);
            if (!w.editor->isLoading() || !w.editor->isReadOnly())
                return false;
            return w.editor->document()->characterCount() < big.size() && w.editor->text() == big;
        };
        // The document holds what the editor remembers: an edit makes text() read it back.
        const auto documentHolds = [](EditorWindow &w, const QString &text) {
            return NoteCodec::editorText(w.editor->document()->toRawText()) == text;
        };

        {
            EditorWindow w;
            QVERIFY(loading(w));
            QTRY_VERIFY_WITH_TIMEOUT(!w.editor->isLoading(), 30000);
            QVERIFY(!w.editor->isReadOnly());
            QVERIFY(documentHolds(w, big));
            QVERIFY(!w.editor->document()->isUndoAvailable());
        }
        {
            EditorWindow w;
            QVERIFY(loading(w));
            w.editor->setFocus();
            QTest::keyClick(w.editor, Qt::Key_X);
            QTRY_VERIFY_WITH_TIMEOUT(!w.editor->isLoading(), 30000);
            QCOMPARE(w.editor->text(), QLatin1Char('x') + big);
            QVERIFY(documentHolds(w, QLatin1Char('x') + big));
            QTest::keyClick(w.editor, Qt::Key_Z, Qt::ControlModifier);
            QCOMPARE(w.editor->text(), big);
            QVERIFY(!w.editor->document()->isUndoAvailable()); // the load is no edit
        }
        {
            EditorWindow w;
            QVERIFY(loading(w));
            w.editor->loadText(QStringLiteral("small"));
            QVERIFY(!w.editor->isLoading());
            QVERIFY(!w.editor->isReadOnly());
            w.editor->setFocus();
            QTest::keyClicks(w.editor, QStringLiteral("!"));
            QCOMPARE(w.editor->text(), QStringLiteral("!small"));
        }
    }

    // Input given while a large note goes in waits for the last slice and is applied then, in
    // the order it came: it neither forces the rest in at once (which stops the window for up
    // to a second) nor reaches the part loaded so far out of turn. A click or a drag after
    // waiting keys waits too, so the keys land where they were typed; a place given by the
    // pointer follows the edits held before it. What is typed last shows where the caret or
    // the selection ended.
    void inputWaitsForALargeNote_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("command"); // a QKeySequence::StandardKey, or 0
        // "drop", "click", "shift click", "double click", "triple click", "tag", "match"
        QTest::addColumn<QString>("gesture");
        // Where the pointer goes, as line and column pairs: pressed at the first, moved to
        // the others; the match's place.
        QTest::addColumn<QList<int>>("places");
        QTest::addColumn<QString>("given"); // what a drop or a tag brings, the text matched
        QTest::addColumn<QString>("typedAfter");
        QTest::addColumn<QString>("head"); // the note's first two lines at the end
        QTest::newRow("keys and a caret move")
            << QStringLiteral("ab") << int(QKeySequence::MoveToPreviousChar) << QString()
            << QList<int>() << QString() << QStringLiteral("c")
            << QStringLiteral("acbfirst\nsecond\n");
        QTest::newRow("undo") << QStringLiteral("xy") << int(QKeySequence::Undo) << QString()
                              << QList<int>() << QString() << QStringLiteral("z")
                              << QStringLiteral("zfirst\nsecond\n");
        QTest::newRow("paste") << QStringLiteral("a") << int(QKeySequence::Paste) << QString()
                               << QList<int>() << QString() << QStringLiteral("b")
                               << QStringLiteral("apasted\nbfirst\nsecond\n");
        QTest::newRow("drop") << QStringLiteral("k") << 0 << QStringLiteral("drop")
                              << QList<int>{1, 0} << QStringLiteral("D") << QStringLiteral("m")
                              << QStringLiteral("kfirst\nDmsecond\n");
        QTest::newRow("click") << QStringLiteral("ab") << 0 << QStringLiteral("click")
                               << QList<int>{1, 3} << QString() << QStringLiteral("X")
                               << QStringLiteral("abfirst\nsecXond\n");
        QTest::newRow("shift click from a moved caret")
            << QStringLiteral("ab") << int(QKeySequence::MoveToNextChar)
            << QStringLiteral("shift click") << QList<int>{1, 3} << QString() << QStringLiteral("X")
            << QStringLiteral("abfXond\n");
        QTest::newRow("drag") << QStringLiteral("ab") << 0 << QStringLiteral("click")
                              << QList<int>{1, 0, 1, 2, 1, 3} << QString() << QStringLiteral("X")
                              << QStringLiteral("abfirst\nXond\n");
        QTest::newRow("double click")
            << QStringLiteral("ab") << 0 << QStringLiteral("double click") << QList<int>{1, 2}
            << QString() << QStringLiteral("X") << QStringLiteral("abfirst\nX\n");
        // The keys make "first" the word "abfirst", which the drag back takes whole.
        QTest::newRow("double click, dragged back a word")
            << QStringLiteral("ab") << int(QKeySequence::MoveToPreviousChar)
            << QStringLiteral("double click") << QList<int>{1, 2, 0, 2} << QString()
            << QStringLiteral("X") << QStringLiteral("X\n");
        QTest::newRow("triple click")
            << QStringLiteral("ab") << 0 << QStringLiteral("triple click") << QList<int>{1, 2}
            << QString() << QStringLiteral("X") << QStringLiteral("abfirst\nX");
        QTest::newRow("tag") << QStringLiteral("ab") << int(QKeySequence::MoveToPreviousChar)
                             << QStringLiteral("tag") << QList<int>() << QStringLiteral("T")
                             << QStringLiteral("X") << QStringLiteral("aTXbfirst\nsecond\n");
        QTest::newRow("search match")
            << QStringLiteral("ab") << 0 << QStringLiteral("match") << QList<int>{1, 0}
            << QStringLiteral("second") << QStringLiteral("X") << QStringLiteral("abfirst\nX\n");
    }
    void inputWaitsForALargeNote()
    {
        QFETCH(QString, typed);
        QFETCH(int, command);
        QFETCH(QString, gesture);
        QFETCH(QList<int>, places);
        QFETCH(QString, given);
        QFETCH(QString, typedAfter);
        QFETCH(QString, head);
        const QString start = QStringLiteral("first\nsecond\n");
        QString big = start;
        while (big.size() <= 2 * NoteEditor::LoadedAtOnce)
            big += QStringLiteral("a line of a note that takes several slices to go in\n");
        QGuiApplication::clipboard()->setText(QStringLiteral("pasted\n"));

        EditorWindow w;
        w.editor->loadText(big);
        QVERIFY(w.editor->isLoading());
        w.editor->setFocus();
        QTest::keyClicks(w.editor, typed);
        if (command != 0)
            QTest::keySequence(w.editor, QKeySequence(QKeySequence::StandardKey(command)));
        QWidget *viewport = w.editor->viewport();
        const auto pointAt = [&w, &places](qsizetype pair) {
            QTextCursor at(w.editor->document()->findBlockByNumber(places.at(2 * pair)));
            at.movePosition(QTextCursor::NextCharacter, QTextCursor::MoveAnchor,
                            places.at(2 * pair + 1));
            return w.editor->cursorRect(at).center();
        };
        if (gesture == QLatin1String("drop")) {
            const QPoint at = pointAt(0);
            QMimeData data;
            data.setText(given);
            QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
            QCoreApplication::sendEvent(viewport, &enter);
            QVERIFY(enter.isAccepted());
            QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton,
                            {});
            QCoreApplication::sendEvent(viewport, &drop);
            QVERIFY(drop.isAccepted());
        } else if (gesture == QLatin1String("tag")) {
            w.editor->insertExactly(given);
        } else if (gesture == QLatin1String("match")) {
            w.editor->selectMatch({{places.at(0), places.at(1)}, int(given.size()), given});
        } else if (!gesture.isEmpty()) {
            const Qt::KeyboardModifiers modifiers =
                gesture == QLatin1String("shift click") ? Qt::ShiftModifier : Qt::NoModifier;
            if (gesture.endsWith(QLatin1String("double click")) ||
                gesture == QLatin1String("triple click"))
                QTest::mouseDClick(viewport, Qt::LeftButton, {}, pointAt(0));
            if (gesture == QLatin1String("triple click"))
                QTest::mouseRelease(viewport, Qt::LeftButton, {}, pointAt(0));
            if (gesture != QLatin1String("double click"))
                QTest::mousePress(viewport, Qt::LeftButton, modifiers, pointAt(0));
            for (qsizetype pair = 1; pair < places.size() / 2; ++pair)
                QTest::mouseMove(viewport, pointAt(pair));
            QTest::mouseRelease(viewport, Qt::LeftButton, modifiers,
                                pointAt(places.size() / 2 - 1));
        }
        QTest::keyClicks(w.editor, typedAfter);

        // Held, not applied: the load goes on a slice a turn, and the note is still as read.
        QVERIFY(w.editor->isLoading());
        QVERIFY(w.editor->note()->hasHeldInput());
        QCOMPARE(w.editor->text(), big);
        const int before = w.editor->document()->characterCount();
        QCoreApplication::processEvents();
        QVERIFY(w.editor->document()->characterCount() > before);

        QTRY_VERIFY_WITH_TIMEOUT(!w.editor->isLoading(), 30000);
        QVERIFY(!w.editor->note()->hasHeldInput());
        const QString expected = head + big.mid(start.size());
        QCOMPARE(w.editor->text().left(head.size() + 20), expected.left(head.size() + 20));
        QCOMPARE(w.editor->text(), expected);
        QCOMPARE(NoteCodec::editorText(w.editor->document()->toRawText()), expected);
        QVERIFY(!w.editor->isReadOnly());
    }

    // Input still waiting when the note is written or left is applied at once, to this note;
    // a note loaded over it never gets it.
    void heldInputStaysWithItsNote()
    {
        QString big;
        while (big.size() <= NoteEditor::LoadedAtOnce)
            big += QStringLiteral("a line of a note that takes several slices to go in\n");
        {
            EditorWindow w;
            w.editor->loadText(big);
            w.editor->setFocus();
            QTest::keyClicks(w.editor, QStringLiteral("ab"));
            QVERIFY(w.editor->isLoading());
            w.editor->applyHeldInput();
            QVERIFY(!w.editor->isLoading());
            QCOMPARE(w.editor->text(), QStringLiteral("ab") + big);
        }
        {
            EditorWindow w;
            w.editor->loadText(big);
            w.editor->setFocus();
            QTest::keyClicks(w.editor, QStringLiteral("ab"));
            w.editor->loadText(QStringLiteral("small"));
            QVERIFY(!w.editor->note()->hasHeldInput());
            QCoreApplication::processEvents();
            QCOMPARE(w.editor->text(), QStringLiteral("small"));
            // Nothing held stands in the way of the next key.
            QTest::keyClicks(w.editor, QStringLiteral("!"));
            QCOMPARE(w.editor->text(), QStringLiteral("!small"));
        }
    }

    // A search result's match selected while a large note goes in waits for the rest, but
    // is no edit: nothing wakes the save commands, and writing or leaving the note need not
    // force the rest in for it.
    void heldSelectionIsNoEdit()
    {
        QString big = QStringLiteral("first\nsecond\n");
        while (big.size() <= NoteEditor::LoadedAtOnce)
            big += QStringLiteral("a line of a note that takes several slices to go in\n");
        big += QStringLiteral("the needle at the end\n");
        EditorWindow w;
        w.editor->loadText(big);
        QSignalSpy changes(w.editor, &QPlainTextEdit::textChanged);
        const int line = int(big.count(u'\n')) - 1;
        w.editor->selectMatch({{line, 4}, 6, QStringLiteral("needle")});
        QVERIFY(w.editor->note()->hasHeldInput());
        w.editor->applyHeldInput();
        QVERIFY(w.editor->isLoading());
        QVERIFY(changes.isEmpty());

        QTRY_VERIFY_WITH_TIMEOUT(!w.editor->isLoading(), 30000);
        QVERIFY(!w.editor->note()->hasHeldInput());
        QCOMPARE(w.editor->textCursor().selectedText(), QStringLiteral("needle"));
        QCOMPARE(w.editor->caretPlace(), (NotePlace{line, 10}));
        QVERIFY(changes.isEmpty());
        QCOMPARE(w.editor->text(), big);
    }

    // Characters that the editor's document would otherwise take as line breaks, or that
    // toPlainText() would alter, come back as the same bytes.
    void textComesBackByteForByte_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("paragraph separator") << QByteArray("a\xe2\x80\xa9"
                                                           "b");
        QTest::newRow("line separator") << QByteArray("a\xe2\x80\xa8"
                                                      "b");
        QTest::newRow("no-break space") << QByteArray("a\xc2\xa0"
                                                      "b");
        QTest::newRow("frame marks") << QByteArray("\xef\xb7\x90x\xef\xb7\x91");
        QTest::newRow("stray bytes") << QByteArray("caf\xe9\r\n\x81");
        QTest::newRow("tab and breaks") << QByteArray("\t1\r\n\r\n2\r\n");
    }
    void textComesBackByteForByte()
    {
        QFETCH(QByteArray, bytes);
        EditorWindow w;
        w.editor->loadText(NoteCodec::fromBytes(bytes).text);
        QCOMPARE(NoteCodec::toBytes(w.editor->text()), bytes);
        // And loading it again is recognised as the same text.
        QSignalSpy changes(w.editor, &QPlainTextEdit::textChanged);
        QVERIFY(!w.editor->loadText(NoteCodec::fromBytes(bytes).text));
        QCOMPARE(changes.size(), 0);
    }

    void paragraphSeparatorIsNotALineBreak()
    {
        EditorWindow w;
        w.editor->loadText(QStringLiteral("a") + QChar::ParagraphSeparator + QStringLiteral("b"));
        QCOMPARE(w.editor->document()->blockCount(), 1);
    }

    void focusLossReasons_data()
    {
        QTest::addColumn<int>("reason");
        QTest::addColumn<bool>("reported");
        QTest::newRow("tab") << int(Qt::TabFocusReason) << true;
        QTest::newRow("backtab") << int(Qt::BacktabFocusReason) << true;
        QTest::newRow("mouse") << int(Qt::MouseFocusReason) << true;
        QTest::newRow("program") << int(Qt::OtherFocusReason) << true;
        QTest::newRow("popup") << int(Qt::PopupFocusReason) << false;
        QTest::newRow("menu bar") << int(Qt::MenuBarFocusReason) << false;
    }
    void focusLossReasons()
    {
        QFETCH(int, reason);
        QFETCH(bool, reported);
        EditorWindow w;
        w.editor->setFocus();
        QSignalSpy left(w.editor, &NoteEditor::focusLeft);
        w.other->setFocus(Qt::FocusReason(reason));
        QCOMPARE(QApplication::focusWidget(), w.other);
        QCOMPARE(left.size(), reported ? 1 : 0);
    }

    void otherWindowsAndMenusAreNotAFocusLoss()
    {
        EditorWindow w;
        w.editor->setFocus();
        QSignalSpy left(w.editor, &NoteEditor::focusLeft);

        QTimer::singleShot(0, [] {
            if (QWidget *popup = QApplication::activePopupWidget())
                popup->close();
        });
        QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(5, 5), QPoint(5, 5));
        QApplication::sendEvent(w.editor->viewport(), &menu);
        QTRY_COMPARE(QApplication::focusWidget(), w.editor);

        QWidget another;
        another.show();
        QApplication::setActiveWindow(&another);
        QTRY_COMPARE(QApplication::activeWindow(), &another);
        QApplication::setActiveWindow(&w.window);
        QTRY_COMPARE(QApplication::focusWidget(), w.editor);

        QCOMPARE(left.size(), 0);
        w.other->setFocus(Qt::MouseFocusReason);
        QCOMPARE(left.size(), 1);
    }

    void disablingIsNotAFocusLoss()
    {
        EditorWindow w;
        w.editor->setFocus();
        QSignalSpy left(w.editor, &NoteEditor::focusLeft);
        w.editor->setEnabled(false);
        QVERIFY(!w.editor->hasFocus());
        QCOMPARE(left.size(), 0);
    }

    void tabMovesTheFocus()
    {
        EditorWindow w;
        w.editor->loadText(QStringLiteral("x"));
        w.editor->setFocus();
        QSignalSpy left(w.editor, &NoteEditor::focusLeft);
        QTest::keyClick(w.editor, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), w.other);
        QCOMPARE(w.editor->text(), QStringLiteral("x"));
        QCOMPARE(left.size(), 1);
    }
};

QTEST_MAIN(TestNoteEditor)
#include "tst_noteeditor.moc"
