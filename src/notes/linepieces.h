#pragma once

#include <QList>
#include <QString>
#include <QTextBlock>
#include <QTextBlockFormat>
#include <QTextCursor>

#include <optional>

// A line of a note far longer than a screen is held in the editor as several blocks ("pieces"):
// Qt lays out and relays a block as a whole, and wrapping one block of unbroken text costs time
// in the square of its length. The breaks between the pieces of one line exist only in the
// editor: a piece after the first carries a mark in its block format, so the note's text and
// bytes never see those breaks.
//
// The mark sits on the block whose start it describes. Qt keeps the first block's format when
// a break is deleted, so a merged block starts as its first part did and the blocks after it
// keep their marks; undo and redo restore formats exactly. Only a new break made inside a
// marked block would copy the mark wrongly, so every way of inserting a break goes through
// NoteEditor, which gives new blocks an unmarked format.
namespace LinePieces {

// Lines up to this many characters stay one block: laying one out takes a few milliseconds.
inline constexpr qsizetype LongLine = 16384;
// The most characters a piece of a long line holds.
inline constexpr qsizetype PieceLength = 8192;

// Where a line of text is cut into pieces: offsets into line, ascending, each the start of a
// piece after the first. Empty for lines of at most LongLine characters. A cut goes after the
// last blank in the second half of a piece when there is one, so ordinary text still wraps
// between words there, and never between the halves of a surrogate pair or before a mark.
QList<qsizetype> cuts(QStringView line);

// Whether block's start is a break of the editor's own rather than a line break of the note.
bool continuesPrevious(const QTextBlock &block);

// Whether a word starts at the start of piece, a block that continues the line before it, as
// Qt's word moves count words in one block: a run of blanks, of punctuation or of other
// characters each makes a word, and a word starts where a run other than blanks begins.
bool wordStartsAt(const QTextBlock &piece);

// format with or without the mark of a piece that continues the line before it.
QTextBlockFormat marked(QTextBlockFormat format, bool continuesLine);

// Whether QTextCursor::insertText starts a new block at c, and whether text holds such a
// character.
bool breaksLine(QChar c);
bool hasBreak(QStringView text);

// Whether a line of text broken at '\n' only, as the editor's text is, is longer than LongLine.
bool hasLongLine(QStringView text);

// The length of the longest line of text, lines broken where QTextCursor::insertText breaks
// them.
qsizetype longestLine(QStringView text);

// The note's text between two document positions: block breaks become '\n' except between
// the pieces of one line.
QString textBetween(const QTextDocument *document, int from, int to);

// Whether a block starts at position, and then whether it continues the line before it.
std::optional<bool> pieceStartAt(const QTextDocument *document, int position);

// Qt removing text from a block's start over a break drops the emptied block and keeps the
// later one's format, and so its mark or its lack of one, where the earlier block started: a
// line would join the one before it, or a piece start a line of its own. Made before an edit
// that may remove a selection (a key, a cut, a paste, a drop, an input method's text), keep()
// puts back afterwards what started at the selection's start, in the edit's own undo step.
// Undo and redo restore formats themselves and are left alone.
class StartKeeper
{
public:
    explicit StartKeeper(const QTextCursor &selection);
    void keep();

private:
    QTextCursor m_at; // its position follows the edits; text put in there goes after it
    std::optional<bool> m_wasPiece;
    int m_revision = 0;
};

} // namespace LinePieces
