#include "core/notefile.h"

#include "core/bytetext.h"
#include "core/fileio.h"
#include "core/fspath.h"
#include "core/notecodec.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <unistd.h>

namespace NoteFile {

namespace {

const QString Suffix = QStringLiteral(".txt");

long nameMax(const QString &folder)
{
    const long max = ::pathconf(FsPath::native(folder).constData(), _PC_NAME_MAX);
    return max > 0 ? max : NAME_MAX;
}

[[noreturn]] void refuse(const QString &message)
{
    throw Failure(message);
}

} // namespace

DiskState diskState(const QString &path, const NoteOrigin &origin)
{
    if (path != origin.path)
        return FsPath::exists(path) ? DiskState::Changed : DiskState::Gone;
    if (!changedSince(path, origin.stamp))
        return DiskState::AsSeen;
    return FsPath::exists(path) ? DiskState::Changed : DiskState::Gone;
}

NoteOrigin save(const QString &path, const QString &text, const NoteOrigin &origin)
{
    const QByteArray tail = path == origin.path ? origin.tail : QByteArray();
    // The file as it was when the save was decided on: a write by another program that lands
    // while the new content is written fails the save, however long that takes.
    const FileStamp seen = FileStamp::of(path);
    const FileStamp stamp = NoteCodec::write(path, text, tail, &seen);
    return {path, tail, stamp};
}

void checkNewName(const QString &folder, const QString &name)
{
    if (name.trimmed().isEmpty())
        refuse(QStringLiteral("A note name cannot be blank"));
    if (name.contains(QLatin1Char('/')))
        refuse(QStringLiteral("A note name cannot contain a slash"));
    if (name.contains(QChar(u'\0')))
        refuse(QStringLiteral("A note name cannot contain a NUL character"));
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        refuse(QStringLiteral("\"%1\" is not a note name the notebook can hold").arg(name));
    // A name whose characters the file system cannot store as typed (a lone surrogate, say)
    // would be listed under another name than the one it was created with.
    const QByteArray encoded = FsPath::native(QString(name + Suffix));
    if (FsPath::fromNative(encoded) != name + Suffix)
        refuse(QStringLiteral("A note name cannot contain the character that was typed"));
    const long max = nameMax(folder);
    if (encoded.size() > max)
        refuse(QStringLiteral("A note name can be at most %1 bytes long").arg(max - Suffix.size()));
}

NoteOrigin createEmpty(const QString &folder, const QString &name)
{
    if (!FsPath::isDirectory(folder))
        refuse(QStringLiteral("The notebook folder %1 is missing or is not a folder; the note "
                              "was not created")
                   .arg(ByteText::visible(folder)));
    checkNewName(folder, name);
    const QString path = folder + name + Suffix;
    // O_EXCL: a note that exists, or appears between a check and the create, is never
    // truncated; a link of that name is not followed.
    const FileIo::Fd fd(::open(FsPath::native(path).constData(),
                               O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666));
    if (!fd) {
        if (errno == EEXIST)
            refuse(QStringLiteral("A note named \"%1\" already exists in this notebook; "
                                  "choose another name")
                       .arg(name));
        if (errno == ENAMETOOLONG)
            refuse(QStringLiteral("A note name can be at most %1 bytes long")
                       .arg(nameMax(folder) - Suffix.size()));
        refuse(QStringLiteral("Cannot create file ") + ByteText::visible(path));
    }
    return {path, {}, FileStamp::of(path)};
}

SaveDeclined::SaveDeclined(const QString &name)
    : Failure(QStringLiteral("The changes to \"%1\" were not saved; they are still in the editor")
                  .arg(ByteText::visible(name)))
{
}

} // namespace NoteFile
