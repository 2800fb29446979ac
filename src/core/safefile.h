#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

// Replacing a file's content so that a failure never leaves it damaged without a copy.
//
// The usual way, a new file written beside it, synced and renamed over it, gives either the
// complete old or the complete new bytes whatever happens (full disk, kill, power loss).
// Where a rename would lose something (the folder may not be written, the file has other
// hard links, or its owner could not be given to the new file) the file is written in place
// instead, with its old and new bytes first kept in safety copies (see InPlace below).
//
// Either way the file keeps its owner, group and mode bits, a symbolic link is written
// through to its target, and a file that may not be written is refused before anything is
// touched: one whose mode has no write bit at all counts as read-only for root too.
// Paths are in ByteText form (see FsPath).
namespace SafeFile {

enum class Result
{
    Ok,
    CannotCreate, // the file may not be written, or nothing could be created to write it
    ShortWrite,   // the bytes did not all reach the disk; the file holds its old bytes
    Damaged,      // an in-place write and the restore after it failed; both copies are kept
    Changed,      // `unchanged` said another program changed the file meanwhile; it is untouched
};

// What a write does with a path that is a symbolic link or one of several hard links.
enum class Links
{
    WriteThrough, // a note: its link is written through, its hard links keep sharing it
    ReplaceEntry, // a file brought into a folder: the folder's entry becomes a file of its own
};

// Where an in-place write keeps its safety copies when the file's folder may not be written:
// $XDG_STATE_HOME/quillane/unsaved (see Folders::statePath()).
QString safetyFolder();

// `keptCopies`, when given, receives the names of the safety copies left after Damaged.
Result write(const QString &path, QByteArrayView bytes, QStringList *keptCopies = nullptr,
             Links links = Links::WriteThrough);

// The same, with the content given piece by piece: next() is called until it returns an
// empty piece, and each piece is written before the next is asked for. `unchanged`, when
// given, is asked once more immediately before the file is replaced (or overwritten in place):
// false leaves the file as another program made it, however long writing the pieces took.
Result write(const QString &path, const std::function<QByteArrayView()> &next,
             QStringList *keptCopies = nullptr, Links links = Links::WriteThrough,
             const std::function<bool()> &unchanged = {});

} // namespace SafeFile
