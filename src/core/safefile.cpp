#include "core/safefile.h"

#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace SafeFile {

namespace {

bool writeAll(QSaveFile &file, QByteArrayView bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const qint64 n = file.write(bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// The rename that put the file in place is an entry of its folder: until the folder reaches
// the disk, a power cut can bring back the old file or none. Folders that cannot be synced
// (some network and FUSE file systems) say EINVAL; there is nothing more to do for those.
bool syncFolderOf(const QString &path)
{
    const QString folder = QFileInfo(QFileInfo(path).canonicalFilePath()).path();
    const int fd =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0 || errno == EINVAL;
    ::close(fd);
    return ok;
}

} // namespace

Result write(const QString &path, const std::function<QByteArrayView()> &next)
{
    QSaveFile file(path);
    // Unbuffered: Qt 6.4's buffered QSaveFile can report a short write as success, so every
    // byte goes straight to write(2) and every count is checked here.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return Result::CannotCreate;
    for (QByteArrayView piece = next(); !piece.isEmpty(); piece = next()) {
        if (!writeAll(file, piece)) {
            file.cancelWriting();
            return Result::ShortWrite;
        }
    }
    if (!file.flush() || ::fdatasync(file.handle()) != 0) {
        file.cancelWriting();
        return Result::ShortWrite;
    }
    if (!file.commit() || !syncFolderOf(path))
        return Result::ShortWrite;
    return Result::Ok;
}

Result write(const QString &path, QByteArrayView bytes)
{
    return write(path, [bytes]() mutable {
        const QByteArrayView piece = bytes;
        bytes = {};
        return piece;
    });
}

} // namespace SafeFile
