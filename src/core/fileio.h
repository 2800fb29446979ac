#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

// The one place where the program talks to files through descriptors: a descriptor that closes
// itself, system calls retried when a signal interrupts them, whole regular files read and
// whole buffers written with every count checked.
//
// Paths are the bytes handed to the system as they are, so each caller keeps the encoding it
// has always used (FsPath::native() for notes, tags and our own files).
namespace FileIo {

// An open file descriptor that is closed on every way out of its scope.
class Fd
{
public:
    Fd() = default;
    explicit Fd(int fd) noexcept : m_fd(fd) {}
    ~Fd() { reset(); }
    Fd(Fd &&other) noexcept : m_fd(other.release()) {}
    Fd &operator=(Fd &&other) noexcept
    {
        if (this != &other) {
            reset();
            m_fd = other.release();
        }
        return *this;
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;

    int get() const noexcept { return m_fd; }
    explicit operator bool() const noexcept { return m_fd >= 0; }
    // Hands the descriptor over; the caller closes it.
    int release() noexcept { return std::exchange(m_fd, -1); }
    // Closes now, reporting whether the close found a late write error (a network file
    // system may report a failed write only here). The descriptor is gone either way.
    bool close() noexcept { return ::close(release()) == 0; }

private:
    // errno is kept: the call before a scope's end may have failed, and its caller still
    // reads why.
    void reset() noexcept
    {
        if (m_fd < 0)
            return;
        const int saved = errno;
        ::close(release());
        errno = saved;
    }

    int m_fd = -1;
};

// Repeats a system call that a signal interrupted (EINTR) until it gives a real result; any
// other failure comes back as it is, with errno set. Calls a handler's SA_RESTART does not
// cover, and handlers installed by libraries without it, would otherwise fail for no reason.
template <typename Call> auto retryOnEintr(Call &&call) -> decltype(call())
{
    for (;;) {
        const auto result = call();
        if (result != -1 || errno != EINTR)
            return result;
    }
}

// Writes all of bytes at the descriptor's offset. A short count is followed by a write of the
// rest; false (with errno set, unless a write took nothing) as soon as one fails.
bool writeAll(int fd, QByteArrayView bytes);

// Reads from the descriptor's offset until its end or until `most` bytes are in, replacing
// bytes. Room is made first for `expected` bytes (the file's size, say), so a file read whole
// is read into one allocation of the right size. False on a failed read, with errno set.
bool readUpTo(int fd, qint64 most, QByteArray &bytes, qint64 expected = 0);

// Syncs a folder's entries (a rename or a new name in it) to the disk. Folders that cannot
// be synced (some network and FUSE file systems) say EINVAL; there is nothing more to do for
// those, so that counts as success.
bool syncFolder(const QByteArray &folder);

inline constexpr qint64 NoLimit = std::numeric_limits<qint64>::max();

// A file's size for a message that refuses it: "20.0 MiB", "1.0 GiB".
QString sizeText(qint64 bytes);

// What became of opening or reading a regular file.
//
// Failures come back as a value (this outcome and the errno of the call that failed), not as a
// thrown Failure: only the note reader turns a failure into a message for the user, while the
// others answer false or an empty file (copies, tag files, the recovery store), and the
// profile must tell a FIFO, which it reports, from a missing file, which it does not. Each
// caller maps this to its own convention in one place.
enum class Outcome
{
    Ok,
    CannotOpen, // open() failed: missing, not permitted, a name too long ...
    NotRegular, // a folder, FIFO, device or socket, or one fstat() could not examine
    TooLarge,   // more bytes than the caller's limit
    ReadFailed, // a read failed part-way
};

// A regular file just opened, and its status as found at that moment.
struct OpenFile
{
    Fd fd;
    struct stat status
    {
    };
    Outcome outcome = Outcome::CannotOpen;
    int error = 0; // errno of the call that failed
};

// Opens path with `access` (O_RDONLY or O_RDWR) and refuses anything but a regular file before
// a byte is read: reading a FIFO would wait for a writer for good, a device could be endless.
// O_NONBLOCK lets the open of a FIFO itself return at once; O_NOCTTY keeps a terminal from
// becoming ours.
OpenFile openRegular(const QByteArray &path, int access = O_RDONLY);
// The same for name in the folder open as `folder`, with `flags` added to the open (O_NOFOLLOW
// where a link planted in a folder of our own must not lead elsewhere).
OpenFile openRegularAt(int folder, const QByteArray &name, int access, int flags = 0);

// How far a file is read.
enum class Extent
{
    ToEnd,    // to its end, wherever that is by then
    AsOpened, // the size found at opening: a file growing meanwhile is read to that size
};

// A regular file's bytes, with its status as found at opening.
struct FileContent
{
    QByteArray bytes;
    struct stat status
    {
    };
    Outcome outcome = Outcome::CannotOpen;
    int error = 0; // errno of the call that failed
    explicit operator bool() const { return outcome == Outcome::Ok; }
};

// Reads a whole regular file (see openRegular). A file larger than `limit` at opening is
// refused before any of it is read into memory; one that grows past the limit while it is
// read to its end is refused too, having read at most one byte past it.
FileContent readRegularFile(const QByteArray &path, qint64 limit = NoLimit,
                            Extent extent = Extent::ToEnd);
// The same for a file already opened by openRegular() or openRegularAt().
FileContent readRegularFile(OpenFile file, qint64 limit = NoLimit, Extent extent = Extent::ToEnd);

} // namespace FileIo
