#include "core/recoverystore.h"

#include "core/bytetext.h"
#include "core/fileio.h"
#include "core/folders.h"
#include "core/fspath.h"
#include "core/listing.h"
#include "core/notecodec.h"

#include <QDir>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QByteArray Magic = QByteArrayLiteral("QUILLANE RECOVERY 1\n");
const QString CopySuffix = QStringLiteral(".copy");
const QString LockSuffix = QStringLiteral(".lock");
// A copy being written, renamed over the copy once it is complete.
const QString NewSuffix = QStringLiteral(".new");
const QByteArray RecoveredPrefix = QByteArrayLiteral(".quillane-recovered-");
// Far more than any header needs; a larger file before the text is not one of ours.
constexpr qint64 HeaderLimit = 64 * 1024;
constexpr int PrivateFileFlags = O_CLOEXEC | O_NOCTTY | O_NOFOLLOW;

// A store id as RecoveryStore makes them: the process id, "-" and 16 hex digits. Anything else
// in the store is not ours to touch.
bool isStoreId(QStringView id)
{
    const qsizetype dash = id.indexOf(QLatin1Char('-'));
    if (dash <= 0 || id.size() - dash - 1 != 16)
        return false;
    for (qsizetype i = 0; i < id.size(); ++i) {
        const QChar c = id[i];
        const bool digit = c >= QLatin1Char('0') && c <= QLatin1Char('9');
        const bool hex = digit || (c >= QLatin1Char('a') && c <= QLatin1Char('f'));
        if (i == dash ? c != QLatin1Char('-') : i < dash ? !digit : !hex)
            return false;
    }
    return true;
}

