#pragma once

#include "core/textmerge.h"

#include <QString>

class NoteEditor;

// Keeps the open note in step with its file when another program changed it: reloads it
// where there are no edits, merges where there are, and where both sides changed the same
// lines keeps the editor's text as the note and the file's as a new note beside it. Nothing
// either side wrote is lost; the window decides what to show about it.
class NoteFollower
{
public:
    explicit NoteFollower(NoteEditor *editor);

    struct Result
    {
        enum Kind
        {
            AsSeen,   // the file is the one last read or written
            Gone,     // nothing is at the path any more
            Followed, // the file changed; outcome says what became of the editor
        } kind = AsSeen;
        TextMerge::Outcome outcome = TextMerge::Outcome::InStep;
        QString otherSidePath; // Conflict: the note that keeps the file's text
    };

    // Brings the editor in step with the file at path (the open note's). `edited`: the editor
    // holds changes not yet written. Throws Failure from reading or writing.
    Result follow(const QString &path, bool edited);

    // Writes the other side of a conflict as a new note beside path and returns its path;
    // never replaces a file.
    static QString keepOtherSide(const QString &path, const QString &text, const QByteArray &tail);

private:
    void showKeepingPlace(const QString &text, bool asEdit);

    NoteEditor *m_editor;
};
