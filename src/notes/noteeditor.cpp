#include "notes/noteeditor.h"

#include "core/notecodec.h"
#include "notes/linepieces.h"
#include "notes/noteaccessibility.h"
#include "widgets/shortcutdispatch.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDeadlineTimer>
#include <QDropEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextDocument>

#include <memory>
#include <optional>

NoteEditor::NoteEditor(QWidget *parent) : QPlainTextEdit(parent), m_note(new NoteDocument)
{
    // Before the editor announces itself to a screen reader, which would keep Qt's interface.
    NoteAccessibility::install();
    // Given its parent once m_note is set: the child event reaches event(), which asks it.
    m_note->setParent(this);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setTabChangesFocus(true);
    m_note->takeSettingsOf(document());
    setDocument(m_note->document());
    connect(m_note, &NoteDocument::documentReplaced, this, [this](QTextDocument *fresh) {
        // Nothing the editor shows may be heard as an edit while it changes documents.
        const QSignalBlocker quiet(this);
        setDocument(fresh);
    });
    // No edit may reach a document that holds only part of the note.
    connect(m_note, &NoteDocument::loadingChanged, this, [this](bool loading) {
        setReadOnly(loading);
        if (!loading)
            m_heldGesture.reset();
    });
    NoteAccessibility::follow(this);
}

NoteEditor::~NoteEditor() = default;

bool NoteEditor::loadText(const QString &text)
{
    return showText(text, false);
}

bool NoteEditor::reloadText(const QString &text)
{
    return showText(text, true);
}

bool NoteEditor::showText(const QString &text, bool reload)
{
    bool changed = false;
    {
        const QSignalBlocker quiet(this);
        changed = reload ? m_note->reload(text) : m_note->load(text);
        // The caret went along with the text as it went in; a note opens at its start.
        if (changed)
            setTextCursor(QTextCursor(document()));
    }
    if (changed)
        emit textChanged();
    return changed;
}

void NoteEditor::openFile(const QString &path)
{
    NoteCodec::Note note = NoteCodec::read(path);
    loadText(note.text);
    m_note->setBase(note.text);
    setOrigin({path, std::move(note.tail), note.stamp});
}

void NoteEditor::clearSilently()
{
    const QSignalBlocker quiet(this);
    m_note->clear();
}

void NoteEditor::insertExactly(const QString &text)
{
    // A tag inserted while a large note goes in takes its turn behind the keys typed before.
    if (m_note->holdsInput()) {
        holdForLoad([this, text] { insertExactly(text); });
        return;
    }
    QTextCursor cursor = textCursor();
    m_note->insertExactly(cursor, text);
    // A drop inserts inside an edit block of the text control's, with the layout not yet told
    // of the source text it removed: the caret is set once the drop is done (viewportEvent).
    if (m_dropping) {
        m_droppedCaret = cursor;
        return;
    }
    setTextCursor(cursor);
    ensureCursorVisible();
}

void NoteEditor::selectMatch(const NoteMatch &match)
{
    // The match may lie in the part still to come; a selection is no edit of the note.
    if (m_note->holdsInput()) {
        holdForLoad([this, match] { selectMatch(match); }, false);
        return;
    }
    QTextCursor cursor(document());
    // Found in the note's name only: the note from its start.
    if (match.place.line < 0) {
        setTextCursor(cursor);
        centerCursor();
        return;
    }
    const int from = m_note->position(match.place);
    const int to = m_note->position({match.place.line, match.place.column + match.length});
    if (from >= 0 && to >= from &&
        m_note->textBetween(from, to).compare(match.text, Qt::CaseInsensitive) == 0) {
        cursor.setPosition(from);
        cursor.setPosition(to, QTextCursor::KeepAnchor);
    } else {
        // The note changed after the search: its first match then, if it still has one.
        const QTextCursor found = document()->find(match.text);
        if (!found.isNull())
            cursor = found;
    }
    setTextCursor(cursor);
    centerCursor();
}

QMimeData *NoteEditor::createMimeDataFromSelection() const
{
    const QTextCursor cursor = textCursor();
    return m_note->mimeData(cursor.selectionStart(), cursor.selectionEnd());
}

bool NoteEditor::canInsertFromMimeData(const QMimeData *source) const
{
    return NoteDocument::hasText(source);
}

void NoteEditor::insertFromMimeData(const QMimeData *source)
{
    finishLoading();
    if (isReadOnly() || !NoteDocument::hasText(source))
        return;
    insertExactly(NoteDocument::textOf(source));
}

