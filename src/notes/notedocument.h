#pragma once

#include "core/notefile.h"

#include <QObject>
#include <QString>
#include <QTextCursor>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

class DocumentDisposer;
class QMimeData;
class QTextDocument;

// A place in a note as the note's own text counts it: line as split at '\n', column in UTF-16
// units of that line. Neither the editor's pieces of a long line nor the way it shows
// paragraph-breaking characters moves it.
struct NotePlace
{
    int line = 0;
    int column = 0;
    bool operator==(const NotePlace &) const = default;
};

// A stretch of a note a search found: where it starts, how many columns it spans, and the text
// it held then (the note may have changed since).
struct NoteMatch
{
    NotePlace place;
    int length = 0;
    QString text;
};

// The open note's text and where it came from, held in the document the editor shows. Every
// rule of how a note's text lives in a QTextDocument is kept here and nowhere else: lines far
// longer than a screen held as pieces (see LinePieces), characters the document would take
// for paragraph breaks shown as their bytes, large notes loaded in slices, the exact text a
// copy carries, and the mapping between the note's lines and columns and document positions.
// It knows nothing of how the text is painted or which keys edit it.
//
// Every load builds a fresh document (the old one is freed on a thread of its own, which for
// a large note saves the time of tearing it down); documentReplaced() says which to show.
class NoteDocument : public QObject
{
    Q_OBJECT
public:
    explicit NoteDocument(QObject *parent = nullptr);
    ~NoteDocument() override;

    // The document the editor shows; each load and each clear replaces it.
    QTextDocument *document() const { return m_document; }
    // Gives the document the font, text option and margins of the one a view showed before.
    void takeSettingsOf(const QTextDocument *shown);

    // The text exactly as the note holds it, lines separated by '\n'.
    QString text() const;
    // The note's text between two document positions: breaks between pieces left out.
    QString textBetween(int from, int to) const;

    // Puts text in a fresh document, unless it is what the document holds already. Returns
    // whether it changed. A text over LoadedAtOnce characters shows its first screens at once
    // and goes in in slices, one per turn of the event loop; until the last one text() is the
    // whole text and the document must not be edited (see loadingChanged).
    bool load(const QString &text);
    static constexpr qsizetype LoadedAtOnce = 4'000'000; // characters
    // load() of the same note as another program changed it: input held behind that change
    // was given for the new text, and waits for it instead of going with the old document.
    bool reload(const QString &text);
    bool isLoading() const { return !m_loading.isNull(); }
    // Puts in whatever of a large text is still to come, then applies the input held for it.
    void finishLoading();

    // Input that comes while a large text goes in waits for the last slice instead of forcing
    // the rest in at once (which takes up to a second), and is applied then in the order it
    // came. Whether input must be held now: while loading, and behind input already held.
    bool holdsInput() const { return isLoading() || (!m_held.empty() && !m_applyingHeld); }
    bool hasHeldInput() const { return !m_held.empty(); }
    // Whether any input held may change the text. Input that only moves the caret (a click, a
    // search result's selection) need not be applied before the note is written or left.
    bool hasHeldEdits() const { return m_heldEdits; }
    void hold(std::function<void()> input, bool edits)
    {
        m_held.push_back(std::move(input));
        m_heldEdits = m_heldEdits || edits;
    }

    // An empty document, and no note it came from.
    void clear();

    const NoteFile::NoteOrigin &origin() const { return m_origin; }
    void setOrigin(NoteFile::NoteOrigin origin) { m_origin = std::move(origin); }
    // The text the note's file held when it was last read or written: what both the edits
    // here and a change made elsewhere started from.
    const QString &base() const { return m_base; }
    void setBase(QString text) { m_base = std::move(text); }

    // --- places ---
    // The document position of a place in the note, or -1 when the note has no such place.
    int position(NotePlace place) const;
    // The place in the note of a document position.
    NotePlace place(int position) const;

