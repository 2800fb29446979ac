#include "core/notecodec.h"

#include "core/bytetext.h"
#include "core/failure.h"
#include "core/fspath.h"
#include "core/notebytes.h"
#include "core/safefile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace NoteCodec {

namespace {

const QString CapacityMessage = QStringLiteral("Text exceeds memo capacity");

// Keeps open() and every later failure in one place: whatever goes wrong while reading, the
// user learns that the file could not be opened, and the descriptor is closed.
class ReadableFile
{
public:
    explicit ReadableFile(const QString &path) : m_path(path)
    {
        // O_NONBLOCK: a FIFO with the name of a note must not hang the window.
        m_fd =
            ::open(FsPath::native(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (m_fd < 0)
            fail();
    }
    ~ReadableFile() { ::close(m_fd); }
    ReadableFile(const ReadableFile &) = delete;
    ReadableFile &operator=(const ReadableFile &) = delete;

    struct stat status()
    {
        struct stat st;
        if (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode))
            fail();
        return st;
    }

    // Reads up to size bytes: the size found at opening. A file that shrank meanwhile gives
    // what is there; one that grew is read to that size, and the stamp shows it changed.
    QByteArray readAll(qint64 size)
    {
        QByteArray bytes(size, Qt::Uninitialized);
        qsizetype done = 0;
        while (done < size) {
            const ssize_t n = ::read(m_fd, bytes.data() + done, size - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                fail();
            if (n == 0)
                break;
            done += n;
        }
        bytes.truncate(done);
        return bytes;
    }

private:
    [[noreturn]] void fail() const
    {
        throw Failure(QStringLiteral("Cannot open file ") + ByteText::visible(m_path));
    }

    QString m_path;
    int m_fd = -1;
};

} // namespace

Note fromBytes(QByteArrayView bytes)
{
    if (bytes.size() > MaxFileSize)
        throw Failure(CapacityMessage);
    const char *nul = static_cast<const char *>(std::memchr(bytes.data(), 0, bytes.size()));
    const qsizetype textSize = nul ? nul - bytes.data() : bytes.size();
    Note note;
    note.text = NoteBytes::decode(bytes.first(textSize));
    note.tail = bytes.sliced(textSize).toByteArray();
    return note;
}

QByteArray toBytes(QStringView text, QByteArrayView tail)
{
    return NoteBytes::encode(text, tail);
}

Note read(const QString &path)
{
    ReadableFile file(path);
    const struct stat st = file.status();
    if (st.st_size > MaxFileSize)
        throw Failure(CapacityMessage);
    Note note = fromBytes(file.readAll(st.st_size));
    note.stamp = FileStamp::fromStat(st);
    return note;
}

FileStamp write(const QString &path, QStringView text, QByteArrayView tail)
{
    // Small enough to stay in the cache and to come from the heap's free memory, large enough
    // that the calls to write(2) cost nothing next to the copying.
    constexpr qsizetype PieceSize = 256 * 1024;
    const auto buffer = std::make_unique_for_overwrite<char[]>(PieceSize);
    NoteBytes::Encoder encoder(text, tail);
    QStringList kept;
    switch (SafeFile::write(
        path, [&] { return encoder.next(buffer.get(), PieceSize); }, &kept)) {
    case SafeFile::Result::Ok:
        break;
    case SafeFile::Result::CannotCreate:
        throw Failure(QStringLiteral("Cannot create file ") + ByteText::visible(path));
    case SafeFile::Result::ShortWrite:
        throw Failure(QStringLiteral("Stream write error"));
    case SafeFile::Result::Damaged:
        throw Failure(QStringLiteral("Stream write error: %1 could not be written or restored. "
                                     "The text it held is kept in %2 and the new text in %3")
                          .arg(ByteText::visible(path), ByteText::visible(kept.value(1)),
                               ByteText::visible(kept.value(0))));
    }
    return FileStamp::of(path);
}

QString editorText(QString rawText)
{
    rawText.replace(QChar::ParagraphSeparator, u'\n');
    return rawText;
}

} // namespace NoteCodec