QString withoutTrailingSlashes(QString path)
{
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

// Opens the store folder and the folder holding it ($XDG_STATE_HOME/quillane/recovery: the
// last two), each through the one above without following a link, creating them private when
// `create` says so. None when they are missing, or when one of them is not a real folder of
// the user's closed to others; `refusal` then says which and why. A folder of the user's that
// others may only read or search is closed: nobody could have put anything into it.
FileIo::Fd openStoreFolder(const QString &folder, bool create, QString *refusal)
{
    const QString store = withoutTrailingSlashes(folder);
    const QString holder = withoutTrailingSlashes(FsPath::folderOf(store));
    const QString anchor = withoutTrailingSlashes(FsPath::folderOf(holder));
    if (anchor.isEmpty() || !QDir::isAbsolutePath(store))
        return {};
    if (create)
        QDir().mkpath(anchor);
    FileIo::Fd current(
        ::open(FsPath::native(anchor).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const QString levels[] = {holder, store};
    for (const QString &level : levels) {
        if (!current)
            return {};
        const QByteArray name = FsPath::native(FsPath::fileName(level));
        if (create)
            ::mkdirat(current.get(), name.constData(), 0700);
        FileIo::Fd next(::openat(current.get(), name.constData(),
                                 O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        const int error = errno;
        QString why;
        struct stat st
        {
        };
        if (!next) {
            if (error == ENOENT)
                return {};
            if (::fstatat(current.get(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISLNK(st.st_mode))
                why = QStringLiteral("it is a symbolic link");
            else if (error == ENOTDIR || error == ELOOP)
                why = QStringLiteral("it is not a folder");
            else
                why = QStringLiteral("it cannot be opened (%1)").arg(FsPath::errorText(error));
        } else if (::fstat(next.get(), &st) != 0) {
            why = QStringLiteral("it cannot be examined (%1)").arg(FsPath::errorText(errno));
        } else if (st.st_uid != ::geteuid()) {
            why = QStringLiteral("it belongs to another user");
        } else if (st.st_mode & (S_IWGRP | S_IWOTH)) {
            why = QStringLiteral("other users can write to it");
        } else if ((st.st_mode & (S_IRWXG | S_IRWXO)) && ::fchmod(next.get(), 0700) != 0) {
            why = QStringLiteral("other users can read it, and it cannot be made private (%1)")
                      .arg(FsPath::errorText(errno));
        }
        if (!why.isEmpty()) {
            if (refusal)
                *refusal = QStringLiteral("Quillane keeps no copies of unsaved text in \"%1\": %2. "
                                          "Copies are kept only in a folder of your own that "
                                          "nobody else can use (mode 0700).")
                               .arg(ByteText::visible(level), why);
            return {};
        }
        current = std::move(next);
    }
    return current;
}

// Opens and locks the lock file of a store id without waiting; none when another program
// holds it or it is not a regular file of the user's.
FileIo::Fd lockLeftover(int folder, const QByteArray &name)
{
    FileIo::Fd fd(::openat(folder, name.constData(), O_RDWR | O_NONBLOCK | PrivateFileFlags));
    if (!fd && errno == ENOENT)
        fd = FileIo::Fd(
            ::openat(folder, name.constData(), O_RDWR | O_CREAT | O_EXCL | PrivateFileFlags, 0600));
    struct stat st
    {
    };
    if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
        ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
        return {};
    return fd;
}

// A copy's bytes, when it is a regular file of the user's no larger than a copy can be.
bool readCopy(int folder, const QByteArray &name, QByteArray *bytes)
{
    FileIo::OpenFile file = FileIo::openRegularAt(folder, name, O_RDONLY, O_NOFOLLOW);
    if (file.outcome == FileIo::Outcome::Ok && file.status.st_uid != ::geteuid())
        return false;
    FileIo::FileContent content =
        FileIo::readRegularFile(std::move(file), NoteCodec::MaxFileSize + HeaderLimit);
    if (!content)
        return false;
    *bytes = std::move(content.bytes);
    return true;
}

// The number of a notebook name ("01" .. "10"), 0 for any other text.
int notebookNumber(const QString &name)
{
    for (int n = 1; n <= Folders::NotebookCount; ++n) {
        if (name == Folders::notebookName(n))
            return n;
    }
    return 0;
}

bool syncFolder(int folder)
{
    return ::fsync(folder) == 0 || errno == EINVAL;
}

// Gives temporary the name target in folder unless something already has it.
bool linkNoReplace(int folder, const QByteArray &temporary, const QByteArray &target)
{
    if (::renameat2(folder, temporary.constData(), folder, target.constData(), RENAME_NOREPLACE) ==
        0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without the flag: a hard link fails the same way on an existing name.
    if (::linkat(folder, temporary.constData(), folder, target.constData(), 0) != 0)
        return false;
    ::unlinkat(folder, temporary.constData(), 0);
    return true;
}

} // namespace

RecoveryStore::RecoveryStore(QString folder)
    : m_folder(std::move(folder)),
      m_id(QStringLiteral("%1-%2")
               .arg(::getpid())
               .arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0')))
{
}

RecoveryStore::~RecoveryStore()
{
    if (!m_lock)
        return;
    // A copy still here holds text nobody has written: it outlives us for the next start.
    if (!m_written)
        ::unlinkat(m_folderFd.get(), FsPath::native(m_id + LockSuffix).constData(), 0);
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
    // A folder found unsafe stays so for this run: one refusal, not one per copy.
    if (!m_refusal.isEmpty())
        return false;
    m_folderFd = openStoreFolder(m_folder, true, &m_refusal);
    if (!m_folderFd)
        return false;
    m_lock = FileIo::Fd(::openat(m_folderFd.get(), FsPath::native(m_id + LockSuffix).constData(),
                                 O_RDWR | O_CREAT | O_EXCL | PrivateFileFlags, 0600));
    if (m_lock && ::flock(m_lock.get(), LOCK_EX | LOCK_NB) != 0)
        m_lock = {};
    return bool(m_lock);
}

bool RecoveryStore::write(const Copy &copy)
{
    if (!claim())
        return false;
    m_written = true;
    const int folder = m_folderFd.get();
    const QByteArray temporary = FsPath::native(m_id + NewSuffix);
    // Left by a write that failed part-way: ours alone, the id is.
    ::unlinkat(folder, temporary.constData(), 0);
    FileIo::Fd fd(::openat(folder, temporary.constData(),
                           O_WRONLY | O_CREAT | O_EXCL | PrivateFileFlags, 0600));
    if (!fd)
        return false;
    bool ok = FileIo::writeAll(fd.get(), encode(copy)) && ::fdatasync(fd.get()) == 0;
    ok = fd.close() && ok;
    // The rename replaces whatever has the copy's name, a link included, never a link's target.
    ok = ok && ::renameat(folder, temporary.constData(), folder,
                          FsPath::native(m_id + CopySuffix).constData()) == 0;
    if (!ok) {
        ::unlinkat(folder, temporary.constData(), 0);
        return false;
    }
    syncFolder(folder);
    return true;
}

void RecoveryStore::remove()
{
    if (!m_written)
        return;
    if (::unlinkat(m_folderFd.get(), FsPath::native(m_id + CopySuffix).constData(), 0) == 0 ||
        errno == ENOENT)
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
                                   const QByteArray &bytes, const QString &id)
{
    const FileIo::Fd dir(
        ::open(FsPath::native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir)
        return {};
    auto targetName = [&](int n) -> QString {
        return n == 1 ? name + QStringLiteral(" (recovered).txt")
                      : name + QStringLiteral(" (recovered %1).txt").arg(n);
    };
    auto pathOf = [&](const QString &file) -> QString {
        return folder.endsWith(QLatin1Char('/')) ? QString(folder + file)
                                                 : QString(folder + QLatin1Char('/') + file);
    };
    // A run cut short after the note was placed but before its copy went: that note is the
    // recovered one, and a second would only be a duplicate.
    int n = 1;
    for (; n < 1000; ++n) {
        const FileIo::FileContent placed = FileIo::readRegularFile(
            FileIo::openRegularAt(dir.get(), FsPath::native(targetName(n)), O_RDONLY, O_NOFOLLOW),
            bytes.size());
        if (placed.outcome == FileIo::Outcome::CannotOpen && placed.error == ENOENT)
            break;
        if (placed && placed.bytes == bytes)
            return pathOf(targetName(n));
    }
    // Named after the copy, so that one left by a run cut short is this one, replaced.
    const QByteArray temporary = RecoveredPrefix + FsPath::native(id);
    ::unlinkat(dir.get(), temporary.constData(), 0);
    // 0666: the mode (and default permissions) a new note gets in this notebook.
    FileIo::Fd fd(::openat(dir.get(), temporary.constData(),
                           O_WRONLY | O_CREAT | O_EXCL | PrivateFileFlags, 0666));
    if (!fd)
        return {};
    bool ok = FileIo::writeAll(fd.get(), bytes) && ::fdatasync(fd.get()) == 0;
    ok = fd.close() && ok;
    for (; ok && n < 1000; ++n) {
        if (linkNoReplace(dir.get(), temporary, FsPath::native(targetName(n)))) {
            syncFolder(dir.get());
            return pathOf(targetName(n));
        }
        if (errno != EEXIST)
            break;
    }
    ::unlinkat(dir.get(), temporary.constData(), 0);
    return {};
}

QList<RecoveryStore::Recovered>
RecoveryStore::recoverLeftovers(const QString &folder, const QString &base, QString *refusal)
{
    QList<Recovered> results;
    QString why;
    const FileIo::Fd store = openStoreFolder(folder, false, &why);
    if (refusal)
        *refusal = why;
    if (!store)
        return results;
    // The ids of everything in the store that is ours, from the folder we opened.
    QStringList ids;
    if (DIR *listing = ::fdopendir(::fcntl(store.get(), F_DUPFD_CLOEXEC, 0))) {
        while (const dirent *entry = ::readdir(listing)) {
            const QString file = FsPath::fromNative(entry->d_name);
            for (const QString &suffix : {CopySuffix, LockSuffix, NewSuffix}) {
                if (file.endsWith(suffix) && isStoreId(file.chopped(suffix.size())) &&
                    !ids.contains(file.chopped(suffix.size())))
                    ids.append(file.chopped(suffix.size()));
            }
        }
        ::closedir(listing);
    }
    ids.sort();
    for (const QString &id : std::as_const(ids)) {
        const QByteArray copyName = FsPath::native(id + CopySuffix);
        const QByteArray lockName = FsPath::native(id + LockSuffix);
        // Held: the program that keeps this copy is still running.
        const FileIo::Fd lock = lockLeftover(store.get(), lockName);
        if (!lock)
            continue;
        // A copy being written when its program ended: the copy before it, if any, is whole.
        ::unlinkat(store.get(), FsPath::native(id + NewSuffix).constData(), 0);
        struct stat st
        {
        };
        if (::fstatat(store.get(), copyName.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 &&
            errno == ENOENT) {
            ::unlinkat(store.get(), lockName.constData(), 0);
            continue;
        }
        QByteArray bytes;
        Copy copy;
        if (!readCopy(store.get(), copyName, &bytes) || !decode(bytes, &copy))
            continue;
        bytes.clear();
        Recovered result{copy.name, copy.notebook, {}, {}};
        bool same = false;
        // Where the note was is the copy's word only; the note comes back into the notebook
        // of its number under this start's base folder, or nowhere.
        if (const int number = notebookNumber(copy.notebook)) {
            const QString notebook = Folders::notebookPath(base, number);
            const QString file = FsPath::fileName(copy.notePath);
            QByteArray onDisk;
            same = !file.isEmpty() && file != QLatin1String(".") && file != QLatin1String("..") &&
                   FsPath::readFile(notebook + QLatin1Char('/') + file, onDisk) &&
                   onDisk == copy.bytes;
            QString name = Listing::captionOf(file);
            if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
                name = QStringLiteral("note");
            if (!same)
                result.placedAt = placeBeside(notebook, name, copy.bytes, id);
        }
        if (same || !result.placedAt.isEmpty()) {
            ::unlinkat(store.get(), copyName.constData(), 0);
            ::unlinkat(store.get(), lockName.constData(), 0);
            syncFolder(store.get());
        } else {
            result.keptAt = withoutTrailingSlashes(folder) + QLatin1Char('/') + id + CopySuffix;
        }
        if (!same)
            results.append(result);
    }
    return results;
}

QString RecoveryStore::describe(const QList<Recovered> &recovered, const QString &refusal)
{
    if (recovered.isEmpty())
        return refusal;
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
    if (!refusal.isEmpty())
        text += QStringLiteral("\n\n") + refusal;
    return text;
}
