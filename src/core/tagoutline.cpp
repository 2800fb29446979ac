#include "core/tagoutline.h"

#include "core/bytetext.h"
#include "core/failure.h"
#include "core/fileio.h"
#include "core/fspath.h"

#include <algorithm>
#include <cstring>

namespace TagFile {

namespace {

bool isBlank(char c)
{
    return c == '\t' || c == ' ';
}

// Finds line ends with memchr, once for CR and once for LF, remembering the next of each:
// a byte-by-byte loop for either made reading a large file twice as slow as splitting it.
class LineEnds
{
public:
    LineEnds(const char *data, qsizetype size) : m_data(data), m_size(size) {}

    // The position of the first CR or LF at or after from, or the content's size.
    qsizetype next(qsizetype from)
    {
        if (m_nextCr < from)
            m_nextCr = find('\r', from);
        if (m_nextLf < from)
            m_nextLf = find('\n', from);
        return std::min(m_nextCr, m_nextLf);
    }

private:
    qsizetype find(char c, qsizetype from) const
    {
        const void *hit = std::memchr(m_data + from, c, size_t(m_size - from));
        return hit ? static_cast<const char *>(hit) - m_data : m_size;
    }

    const char *m_data;
    qsizetype m_size;
    qsizetype m_nextCr = -1;
    qsizetype m_nextLf = -1;
};

bool isAscii(QByteArrayView bytes)
{
    const char *p = bytes.data();
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    for (; i + 8 <= n; i += 8) {
        quint64 word;
        std::memcpy(&word, p + i, 8);
        if (word & 0x8080808080808080ULL)
            return false;
    }
    for (; i < n; ++i) {
        if (static_cast<unsigned char>(p[i]) >= 0x80)
            return false;
    }
    return true;
}

// ByteText::decode goes through QString::fromUtf8, which swallows a byte-order mark at the
// start of its input, and so at the start of the text or right after an invalid byte. A tag
// must give back the file's own bytes, so the marks are put back in by hand. A mark is a
// complete sequence of its own: decoding the pieces around it apart changes nothing else.
QString decodeText(QByteArrayView bytes)
{
    // Nearly every tag is plain ASCII; checking a word at a time spares the byte loop.
    if (isAscii(bytes))
        return QString::fromLatin1(bytes.data(), bytes.size());
    static constexpr char Bom[] = "\xEF\xBB\xBF";
    qsizetype bom = bytes.indexOf(QByteArrayView(Bom, 3));
    if (bom < 0)
        return ByteText::decode(bytes);
    QString text;
    qsizetype from = 0;
    while (bom >= 0) {
        text += ByteText::decode(bytes.sliced(from, bom - from));
        text += QChar(0xFEFF);
        from = bom + 3;
        bom = bytes.indexOf(QByteArrayView(Bom, 3), from);
    }
    text += ByteText::decode(bytes.sliced(from));
    return text;
}

} // namespace

TagOutline parse(QByteArrayView content)
{
    // Everything from the first NUL on is not part of the outline.
    // An empty file may come without any buffer at all, which memchr must not see.
    if (content.isEmpty())
        return {};
    if (const void *nul = std::memchr(content.data(), 0, size_t(content.size())))
        content = content.first(static_cast<const char *>(nul) - content.data());

    const char *p = content.data();
    const qsizetype size = content.size();
    TagOutline outline;
    qsizetype previousDepth = -1; // -1: no tag yet
    LineEnds lineEnds(p, size);
    qsizetype pos = 0;
    // A line end at the very end of the content does not open a further, empty line.
    while (pos < size) {
        const qsizetype end = lineEnds.next(pos);
        qsizetype textStart = pos;
        while (textStart < end && isBlank(p[textStart]))
            ++textStart;
        const qsizetype level = textStart - pos;
        const QByteArrayView textBytes(p + textStart, end - textStart);

        qsizetype depth = 0;
        if (previousDepth >= 0) {
            // Measured against the previous tag's depth, not its indentation: the first
            // line is top-level whatever its indentation.
            if (level > previousDepth + 1) {
                outline.error =
                    QStringLiteral("Invalid level (%1) for item \"%2\"")
                        .arg(QString::number(level), ByteText::displayable(decodeText(textBytes)));
                return outline;
            }
            depth = level;
        }
        outline.tags.append(OutlineTag{depth, decodeText(textBytes)});
        previousDepth = depth;

        pos = end;
        if (pos < size) {
            // CR LF is one line end; LF CR is two, with an empty line between them.
            if (p[pos] == '\r' && pos + 1 < size && p[pos + 1] == '\n')
                pos += 2;
            else
                pos += 1;
        }
    }
    return outline;
}

QByteArray read(const QString &path)
{
    // A read that broke off would load a silently truncated outline; it is refused like an
    // open that failed.
    FileIo::FileContent file = FileIo::readRegularFile(FsPath::native(path), LargestFile);
    if (file.outcome == FileIo::Outcome::TooLarge) {
        // A file that grew past the limit while it was read was bigger than its size said.
        const qint64 size = std::max<qint64>(file.status.st_size, LargestFile + 1);
        throw Failure(ByteText::visible(FsPath::fileName(path)) + QStringLiteral(" is ") +
                      FileIo::sizeText(size) + QStringLiteral("; tag files of up to ") +
                      FileIo::sizeText(LargestFile) + QStringLiteral(" are read"));
    }
    if (!file)
        throw Failure(QStringLiteral("Cannot open file ") + ByteText::visible(path));
    return std::move(file.bytes);
}

} // namespace TagFile
