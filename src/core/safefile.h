#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

// Replacing a file's content so that it holds either the complete old or the complete new
// bytes, whatever happens (full disk, kill, power loss): write beside it, sync, rename.
// The file keeps its mode bits, a symlink is written through to its target, and a file the
// user may not write is refused before anything is touched.
namespace SafeFile {

enum class Result
{
    Ok,
    CannotCreate, // the file or a temporary beside it could not be opened for writing
    ShortWrite,   // fewer bytes reached the disk than were given (disk full, quota, EFBIG)
};

Result write(const QString &path, QByteArrayView bytes);

// The same, with the content given piece by piece: next() is called until it returns an
// empty piece, and each piece is written before the next is asked for.
Result write(const QString &path, const std::function<QByteArrayView()> &next);

} // namespace SafeFile
