// The parts of NoteEditor that keep long lines in pieces (see LinePieces): loading, inserting,
// and the keys that would otherwise stop at or delete a break between two pieces.
#include "notes/linepieces.h"
#include "notes/noteeditor.h"

#include <QKeyEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

void NoteEditor::showPieced(const QString &text)
{
    QString shown;
    shown.reserve(text.size() + text.size() / LinePieces::PieceLength + 1);
    QList<int> continuations; // numbers of the blocks that continue the line before them
    int blockNumber = 0;
    for (qsizetype from = 0; from <= text.size();) {
        qsizetype end = text.indexOf(u'\n', from);
        if (end < 0)
            end = text.size();
        const QStringView line = QStringView(text).mid(from, end - from);
        qsizetype pieceStart = 0;
        for (const qsizetype cut : LinePieces::cuts(line)) {
            shown.append(line.mid(pieceStart, cut - pieceStart));
            shown.append(QChar::ParagraphSeparator);
            continuations.append(++blockNumber);
            pieceStart = cut;
        }
        shown.append(line.mid(pieceStart));
        if (end < text.size())
            shown.append(u'\n');
        ++blockNumber;
        from = end + 1;
    }
    setPlainText(shown);
    // Marking is part of the load, not an edit the user could undo; one edit block lets the
    // layout hear of all the marks at once instead of laying out each marked piece.
    QTextDocument *document = this->document();
    document->setUndoRedoEnabled(false);
    QTextCursor cursor(document);
    cursor.beginEditBlock();
    QTextBlock block;
    for (const int number : std::as_const(continuations)) {
        block = block.isValid() && block.blockNumber() + 1 == number
                    ? block.next()
                    : document->findBlockByNumber(number);
        cursor.setPosition(block.position());
        cursor.setBlockFormat(LinePieces::marked(block.blockFormat(), true));
    }
    cursor.endEditBlock();
    document->setUndoRedoEnabled(true);
    m_pieced = true;
}

bool NoteEditor::insertsAsIs(const QTextCursor &cursor, const QString &text) const
{
    // A break made inside a marked block would carry the mark on.
    if (m_pieced && LinePieces::hasBreak(text))
        return false;
    const qsizetype room = LinePieces::LongLine - (cursor.block().length() - 1);
    return text.size() <= room || LinePieces::longestLine(text) <= room;
}

// Replaces the cursor's selection by text, cutting the lines that come out long into pieces.
// The block the cursor is in is written afresh, so that a long line made of its own text and
// the inserted one is cut as a whole. The caller wraps this in one edit block.
void NoteEditor::insertLines(QTextCursor &cursor, const QString &text)
{
    cursor.removeSelectedText();
    const QTextBlock block = cursor.block();
    const QString own = block.text();
    const qsizetype at = cursor.position() - block.position();
    const QString combined = own.left(at) + text + own.mid(at);
    const qsizetype caretAt = at + text.size();
    // The first block keeps its format and so its mark: its start does not move.
    const QTextBlockFormat plain = LinePieces::marked(block.blockFormat(), false);
    cursor.setPosition(block.position());
    cursor.setPosition(block.position() + int(own.size()), QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    int caret = -1;
    bool firstBlock = true;
    for (qsizetype lineStart = 0;;) {
        qsizetype lineEnd = lineStart;
        while (lineEnd < combined.size() && !LinePieces::breaksLine(combined[lineEnd]))
            ++lineEnd;
        const QStringView line = QStringView(combined).mid(lineStart, lineEnd - lineStart);
        QList<qsizetype> ends = LinePieces::cuts(line);
        if (!ends.isEmpty())
            m_pieced = true;
        ends.append(line.size());
        qsizetype pieceStart = 0;
        for (qsizetype piece = 0; piece < ends.size(); ++piece) {
            if (!firstBlock)
                cursor.insertBlock(LinePieces::marked(plain, piece > 0));
            firstBlock = false;
            if (caret < 0 && caretAt <= lineStart + ends[piece])
                caret = cursor.position() + int(caretAt - lineStart - pieceStart);
            cursor.insertText(line.mid(pieceStart, ends[piece] - pieceStart).toString());
            pieceStart = ends[piece];
        }
        if (lineEnd >= combined.size())
            break;
        // CR LF is one break, as QTextCursor::insertText takes it.
        if (combined[lineEnd] == u'\r' && lineEnd + 1 < combined.size() &&
            combined[lineEnd + 1] == u'\n')
            ++lineEnd;
        lineStart = lineEnd + 1;
    }
    if (caret >= 0)
        cursor.setPosition(caret);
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

} // namespace

QString NoteEditor::toPlainText() const
{
    if (!m_pieced && !isLoading())
        return QPlainTextEdit::toPlainText();
    return plainForm(text());
}

void NoteEditor::keyPressEvent(QKeyEvent *event)
{
    if (!m_pieced || isReadOnly()) {
        QPlainTextEdit::keyPressEvent(event);
        return;
    }
    if (event == QKeySequence::InsertParagraphSeparator) {
        // Qt would give the new block the format, and so the mark, of the one it splits. At a
        // break between pieces the break itself becomes the line break.
        QTextCursor cursor = textCursor();
        if (!cursor.hasSelection() && cursor.atBlockEnd() &&
            LinePieces::continuesPrevious(cursor.block().next()))
            cursor.movePosition(QTextCursor::NextBlock);
        if (!cursor.hasSelection() && cursor.atBlockStart() &&
            LinePieces::continuesPrevious(cursor.block()))
            cursor.setBlockFormat(LinePieces::marked(cursor.blockFormat(), false));
        else
            cursor.insertBlock(LinePieces::marked(cursor.blockFormat(), false));
        setTextCursor(cursor);
        ensureCursorVisible();
        event->accept();
        return;
    }
    stepOverPieceBreak(event);
    QPlainTextEdit::keyPressEvent(event);
    if (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete)
        dropEmptyPiece();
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
    const auto mode = selecting ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor;
    bool moved = false;
    for (;;) {
        const QTextBlock block = cursor.block();
        if (forward && cursor.atBlockEnd() && LinePieces::continuesPrevious(block.next()))
            cursor.movePosition(QTextCursor::NextBlock, mode);
        else if (backward && cursor.atBlockStart() && LinePieces::continuesPrevious(block))
            cursor.movePosition(QTextCursor::PreviousCharacter, mode);
        else
            break;
        moved = true;
    }
    if (moved)
        setTextCursor(cursor);
}

// Deleting the last character of a piece would leave an empty line on the screen that is no
// line of the note; the break before it goes too, with the same undo step.
void NoteEditor::dropEmptyPiece()
{
    QTextCursor cursor = textCursor();
    if (cursor.block().length() != 1 || !LinePieces::continuesPrevious(cursor.block()))
        return;
    cursor.joinPreviousEditBlock();
    cursor.deletePreviousChar();
    cursor.endEditBlock();
    setTextCursor(cursor);
}
