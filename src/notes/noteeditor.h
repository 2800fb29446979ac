#pragma once

#include "core/notefile.h"

#include <QPlainTextEdit>

#include <memory>

class DocumentDisposer;

// The note editor: wraps at its right edge, lets Tab move the focus, and keeps the program's
// own changes of its text apart from the user's edits. A load that would change nothing
// leaves caret, selection and scroll position alone and signals nothing; emptying by the
// program is not an edit; losing the focus to another control of the window is reported, so
// the note can be written, while switching to another window or opening a menu is not.
class NoteEditor : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit NoteEditor(QWidget *parent = nullptr);
    ~NoteEditor() override;

    // The text exactly as the editor holds it, lines separated by '\n'.
    QString text() const;

    // Shows text, unless it is what the editor shows already. Returns whether it changed; a
    // change is signalled by one textChanged(), and the undo history starts afresh.
    bool loadText(const QString &text);

    // Empties the editor without signalling a change and forgets where its text came from.
    void clearSilently();

    const NoteFile::NoteOrigin &origin() const { return m_origin; }
    void setOrigin(NoteFile::NoteOrigin origin) { m_origin = std::move(origin); }

    // The text as it must be given to the document so that text() gives it back unchanged.
    // The document takes U+2029, U+FDD0 and U+FDD1 as paragraph breaks, which would come
    // back as '\n'; those characters are shown as their bytes instead, which write back as
    // the same bytes.
    static QString displayForm(const QString &text);

    // Puts text in at the caret, replacing the selection, with every character kept as it is
    // (see displayForm): the way pastes and tag insertions come in. An edit like any other.
    void insertExactly(const QString &text);

    // The clipboard format that carries the editor's text exactly, lone surrogates included:
    // its UTF-16 code units in the machine's byte order.
    static constexpr auto ExactTextFormat = "application/x-quillane-note-text";

signals:
    // The keyboard focus moved from the editor to another control of its window, or went
    // nowhere while the window stayed active. Not when the editor lost it by being disabled.
    void focusLeft();

protected:
    bool viewportEvent(QEvent *event) override;
    QMimeData *createMimeDataFromSelection() const override;
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void remember(const QString &text);
    void replaceDocument();
    void watchDocument();

    NoteFile::NoteOrigin m_origin;
    // The text as last loaded, valid until the document changes: reopening or saving a
    // large note that was not edited then costs no walk over the document.
    mutable QString m_text;
    mutable bool m_textValid = true;
    std::unique_ptr<DocumentDisposer> m_disposer;
};
