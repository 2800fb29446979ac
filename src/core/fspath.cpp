#include "core/fspath.h"

#include "core/bytetext.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace FsPath {

namespace {

bool statOf(const QString &path, struct stat &st)
{
    return !path.isEmpty() && ::stat(native(path).constData(), &st) == 0;
}

} // namespace

QByteArray native(QStringView path)
{
    return ByteText::encode(path);
}

QString fromNative(QByteArrayView bytes)
{
    return ByteText::decode(bytes);
}

QString fileName(QStringView path)
{
    return path.sliced(path.lastIndexOf(u'/') + 1).toString();
}

QString folderOf(QStringView path)
{
    return path.first(path.lastIndexOf(u'/') + 1).toString();
}

QString currentDirectory()
{
    std::vector<char> buffer(4096);
    while (!::getcwd(buffer.data(), buffer.size())) {
        if (errno != ERANGE)
            return {};
        buffer.resize(buffer.size() * 2);
    }
    return fromNative(buffer.data());
}

bool exists(const QString &path)
{
    struct stat st;
    return statOf(path, st);
}

bool isFile(const QString &path)
{
    struct stat st;
    return statOf(path, st) && S_ISREG(st.st_mode);
}

bool isDirectory(const QString &path)
{
    struct stat st;
    return statOf(path, st) && S_ISDIR(st.st_mode);
}

bool remove(const QString &path, QString *error)
{
    struct stat st;
    const QByteArray bytes = native(path);
    if (::lstat(bytes.constData(), &st) == 0 && S_ISDIR(st.st_mode)) {
        if (error)
            *error = errorText(EISDIR);
        return false;
    }
    if (::unlink(bytes.constData()) == 0)
        return true;
    if (error)
        *error = errorText(errno);
    return false;
}

bool readFile(const QString &path, QByteArray &content)
{
    // O_NONBLOCK: a FIFO under a file's name must not hang the window.
    const int fd = ::open(native(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st;
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    QByteArray bytes;
    char buffer[65536];
    while (ok) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        bytes.append(buffer, n);
    }
    ::close(fd);
    if (ok)
        content = std::move(bytes);
    return ok;
}

QString errorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace FsPath
