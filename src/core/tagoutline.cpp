#include "core/tagoutline.h"

#include "core/bytetext.h"
#include "core/failure.h"

#include <QFile>

#include <cstring>

namespace TagFile {

namespace {

bool isBlank(char c)
{
    return c == '\t' || c == ' ';
}

qsizetype lineEnd(const char *p, qsizetype from, qsizetype size)
{
    while (from < size && p[from] != '\r' && p[from] != '\n')
        ++from;
    return from;
}

// ByteText::decode goes through QString::fromUtf8, which swallows a byte-order mark at the
// start of its input, and so at the start of the text or right after an invalid byte. A tag
// must give back the file's own bytes, so the marks are put back in by hand. A mark is a
// complete sequence of its own: decoding the pieces around it apart changes nothing else.
QString decodeText(QByteArrayView bytes)
{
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
    if (const void *nul = std::memchr(content.data(), 0, size_t(content.size())))
        content = content.first(static_cast<const char *>(nul) - content.data());

    const char *p = content.data();
    const qsizetype size = content.size();
    TagOutline outline;
    qsizetype previousDepth = -1; // -1: no tag yet
    qsizetype pos = 0;
    // A line end at the very end of the content does not open a further, empty line.
    while (pos < size) {
        const qsizetype end = lineEnd(p, pos, size);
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
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Failure(QStringLiteral("Cannot open file ") + path);
    QByteArray bytes = file.readAll();
    // A read that broke off would load a silently truncated outline; refuse it like an
    // open that failed.
    if (file.error() != QFileDevice::NoError)
        throw Failure(QStringLiteral("Cannot open file ") + path);
    return bytes;
}

} // namespace TagFile
