#pragma once

#include <QString>

#include <functional>
#include <optional>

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

    // The open note after another program's change to it has been taken in: where it is now,
    // and whether its text still holds edits to write.
    struct Open
    {
        QString path;
        QString name;
        bool edited = false;
    };
    // Takes in a change another program made to the note, the way every such change is taken
    // in; nothing when no note is open any more.
    using TakeInChange = std::function<std::optional<Open>()>;
    // With it, a write that finds the file changed by another program at its last moment takes
    // that change in and writes again, instead of failing.
    void setTakeInChange(TakeInChange takeIn) { m_takeInChange = std::move(takeIn); }

private:
    void writeOnce(const QString &path, const QString &name, bool edited);

    NoteDocument *m_note;
    QWidget *m_dialogParent;
    TakeInChange m_takeInChange;
};