namespace {

// The plain form of QTextDocument::toPlainText() and of a plain copy.
QString plainForm(QString text)
{
    for (QChar &c : text) {
        if (c == QChar::LineSeparator)
            c = u'\n';
        else if (c == QChar::Nbsp)
            c = u' ';
    }
    return text;
}

// One word move in a long line, stopping where Qt stops in the same line held in one block;
// qtMove makes one of Qt's own word moves on the cursor. Qt's moves stop at the end of every
// block, and the next one only crosses the break to the same place of the note, so a word cut
// by a piece break took two stops. The move goes on over a break unless a word starts right
// at it, and a word starting there is shown at the start of the next piece.
template <typename QtMove>
void moveOneWord(const NoteDocument &note, QTextCursor &cursor, bool forward,
                 QTextCursor::MoveMode mode, QtMove qtMove)
{
    note.stepOverPieceBreaks(cursor, forward, mode);
    for (;;) {
        qtMove(cursor);
        const QTextBlock block = cursor.block();
        if (forward && cursor.atBlockEnd() && LinePieces::continuesPrevious(block.next())) {
            note.stepOverPieceBreaks(cursor, true, mode);
            if (LinePieces::wordStartsAt(cursor.block()))
                return;
        } else if (!forward && cursor.atBlockStart() && LinePieces::continuesPrevious(block) &&
                   !LinePieces::wordStartsAt(block)) {
            note.stepOverPieceBreaks(cursor, false, mode);
        } else {
            return;
        }
    }
}

// Qt deleting from a block's start over a break leaves the later block's format there (see
// LinePieces::StartKeeper). cursor's edit puts back what started at position before the
// deletion (LinePieces::pieceStartAt).
void keepBlockStart(QTextCursor &cursor, int position, std::optional<bool> wasPiece)
{
    if (!wasPiece || LinePieces::pieceStartAt(cursor.document(), position) != !*wasPiece)
        return;
    cursor.setPosition(position);
    cursor.setBlockFormat(LinePieces::marked(cursor.blockFormat(), *wasPiece));
}

} // namespace

QString NoteEditor::toPlainText() const
{
    if (!m_note->isPieced() && !isLoading())
        return QPlainTextEdit::toPlainText();
    return plainForm(text());
}

bool NoteEditor::event(QEvent *event)
{
    if (m_note->holdsInput() && holdInput(event, false))
        return true;
    // An input method's text replaces the selection.
    if (event->type() == QEvent::InputMethod && m_note->isPieced()) {
        LinePieces::StartKeeper keeper(textCursor());
        const bool taken = QPlainTextEdit::event(event);
        keeper.keep();
        return taken;
    }
    return QPlainTextEdit::event(event);
}

bool NoteEditor::viewportEvent(QEvent *event)
{
    if (m_note->holdsInput() && holdInput(event, true))
        return true;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::DragLeave:
    case QEvent::Drop:
        // The text control keeps the word or line last selected by a double or triple click,
        // and the drop position, as cursors into the document they were made in, and lets
        // them go on the next mouse or drag event. A cursor let go while its document is
        // being freed on the disposer's thread would race with that teardown.
        m_note->waitUntilFreed();
        break;
    default:
        break;
    }
    // A drag that moves the selection removes it, within the editor at the drop and to
    // another program once the drag, started by a move, ends.
    if (event->type() == QEvent::Drop || event->type() == QEvent::MouseMove) {
        LinePieces::StartKeeper keeper(m_note->isPieced() ? textCursor() : QTextCursor());
        m_dropping = event->type() == QEvent::Drop;
        const bool taken = QPlainTextEdit::viewportEvent(event);
        m_dropping = false;
        keeper.keep();
        if (m_droppedCaret) {
            setTextCursor(*m_droppedCaret);
            m_droppedCaret.reset();
            ensureCursorVisible();
        }
        return taken;
    }
    return QPlainTextEdit::viewportEvent(event);
}

void NoteEditor::contextMenuEvent(QContextMenuEvent *event)
{
    // As Qt shows it, but its Cut, Delete and Paste remove the selection the menu was opened
    // on: what started there is kept once the item has done its work.
    QMenu *menu = createStandardContextMenu(event->pos());
    if (!menu)
        return;
    menu->setAttribute(Qt::WA_DeleteOnClose);
    if (m_note->isPieced()) {
        // After each item's own slot: the menu's triggered() comes before it.
        auto keeper = std::make_shared<LinePieces::StartKeeper>(textCursor());
        for (QAction *item : menu->actions())
            connect(item, &QAction::triggered, this, [keeper] { keeper->keep(); });
    }
    menu->popup(event->globalPos());
}

