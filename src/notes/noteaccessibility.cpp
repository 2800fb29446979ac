#include "notes/noteaccessibility.h"

#include "notes/linepieces.h"
#include "notes/noteeditor.h"

#include <QAccessibleWidget>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>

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

} // namespace

namespace NoteAccessibility {

void install()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(factory);
}

} // namespace NoteAccessibility
