#pragma once

#include "core/notefile.h"

#include <QPlainTextEdit>
#include <QTimer>

#include <memory>

class DocumentDisposer;

// The note editor: wraps at its right edge, lets Tab move the focus, and keeps the program's
// own changes of its text apart from the user's edits. A load that would change nothing
// leaves caret, selection and scroll position alone and signals nothing; emptying by the
// program is not an edit; losing the focus to another control of the window is reported, so
// the note can be written, while switching to another window or opening a menu is not. Lines
// far longer than a screen are held as pieces (see LinePieces) that only the editor sees.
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
    // A large text shows at once but goes into the document in slices while the window stays
    // responsive (Qt takes about a second per 300,000 lines): until the last slice the editor
    // is read-only, text() is the whole text, and a key, a paste, a drop or a context menu
    // puts the rest in first.
    bool loadText(const QString &text);
    static constexpr qsizetype LoadedAtOnce = 4'000'000; // characters

    bool isLoading() const { return !m_loading.isNull(); }
    // Puts in whatever of a large text is still to come (see loadText).
    void finishLoading();

    // Empties the editor without signalling a change and forgets where its text came from.
    void clearSilently();

    // QPlainTextEdit::toPlainText() without the breaks between the pieces of a long line.
    QString toPlainText() const;

    const NoteFile::NoteOrigin &origin() const { return m_origin; }
    void setOrigin(NoteFile::NoteOrigin origin) { m_origin = std::move(origin); }

    // The text as it must be given to the document so that text() gives it back unchanged.
    // The document takes U+2029, U+FDD0 and U+FDD1 as paragraph breaks, which would come
    // back as '\n'; those characters are shown as their bytes instead, which write back as
    // the same bytes.
    static QString displayForm(const QString &text);

    // Puts text in at the caret, replacing the selection, with every character kept as it is
    // (see displayForm): the way pastes and tag insertions come in. An edit like any other; a
    // long line goes in as pieces.
    void insertExactly(const QString &text);

    // The clipboard format that carries the editor's text exactly, lone surrogates included:
    // its UTF-16 code units in the machine's byte order.
    static constexpr auto ExactTextFormat = "application/x-quillane-note-text";

signals:
    // The keyboard focus moved from the editor to another control of its window, or went
    // nowhere while the window stayed active. Not when the editor lost it by being disabled.
    void focusLeft();

protected:
    bool event(QEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    QMimeData *createMimeDataFromSelection() const override;
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void remember(const QString &text);
    void replaceDocument();
    void startLoading(const QString &shown);
    void loadSlice(qsizetype length);
    void stopLoading();
    void watchDocument();
    void showPieced(const QString &text);
    void insertLines(QTextCursor &cursor, const QString &text);
    bool insertsAsIs(const QTextCursor &cursor, const QString &text) const;
    void stepOverPieceBreak(QKeyEvent *event);
    void dropEmptyPiece();

    NoteFile::NoteOrigin m_origin;
    // The text as last loaded, valid until the document changes: reopening or saving a
    // large note that was not edited then costs no walk over the document.
    mutable QString m_text;
    mutable bool m_textValid = true;
    // The document holds, or once held, pieces of a long line: its text then comes from a
    // walk over the blocks instead of the raw text.
    bool m_pieced = false;
    std::unique_ptr<DocumentDisposer> m_disposer;
    // A large text going in (see loadText): the whole of it, and how far the document has it.
    QString m_loading;
    qsizetype m_loadedTo = 0;
    QTimer m_loader;
};
