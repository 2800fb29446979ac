#include "core/notecodec.h"
#include "notes/linepieces.h"
#include "notes/noteeditor.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QTextBlock>
#include <QTimer>

using namespace Qt::StringLiterals;

// Long lines are held in pieces that only the editor sees: whatever the pieces, the text, the
// bytes, the keys and the clipboard must behave as for the same text held in one block.
class TestLongLines : public QObject
{
    Q_OBJECT

public:
    // The ways of replacing a selection other than keys that delete it.
    enum class Replacement
    {
        MenuCut,
        MenuDelete,
        MenuPaste,
        PasteKey,
        InputMethod,
        TagInserted,
        DraggedAfter, // moved by a drag to a little after it
    };
    Q_ENUM(Replacement)

private:
    // A line without any break opportunity whose characters tell their offsets apart.
    static QString letters(qsizetype size)
    {
        QString text(size, Qt::Uninitialized);
        for (qsizetype i = 0; i < size; ++i)
            text[i] = QChar(char16_t(u'a' + i % 26));
        return text;
    }

    static qsizetype longestBlock(const QTextDocument *document)
    {
        qsizetype longest = 0;
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
            longest = std::max<qsizetype>(longest, block.length() - 1);
        return longest;
    }

    struct Editor
    {
        NoteEditor editor;
        Editor()
        {
            editor.resize(600, 400);
            editor.show();
            QApplication::setActiveWindow(&editor);
            (void)QTest::qWaitForWindowActive(&editor);
            editor.setFocus();
        }
        // Puts the caret at an offset of the note's text.
        void caretAt(qsizetype offset)
        {
            QTextCursor cursor(editor.document());
            for (QTextBlock block = editor.document()->begin(); block.isValid();
                 block = block.next()) {
                if (block.position() > 0 && !LinePieces::continuesPrevious(block))
                    --offset; // the line break
                if (offset <= block.length() - 1) {
                    cursor.setPosition(block.position() + int(offset));
                    break;
                }
                offset -= block.length() - 1;
            }
            editor.setTextCursor(cursor);
        }
    };

