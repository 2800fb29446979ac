/*
 * Cuts long lines into offsets for editor blocks, marks the blocks that continue a line, and reads
 * text back without the breaks between them. The mark is one boolean property of the block format:
 * marked() writes it, and continuesPrevious() reads it for textBetween(), pieceStartAt() and
 * StartKeeper. cuts() changes no document, so its caller makes the blocks and marks those after a
 * line's first. A StartKeeper is built before an edit and keep() called after it, because it
 * compares the start of a block across the two.
 */
#include "notes/linepieces.h"

#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace {

constexpr int ContinuesLineProperty = QTextFormat::UserProperty + 0x5170;

bool isBlank(QChar c)
{
    // Narrower than QChar::isSpace(): a no-break space is no place to cut.
    return c == u' ' || c == u'\t';
}

// The kinds of character Qt's word moves tell apart (QTextEngine::atWordSeparator).
enum class WordKind
{
    Blank,
    Separator,
    Other
};

WordKind wordKind(QChar c)
{
    if (c.isSpace())
        return WordKind::Blank;
    if (QStringView(u".,?!@#$:;-<>[](){}=/+%&^*'\"`~|\\").contains(c))
        return WordKind::Separator;
    return WordKind::Other;
}

} // namespace

namespace LinePieces {

QList<qsizetype> cuts(QStringView line)
{
    QList<qsizetype> result;
    if (line.size() <= LongLine)
        return result;
    qsizetype start = 0;
    // An unbroken line of 20000 characters is cut at 8192 and 16384, and the remaining 3616 form
    // the last piece.
    while (line.size() - start > PieceLength) {
        qsizetype cut = start + PieceLength;
        qsizetype blank = cut - 1;
        // The search stops at start + 4096, which is still tested below, so a piece cut at a blank
        // holds 4097 to 8192 characters.
        while (blank > start + PieceLength / 2 && !isBlank(line[blank]))
            --blank;
        if (isBlank(line[blank])) {
            cut = blank + 1;
        } else {
            // The cut only moves where a line wraps; keeping a character whole keeps its glyph.
            while (cut > start + 1 &&
                   ((line[cut - 1].isHighSurrogate() && line[cut].isLowSurrogate()) ||
                    line[cut].isMark()))
                --cut;
        }
        // The cut stays at least one past start, even in a long run of marks, so the loop always
        // advances.
        result.append(cut);
        start = cut;
    }
    return result;
}

bool continuesPrevious(const QTextBlock &block)
{
    // The document's first block has nothing to continue, so a mark on it does not count.
    return block.blockFormat().boolProperty(ContinuesLineProperty) && block.previous().isValid();
}

bool wordStartsAt(const QTextBlock &piece)
{
    const QString before = piece.previous().text();
    const QString after = piece.text();
    if (before.isEmpty() || after.isEmpty())
        return !after.isEmpty() && !after.front().isSpace();
    const WordKind kind = wordKind(after.front());
    // "foo" before "bar" starts no word, while "foo" before "(" does.
    return kind != WordKind::Blank && kind != wordKind(before.back());
}

QTextBlockFormat marked(QTextBlockFormat format, bool continuesLine)
{
    // Clearing the property, rather than storing false, leaves a format equal to one never marked.
    if (continuesLine)
        format.setProperty(ContinuesLineProperty, true);
    else
        format.clearProperty(ContinuesLineProperty);
    return format;
}

bool breaksLine(QChar c)
{
    return c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator || c == QChar(u'\xFDD0') ||
           c == QChar(u'\xFDD1');
}

bool hasLongLine(QStringView text)
{
    if (text.size() <= LongLine)
        return false;
    for (qsizetype from = 0;;) {
        const qsizetype end = text.indexOf(u'\n', from);
        if ((end < 0 ? text.size() : end) - from > LongLine)
            return true;
        if (end < 0)
            return false;
        from = end + 1;
    }
}

bool hasBreak(QStringView text)
{
    return std::any_of(text.begin(), text.end(), breaksLine);
}

qsizetype longestLine(QStringView text)
{
    qsizetype longest = 0;
    qsizetype run = 0;
    for (const QChar c : text) {
        // CR LF resets the run twice, which does no harm.
        run = breaksLine(c) ? 0 : run + 1;
        longest = std::max(longest, run);
    }
    return longest;
}

QString textBetween(const QTextDocument *document, int from, int to)
{
    QTextCursor range(const_cast<QTextDocument *>(document));
    range.setPosition(from);
    range.setPosition(to, QTextCursor::KeepAnchor);
    // The raw text: selectedText() keeps no-break spaces and U+2028 as they are.
    const QString raw = range.selectedText();
    QString result;
    result.reserve(raw.size());
    qsizetype copied = 0;
    // A block starting at 10 has its break at position 9, which is raw[6] when from is 3. This
    // needs from to be no greater than to.
    for (QTextBlock block = document->findBlock(from).next();
         block.isValid() && block.position() <= to; block = block.next()) {
        const qsizetype separator = block.position() - 1 - from;
        result.append(QStringView(raw).mid(copied, separator - copied));
        if (!continuesPrevious(block))
            result.append(u'\n');
        copied = separator + 1;
    }
    result.append(QStringView(raw).mid(copied));
    return result;
}

std::optional<bool> pieceStartAt(const QTextDocument *document, int position)
{
    const QTextBlock block = document->findBlock(position);
    if (!block.isValid() || block.position() != position)
        return std::nullopt;
    return continuesPrevious(block);
}

StartKeeper::StartKeeper(const QTextCursor &selection)
{
    if (!selection.hasSelection())
        return;
    m_wasPiece = pieceStartAt(selection.document(), selection.selectionStart());
    if (!m_wasPiece)
        return;
    m_at = QTextCursor(selection.document());
    m_at.setPosition(selection.selectionStart());
    m_at.setKeepPositionOnInsert(true);
    m_revision = selection.document()->revision();
}

void StartKeeper::keep()
{
    if (!m_wasPiece || m_at.isNull())
        return;
    const QTextDocument *document = m_at.document();
    // An undo leaves steps to redo; a fresh edit none.
    if (document->revision() == m_revision || document->availableRedoSteps() > 0)
        return;
    // Nothing to restore when the start has merged into an earlier block or its mark is already
    // right.
    if (!m_at.atBlockStart() || continuesPrevious(m_at.block()) == *m_wasPiece)
        return;
    // Not m_at itself: its anchor went along with text put in where it stands, and a
    // selection would take the format to every block it spans.
    QTextCursor at(m_at.block());
    at.joinPreviousEditBlock();
    at.setBlockFormat(marked(at.blockFormat(), *m_wasPiece));
    at.endEditBlock();
    // A second keep() then does nothing.
    m_wasPiece.reset();
}

} // namespace LinePieces
