#pragma once

#include "notes/notedocument.h"

#include <QPlainTextEdit>

#include <memory>
#include <optional>

// The view on the open note (NoteDocument): wraps at its right edge, lets Tab move the focus,
// and keeps the program's own changes of its text apart from the user's edits. A load that
// would change nothing leaves caret, selection and scroll position alone and signals nothing;
// emptying by the program is not an edit; losing the focus to another control of the window
// is reported, so the note can be written, while switching to another window or opening a menu
// is not. Keys, pastes and drops reach the note through it, pieces of long lines stepped over.
class NoteEditor : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit NoteEditor(QWidget *parent = nullptr);
    ~NoteEditor() override;

    NoteDocument *note() const { return m_note; }

    // The text exactly as the note holds it, lines separated by '\n'.
    QString text() const { return m_note->text(); }

    // Shows text, unless it is what the editor shows already. Returns whether it changed; a
    // change is signalled by one textChanged(), and the undo history starts afresh. A large
    // text shows at once and fills in while the window stays responsive (see NoteDocument):
    // until then the editor is read-only, and a key, a paste, a drop, a context menu, a tag
    // inserted or a match selected waits for the rest and is applied then, in order; so do
    // clicks and drags that come after input waiting.
    bool loadText(const QString &text);
    static constexpr qsizetype LoadedAtOnce = NoteDocument::LoadedAtOnce;
    // loadText() of the same note as another program changed it (see NoteDocument::reload).
    bool reloadText(const QString &text);
    bool isLoading() const { return m_note->isLoading(); }
    void finishLoading() { m_note->finishLoading(); }
    // Applies the input waiting for the end of a load now (finishing the load): before the
    // note is written or left, so that no key typed is missing from it.
    void applyHeldInput()
    {
        if (m_note->hasHeldEdits())
            m_note->finishLoading();
    }

    // Runs then now, or, while a large note goes in or input waits for it, in its turn behind
    // that input (see loadText); dropped with the note if another one is shown first. `edits`:
    // whether then may change the text, so that the note must not be written or left before it.
    void whenInputApplies(std::function<void()> then, bool edits);

    // Shows the note file at path (see loadText) and binds the editor to it, as the file was
    // read. Throws the codec's failures before anything changes.
    void openFile(const QString &path);

    // Empties the editor without signalling a change and forgets where its text came from.
    void clearSilently();

    // QPlainTextEdit::toPlainText() without the breaks between the pieces of a long line.
    QString toPlainText() const;

    const NoteFile::NoteOrigin &origin() const { return m_note->origin(); }
    void setOrigin(NoteFile::NoteOrigin origin) { m_note->setOrigin(std::move(origin)); }

    static QString displayForm(const QString &text) { return NoteDocument::displayForm(text); }
    static constexpr auto ExactTextFormat = NoteDocument::ExactTextFormat;

    // Puts text in at the caret, replacing the selection, with every character kept as it is:
    // the way pastes and tag insertions come in. An edit like any other.
    void insertExactly(const QString &text);

    // Selects the match and shows it, when the note still holds its text there (ignoring
    // case); else the text's first occurrence, or the note's start. A match on line -1 (in the
    // note's name) shows the note from its start.
    void selectMatch(const NoteMatch &match);
    // Where the caret is, as the note counts lines and columns.
    NotePlace caretPlace() const { return m_note->place(textCursor().position()); }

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
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    bool showText(const QString &text, bool reload);
    void stepOverPieceBreak(QKeyEvent *event);
    bool moveOverWords(QKeyEvent *event);
    bool deleteWord(QKeyEvent *event);
    bool holdInput(QEvent *event, bool onViewport);
    bool keyWaits(const QKeyEvent *key) const;
    void holdDrop(QDropEvent *event);
    bool holdMouse(QMouseEvent *mouse);
    void holdForLoad(std::function<void()> input, bool edits = true);

    NoteDocument *m_note;
    // The click or drag being held for the end of a load, if any (see holdMouse).
    struct HeldGesture;
    std::shared_ptr<HeldGesture> m_heldGesture;
    // A drop being taken, and where its text ended (see insertExactly).
    bool m_dropping = false;
    std::optional<QTextCursor> m_droppedCaret;
};
