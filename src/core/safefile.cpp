#include "core/safefile.h"

#include "core/folders.h"
#include "core/fspath.h"

#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace SafeFile {

namespace {

// An in-place write hands the bytes over in pieces of this size, so a failure part-way
// through a note is a failure part-way through its file too.
constexpr qsizetype InPlacePiece = 64 * 1024;

// A descriptor that is closed on every way out.
class Descriptor
{
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;

    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    // Closes now, reporting whether the close found a late write error.
    bool close()
    {
        const int fd = std::exchange(m_fd, -1);
        return ::close(fd) == 0;
    }

private:
    int m_fd;
};

// Every count checked: a short write is retried, a failed one ends it.
bool writeAll(int fd, QByteArrayView bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

bool writeAllAt(int fd, QByteArrayView bytes, off_t offset)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const qsizetype piece = std::min(InPlacePiece, bytes.size() - done);
        const ssize_t n = ::pwrite(fd, bytes.data() + done, size_t(piece), offset + done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

bool readAllAt(int fd, QByteArray &bytes)
{
    bytes.clear();
    char buffer[65536];
    for (off_t offset = 0;;) {
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        bytes.append(buffer, n);
        offset += n;
    }
}

// Makes the file's bytes and size what `bytes` holds, and waits until they are on the disk.
bool overwrite(int fd, QByteArrayView bytes)
{
    return writeAllAt(fd, bytes, 0) && ::ftruncate(fd, off_t(bytes.size())) == 0 &&
           ::fdatasync(fd) == 0;
}

void syncFolder(const QByteArray &folder)
{
    const Descriptor fd(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.valid())
        ::fsync(fd.get());
}

mode_t currentUmask()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// A name beside path for a file of our own: the path with a random part and a suffix, its
// own name shortened where that would make it longer than a name may be.
QByteArray besideName(const QByteArray &path, const QByteArray &suffix)
{
    const qsizetype slash = path.lastIndexOf('/');
    const qsizetype room = NAME_MAX - 7 - suffix.size();
    const qsizetype nameLength = path.size() - slash - 1;
    return path.left(path.size() - std::max<qsizetype>(0, nameLength - room)) + ".XXXXXX" + suffix;
}

QByteArray folderOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : path.left(slash);
}

// The file a write goes to, as it is before the write.
struct Target
{
    QByteArray path; // a symbolic link's target, else the path as given
    bool exists = false;
    struct stat status
    {
    };
    bool folderWritable = false;
};

Result resolve(const QString &given, Target &target)
{
    const QByteArray path = FsPath::native(given);
    struct stat link;
    if (::lstat(path.constData(), &link) != 0) {
        target.path = path;
    } else if (S_ISLNK(link.st_mode)) {
        char resolved[PATH_MAX];
        // A dangling link is refused: writing would replace the link by a file of its own.
        if (!::realpath(path.constData(), resolved))
            return Result::CannotCreate;
        target.path = resolved;
    } else {
        target.path = path;
    }
    target.exists = ::stat(target.path.constData(), &target.status) == 0;
    if (target.exists) {
        if (!S_ISREG(target.status.st_mode))
            return Result::CannotCreate;
        // Root may write anything; a file nobody is allowed to write is read-only for root too,
        // as it is for everyone else.
        if ((target.status.st_mode & 0222) == 0 || ::access(target.path.constData(), W_OK) != 0)
            return Result::CannotCreate;
    }
    target.folderWritable = ::access(folderOf(target.path).constData(), W_OK | X_OK) == 0;
    if (!target.exists && !target.folderWritable)
        return Result::CannotCreate;
    return Result::Ok;
}

// Writes a new file beside the target and renames it over the target. `needInPlace` is set
// (with nothing left behind) when the new file could not be given the target's owner.
Result replace(const Target &target, const std::function<QByteArrayView()> &next, bool &needInPlace)
{
    QByteArray temp = besideName(target.path, {});
    Descriptor fd(::mkostemp(temp.data(), O_CLOEXEC));
    if (!fd.valid())
        return Result::CannotCreate;
    auto discard = [&](Result result) {
        ::unlink(temp.constData());
        return result;
    };
    struct stat made;
    if (::fstat(fd.get(), &made) != 0)
        return discard(Result::CannotCreate);
    if (target.exists) {
        if ((made.st_uid != target.status.st_uid || made.st_gid != target.status.st_gid) &&
            ::fchown(fd.get(), target.status.st_uid, target.status.st_gid) != 0) {
            needInPlace = true;
            return discard(Result::CannotCreate);
        }
        // After the owner: a change of owner clears the set-id bits.
        if (::fchmod(fd.get(), target.status.st_mode & 07777) != 0)
            return discard(Result::CannotCreate);
    } else if (::fchmod(fd.get(), 0666 & ~currentUmask()) != 0) {
        return discard(Result::CannotCreate);
    }
    for (QByteArrayView piece = next(); !piece.isEmpty(); piece = next()) {
        if (!writeAll(fd.get(), piece))
            return discard(Result::ShortWrite);
    }
    if (::fdatasync(fd.get()) != 0 || !fd.close())
        return discard(Result::ShortWrite);
    if (::rename(temp.constData(), target.path.constData()) != 0)
        return discard(Result::ShortWrite);
    return Result::Ok;
}

// Two files holding the old and the new bytes, made before the target is touched, so that
// whatever becomes of the target (a failed write, a kill, a power loss) both versions exist.
class SafetyCopies
{
public:
    ~SafetyCopies()
    {
        if (!m_keep)
            remove();
    }

    Result make(const Target &target, QByteArrayView oldBytes, QByteArrayView newBytes)
    {
        QByteArray folder = folderOf(target.path);
        if (!target.folderWritable) {
            folder = FsPath::native(safetyFolder());
            makeFolders(folder);
        }
        const QByteArray name = target.path.mid(target.path.lastIndexOf('/') + 1);
        m_new = besideName(folder + '/' + name, "-new");
        Descriptor newFd(::mkostemps(m_new.data(), 4, O_CLOEXEC));
        if (!newFd.valid()) {
            m_new.clear();
            return Result::CannotCreate;
        }
        m_old = m_new.chopped(4) + "-old";
        Descriptor oldFd(
            ::open(m_old.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (!oldFd.valid()) {
            m_old.clear();
            return Result::CannotCreate;
        }
        if (!writeAll(newFd.get(), newBytes) || ::fdatasync(newFd.get()) != 0 || !newFd.close() ||
            !writeAll(oldFd.get(), oldBytes) || ::fdatasync(oldFd.get()) != 0 || !oldFd.close())
            return Result::ShortWrite;
        syncFolder(folder);
        return Result::Ok;
    }

    // Leaves both copies where they are, and says where that is.
    QStringList keep()
    {
        m_keep = true;
        return {FsPath::fromNative(m_new), FsPath::fromNative(m_old)};
    }

private:
    static void makeFolders(const QByteArray &folder)
    {
        for (qsizetype slash = folder.indexOf('/', 1); slash >= 0;
             slash = folder.indexOf('/', slash + 1))
            ::mkdir(folder.left(slash).constData(), 0700);
        ::mkdir(folder.constData(), 0700);
    }

    void remove()
    {
        if (!m_new.isEmpty())
            ::unlink(m_new.constData());
        if (!m_old.isEmpty())
            ::unlink(m_old.constData());
    }

    QByteArray m_new;
    QByteArray m_old;
    bool m_keep = false;
};

// Writes the target's own inode: its links, owner, group and mode stay as they are.
Result inPlace(const Target &target, const std::function<QByteArrayView()> &next,
               QStringList *keptCopies)
{
    Descriptor fd(::open(target.path.constData(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    struct stat now;
    if (!fd.valid() || ::fstat(fd.get(), &now) != 0 || !S_ISREG(now.st_mode))
        return Result::CannotCreate;
    // The old bytes are what a failure restores; a file that cannot be read back cannot be
    // written safely in place.
    QByteArray oldBytes;
    if (!readAllAt(fd.get(), oldBytes))
        return Result::CannotCreate;
    QByteArray newBytes;
    for (QByteArrayView piece = next(); !piece.isEmpty(); piece = next())
        newBytes.append(piece);

    SafetyCopies copies;
    if (const Result made = copies.make(target, oldBytes, newBytes); made != Result::Ok)
        return made;
    if (overwrite(fd.get(), newBytes))
        return Result::Ok;
    if (overwrite(fd.get(), oldBytes))
        return Result::ShortWrite;
    const QStringList kept = copies.keep();
    if (keptCopies)
        *keptCopies = kept;
    return Result::Damaged;
}

} // namespace

QString safetyFolder()
{
    return Folders::statePath() + QStringLiteral("/unsaved");
}

Result write(const QString &path, const std::function<QByteArrayView()> &next,
             QStringList *keptCopies)
{
    Target target;
    if (const Result resolved = resolve(path, target); resolved != Result::Ok)
        return resolved;
    const bool shared = target.exists && target.status.st_nlink > 1;
    if (target.exists && (shared || !target.folderWritable))
        return inPlace(target, next, keptCopies);
    bool needInPlace = false;
    const Result replaced = replace(target, next, needInPlace);
    // The pieces already given are gone, so an in-place write after a refused owner starts
    // over: that refusal comes before the first piece is asked for.
    if (needInPlace)
        return inPlace(target, next, keptCopies);
    return replaced;
}

Result write(const QString &path, QByteArrayView bytes, QStringList *keptCopies)
{
    return write(
        path,
        [bytes]() mutable {
            const QByteArrayView piece = bytes;
            bytes = {};
            return piece;
        },
        keptCopies);
}

} // namespace SafeFile
