/*
 * Wraps the system's path calls so that a path is turned into its native bytes just before each
 * call and back with fromNative. The three queries share statOf, so a failed stat, for whatever
 * reason, reads as "no".
 */
#include "core/fspath.h"

#include "core/bytetext.h"
#include "core/fileio.h"

#include <cerrno>
#include <cstring>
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
    // Without a slash lastIndexOf gives -1, so the cut falls at 0: the whole path is the name and
    // folderOf returns an empty string.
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
        // ERANGE means the buffer is too small, so it doubles (4096, 8192, ...); another error
        // would not go away by retrying.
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
    // lstat looks at the entry itself, so a link to a folder is not taken for a folder and unlink
    // removes just the link.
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
    FileIo::FileContent file = FileIo::readRegularFile(native(path));
    // On failure the caller's content keeps what it held.
    if (file)
        content = std::move(file.bytes);
    return bool(file);
}

QString errorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace FsPath
