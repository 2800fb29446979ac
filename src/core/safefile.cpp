#include "core/safefile.h"

#include <QSaveFile>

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
    if (!file.commit())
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
