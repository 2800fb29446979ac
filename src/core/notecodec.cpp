#include "core/notecodec.h"

#include "core/bytetext.h"
#include "core/failure.h"
#include "core/safefile.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace NoteCodec {

namespace {

const QString CapacityMessage = QStringLiteral("Text exceeds memo capacity");

// CR LF and lone CR become LF, in place; returns the new length. Both bytes are ASCII, so
// they can never be part of a multi-byte UTF-8 sequence and the bytes can be fixed before
// decoding. memchr does the scanning, so a file without CR costs one fast pass.
qsizetype unifyLineBreaks(char *data, qsizetype size)
{
    char *const end = data + size;
    char *cr = static_cast<char *>(std::memchr(data, '\r', size));
    if (!cr)
        return size;
    char *out = cr;
    while (cr) {
        *out++ = '\n';
        char *from = cr + 1;
        if (from < end && *from == '\n')
            ++from;
        cr = static_cast<char *>(std::memchr(from, '\r', end - from));
        char *const to = cr ? cr : end;
        std::memmove(out, from, to - from);
        out += to - from;
    }
    return out - data;
}

bool startsWithByteOrderMark(QByteArrayView bytes)
{
    return bytes.startsWith(QByteArrayView("\xEF\xBB\xBF"));
}

// Notes are nearly always valid UTF-8, for which Qt's vectorised validator and decoder
// are several times faster than ByteText's byte-by-byte walk and give the same string.
// QString::fromUtf8 drops a leading byte-order mark, so that case takes the careful path.
QString decodeText(QByteArrayView bytes)
{
    if (!startsWithByteOrderMark(bytes) && bytes.isValidUtf8())
        return QString::fromUtf8(bytes);
    return ByteText::decode(bytes);
}

// Takes ownership of the file's bytes so the line breaks can be fixed without a copy.
Note fromOwnedBytes(QByteArray bytes)
{
    if (bytes.size() > MaxFileSize)
        throw Failure(CapacityMessage);
    Note note;
    const char *nul = static_cast<const char *>(std::memchr(bytes.constData(), 0, bytes.size()));
    qsizetype textSize = bytes.size();
    if (nul) {
        textSize = nul - bytes.constData();
        note.tail = bytes.sliced(textSize);
    }
    textSize = unifyLineBreaks(bytes.data(), textSize);
    note.text = decodeText(QByteArrayView(bytes.constData(), textSize));
    return note;
}

// Keeps open() and every later failure in one place: whatever goes wrong while reading, the
// user learns that the file could not be opened, and the descriptor is closed.
class ReadableFile
{
public:
    explicit ReadableFile(const QString &path) : m_path(path)
    {
        // O_NONBLOCK: a FIFO with the name of a note must not hang the window.
        m_fd = ::open(QFile::encodeName(path).constData(),
                      O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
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
    [[noreturn]] void fail() const { throw Failure(QStringLiteral("Cannot open file ") + m_path); }

    QString m_path;
    int m_fd = -1;
};

} // namespace

Note fromBytes(QByteArrayView bytes)
{
    return fromOwnedBytes(bytes.toByteArray());
}

QByteArray toBytes(QStringView text, QByteArrayView tail)
{
    const QByteArray utf8 = ByteText::encode(text);
    const qsizetype breaks = utf8.count('\n');
    QByteArray bytes(utf8.size() + breaks + tail.size(), Qt::Uninitialized);
    char *out = bytes.data();
    const char *from = utf8.constData();
    const char *const end = from + utf8.size();
    while (from < end) {
        const char *lf = static_cast<const char *>(std::memchr(from, '\n', end - from));
        const char *const to = lf ? lf : end;
        std::memcpy(out, from, to - from);
        out += to - from;
        if (!lf)
            break;
        *out++ = '\r';
        *out++ = '\n';
        from = lf + 1;
    }
    if (!tail.isEmpty())
        std::memcpy(out, tail.data(), tail.size());
    return bytes;
}

Note read(const QString &path)
{
    ReadableFile file(path);
    const struct stat st = file.status();
    if (st.st_size > MaxFileSize)
        throw Failure(CapacityMessage);
    Note note = fromOwnedBytes(file.readAll(st.st_size));
    note.stamp = FileStamp::fromStat(st);
    return note;
}

FileStamp write(const QString &path, QStringView text, QByteArrayView tail)
{
    switch (SafeFile::write(path, toBytes(text, tail))) {
    case SafeFile::Result::Ok:
        break;
    case SafeFile::Result::CannotCreate:
        throw Failure(QStringLiteral("Cannot create file ") + path);
    case SafeFile::Result::ShortWrite:
        throw Failure(QStringLiteral("Stream write error"));
    }
    return FileStamp::of(path);
}

QString editorText(QString rawText)
{
    rawText.replace(QChar::ParagraphSeparator, u'\n');
    return rawText;
}

} // namespace NoteCodec