    // A row of the selections starting at a block start: its way and where it starts.
    static QByteArray rowFrom(const char *way, bool atPieceStart)
    {
        return way + QByteArray(atPieceStart ? ", from a piece's start" : ", from a line's start");
    }

private slots:
    void bytesComeBack_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray words = QByteArray("lorem ipsum dolor sit amet ").repeated(3000);
        QTest::newRow("no break opportunity") << QByteArray(100'000, 'w');
        QTest::newRow("words") << words;
        QTest::newRow("long and short lines") << "a\r\n" + words + "\r\n\r\nb\r\n" + words;
        // Characters that must not be split or that the document treats specially, spread so
        // that some land on the cuts.
        QByteArray special;
        while (special.size() < 60'000)
            special +=
                "x\xf0\x9f\x98\x80y\xcc\x81\xc2\xa0\xe2\x80\xa8\xe2\x80\xa9\xef\xb7\x90\x81\t";
        QTest::newRow("surrogates, marks, separators, stray bytes") << special;
        QTest::newRow("long line at the very end, no final break") << "x\r\n" + words.left(40'001);
    }
    void bytesComeBack()
    {
        QFETCH(QByteArray, bytes);
        Editor e;
        QVERIFY(e.editor.loadText(NoteCodec::fromBytes(bytes).text));
        QVERIFY(longestBlock(e.editor.document()) <= LinePieces::LongLine);
        QVERIFY(!e.editor.document()->isUndoAvailable());
        QCOMPARE(NoteCodec::toBytes(e.editor.text()), bytes);
        QVERIFY(!e.editor.loadText(NoteCodec::fromBytes(bytes).text));
    }

    void wordsWrapBetweenWordsAtACut()
    {
        Editor e;
        const QString text = QStringLiteral("lorem ipsum dolor sit amet ").repeated(2000);
        e.editor.loadText(text);
        const QTextBlock first = e.editor.document()->begin();
        QVERIFY(first.next().isValid());
        QVERIFY(first.text().endsWith(u' '));
    }

    // Each key at the break between the first two pieces, and what the text becomes.
    void keysAtAPieceBreak_data()
    {
        QTest::addColumn<int>("caret"); // an offset from the first cut
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<int>("editAt"); // from the first cut
        QTest::addColumn<int>("removed");
        QTest::addColumn<QString>("inserted");
        const int x = Qt::Key_X;
        const int shiftRight = (Qt::ShiftModifier | Qt::Key_Right).toCombined();
        QTest::newRow("right then type") << 0 << QList<int>{Qt::Key_Right, x} << 1 << 0 << "x";
        QTest::newRow("left then type") << 0 << QList<int>{Qt::Key_Left, x} << -1 << 0 << "x";
        QTest::newRow("backspace") << 0 << QList<int>{Qt::Key_Backspace} << -1 << 1 << "";
        QTest::newRow("delete") << 0 << QList<int>{Qt::Key_Delete} << 0 << 1 << "";
        QTest::newRow("select across and type")
            << -1 << QList<int>{shiftRight, shiftRight, x} << -1 << 2 << "x";
        QTest::newRow("enter at the break") << 0 << QList<int>{Qt::Key_Return} << 0 << 0 << "\n";
        QTest::newRow("enter inside a piece")
            << 5 << QList<int>{Qt::Key_Return, x} << 5 << 0 << "\nx";
    }
    void keysAtAPieceBreak()
    {
        QFETCH(int, caret);
        QFETCH(QList<int>, keys);
        QFETCH(int, editAt);
        QFETCH(int, removed);
        QFETCH(QString, inserted);
        Editor e;
        const QString original = letters(50'000);
        e.editor.loadText(original);
        const qsizetype cut = LinePieces::cuts(original).first();
        // The caret at the cut sits at the end of the first piece; the same offset from the
        // start of the second piece must behave the same.
        for (const bool atEnd : {true, false}) {
            e.editor.loadText(QString());
            e.editor.loadText(original);
            if (atEnd || caret != 0) {
                e.caretAt(cut + caret);
            } else {
                QTextCursor second(e.editor.document()->begin().next());
                e.editor.setTextCursor(second);
            }
            for (const int key : keys)
                QTest::keyClick(&e.editor, Qt::Key(key & ~Qt::KeyboardModifierMask),
                                Qt::KeyboardModifiers(key & Qt::KeyboardModifierMask));
            QString expected = original;
            expected.replace(cut + editAt, removed, inserted);
            QCOMPARE(e.editor.text(), expected);
            // One undo step per edit, back to the note as loaded.
            while (e.editor.document()->isUndoAvailable())
                e.editor.undo();
            QCOMPARE(e.editor.text(), original);
        }
    }

    // Ctrl+Left and Ctrl+Right (with Shift too) near a cut stop where they stop in the same
    // line held in one block: every press moves, a word cut in two is one word.
    void wordMovesOverACut_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("start"); // an offset from the first cut
        QTest::addColumn<bool>("forward");
        QTest::addColumn<bool>("selecting");
        const QString words = QStringLiteral("lorem ipsum dolor sit amet ").repeated(1500);
        // No blank in the second half of the first piece: the cut falls inside a word.
        const QString cutWord = QStringLiteral("alpha beta ") + QString(12'000, u'x') +
                                QStringLiteral(" omega psi ") + words;
        const QString cutPunctuation =
            QStringLiteral("alpha ") + QString(9000, u'.') + QStringLiteral("word, next ") + words;
        const QString cutBlanks =
            QStringLiteral("alpha") + QString(9000, u' ') + QStringLiteral("beta gamma ") + words;
        for (const bool forward : {true, false}) {
            for (const bool selecting : {false, true}) {
                const QByteArray how =
                    QByteArray(forward ? "right" : "left") + (selecting ? " selecting" : "");
                const int from = forward ? -14 : 14;
                QTest::newRow(QByteArray("cut after a blank, " + how).constData())
                    << words << from << forward << selecting;
                QTest::newRow(QByteArray("cut inside a word, " + how).constData())
                    << cutWord << (forward ? -8190 : 3820) << forward << selecting;
                QTest::newRow(QByteArray("cut inside punctuation, " + how).constData())
                    << cutPunctuation << (forward ? -8190 : 820) << forward << selecting;
                QTest::newRow(QByteArray("cut inside blanks, " + how).constData())
                    << cutBlanks << (forward ? -8190 : 820) << forward << selecting;
                QTest::newRow(QByteArray("caret at the cut, " + how).constData())
                    << words << 0 << forward << selecting;
            }
        }
    }
    void wordMovesOverACut()
    {
        QFETCH(QString, line);
        QFETCH(int, start);
        QFETCH(bool, forward);
        QFETCH(bool, selecting);
        const QString text = QStringLiteral("first line\n") + line + QStringLiteral("\nlast");
        Editor e;
        e.editor.loadText(text);
        QVERIFY(e.editor.note()->isPieced());
        const qsizetype cut = 11 + LinePieces::cuts(line).first();
        // The same text in one block per line, moved through by Qt alone.
        QTextDocument whole(text);
        QTextCursor reference(&whole);
        reference.setPosition(int(cut + start));
        e.caretAt(cut + start);
        const auto moveMode = selecting ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor;
        const Qt::KeyboardModifiers modifiers =
            Qt::ControlModifier | (selecting ? Qt::ShiftModifier : Qt::NoModifier);
        for (int press = 1; press <= 3; ++press) {
            reference.movePosition(forward ? QTextCursor::NextWord : QTextCursor::PreviousWord,
                                   moveMode);
            QTest::keyClick(&e.editor, forward ? Qt::Key_Right : Qt::Key_Left, modifiers);
            const QTextCursor caret = e.editor.textCursor();
            QCOMPARE(e.editor.note()->textBetween(0, caret.position()).size(),
                     qsizetype(reference.position()));
            const QString selected =
                e.editor.note()->textBetween(caret.selectionStart(), caret.selectionEnd());
            QCOMPARE(selected, reference.selectedText());
        }
    }

    // Ctrl+Backspace and Ctrl+Delete near a cut delete what they delete in the same line held
    // in one block, each press one undo step; the break is neither a character nor a word
    // boundary, whichever side of it the caret sits on.
    void wordDeletionsOverACut_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("start");       // an offset from the first cut
        QTest::addColumn<bool>("afterBreak"); // at the cut: at the start of the next piece
        QTest::addColumn<bool>("forward");
        const QString words = QStringLiteral("lorem ipsum dolor sit amet ").repeated(1500);
        const QString cutWord = QStringLiteral("alpha beta ") + QString(12'000, u'x') +
                                QStringLiteral(" omega psi ") + words;
        const QString cutPunctuation =
            QStringLiteral("alpha ") + QString(9000, u'.') + QStringLiteral("word, next ") + words;
        const QString cutBlanks =
            QStringLiteral("alpha") + QString(9000, u' ') + QStringLiteral("beta gamma ") + words;
        // A piece that is one word: deleting it must not leave an empty piece behind.
        const QString wholePiece = QString(10'000, u'y') + u' ' + QString(8192, u'z') + u' ' +
                                   QString(8192, u'w') + QStringLiteral(" end");
        for (const bool forward : {false, true}) {
            const QByteArray how(forward ? ", delete" : ", backspace");
            const auto row = [&](const char *name, const QString &line, int start, bool after) {
                QTest::newRow(QByteArray(name + how).constData())
                    << line << start << after << forward;
            };
            row("between words, before the cut", words, -3, false);
            row("between words, at the cut", words, 0, false);
            row("between words, after the break", words, 0, true);
            row("between words, after the cut", words, 3, false);
            row("cut inside a word, before it", cutWord, -5, false);
            row("cut inside a word, at it", cutWord, 0, false);
            row("cut inside a word, after the break", cutWord, 0, true);
            row("cut inside a word, after it", cutWord, 5, false);
            row("cut inside punctuation", cutPunctuation, 0, true);
            row("cut inside punctuation, before it", cutPunctuation, -2, false);
            row("cut inside blanks, at it", cutBlanks, 0, false);
            row("cut inside blanks, after the break", cutBlanks, 0, true);
            row("cut inside blanks, after it", cutBlanks, 4, false);
            row("a piece that is one word, at its end", wholePiece, 8193, false);
            row("a piece that is one word, at its start", wholePiece, 0, true);
        }
    }
    void wordDeletionsOverACut()
    {
        QFETCH(QString, line);
        QFETCH(int, start);
        QFETCH(bool, afterBreak);
        QFETCH(bool, forward);
        const QString text = QStringLiteral("first line\n") + line + QStringLiteral("\nlast");
        Editor e;
        e.editor.loadText(text);
        QVERIFY(e.editor.note()->isPieced());
        const qsizetype cut = 11 + LinePieces::cuts(line).first();
        // The same text in one block per line, edited by Qt alone.
        QTextDocument whole(text);
        QTextCursor reference(&whole);
        reference.setPosition(int(cut + start));
        e.caretAt(cut + start);
        if (afterBreak) {
            QTextCursor next = e.editor.textCursor();
            QVERIFY(next.atBlockEnd() && LinePieces::continuesPrevious(next.block().next()));
            next.movePosition(QTextCursor::NextBlock);
            e.editor.setTextCursor(next);
        }
        QStringList before{text};
        for (int press = 1; press <= 3; ++press) {
            reference.movePosition(forward ? QTextCursor::NextWord : QTextCursor::PreviousWord,
                                   QTextCursor::KeepAnchor);
            reference.removeSelectedText();
            QTest::keyClick(&e.editor, forward ? Qt::Key_Delete : Qt::Key_Backspace,
                            Qt::ControlModifier);
            QCOMPARE(e.editor.text(), whole.toPlainText());
            QCOMPARE(e.editor.note()->textBetween(0, e.editor.textCursor().position()).size(),
                     qsizetype(reference.position()));
            // No piece is left empty, and none grows past what a line in one block may hold.
            for (QTextBlock block = e.editor.document()->begin(); block.isValid();
                 block = block.next()) {
                QVERIFY(block.length() > 1 || !LinePieces::continuesPrevious(block));
                QVERIFY(block.length() > 1 || !LinePieces::continuesPrevious(block.next()));
                QVERIFY(block.length() - 1 <= LinePieces::LongLine);
            }
            before << e.editor.text();
        }
        for (int press = 3; press >= 1; --press) {
            e.editor.undo();
            QCOMPARE(e.editor.text(), before[press - 1]);
        }
    }

    // A selection that starts where a block starts and ends past a break: deleting it keeps
    // what started there, the line (its break from the line before) or the piece.
    void selectionFromABlockStartDeleted_data()
    {
        QTest::addColumn<bool>("atPieceStart"); // else at the long line's start
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("typed");
        const QList<std::tuple<const char *, int, QString>> keys{
            {"delete", Qt::Key_Delete, QString()},
            {"backspace", Qt::Key_Backspace, QString()},
            {"typing over it", Qt::Key_X, u"x"_s},
            {"cut", (Qt::ControlModifier | Qt::Key_X).toCombined(), QString()},
        };
        for (const bool atPieceStart : {false, true}) {
            for (const auto &[name, key, typed] : keys)
                QTest::newRow(rowFrom(name, atPieceStart).constData())
                    << atPieceStart << key << typed;
        }
    }
    void selectionFromABlockStartDeleted()
    {
        QFETCH(bool, atPieceStart);
        QFETCH(int, key);
        QFETCH(QString, typed);
        const QString line = QStringLiteral("lorem ipsum dolor sit amet ").repeated(2000);
        const QString text = QStringLiteral("ab\n") + line + QStringLiteral("\nend");
        const QList<qsizetype> cuts = LinePieces::cuts(line);
        const qsizetype from = 3 + (atPieceStart ? cuts[0] : 0);
        const qsizetype to = 3 + (atPieceStart ? cuts[1] : cuts[0]) + 3;
        Editor e;
        e.editor.loadText(text);
        e.caretAt(to);
        QTextCursor cursor = e.editor.textCursor();
        e.caretAt(from);
        if (atPieceStart)
            e.editor.moveCursor(QTextCursor::NextBlock);
        QVERIFY(e.editor.textCursor().atBlockStart());
        cursor.setPosition(e.editor.textCursor().position(), QTextCursor::KeepAnchor);
        e.editor.setTextCursor(cursor);
        QCOMPARE(e.editor.note()->textBetween(cursor.selectionStart(), cursor.selectionEnd()),
                 text.mid(from, to - from));
        QTest::keyClick(&e.editor, Qt::Key(key & ~Qt::KeyboardModifierMask),
                        Qt::KeyboardModifiers(key & Qt::KeyboardModifierMask));
        QString expected = text;
        expected.replace(from, to - from, typed);
        QCOMPARE(e.editor.text(), expected);
        e.editor.undo();
        QCOMPARE(e.editor.text(), text);
    }

    // Every other way of replacing a selection that starts where a block starts and ends past
    // a break keeps what started there, as for the same text held in one block; undo and redo
    // give back each text exactly.
    void selectionFromABlockStartReplaced_data()
    {
        QTest::addColumn<Replacement>("replacement");
        QTest::addColumn<bool>("atPieceStart"); // over the line's end, else over its first cut
        QTest::addColumn<QString>("inserted");
        const QList<std::tuple<const char *, Replacement, QString>> ways{
            {"context menu's Cut", Replacement::MenuCut, QString()},
            {"context menu's Delete", Replacement::MenuDelete, QString()},
            {"context menu's Paste", Replacement::MenuPaste, u"pasted"_s},
            {"Ctrl+V", Replacement::PasteKey, u"pasted"_s},
            {"input method's text", Replacement::InputMethod, u"\u00fc"_s},
            {"tag inserted", Replacement::TagInserted, u"[tag]"_s},
            {"moved by a drag", Replacement::DraggedAfter, QString()},
        };
        // Drags need a windowing system that has them: x11_drag.sh runs this table on X and
        // checks that both drag rows ran there.
        const bool drags = QGuiApplication::platformName() == QLatin1String("xcb");
        for (const bool atPieceStart : {false, true}) {
            for (const auto &[name, replacement, inserted] : ways) {
                if (replacement == Replacement::DraggedAfter && !drags)
                    continue;
                QTest::newRow(rowFrom(name, atPieceStart).constData())
                    << replacement << atPieceStart << inserted;
            }
        }
    }
    void selectionFromABlockStartReplaced()
    {
        QFETCH(Replacement, replacement);
        QFETCH(bool, atPieceStart);
        QFETCH(QString, inserted);
        const QString line = QStringLiteral("lorem ipsum dolor sit amet ").repeated(2000);
        const QString text = QStringLiteral("ab\n") + line + QStringLiteral("\nend of the note");
        const QList<qsizetype> cuts = LinePieces::cuts(line);
        const qsizetype from = 3 + (atPieceStart ? cuts.last() : 0);
        const qsizetype to = atPieceStart ? 3 + line.size() + 1 + 2 : 3 + cuts[0] + 3;
        const qsizetype dropAt = to + 10; // where a drag moves it
        Editor e;
        e.editor.loadText(text);
        e.caretAt(from);
        if (atPieceStart)
            e.editor.moveCursor(QTextCursor::NextBlock);
        QTextCursor cursor = e.editor.textCursor();
        QVERIFY(cursor.atBlockStart());
        e.caretAt(to);
        cursor.setPosition(e.editor.textCursor().position(), QTextCursor::KeepAnchor);
        e.editor.setTextCursor(cursor);
        e.editor.centerCursor(); // the selection's end shown, and room around it
        QCOMPARE(e.editor.note()->textBetween(cursor.selectionStart(), cursor.selectionEnd()),
                 text.mid(from, to - from));
        QApplication::clipboard()->setText(inserted);
        switch (replacement) {
        case Replacement::MenuCut:
        case Replacement::MenuDelete:
        case Replacement::MenuPaste: {
            const QRect caret = e.editor.cursorRect();
            QContextMenuEvent menuEvent(QContextMenuEvent::Keyboard, caret.center(),
                                        e.editor.viewport()->mapToGlobal(caret.center()));
            QApplication::sendEvent(e.editor.viewport(), &menuEvent);
            auto *menu = e.editor.findChild<QMenu *>();
            QVERIFY(menu);
            const char *name = replacement == Replacement::MenuCut      ? "edit-cut"
                               : replacement == Replacement::MenuDelete ? "edit-delete"
                                                                        : "edit-paste";
            auto *item = menu->findChild<QAction *>(QLatin1String(name));
            QVERIFY(item);
            QVERIFY(item->isEnabled());
            item->trigger();
            menu->close();
            break;
        }
        case Replacement::PasteKey: {
            // As X gives the key: Ctrl+V's text is the control character, no printable one.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier, u"\x16"_s);
            QApplication::sendEvent(&e.editor, &press);
            break;
        }
        case Replacement::DraggedAfter: {
            // From the selection's last characters to a few after it, the moves and the
            // release given to the drag's own loop while it runs, with time for the drop
            // target's answers between them.
            const QPoint grab = e.editor.cursorRect().center() - QPoint(4, 0);
            QTextCursor target = e.editor.textCursor();
            target.setPosition(target.position() + int(dropAt - to));
            const QPoint drop = e.editor.cursorRect(target).center();
            QTest::mousePress(e.editor.viewport(), Qt::LeftButton, {}, grab);
            QVERIFY(e.editor.textCursor().hasSelection());
            bool released = false;
            QTimer::singleShot(0, &e.editor, [&e, grab, drop, &released] {
                QWidget *viewport = e.editor.viewport();
                for (const QPoint at : {grab + QPoint(0, 8), drop}) {
                    QMouseEvent move(QEvent::MouseMove, at, viewport->mapToGlobal(at), Qt::NoButton,
                                     Qt::LeftButton, {});
                    QApplication::sendEvent(viewport, &move);
                    QTest::qWait(150);
                }
                QMouseEvent release(QEvent::MouseButtonRelease, drop, viewport->mapToGlobal(drop),
                                    Qt::LeftButton, Qt::NoButton, {});
                QApplication::sendEvent(viewport, &release);
                released = true;
            });
            const QPoint away = grab + QPoint(0, 3 * QApplication::startDragDistance());
            QTest::mouseMove(e.editor.viewport(), away);
            QVERIFY(released);
            break;
        }
        case Replacement::InputMethod: {
            QInputMethodEvent commit;
            commit.setCommitString(inserted);
            QApplication::sendEvent(&e.editor, &commit);
            break;
        }
        case Replacement::TagInserted:
            e.editor.insertExactly(inserted);
            break;
        }
        QString expected = text;
        expected.replace(from, to - from, inserted);
        if (replacement == Replacement::DraggedAfter)
            expected.insert(dropAt - (to - from), text.mid(from, to - from));
        QTRY_COMPARE(e.editor.text(), expected);
        if (replacement == Replacement::MenuCut)
            QCOMPARE(QApplication::clipboard()->text(), text.mid(from, to - from));
        e.editor.undo();
        QCOMPARE(e.editor.text(), text);
        e.editor.redo();
        QCOMPARE(e.editor.text(), expected);
    }

    // A screen reader reads the note's lines; the breaks between pieces are none of them.
    void accessibleTextHasNoPieceBreaks()
    {
        Editor e;
        const QString line = QStringLiteral("lorem ipsum dolor sit amet ").repeated(2000);
        const QString text = QStringLiteral("ab\n") + line + QStringLiteral("\n") + line;
        e.editor.loadText(text);
        QVERIFY(e.editor.document()->blockCount() > 5);
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(&e.editor);
        QVERIFY(iface);
        QAccessibleTextInterface *reader = iface->textInterface();
        QVERIFY(reader);
        QCOMPARE(reader->characterCount(), int(text.size()));
        QCOMPARE(reader->text(0, reader->characterCount()), text);
        QCOMPARE(iface->text(QAccessible::Value), text);
        const qsizetype cut = 3 + LinePieces::cuts(line).first();
        for (const qsizetype offset : {qsizetype(0), cut - 1, cut, cut + 1, text.size() - 1}) {
            QCOMPARE(reader->text(int(offset), int(offset) + 1), text.mid(offset, 1));
            // The caret both ways.
            e.caretAt(offset);
            QCOMPARE(reader->cursorPosition(), int(offset));
            reader->setCursorPosition(int(offset));
            QCOMPARE(e.editor.note()->textBetween(0, e.editor.textCursor().position()),
                     text.left(offset));
        }
        // A selection over the cut, set and read back, and replaced as typing would.
        reader->setSelection(0, int(cut - 2), int(cut + 2));
        int from = -1;
        int to = -1;
        reader->selection(0, &from, &to);
        QCOMPARE(from, int(cut - 2));
        QCOMPARE(to, int(cut + 2));
        iface->editableTextInterface()->replaceText(int(cut - 2), int(cut + 2), u"XY"_s);
        QString expected = text;
        expected.replace(cut - 2, 4, u"XY"_s);
        QCOMPARE(e.editor.text(), expected);
        QCOMPARE(reader->characterCount(), int(expected.size()));
        // Words across the cut are found as in one line.
        int start = -1;
        int end = -1;
        const QString word =
            reader->textAtOffset(int(cut), QAccessible::WordBoundary, &start, &end);
        QCOMPARE(word.trimmed(), expected.mid(start, end - start).trimmed());
        QVERIFY(start <= cut - 2 && end >= cut);
    }

    void editsAcrossPiecesUndoAndRedo()
    {
        Editor e;
        const QString original = letters(40'000);
        e.editor.loadText(original);
        const qsizetype cut = LinePieces::cuts(original).first();
        // A selection over the break, replaced by lines typed in by a paste.
        e.caretAt(cut - 3);
        QTextCursor cursor = e.editor.textCursor();
        cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor, 7);
        e.editor.setTextCursor(cursor);
        QApplication::clipboard()->setText(QStringLiteral("1\n2\r\n3"));
        e.editor.paste();
        QString expected = original;
        expected.replace(cut - 3, 6, QStringLiteral("1\n2\n3"));
        QCOMPARE(e.editor.text(), expected);
        e.editor.undo();
        QCOMPARE(e.editor.text(), original);
        e.editor.redo();
        QCOMPARE(e.editor.text(), expected);
        // Lines inserted inside a piece after the first: the lines after the first are lines
        // of their own, not pieces of the line they went into.
        e.editor.undo();
        e.caretAt(cut + 10);
        e.editor.insertExactly(QStringLiteral("1\n2\r\n3"));
        expected = original;
        expected.insert(cut + 10, QStringLiteral("1\n2\n3"));
        QCOMPARE(e.editor.text(), expected);
        // Deleting a whole piece and its neighbours' ends keeps the later pieces joined.
        e.editor.undo();
        e.caretAt(cut - 1);
        cursor = e.editor.textCursor();
        cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor);
        cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor);
        cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
        e.editor.setTextCursor(cursor);
        const qsizetype selected = cursor.selectionEnd() - cursor.selectionStart() - 2;
        QTest::keyClick(&e.editor, Qt::Key_Delete);
        expected = original;
        expected.remove(cut - 1, selected);
        QCOMPARE(e.editor.text(), expected);
        e.editor.undo();
        QCOMPARE(e.editor.text(), original);
    }

    void copyLeavesThePieceBreaksOut()
    {
        Editor e;
        const QString original = letters(40'000);
        e.editor.loadText(original);
        e.editor.selectAll();
        e.editor.copy();
        QCOMPARE(QApplication::clipboard()->text(), original);
        QCOMPARE(e.editor.toPlainText(), original);
    }

    // A long line that comes in by a paste or a tag goes in as pieces, in one undo step.
    void longInsertionsArePieced_data()
    {
        QTest::addColumn<bool>("paste");
        QTest::newRow("paste") << true;
        QTest::newRow("tag") << false;
    }
    void longInsertionsArePieced()
    {
        QFETCH(bool, paste);
        Editor e;
        e.editor.loadText(QStringLiteral("ab\ncd"));
        e.caretAt(1);
        const QString inserted = letters(100'000);
        if (paste) {
            QApplication::clipboard()->setText(inserted);
            e.editor.paste();
        } else {
            e.editor.insertExactly(inserted);
        }
        QCOMPARE(e.editor.text(), QStringLiteral("a") + inserted + QStringLiteral("b\ncd"));
        QVERIFY(longestBlock(e.editor.document()) <= LinePieces::LongLine);
        QTest::keyClick(&e.editor, Qt::Key_X);
        QCOMPARE(e.editor.text(), QStringLiteral("a") + inserted + QStringLiteral("xb\ncd"));
        e.editor.undo();
        e.editor.undo();
        QCOMPARE(e.editor.text(), QStringLiteral("ab\ncd"));
    }

    // A tag holding U+2029 keeps it as the tag file's bytes; the document would take it as a
    // line break.
    void insertedParagraphSeparatorKeepsItsBytes()
    {
        Editor e;
        e.editor.loadText(QStringLiteral("ab"));
        e.caretAt(1);
        e.editor.insertExactly(QStringLiteral("x") + QChar::ParagraphSeparator);
        QCOMPARE(NoteCodec::toBytes(e.editor.text()), QByteArray("ax\xe2\x80\xa9"
                                                                 "b"));
    }

    // A place in the note (line, and column as the note's own text counts it) and a document
    // position map onto each other whatever pieces and shown bytes lie before it: around every
    // cut, and at steps over the whole text.
    void placesMapToPositions()
    {
        const QString separator(QChar::ParagraphSeparator);
        const QString text = QStringLiteral("short\n") + letters(30'000) + QStringLiteral("\n") +
                             separator + letters(20'000) + separator + QStringLiteral("x\n\nend");
        NoteDocument note;
        note.load(text);
        QVERIFY(note.isPieced());
        QList<qsizetype> offsets;
        for (qsizetype offset = 0; offset <= text.size(); offset += 997)
            offsets << offset;
        for (qsizetype lineStart = 0; lineStart <= text.size();) {
            qsizetype end = text.indexOf(u'\n', lineStart);
            if (end < 0)
                end = text.size();
            for (const qsizetype cut :
                 LinePieces::cuts(QStringView(text).mid(lineStart, end - lineStart)))
                for (qsizetype near = -2; near <= 2; ++near)
                    offsets << lineStart + cut + near;
            offsets << end;
            lineStart = end + 1;
        }
        for (const qsizetype offset : std::as_const(offsets)) {
            const QStringView before = QStringView(text).left(offset);
            const NotePlace place{int(before.count(u'\n')),
                                  int(offset - (before.lastIndexOf(u'\n') + 1))};
            const int position = note.position(place);
            QVERIFY2(position >= 0, qPrintable(QString::number(offset)));
            QCOMPARE(note.textBetween(0, position), NoteDocument::displayForm(before.toString()));
            const NotePlace back = note.place(position);
            QCOMPARE(back.line, place.line);
            QCOMPARE(back.column, place.column);
        }
        // Past a line's end, and past the last line, there is no such place.
        QCOMPARE(note.position({0, 6}), -1);
        QCOMPARE(note.position({5, 0}), -1);
    }
};

QTEST_MAIN(TestLongLines)
#include "tst_longlines.moc"