    // --- offsets as a screen reader counts them: the shown text without piece breaks ---
    // The offset of a document position; both sides of a break have the same one.
    int offsetOf(int position) const;
    // The document position of an offset: after a break that sits at it, at the start of the
    // next piece, where the word at that offset is shown.
    int positionOf(int offset) const;
    // How many offsets the document has.
    int offsetCount() const { return offsetOf(m_document->characterCount() - 1); }

    // --- edits ---
    // Replaces cursor's selection by text with every character kept as it is and long lines
    // cut into pieces, as one undo step; cursor ends after the text.
    void insertExactly(QTextCursor &cursor, const QString &text);
    // Enter at cursor: a line break of the note, never a copy of a piece's mark.
    void breakLine(QTextCursor &cursor);
    // Moves cursor over breaks between pieces in the given direction; whether it moved.
    bool stepOverPieceBreaks(QTextCursor &cursor, bool forward, QTextCursor::MoveMode mode) const;
    // After a deletion: a piece left empty goes with the break before it, in the same undo
    // step. Whether it did.
    bool dropEmptyPiece(QTextCursor &cursor);
    // Whether the document holds, or once held, pieces of a long line.
    bool isPieced() const { return m_pieced; }

    // Returns once every document replaced so far is freed. Cursors into a replaced document
    // that something still holds must not be let go while it is being torn down.
    void waitUntilFreed();

    // --- the clipboard ---
    // The clipboard format that carries the note's text exactly, lone surrogates included:
    // its UTF-16 code units in the machine's byte order.
    static constexpr auto ExactTextFormat = "application/x-quillane-note-text";
    // The text between two positions for the clipboard: exactly, and as characters for other
    // programs.
    QMimeData *mimeData(int from, int to) const;
    static bool hasText(const QMimeData *source);
    // The text a clipboard item carries: exactly when it came from a note.
    static QString textOf(const QMimeData *source);

    // The text as it must be given to the document so that text() gives it back unchanged.
    // The document takes U+2029, U+FDD0 and U+FDD1 as paragraph breaks, which would come
    // back as '\n'; those characters are shown as their bytes instead, which write back as
    // the same bytes.
    static QString displayForm(const QString &text);

signals:
    // A fresh document took the place of the last one; it is empty still. Emitted before it is
    // filled, so that whatever shows it sees it grow as a document does.
    void documentReplaced(QTextDocument *document);
    // A large text started or finished going in (see load).
    void loadingChanged(bool loading);

private:
    void replaceDocument();
    void watchDocument();
    void remember(const QString &text);
    void fillPieced(const QString &shown);
    void startLoading(const QString &shown);
    void loadSlice(qsizetype length);
    void stopLoading();
    void applyHeld();
    bool insertsAsIs(const QTextCursor &cursor, const QString &text) const;
    void insertLines(QTextCursor &cursor, const QString &text);
    QTextBlock lineStart(int line) const;

    QTextDocument *m_document = nullptr;
    NoteFile::NoteOrigin m_origin;
    QString m_base;
    // The text as last loaded, valid until the document changes: reopening or saving a
    // large note that was not edited then costs no walk over the document.
    mutable QString m_text;
    mutable bool m_textValid = true;
    // The positions of the breaks between pieces, ascending, while m_textValid holds; made
    // when first asked for.
    const QList<int> &pieceBreaks() const;
    mutable QList<int> m_pieceBreaks;
    mutable bool m_pieceBreaksValid = false;
    bool m_pieced = false;
    std::unique_ptr<DocumentDisposer> m_disposer;
    // A large text going in: the whole of it, and how far the document has it.
    QString m_loading;
    qsizetype m_loadedTo = 0;
    QTimer m_loader;
    // Input held for the end of the load (see holdsInput); dropped with the document.
    std::vector<std::function<void()>> m_held;
    bool m_heldEdits = false;
    bool m_applyingHeld = false;
};
