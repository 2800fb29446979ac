#include "notes/notefollower.h"

#include "core/failure.h"
#include "core/fspath.h"
#include "core/listing.h"
#include "core/notecodec.h"
#include "core/notefile.h"
#include "notes/noteeditor.h"

#include <QDateTime>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextBlock>

NoteFollower::NoteFollower(NoteEditor *editor) : m_editor(editor) {}

NoteFollower::Result NoteFollower::follow(const QString &path, bool edited)
{
    NoteDocument *note = m_editor->note();
    switch (NoteFile::diskState(path, note->origin())) {
    case NoteFile::DiskState::AsSeen:
        return {};
    case NoteFile::DiskState::Gone:
        return {Result::Gone, TextMerge::Outcome::InStep, {}};
    case NoteFile::DiskState::Changed:
        break;
    }
    // Keys held while a large note goes in are the user's side of the merge, not text that a
    // reload may drop.
    m_editor->applyHeldInput();
    NoteCodec::Note theirs = NoteCodec::read(path);
    const QString ours = note->text();
    const TextMerge::Decision decision = TextMerge::decide(note->base(), ours, edited, theirs.text);
    Result result{Result::Followed, decision.outcome, {}};
    switch (decision.outcome) {
    case TextMerge::Outcome::InStep:
    case TextMerge::Outcome::Kept:
        break;
    case TextMerge::Outcome::Reloaded:
        showKeepingPlace(decision.text, false);
        break;
    case TextMerge::Outcome::Merged:
        showKeepingPlace(decision.text, true);
        break;
    case TextMerge::Outcome::Conflict: {
        result.otherSidePath = keepOtherSide(path, theirs.text, theirs.tail);
        // The other side is safe; the editor's text becomes the note, as the user sees it.
        note->setOrigin({path, theirs.tail, theirs.stamp});
        note->setOrigin(NoteFile::save(path, ours, note->origin()));
        note->setBase(ours);
        return result;
    }
    }
    note->setOrigin({path, std::move(theirs.tail), theirs.stamp});
    note->setBase(std::move(theirs.text));
    return result;
}

QString NoteFollower::keepOtherSide(const QString &path, const QString &text,
                                    const QByteArray &tail)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    const QString folder = path.left(slash + 1);
    const QString caption = Listing::captionOf(QStringView(path).mid(slash + 1));
    const QDateTime now = QDateTime::currentDateTime();
    for (int attempt = 1;; ++attempt) {
        const QString name = TextMerge::otherSideCaption(caption, now, attempt);
        try {
            const QString created = NoteFile::createEmpty(folder, name).path;
            NoteCodec::write(created, text, tail);
            return created;
        } catch (const Failure &) {
            // Taken by a note of that name (a second conflict within the second): the next
            // number. Anything else fails the same way every time and is reported.
            if (attempt >= 20 || !FsPath::exists(folder + name + QStringLiteral(".txt")))
                throw;
        }
    }
}

// Where a line of the text before a change is in the text after it. Lines before the first
// changed one keep their number; lines after the last changed one move with the end of the
// note, so a line added above the caret elsewhere does not put the next key the user types
// into another line. Within the changed lines the number is kept.
static int lineAfterChange(const QString &before, const QString &after, int line)
{
    const QList<QStringView> old = QStringView(before).split(u'\n');
    const QList<QStringView> now = QStringView(after).split(u'\n');
    qsizetype same = 0;
    while (same < old.size() && same < now.size() && old.at(same) == now.at(same))
        ++same;
    if (line < same)
        return line;
    qsizetype tail = 0;
    while (tail < old.size() - same && tail < now.size() - same &&
           old.at(old.size() - 1 - tail) == now.at(now.size() - 1 - tail))
        ++tail;
    if (line >= old.size() - tail)
        return line + int(now.size() - old.size());
    return line;
}

// Shows text where the editor showed the note: the caret in the same line of the user's text
// and the same column where the text still has them, the view scrolled as it was. As an edit,
// it is one undo step.
void NoteFollower::showKeepingPlace(const QString &text, bool asEdit)
{
    NoteDocument *note = m_editor->note();
    NotePlace caret = m_editor->caretPlace();
    caret.line = lineAfterChange(note->text(), text, caret.line);
    const int horizontal = m_editor->horizontalScrollBar()->value();
    const int vertical = m_editor->verticalScrollBar()->value();
    if (asEdit) {
        QTextCursor cursor(note->document());
        cursor.beginEditBlock();
        cursor.select(QTextCursor::Document);
        note->insertExactly(cursor, text);
        cursor.endEditBlock();
    } else {
        m_editor->reloadText(text);
    }
    int position = note->position(caret);
    if (position < 0)
        position = note->position({caret.line, 0});
    if (position < 0)
        position = note->document()->characterCount() - 1;
    QTextCursor cursor = m_editor->textCursor();
    cursor.setPosition(position);
    m_editor->setTextCursor(cursor);
    m_editor->horizontalScrollBar()->setValue(horizontal);
    m_editor->verticalScrollBar()->setValue(vertical);
}