// Whether a key pressed while a large note goes in waits for it.
bool NoteEditor::keyWaits(const QKeyEvent *key) const
{
    // A modifier pressed alone edits nothing, and the keys it goes with carry it: held, it
    // would mark the note edited (Shift of Shift+F3).
    if (ShortcutDispatch::isModifier(key->key()))
        return false;
    // Tab moves on to the next control at once, unless keys typed before it wait.
    return !((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) &&
             !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) &&
             !m_note->hasHeldEdits());
}

// A drag (DragMoveEvent is a DropEvent) is offered a copy, and its drop waits for the load.
void NoteEditor::holdDrop(QDropEvent *event)
{
    const bool copies =
        NoteDocument::hasText(event->mimeData()) && (event->possibleActions() & Qt::CopyAction);
    if (event->type() != QEvent::Drop) {
        if (copies) {
            event->setDropAction(Qt::CopyAction);
            event->accept();
        } else {
            event->ignore();
        }
        return;
    }
    if (!copies)
        return;
    event->setDropAction(Qt::CopyAction);
    event->accept();
    // The drag's data goes with the drop: the text is kept, and the place as a cursor,
    // which follows the edits held before it.
    holdForLoad([this, text = NoteDocument::textOf(event->mimeData()),
                 at = cursorForPosition(event->position().toPoint())] {
        setTextCursor(at);
        insertExactly(text);
    });
}

// The events that may edit the text, or move to a part of it still to come (Ctrl+End), wait
// while a large note goes in: forcing the rest in would stop the window for up to a second.
// Whether the event was held (or answered) here.
bool NoteEditor::holdInput(QEvent *event, bool onViewport)
{
    switch (event->type()) {
    case QEvent::ShortcutOverride: {
        // Answered as the editor will answer it once the note is in, so a key the editor takes
        // then is not taken by a shortcut now.
        const Qt::TextInteractionFlags flags = textInteractionFlags();
        setTextInteractionFlags(Qt::TextEditorInteraction);
        QPlainTextEdit::event(event);
        setTextInteractionFlags(flags);
        return true;
    }
    case QEvent::KeyPress:
        if (!keyWaits(static_cast<const QKeyEvent *>(event)))
            return false;
        break;
    case QEvent::InputMethod:
    case QEvent::ContextMenu:
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
        return onViewport && holdMouse(static_cast<QMouseEvent *>(event));
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        holdDrop(static_cast<QDropEvent *>(event));
        return true;
    default:
        return false;
    }
    holdForLoad([this, onViewport, held = std::shared_ptr<QEvent>(event->clone())] {
        if (onViewport)
            viewportEvent(held.get());
        else
            this->event(held.get());
    });
    event->accept();
    return true;
}

// A press, a double or triple click, or a drag with the left button, held with its places
// kept as cursors, which follow the edits held before it. A drag extends the selection by the
// unit its press selected, from the word or line it started on.
struct NoteEditor::HeldGesture
{
    enum class Unit
    {
        Character,
        Word,
        Line
    };
    Unit unit = Unit::Character;
    bool pressed = true;
    // Until when and where a press makes a triple click of a double click, as the text
    // control counts it: from when the double click was given, not from when it is applied.
    QDeadlineTimer tripleClickUntil;
    QPointF doubleClickAt;
    // What the press selected, as applied.
    int from = 0;
    int to = 0;

    // The word, or the line with its line break, at cursor, as the text control selects them.
    QTextCursor span(QTextCursor cursor) const
    {
        if (unit == Unit::Word) {
            if (cursor.block().length() > 1)
                cursor.select(QTextCursor::WordUnderCursor);
        } else if (unit == Unit::Line) {
            cursor.movePosition(QTextCursor::StartOfBlock);
            cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
            cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor);
        }
        return cursor;
    }
};

