#pragma once

#include <QByteArray>
#include <QString>

// File-system paths as the program keeps them: the ByteText form of the bytes the system gave,
// so a name that is not valid UTF-8 is neither lost nor confused with one that looks alike.
// Every call into the file system goes through native(); Qt's own file classes would pass
// the path through the lossy locale codec and must not be used for notes, tags or folders.
namespace FsPath {

QByteArray native(QStringView path);
// A concatenation becomes a QString first; a view of it would outlive the temporary.
inline QByteArray native(const QString &path)
{
    return native(QStringView(path));
}
QString fromNative(QByteArrayView bytes);

// "dir/sub/name.txt" -> "name.txt" and "dir/sub/"; a path without "/" has the folder "".
QString fileName(QStringView path);
QString folderOf(QStringView path);
inline QString fileName(const QString &path)
{
    return fileName(QStringView(path));
}
inline QString folderOf(const QString &path)
{
    return folderOf(QStringView(path));
}

// The process working directory, byte for byte; empty when it cannot be read.
QString currentDirectory();

// Following symbolic links, as opening the path would.
bool exists(const QString &path);
bool isFile(const QString &path);
bool isDirectory(const QString &path);

// The whole content of a regular file, read to its end; false when it cannot be opened, is
// not a regular file or a read fails part-way.
bool readFile(const QString &path, QByteArray &content);

// Deletes the file (never a folder); false with the system's reason on failure.
bool remove(const QString &path, QString *error = nullptr);

// The system's text for an errno value.
QString errorText(int error);

} // namespace FsPath
