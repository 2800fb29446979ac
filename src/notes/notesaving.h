#pragma once

#include <QString>

class NoteDocument;
class QWidget;

// When the open note's text may go to its file. Another program may have changed or removed
// the file since the editor read it: an unedited text is then not written over that change,
// and an edited one only if the user says so. Edits that could not be written are never
// dropped without the user's word.
class NoteSaving
{
public:
    // `dialogParent` is the window the questions and error boxes belong to.
    NoteSaving(NoteDocument *note, QWidget *dialogParent);

    // Writes the editor's text to `path`, the note shown as `name`. `edited` says whether the
    // text holds changes not yet written. Throws NoteFile::SaveDeclined when the user keeps
    // another program's version, and the codec's failures.
    void write(const QString &path, const QString &name, bool edited);

    // Writes the editor's text to path whatever is there now: the note's file was removed
    // elsewhere and the edits are kept as the note. Throws the codec's failures.
    void writeAgain(const QString &path);

    // Writes edits when nobody is there to answer (the session ends): not over another
    // program's change or removal of the file, so false then. Throws the codec's failures.
    bool writeUnattended(const QString &path);

    // Called with edits pending, before the editor is given other content: writes them now;
    // if that fails, shows why and asks `discardQuestion`. True when the edits are written
    // or the user lets them go, false when the user keeps them.
    bool settle(const QString &path, const QString &name, const QString &discardQuestion);

private:
    NoteDocument *m_note;
    QWidget *m_dialogParent;
};
