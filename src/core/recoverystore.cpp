#include "core/recoverystore.h"

#include "core/fileio.h"
#include "core/folders.h"
#include "core/fspath.h"
#include "core/listing.h"
#include "core/notecodec.h"
#include "core/safefile.h"

#include <QDir>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QByteArray Magic = QByteArrayLiteral("QUILLANE RECOVERY 1\n");
const QString CopySuffix = QStringLiteral(".copy");
const QString LockSuffix = QStringLiteral(".lock");
// Far more than any header needs; a larger file before the text is not one of ours.
constexpr qint64 HeaderLimit = 64 * 1024;

// Opens (creating) and locks a lock file without waiting; none when another program holds it
// or it cannot be had at all.
FileIo::Fd lockFile(const QString &path)
{
    FileIo::Fd fd(
        ::open(FsPath::native(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0600));
    if (fd && ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
        return {};
    return fd;
}

bool readAll(const QString &path, QByteArray *bytes)
{
    FileIo::FileContent file =
        FileIo::readRegularFile(FsPath::native(path), NoteCodec::MaxFileSize + HeaderLimit);
    if (!file)
        return false;
    *bytes = std::move(file.bytes);
    return true;
}

// The name the note list shows for a note file: its name up to the last ".".
bool isNotebookName(const QString &name)
{
    for (int n = 1; n <= Folders::NotebookCount; ++n) {
        if (name == Folders::notebookName(n))
            return true;
    }
    return false;
}

// Writes bytes to a new hidden file in folder and syncs it; empty on failure.
QString writeTemporary(const QString &folder, const QByteArray &bytes)
{
    QByteArray pattern = FsPath::native(folder + QStringLiteral("/.quillane-recovered-XXXXXX"));
    FileIo::Fd fd(::mkostemp(pattern.data(), O_CLOEXEC));
    if (!fd)
        return {};
    bool ok = FileIo::writeAll(fd.get(), bytes) && ::fdatasync(fd.get()) == 0;
    ok = fd.close() && ok;
    if (!ok) {
        ::unlink(pattern.constData());
        return {};
    }
    return FsPath::fromNative(pattern);
}

// Gives temporary the name target unless something already has it.
bool linkNoReplace(const QByteArray &temporary, const QByteArray &target)
{
    if (::renameat2(AT_FDCWD, temporary.constData(), AT_FDCWD, target.constData(),
                    RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without the flag: a hard link fails the same way on an existing name.
    if (::link(temporary.constData(), target.constData()) != 0)
        return false;
    ::unlink(temporary.constData());
    return true;
}

} // namespace

RecoveryStore::RecoveryStore(QString folder) : m_folder(std::move(folder))
{
    const QString id = QStringLiteral("%1-%2")
                           .arg(::getpid())
                           .arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
    m_copyPath = m_folder + QLatin1Char('/') + id + CopySuffix;
    m_lockPath = m_folder + QLatin1Char('/') + id + LockSuffix;
}

RecoveryStore::~RecoveryStore()
{
    if (!m_lock)
        return;
    // A copy still here holds text nobody has written: it outlives us for the next start.
    if (!m_written)
        ::unlink(FsPath::native(m_lockPath).constData());
    // m_lock closes after this: the lock file is gone before its lock is released.
}

QString RecoveryStore::defaultFolder()
{
    return Folders::statePath() + QStringLiteral("/recovery");
}

bool RecoveryStore::claim()
{
    if (m_lock)
        return true;
    QDir().mkpath(m_folder);
    // Notes are private: the copies are nobody else's business.
    ::chmod(FsPath::native(m_folder).constData(), 0700);
    m_lock = lockFile(m_lockPath);
    return bool(m_lock);
}

bool RecoveryStore::write(const Copy &copy)
{
    if (!claim())
        return false;
    m_written = true;
    return SafeFile::write(m_copyPath, encode(copy)) == SafeFile::Result::Ok;
}

void RecoveryStore::remove()
{
    if (!m_written)
        return;
    if (::unlink(FsPath::native(m_copyPath).constData()) == 0 || errno == ENOENT)
        m_written = false;
}

QByteArray RecoveryStore::encode(const Copy &copy)
{
    QByteArray file = Magic;
    file += "path=" + FsPath::native(copy.notePath).toPercentEncoding() + '\n';
    file += "notebook=" + copy.notebook.toUtf8().toPercentEncoding() + '\n';
    file += "name=" + copy.name.toUtf8().toPercentEncoding() + '\n';
    file += "size=" + QByteArray::number(copy.bytes.size()) + "\n\n";
    file += copy.bytes;
    return file;
}

bool RecoveryStore::decode(const QByteArray &file, Copy *copy)
{
    if (!file.startsWith(Magic))
        return false;
    const qsizetype end = file.indexOf("\n\n", Magic.size() - 1);
    if (end < 0 || end > HeaderLimit)
        return false;
    const QList<QByteArray> lines = file.mid(Magic.size(), end - Magic.size()).split('\n');
    if (lines.size() != 4)
        return false;
    const char *keys[] = {"path=", "notebook=", "name=", "size="};
    QByteArray values[4];
    for (int i = 0; i < 4; ++i) {
        if (!lines[i].startsWith(keys[i]))
            return false;
        values[i] = lines[i].mid(qstrlen(keys[i]));
    }
    bool ok = false;
    const qint64 size = values[3].toLongLong(&ok);
    const QByteArray bytes = file.mid(end + 2);
    if (!ok || size != bytes.size())
        return false;
    copy->notePath = FsPath::fromNative(QByteArray::fromPercentEncoding(values[0]));
    copy->notebook = QString::fromUtf8(QByteArray::fromPercentEncoding(values[1]));
    copy->name = QString::fromUtf8(QByteArray::fromPercentEncoding(values[2]));
    copy->bytes = bytes;
    return QDir::isAbsolutePath(copy->notePath);
}

QString RecoveryStore::placeBeside(const QString &folder, const QString &name,
                                   const QByteArray &bytes)
{
    const QString temporary = writeTemporary(folder, bytes);
    if (temporary.isEmpty())
        return {};
    for (int n = 1; n < 1000; ++n) {
        const QString suffix = n == 1 ? QStringLiteral(" (recovered).txt")
                                      : QStringLiteral(" (recovered %1).txt").arg(n);
        const QString target = folder + QLatin1Char('/') + name + suffix;
        if (linkNoReplace(FsPath::native(temporary), FsPath::native(target))) {
            FileIo::syncFolder(FsPath::native(folder));
            return target;
        }
        if (errno != EEXIST)
            break;
    }
    ::unlink(FsPath::native(temporary).constData());
    return {};
}

QList<RecoveryStore::Recovered> RecoveryStore::recoverLeftovers(const QString &folder,
                                                                const QString &fallbackBase)
{
    QList<Recovered> results;
    const QStringList copies =
        QDir(folder).entryList({QLatin1Char('*') + CopySuffix}, QDir::Files | QDir::Hidden);
    for (const QString &file : copies) {
        const QString copyPath = folder + QLatin1Char('/') + file;
        const QString lockPath = copyPath.chopped(CopySuffix.size()) + LockSuffix;
        // Held: the program that keeps this copy is still running.
        const FileIo::Fd lock = lockFile(lockPath);
        if (!lock)
            continue;
        QByteArray bytes;
        Copy copy;
        if (!readAll(copyPath, &bytes) || !decode(bytes, &copy))
            continue;
        bytes.clear();
        QByteArray onDisk;
        const bool same = FsPath::readFile(copy.notePath, onDisk) && onDisk == copy.bytes;
        Recovered result{copy.name, copy.notebook, {}, {}};
        if (!same) {
            // The note's path is absolute: its folder is all before the last "/".
            QString target = FsPath::folderOf(copy.notePath);
            if (target.size() > 1)
                target.chop(1);
            if (!FsPath::isDirectory(target) && isNotebookName(copy.notebook))
                target = fallbackBase + QLatin1Char('/') + copy.notebook;
            QString name = Listing::captionOf(FsPath::fileName(copy.notePath));
            if (name.isEmpty())
                name = QStringLiteral("note");
            if (FsPath::isDirectory(target))
                result.placedAt = placeBeside(target, name, copy.bytes);
        }
        if (same || !result.placedAt.isEmpty()) {
            ::unlink(FsPath::native(copyPath).constData());
            ::unlink(FsPath::native(lockPath).constData());
        } else {
            result.keptAt = copyPath;
        }
        if (!same)
            results.append(result);
    }
    return results;
}

QString RecoveryStore::describe(const QList<Recovered> &recovered)
{
    QString text = QStringLiteral("Text that was not saved when Quillane last ended has been "
                                  "recovered. The notes it was typed into are unchanged.\n");
    for (const Recovered &r : recovered) {
        text += QLatin1Char('\n');
        if (!r.placedAt.isEmpty())
            text += QStringLiteral("\"%1\" (notebook %2) is now \"%3\".")
                        .arg(r.name, r.notebook, QDir::toNativeSeparators(r.placedAt));
        else
            text += QStringLiteral("\"%1\" (notebook %2) could not be written beside its note; "
                                   "the copy stays in \"%3\" and is tried again at the next "
                                   "start.")
                        .arg(r.name, r.notebook, QDir::toNativeSeparators(r.keptAt));
    }
    return text;
}
