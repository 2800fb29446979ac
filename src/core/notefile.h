#pragma once

#include "core/failure.h"
#include "core/filestamp.h"

#include <QByteArray>
#include <QString>

// Note file operations the window's note handlers need and that need no window: where the
// open note lives, what became of its file since it was read, creating a new note without
// ever replacing one, and writing the editor's text back with the note's hidden tail.
namespace NoteFile {

// The file the editor's text was last read from or written to, as that file was then.
struct NoteOrigin
{
    QString path;    // empty: the text came from no file
    QByteArray tail; // the bytes from the file's first NUL on, written back after the text
    FileStamp stamp; // the file as we last saw it
};

// The open note's file: the notebook folder (with its trailing "/"), the name and ".txt".
// A note that was opened from "name.TXT" in that folder is the same note, so its own file
// is kept rather than a second "name.txt" made beside it.
QString notePath(const QString &folder, const QString &name, const NoteOrigin &origin);

enum class DiskState
{
    AsSeen,  // the file is the one the editor's text came from or was last written to
    Changed, // another program replaced or rewrote it, or it is another file
    Gone,    // nothing is there any more
};
DiskState diskState(const QString &path, const NoteOrigin &origin);

// Writes text to path, with the origin's hidden tail when the origin is that same file, and
// returns the new origin. Failures as NoteCodec::write.
NoteOrigin save(const QString &path, const QString &text, const NoteOrigin &origin);

// Refuses, with the reason as the failure's message, a name that could put a note file
// outside folder, that no note could carry, or that the file system would not take. The name
// is otherwise used as typed.
void checkNewName(const QString &folder, const QString &name);

// Checks the name and creates the empty note file for it in folder. An existing file of that
// name (or a link, or a folder) is never replaced: the name is refused instead. Returns the
// new note's origin.
NoteOrigin createEmpty(const QString &folder, const QString &name);

// The user chose to keep changes in the editor rather than overwrite what another program
// wrote: the running handler ends, and the text stays as it is.
class SaveDeclined : public Failure
{
public:
    explicit SaveDeclined(const QString &name);
};

} // namespace NoteFile
