#pragma once

#include <QDateTime>
#include <QString>

// Bringing the open note and its file back together after another program (a sync engine,
// git, another editor) changed the file under the editor. The merge itself is libgit2's, the
// one git uses: a line-based three-way merge that nobody here has to keep correct.
namespace TextMerge {

struct Merged
{
    bool clean = false; // false: both sides changed the same lines
    QString text;       // the merged text when clean
};

// Three-way merge of note texts (lines separated by '\n', bytes kept as ByteText holds them).
// Throws Failure when the merge cannot run at all.
Merged merge(const QString &base, const QString &ours, const QString &theirs);

// What becomes of the open note when its file holds `theirs`: `base` is the text the file held
// when last read or written, `ours` the editor's, `edited` whether the editor holds changes
// not written yet.
enum class Outcome
{
    InStep,   // the file holds what the editor shows: nothing to do but note that
    Kept,     // the file is back at what the edits started from: the edits stay unsaved
    Reloaded, // no edits: the file's text is shown
    Merged,   // both changed, different lines: the merged text is shown, still unsaved
    Conflict, // both changed the same lines: the editor's text stays, the file's goes beside
};
struct Decision
{
    Outcome outcome = Outcome::InStep;
    QString text; // what the editor shows afterwards (Reloaded, Merged)
};
Decision decide(const QString &base, const QString &ours, bool edited, const QString &theirs);

// The caption of the note that keeps the other side of a conflict, e.g.
// "plan (changed elsewhere 2026-12-16 120000)": a person sees what it is and which note it
// belongs to, and it sorts right after that note.
QString otherSideCaption(const QString &caption, const QDateTime &when, int attempt = 1);

} // namespace TextMerge