// A click or a drag after input that waits would move the caret at once, and the keys typed
// before it would land where it went. It waits its turn instead and is then applied as the
// text control would have taken it. With nothing waiting it acts at once: the part of the
// note shown takes clicks while the rest goes in. Whether the event was taken here.
bool NoteEditor::holdMouse(QMouseEvent *mouse)
{
    using Unit = HeldGesture::Unit;
    const QEvent::Type type = mouse->type();
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) {
        if (mouse->button() != Qt::LeftButton || !m_note->hasHeldInput())
            return false;
    } else if (!m_heldGesture || !m_heldGesture->pressed) {
        return false;
    }
    if (type == QEvent::MouseButtonRelease) {
        if (mouse->button() != Qt::LeftButton)
            return false;
        m_heldGesture->pressed = false;
        mouse->accept();
        return true;
    }
    if (type == QEvent::MouseMove && !(mouse->buttons() & Qt::LeftButton))
        return false;
    mouse->accept();
    const QTextCursor at = cursorForPosition(mouse->position().toPoint());
    if (type == QEvent::MouseMove) {
        holdForLoad(
            [this, gesture = m_heldGesture, at] {
                QTextCursor cursor = textCursor();
                if (gesture->unit == Unit::Character) {
                    cursor.setPosition(at.position(), QTextCursor::KeepAnchor);
                } else if (at.position() < gesture->from) {
                    cursor.setPosition(gesture->to);
                    cursor.setPosition(gesture->span(at).selectionStart(), QTextCursor::KeepAnchor);
                } else {
                    cursor.setPosition(gesture->from);
                    cursor.setPosition(std::max(gesture->to, gesture->span(at).selectionEnd()),
                                       QTextCursor::KeepAnchor);
                }
                setTextCursor(cursor);
                ensureCursorVisible();
            },
            false);
        return true;
    }
    auto gesture = std::make_shared<HeldGesture>();
    if (type == QEvent::MouseButtonDblClick) {
        gesture->unit = Unit::Word;
        gesture->tripleClickUntil.setRemainingTime(QApplication::doubleClickInterval());
        gesture->doubleClickAt = mouse->position();
    } else if (m_heldGesture && m_heldGesture->unit == Unit::Word &&
               !m_heldGesture->tripleClickUntil.hasExpired() &&
               (mouse->position() - m_heldGesture->doubleClickAt).manhattanLength() <
                   QApplication::startDragDistance()) {
        gesture->unit = Unit::Line;
    }
    m_heldGesture = gesture;
    const bool extend =
        gesture->unit == Unit::Character && (mouse->modifiers() & Qt::ShiftModifier);
    holdForLoad(
        [this, gesture, at, extend] {
            QTextCursor cursor = gesture->span(at);
            if (extend) {
                cursor = textCursor();
                cursor.setPosition(at.position(), QTextCursor::KeepAnchor);
            }
            gesture->from = cursor.selectionStart();
            gesture->to = cursor.selectionEnd();
            setTextCursor(cursor);
            ensureCursorVisible();
        },
        false);
    return true;
}

void NoteEditor::whenInputApplies(std::function<void()> then, bool edits)
{
    if (m_note->holdsInput())
        holdForLoad(std::move(then), edits);
    else
        then();
}

void NoteEditor::holdForLoad(std::function<void()> input, bool edits)
{
    const bool firstEdit = edits && !m_note->hasHeldEdits();
    m_note->hold(std::move(input), edits);
    // Held input that may edit is an edit on its way: the save commands wake, and whatever
    // writes or leaves the note applies it first (applyHeldInput).
    if (firstEdit)
        emit textChanged();
}

void NoteEditor::focusOutEvent(QFocusEvent *event)
{
    QPlainTextEdit::focusOutEvent(event);
    // Another window taking over (an application switch, a message box, the window closing),
    // the editor's own context menu and the menu bar are not a move to another control.
    switch (event->reason()) {
    case Qt::ActiveWindowFocusReason:
    case Qt::PopupFocusReason:
    case Qt::MenuBarFocusReason:
        return;
    default:
        break;
    }
    // Disabling the editor moves the focus away too; the program does that when it takes the
    // note away (after emptying the editor, before forgetting the note), and a save then
    // would write the emptied editor over the note.
    if (!isEnabled())
        return;
    const QWidget *next = QApplication::focusWidget();
    if (next && next->window() != window())
        return;
    emit focusLeft();
}

void NoteEditor::keyPressEvent(QKeyEvent *event)
{
    if (!m_note->isPieced() || isReadOnly()) {
        QPlainTextEdit::keyPressEvent(event);
        return;
    }
    if (event == QKeySequence::InsertParagraphSeparator) {
        QTextCursor cursor = textCursor();
        m_note->breakLine(cursor);
        setTextCursor(cursor);
        ensureCursorVisible();
        event->accept();
        return;
    }
    if (deleteWord(event) || moveOverWords(event))
        return;
    stepOverPieceBreak(event);
    LinePieces::StartKeeper keeper(textCursor());
    QPlainTextEdit::keyPressEvent(event);
    keeper.keep();
    if (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete) {
        QTextCursor cursor = textCursor();
        if (m_note->dropEmptyPiece(cursor))
            setTextCursor(cursor);
    }
}

