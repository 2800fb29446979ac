#include "core/fileio.h"

#include <algorithm>
#include <cmath>

namespace FileIo {

namespace {

// How much a buffer grows at least when a file turns out longer than expected.
constexpr qint64 MinimumGrowth = 64 * 1024;

} // namespace

bool writeAll(int fd, QByteArrayView bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = retryOnEintr(
            [&] { return ::write(fd, bytes.data() + done, size_t(bytes.size() - done)); });
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

bool readUpTo(int fd, qint64 most, QByteArray &bytes, qint64 expected)
{
    // One byte past the expected size, so that the end is found without growing the buffer;
    // not past `most`, so that a file read to its size at opening takes exactly that.
    // The first allocation is exact: QByteArray::resize() would round it up to a power of two.
    const qint64 first = std::min(most, expected < most ? expected + 1 : most);
    bytes = first > 0 ? QByteArray(qsizetype(first), Qt::Uninitialized) : QByteArray();
    qint64 done = 0;
    while (done < most) {
        if (done == bytes.size())
            bytes.resize(qsizetype(std::min(most, done + std::max(done, MinimumGrowth))));
        const ssize_t n = retryOnEintr(
            [&] { return ::read(fd, bytes.data() + done, size_t(bytes.size() - done)); });
        if (n < 0) {
            const int error = errno;
            bytes.truncate(qsizetype(done));
            errno = error;
            return false;
        }
        if (n == 0)
            break;
        done += n;
    }
    bytes.truncate(qsizetype(done));
    return true;
}

bool syncFolder(const QByteArray &folder)
{
    const Fd fd(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return fd && (::fsync(fd.get()) == 0 || errno == EINVAL);
}

OpenFile openRegular(const QByteArray &path, int access)
{
    return openRegularAt(AT_FDCWD, path, access);
}

OpenFile openRegularAt(int folder, const QByteArray &name, int access, int flags)
{
    OpenFile file;
    file.fd =
        Fd(::openat(folder, name.constData(), access | flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!file.fd) {
        file.error = errno;
        return file;
    }
    if (::fstat(file.fd.get(), &file.status) != 0) {
        file.outcome = Outcome::NotRegular;
        file.error = errno;
    } else if (!S_ISREG(file.status.st_mode)) {
        file.outcome = Outcome::NotRegular;
    } else {
        file.outcome = Outcome::Ok;
    }
    return file;
}

QString sizeText(qint64 bytes)
{
    // Rounded up, so a file one byte over a limit never reads as the limit itself.
    const bool gib = bytes >= qint64(1) << 30;
    const double unit = gib ? double(qint64(1) << 30) : double(1 << 20);
    const double tenths = std::ceil(double(bytes) * 10 / unit);
    return QString::number(tenths / 10, 'f', std::fmod(tenths, 10) == 0 ? 0 : 1) +
           (gib ? QStringLiteral(" GiB") : QStringLiteral(" MiB"));
}

FileContent readRegularFile(const QByteArray &path, qint64 limit, Extent extent)
{
    return readRegularFile(openRegular(path), limit, extent);
}

FileContent readRegularFile(OpenFile file, qint64 limit, Extent extent)
{
    FileContent content;
    content.status = file.status;
    content.outcome = file.outcome;
    content.error = file.error;
    if (file.outcome != Outcome::Ok)
        return content;
    const qint64 size = file.status.st_size;
    if (size > limit) {
        content.outcome = Outcome::TooLarge;
        return content;
    }
    // To the end: one byte past the limit tells a file that grew past it.
    const qint64 most = extent == Extent::AsOpened ? size : limit < NoLimit ? limit + 1 : limit;
    if (!readUpTo(file.fd.get(), most, content.bytes, size)) {
        content.outcome = Outcome::ReadFailed;
        content.error = errno;
        content.bytes.clear();
    } else if (content.bytes.size() > limit) {
        content.outcome = Outcome::TooLarge;
        content.bytes.clear();
    }
    return content;
}

} // namespace FileIo
