#include "notes/noteaccessibility.h"

#include "notes/linepieces.h"
#include "notes/noteeditor.h"

#include <QAccessibleWidget>
#include <QHash>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>
#include <memory>

namespace {

// Offsets are the document's positions with the breaks between pieces left out; every
// question is answered on the document through NoteDocument's mapping.
class NoteEditorInterface : public QAccessibleWidget,
                            public QAccessibleTextInterface,
                            public QAccessibleEditableTextInterface
{
public:
    explicit NoteEditorInterface(NoteEditor *editor)
        : QAccessibleWidget(editor, QAccessible::EditableText)
    {
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        if (type == QAccessible::EditableTextInterface)
            return static_cast<QAccessibleEditableTextInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.multiLine = true;
        s.selectableText = true;
        s.editable = !editor()->isReadOnly();
        s.readOnly = editor()->isReadOnly();
        return s;
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return text(0, characterCount());
        return QAccessibleWidget::text(t);
    }

    // --- text ---
    void selection(int selectionIndex, int *startOffset, int *endOffset) const override
    {
        *startOffset = *endOffset = 0;
        const QTextCursor cursor = editor()->textCursor();
        if (selectionIndex != 0 || !cursor.hasSelection())
            return;
        *startOffset = note()->offsetOf(cursor.selectionStart());
        *endOffset = note()->offsetOf(cursor.selectionEnd());
    }
    int selectionCount() const override { return editor()->textCursor().hasSelection() ? 1 : 0; }
    void addSelection(int startOffset, int endOffset) override
    {
        setSelection(0, startOffset, endOffset);
    }
    void removeSelection(int selectionIndex) override
    {
        if (selectionIndex != 0)
            return;
        QTextCursor cursor = editor()->textCursor();
        cursor.clearSelection();
        editor()->setTextCursor(cursor);
    }
    void setSelection(int selectionIndex, int startOffset, int endOffset) override
    {
        if (selectionIndex != 0)
            return;
        QTextCursor cursor = editor()->textCursor();
        cursor.setPosition(position(startOffset));
        cursor.setPosition(position(endOffset), QTextCursor::KeepAnchor);
        editor()->setTextCursor(cursor);
    }
    int cursorPosition() const override
    {
        return note()->offsetOf(editor()->textCursor().position());
    }
    void setCursorPosition(int offset) override
    {
        QTextCursor cursor = editor()->textCursor();
        cursor.setPosition(position(offset));
        editor()->setTextCursor(cursor);
    }
    QString text(int startOffset, int endOffset) const override
    {
        if (endOffset < startOffset)
            return QString();
        return LinePieces::textBetween(editor()->document(), position(startOffset),
                                       position(endOffset));
    }
    int characterCount() const override { return note()->offsetCount(); }
    QRect characterRect(int offset) const override
    {
        QTextCursor cursor(editor()->document());
        cursor.setPosition(position(offset));
        QRect r = editor()->cursorRect(cursor);
        const QString next = text(offset, offset + 1);
        r.setWidth(next.isEmpty() ? 1 : editor()->fontMetrics().horizontalAdvance(next));
        return QRect(editor()->viewport()->mapToGlobal(r.topLeft()), r.size());
    }
    int offsetAtPoint(const QPoint &point) const override
    {
        const QPoint local = editor()->viewport()->mapFromGlobal(point);
        if (!editor()->viewport()->rect().contains(local))
            return -1;
        return note()->offsetOf(editor()->cursorForPosition(local).position());
    }
    void scrollToSubstring(int startIndex, int endIndex) override
    {
        // The view follows the caret; a reader that asks for a stretch is taking the user there.
        QTextCursor cursor = editor()->textCursor();
        cursor.setPosition(position(endIndex));
        editor()->setTextCursor(cursor);
        cursor.setPosition(position(startIndex));
        editor()->setTextCursor(cursor);
    }
    QString attributes(int offset, int *startOffset, int *endOffset) const override
    {
        // Plain text: one run without attributes.
        Q_UNUSED(offset);
        *startOffset = 0;
        *endOffset = characterCount();
        return QString();
    }

    // --- editing, as typing would ---
    void deleteText(int startOffset, int endOffset) override
    {
        replaceText(startOffset, endOffset, QString());
    }
    void insertText(int offset, const QString &text) override { replaceText(offset, offset, text); }
    void replaceText(int startOffset, int endOffset, const QString &text) override
    {
        if (editor()->isReadOnly() || !editor()->isEnabled())
            return;
        QTextCursor cursor = editor()->textCursor();
        cursor.setPosition(position(startOffset));
        cursor.setPosition(position(endOffset), QTextCursor::KeepAnchor);
        editor()->setTextCursor(cursor);
        editor()->insertExactly(text);
    }

private:
    NoteEditor *editor() const { return static_cast<NoteEditor *>(widget()); }
    NoteDocument *note() const { return editor()->note(); }
    int position(int offset) const
    {
        const int last = editor()->document()->characterCount() - 1;
        return std::clamp(note()->positionOf(std::max(offset, 0)), 0, last);
    }
};

QAccessibleInterface *factory(const QString &className, QObject *object)
{
    if (className != QLatin1String(NoteEditor::staticMetaObject.className()))
        return nullptr;
    if (auto *editor = qobject_cast<NoteEditor *>(object))
        return new NoteEditorInterface(editor);
    return nullptr;
}

// --- what Qt tells a screen reader of edits and caret moves -------------------------------

// Qt's text control and QPlainTextEdit report edits and caret moves in document positions,
// which count the breaks between pieces, and with the document's text, which has U+2029 for
// every break. Every report from a note editor is put in the note's terms on its way out.

QAccessible::UpdateHandler nextHandler = nullptr;

// The length of each editor's note after its last edit, as the note counts it, or -1 when it
// went unwatched (no screen reader listening then). Qt reports how many document positions
// an edit removed, not which, so how many of them were characters of the note follows from
// the lengths before and after.
QHash<const QObject *, int> &noteLengths()
{
    static QHash<const QObject *, int> lengths;
    return lengths;
}

void deliver(QAccessibleEvent *event)
{
    if (nextHandler) {
        nextHandler(event);
        return;
    }
    // Qt applies a table's model change to the table's interface before it calls the handler,
    // and would apply it again; the desktop's bridge of this Qt ignores the event.
    if (event->type() == QAccessible::TableModelChanged)
        return;
    // Qt hands an event to the desktop's bridge only while no handler is installed.
    const QAccessible::UpdateHandler current = QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(current);
}

// An edit Qt reported as (from, removed, added) document positions, in the note's terms; null
// when the note's text did not change (a break between pieces made or dropped).
std::unique_ptr<QAccessibleEvent> noteEdit(NoteEditor *editor, int from, int removed, int added)
{
    const QTextDocument *document = editor->document();
    const NoteDocument *note = editor->note();
    // A block's format changed alone (Enter at the start of a piece turns the break before it
    // into a line break): the break before the block goes with the report.
    if (from > 0 && removed > 0 && removed == added &&
        document->findBlock(from).position() == from) {
        --from;
        ++removed;
        ++added;
    }
    const int to = std::min(from + added, document->characterCount() - 1);
    const QString text = note->textBetween(from, to);
    const int length = note->offsetCount();
    const int before = noteLengths().value(editor, -1);
    const int gone = before >= 0 ? std::max(before - length + int(text.size()), 0) : removed;
    const int at = note->offsetOf(from);
    if (gone == 0 && text.isEmpty())
        return nullptr;
    // Qt does not know the text removed either; it reports as many spaces.
    if (gone == 0)
        return std::make_unique<QAccessibleTextInsertEvent>(editor, at, text);
    if (text.isEmpty())
        return std::make_unique<QAccessibleTextRemoveEvent>(editor, at, QString(gone, u' '));
    return std::make_unique<QAccessibleTextUpdateEvent>(editor, at, QString(gone, u' '), text);
}

void update(QAccessibleEvent *event)
{
    auto *editor = qobject_cast<NoteEditor *>(event->object());
    if (!editor) {
        deliver(event);
        return;
    }
    const NoteDocument *note = editor->note();
    const auto offset = [note](int position) {
        return position < 0 ? position : note->offsetOf(position);
    };
    switch (event->type()) {
    case QAccessible::TextCaretMoved: {
        QAccessibleTextCursorEvent moved(
            editor, offset(static_cast<QAccessibleTextCursorEvent *>(event)->cursorPosition()));
        deliver(&moved);
        return;
    }
    case QAccessible::TextSelectionChanged: {
        const auto *selection = static_cast<QAccessibleTextSelectionEvent *>(event);
        QAccessibleTextSelectionEvent selected(editor, offset(selection->selectionStart()),
                                               offset(selection->selectionEnd()));
        deliver(&selected);
        return;
    }
    case QAccessible::TextInserted: {
        const auto *inserted = static_cast<QAccessibleTextInsertEvent *>(event);
        if (auto edit = noteEdit(editor, inserted->changePosition(), 0,
                                 int(inserted->textInserted().size())))
            deliver(edit.get());
        return;
    }
    case QAccessible::TextRemoved: {
        const auto *removed = static_cast<QAccessibleTextRemoveEvent *>(event);
        if (auto edit =
                noteEdit(editor, removed->changePosition(), int(removed->textRemoved().size()), 0))
            deliver(edit.get());
        return;
    }
    case QAccessible::TextUpdated: {
        const auto *updated = static_cast<QAccessibleTextUpdateEvent *>(event);
        if (auto edit =
                noteEdit(editor, updated->changePosition(), int(updated->textRemoved().size()),
                         int(updated->textInserted().size())))
            deliver(edit.get());
        return;
    }
    default:
        deliver(event);
        return;
    }
}

} // namespace

namespace NoteAccessibility {

void install()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(factory);
    nextHandler = QAccessible::installUpdateHandler(update);
}

void follow(NoteEditor *editor)
{
    const auto remember = [editor] {
        noteLengths()[editor] = QAccessible::isActive() ? editor->note()->offsetCount() : -1;
    };
    // textChanged() comes after the text control's report of an edit, which so finds the
    // length from before it. A load is no edit the editor reports; the length is taken once
    // the note is in.
    QObject::connect(editor, &QPlainTextEdit::textChanged, editor, remember);
    QObject::connect(editor->note(), &NoteDocument::documentReplaced, editor, remember);
    QObject::connect(editor->note(), &NoteDocument::loadingChanged, editor, remember);
    QObject::connect(editor, &QObject::destroyed, [editor] { noteLengths().remove(editor); });
    remember();
}

} // namespace NoteAccessibility