// A break between two pieces is no character of the note: moving or deleting one character
// across it must reach the character on its other side.
void NoteEditor::stepOverPieceBreak(QKeyEvent *event)
{
    const bool selecting =
        event == QKeySequence::SelectNextChar || event == QKeySequence::SelectPreviousChar;
    const bool forward = event == QKeySequence::MoveToNextChar ||
                         event == QKeySequence::SelectNextChar || event == QKeySequence::Delete;
    const bool backward =
        event == QKeySequence::MoveToPreviousChar || event == QKeySequence::SelectPreviousChar ||
        (event->key() == Qt::Key_Backspace && !(event->modifiers() & ~Qt::ShiftModifier));
    if (!forward && !backward)
        return;
    QTextCursor cursor = textCursor();
    // Without Shift a selection is dropped or deleted as it is; Qt does not move past it.
    if (cursor.hasSelection() && !selecting)
        return;
    if (m_note->stepOverPieceBreaks(cursor, forward,
                                    selecting ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor))
        setTextCursor(cursor);
}

// Ctrl+Backspace and Ctrl+Delete take what a word move passes over in the same line held in
// one block: Qt's own would stop at a piece break, or take the break alone and delete nothing
// of the note.
bool NoteEditor::deleteWord(QKeyEvent *event)
{
    const bool forward = event == QKeySequence::DeleteEndOfWord;
    if (!forward && event != QKeySequence::DeleteStartOfWord)
        return false;
    QTextCursor cursor = textCursor();
    // A selection goes as it is, as Qt deletes it.
    if (cursor.hasSelection())
        return false;
    const auto move = forward ? QTextCursor::NextWord : QTextCursor::PreviousWord;
    moveOneWord(*m_note, cursor, forward, QTextCursor::KeepAnchor,
                [move](QTextCursor &c) { c.movePosition(move, QTextCursor::KeepAnchor); });
    // The breaks at the ends of the stretch stay, so no piece grows by the deletion.
    int from = cursor.selectionStart();
    int to = cursor.selectionEnd();
    QTextCursor edge(document());
    edge.setPosition(from);
    if (m_note->stepOverPieceBreaks(edge, true, QTextCursor::MoveAnchor) && edge.position() <= to)
        from = edge.position();
    edge.setPosition(to);
    if (m_note->stepOverPieceBreaks(edge, false, QTextCursor::MoveAnchor) &&
        edge.position() >= from)
        to = edge.position();
    const std::optional<bool> wasPiece = LinePieces::pieceStartAt(document(), from);
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    keepBlockStart(cursor, from, wasPiece);
    // A piece left empty would show as a line the note does not have: it goes with a break
    // beside it.
    if (cursor.block().length() == 1) {
        if (LinePieces::continuesPrevious(cursor.block())) {
            cursor.deletePreviousChar();
        } else if (LinePieces::continuesPrevious(cursor.block().next())) {
            cursor.deleteChar();
            keepBlockStart(cursor, from, false);
        }
    }
    cursor.endEditBlock();
    setTextCursor(cursor);
    ensureCursorVisible();
    event->accept();
    return true;
}

// Ctrl+Left and Ctrl+Right. Qt still makes each step, so its selection handling holds;
// right-to-left text keeps Qt's own moves.
bool NoteEditor::moveOverWords(QKeyEvent *event)
{
    const bool selecting =
        event == QKeySequence::SelectNextWord || event == QKeySequence::SelectPreviousWord;
    const bool forward =
        event == QKeySequence::MoveToNextWord || event == QKeySequence::SelectNextWord;
    if (!forward && !selecting && event != QKeySequence::MoveToPreviousWord)
        return false;
    QTextCursor cursor = textCursor();
    if (cursor.block().textDirection() != Qt::LeftToRight)
        return false;
    const auto mode = selecting ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor;
    moveOneWord(*m_note, cursor, forward, mode, [this, event](QTextCursor &c) {
        if (c != textCursor())
            setTextCursor(c);
        QPlainTextEdit::keyPressEvent(event);
        c = textCursor();
    });
    if (cursor != textCursor())
        setTextCursor(cursor);
    ensureCursorVisible();
    return true;
}
