#include "core/safefile.h"

#include "core/fileio.h"
#include "core/folders.h"
#include "core/fspath.h"

#include <QStringList>

#include <algorithm>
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

// The in-place write's own loop: it hands the bytes over a piece at a time, at an offset.
bool writeAllAt(int fd, QByteArrayView bytes, off_t offset)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const qsizetype piece = std::min(InPlacePiece, bytes.size() - done);
        const ssize_t n = FileIo::retryOnEintr(
            [&] { return ::pwrite(fd, bytes.data() + done, size_t(piece), offset + done); });
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// Makes the file's bytes and size what `bytes` holds, and waits until they are on the disk.
bool overwrite(int fd, QByteArrayView bytes)
{
    return writeAllAt(fd, bytes, 0) && ::ftruncate(fd, off_t(bytes.size())) == 0 &&
           ::fdatasync(fd) == 0;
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

Result resolve(const QString &given, Links links, Target &target)
{
    const QByteArray path = FsPath::native(given);
    struct stat link;
    if (::lstat(path.constData(), &link) != 0) {
        target.path = path;
    } else if (S_ISLNK(link.st_mode) && links == Links::ReplaceEntry) {
        // The link itself is replaced, as a file new in its folder; what it points to is not
        // this folder's business.
        target.path = path;
        target.folderWritable = ::access(folderOf(path).constData(), W_OK | X_OK) == 0;
        return target.folderWritable ? Result::Ok : Result::CannotCreate;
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
Result replace(const Target &target, const std::function<QByteArrayView()> &next, bool &needInPlace,
               const std::function<bool()> &unchanged)
{
    QByteArray temp = besideName(target.path, {});
    FileIo::Fd fd(::mkostemp(temp.data(), O_CLOEXEC));
    if (!fd)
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
        if (!FileIo::writeAll(fd.get(), piece))
            return discard(Result::ShortWrite);
    }
    if (::fdatasync(fd.get()) != 0 || !fd.close())
        return discard(Result::ShortWrite);
    if (unchanged && !unchanged())
        return discard(Result::Changed);
    if (::rename(temp.constData(), target.path.constData()) != 0)
        return discard(Result::ShortWrite);
    // A rename is an entry of its folder: until the folder reaches the disk, a power cut can
    // bring back the old file or none.
    return FileIo::syncFolder(folderOf(target.path)) ? Result::Ok : Result::ShortWrite;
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
        FileIo::Fd newFd(::mkostemps(m_new.data(), 4, O_CLOEXEC));
        if (!newFd) {
            m_new.clear();
            return Result::CannotCreate;
        }
        m_old = m_new.chopped(4) + "-old";
        FileIo::Fd oldFd(
            ::open(m_old.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (!oldFd) {
            m_old.clear();
            return Result::CannotCreate;
        }
        if (!FileIo::writeAll(newFd.get(), newBytes) || ::fdatasync(newFd.get()) != 0 ||
            !newFd.close() || !FileIo::writeAll(oldFd.get(), oldBytes) ||
            ::fdatasync(oldFd.get()) != 0 || !oldFd.close())
            return Result::ShortWrite;
        FileIo::syncFolder(folder);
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
               QStringList *keptCopies, const std::function<bool()> &unchanged)
{
    const FileIo::OpenFile file = FileIo::openRegular(target.path, O_RDWR);
    if (file.outcome != FileIo::Outcome::Ok)
        return Result::CannotCreate;
    const int fd = file.fd.get();
    // The old bytes are what a failure restores; a file that cannot be read back cannot be
    // written safely in place.
    QByteArray oldBytes;
    if (!FileIo::readUpTo(fd, FileIo::NoLimit, oldBytes, file.status.st_size))
        return Result::CannotCreate;
    QByteArray newBytes;
    for (QByteArrayView piece = next(); !piece.isEmpty(); piece = next())
        newBytes.append(piece);

    SafetyCopies copies;
    if (const Result made = copies.make(target, oldBytes, newBytes); made != Result::Ok)
        return made;
    if (unchanged && !unchanged())
        return Result::Changed;
    if (overwrite(fd, newBytes))
        return Result::Ok;
    if (overwrite(fd, oldBytes))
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
             QStringList *keptCopies, Links links, const std::function<bool()> &unchanged)
{
    Target target;
    if (const Result resolved = resolve(path, links, target); resolved != Result::Ok)
        return resolved;
    // A hard link shared with a file elsewhere is written in place only when sharing is wanted.
    const bool shared = target.exists && target.status.st_nlink > 1;
    const bool keepShared = shared && links == Links::WriteThrough;
    if (target.exists && (keepShared || !target.folderWritable))
        return inPlace(target, next, keptCopies, unchanged);
    bool needInPlace = false;
    const Result replaced = replace(target, next, needInPlace, unchanged);
    // The pieces already given are gone, so an in-place write after a refused owner starts
    // over: that refusal comes before the first piece is asked for.
    if (needInPlace && !(shared && links == Links::ReplaceEntry))
        return inPlace(target, next, keptCopies, unchanged);
    return replaced;
}

Result write(const QString &path, QByteArrayView bytes, QStringList *keptCopies, Links links)
{
    return write(
        path,
        [bytes]() mutable {
            const QByteArrayView piece = bytes;
            bytes = {};
            return piece;
        },
        keptCopies, links);
}

} // namespace SafeFile
