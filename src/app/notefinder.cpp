/*
 * Highlights the query's matches in the editor and moves the selection from one to the next. Both
 * jobs encode the editor's text to bytes, run NoteSearch::everyMatch() over them and turn each
 * line and column into a document position through the NoteDocument. Edits reach mark() by way of
 * the single-shot timer m_later, while a changed query calls it directly. F3 comes in through the
 * event filter and passes through step() to stepWith(), which searches afresh instead of using the
 * marks.
 */
#include "app/notefinder.h"

#include "core/notecodec.h"
#include "core/notesearch.h"
#include "notes/noteeditor.h"
#include "search/searchwindow.h"

#include <QKeyEvent>
#include <QPointer>
#include <QTextBlock>
#include <QToolTip>

namespace {

// Past this many marks the editor would spend longer painting them than they are worth.
constexpr int MostMarks = 20000;

} // namespace

NoteFinder::NoteFinder(NoteEditor *editor, SearchWindow *window, QObject *parent)
    : QObject(parent), m_editor(editor), m_window(window)
{
    // Starting a running QTimer begins its 150 ms again, so a burst of edits costs one search,
    // after the last of them.
    m_later.setSingleShot(true);
    m_later.setInterval(150);
    connect(&m_later, &QTimer::timeout, this, [this] {
        m_window->openNoteChanged();
        mark();
    });
    connect(m_window, &SearchWindow::queryChanged, this, &NoteFinder::mark);
    connect(m_editor, &QPlainTextEdit::textChanged, &m_later, qOverload<>(&QTimer::start));
    // This listens to the NoteDocument that note() returns at construction, not to whichever one
    // it may return later.
    connect(m_editor->note(), &NoteDocument::documentReplaced, &m_later,
            qOverload<>(&QTimer::start));
    m_editor->installEventFilter(this);
}

void NoteFinder::mark()
{
    QList<QTextEdit::ExtraSelection> marks;
    // When a condition fails the list stays empty, and setting it below is what clears the earlier
    // marks.
    if (m_window->isVisible() && !m_window->query().isEmpty() && m_editor->isEnabled() &&
        !m_editor->isLoading()) {
        const QList<NoteSearch::MatchPlace> found =
            NoteSearch::everyMatch(m_window->matcher(), NoteCodec::toBytes(m_editor->text()));
        const NoteDocument *note = m_editor->note();
        QTextCharFormat look;
        look.setBackground(QColor(255, 226, 110));
        look.setForeground(QColor(Qt::black));
        for (const NoteSearch::MatchPlace &m : found) {
            if (marks.size() == MostMarks)
                break;
            const int from = note->position({m.line, m.column});
            const int to = note->position({m.line, m.column + m.length});
            // A match without a usable position is left out, so m_marks can be lower than the
            // number of matches.
            if (from < 0 || to < from)
                continue;
            QTextCursor cursor(m_editor->document());
            cursor.setPosition(from);
            cursor.setPosition(to, QTextCursor::KeepAnchor);
            marks.append({cursor, look});
        }
    }
    m_marks = int(marks.size());
    m_editor->setExtraSelections(marks);
}

bool NoteFinder::step(bool forward)
{
    if (m_window->query().isEmpty() || !m_editor->isEnabled())
        return false;
    m_window->rememberQuery();
    // The match may be in the part still to come, and keys typed before F3 move the caret it
    // is looked for from: forcing the rest in would stop the window for up to a second.
    if (m_editor->note()->holdsInput()) {
        // The matcher and the query are copied, so a query changed meanwhile does not alter this
        // step; the QPointer covers a finder destroyed before the call runs.
        m_editor->whenInputApplies(
            [self = QPointer(this), forward, matcher = m_window->matcher(),
             query = m_window->query()] {
                if (self)
                    self->stepWith(forward, matcher, query);
            },
            false);
        // Here true means only that the step is queued: the result of the later stepWith() is
        // dropped.
        return true;
    }
    return stepWith(forward, m_window->matcher(), m_window->query());
}

bool NoteFinder::stepWith(bool forward, const TextMatcher &matcher, const QString &query)
{
    const QList<NoteSearch::MatchPlace> found =
        NoteSearch::everyMatch(matcher, NoteCodec::toBytes(m_editor->text()));
    const NoteDocument *note = m_editor->note();
    const QTextCursor caret = m_editor->textCursor();
    const auto startOf = [&](const NoteSearch::MatchPlace &m) {
        return note->position({m.line, m.column});
    };
    qsizetype pick = -1;
    bool wrapped = false;
    if (forward) {
        for (qsizetype i = 0; i < found.size() && pick < 0; ++i) {
            // Comparing with the selection's end passes over the match selected now: with 10 to 13
            // selected, a match at 10 is skipped and one at 13 is taken.
            if (startOf(found[i]) >= caret.selectionEnd())
                pick = i;
        }
        if (pick < 0 && !found.isEmpty()) {
            pick = 0;
            wrapped = true;
        }
    } else {
        // The test lowers i before the body uses it, so the search runs from size - 1 down to 0
        // and an empty list is never indexed.
        for (qsizetype i = found.size(); i-- > 0 && pick < 0;) {
            if (startOf(found[i]) < caret.selectionStart())
                pick = i;
        }
        if (pick < 0 && !found.isEmpty()) {
            pick = found.size() - 1;
            wrapped = true;
        }
    }
    // Both directions wrap if there is any match, so pick is still negative only when the list is
    // empty.
    if (pick < 0) {
        say(QStringLiteral("\"%1\" is not in this note").arg(query));
        return false;
    }
    const NoteSearch::MatchPlace &m = found[pick];
    QTextCursor cursor(m_editor->document());
    cursor.setPosition(startOf(m));
    cursor.setPosition(note->position({m.line, m.column + m.length}), QTextCursor::KeepAnchor);
    m_editor->setTextCursor(cursor);
    m_editor->ensureCursorVisible();
    if (wrapped)
        say(forward ? QStringLiteral("Wrapped to the start of the note")
                    : QStringLiteral("Wrapped to the end of the note"));
    else
        say(QStringLiteral("Match %1 of %2").arg(pick + 1).arg(found.size()));
    return true;
}

void NoteFinder::say(const QString &text)
{
    m_window->showMessage(text);
    // The window may be hidden or behind: the word shows at the caret too.
    if (m_editor->isVisible())
        QToolTip::showText(m_editor->viewport()->mapToGlobal(m_editor->cursorRect().bottomLeft()),
                           text, m_editor);
}

bool NoteFinder::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_editor && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // The keypad flag is masked off because the modifiers are compared for equality below.
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        if (key->key() == Qt::Key_F3 && (mods == Qt::NoModifier || mods == Qt::ShiftModifier) &&
            !m_window->query().isEmpty()) {
            step(mods == Qt::NoModifier);
            // The key is consumed even when no match was found.
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}
