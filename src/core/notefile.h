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

// Checks the name and creates the empty note file for it in folder, the active notebook's
// folder with its trailing "/". A folder that is missing or not a folder is refused: a note
// is never made anywhere else. An existing file of that name (or a link, or a folder) is
// never replaced: the name is refused instead. Returns the new note's origin.
NoteOrigin createEmpty(const QString &folder, const QString &name);

// The user chose to keep changes in the editor rather than overwrite what another program
// wrote: the running handler ends, and the text stays as it is.
class SaveDeclined : public Failure
{
public:
    explicit SaveDeclined(const QString &name);
};

} // namespace NoteFile
