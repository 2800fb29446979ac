#include "core/notecodec.h"

#include "core/bytetext.h"
#include "core/failure.h"
#include "core/fileio.h"
#include "core/fspath.h"
#include "core/notebytes.h"
#include "core/safefile.h"

#include <cstring>
#include <memory>

namespace NoteCodec {

namespace {

const QString CapacityMessage = QStringLiteral("Text exceeds memo capacity");

} // namespace

Note fromBytes(QByteArrayView bytes)
{
    if (bytes.size() > MaxFileSize)
        throw Failure(CapacityMessage);
    // An empty view may have no data at all, which memchr must not be given.
    const char *nul =
        bytes.isEmpty()
            ? nullptr
            : static_cast<const char *>(std::memchr(bytes.data(), 0, size_t(bytes.size())));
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
    // The size found at opening: a file that shrinks meanwhile gives what is there; one that
    // grows is read to that size, and the stamp shows it changed. Whatever else goes wrong
    // (missing, not a regular file, a failed read), the user learns that the file could not
    // be opened.
    FileIo::FileContent file =
        FileIo::readRegularFile(FsPath::native(path), LargestNote, FileIo::Extent::AsOpened);
    if (file.outcome == FileIo::Outcome::TooLarge) {
        if (file.status.st_size > MaxFileSize)
            throw Failure(CapacityMessage);
        throw Failure(ByteText::visible(FsPath::fileName(path)) + QStringLiteral(" is ") +
                      FileIo::sizeText(file.status.st_size) + QStringLiteral("; notes of up to ") +
                      FileIo::sizeText(LargestNote) + QStringLiteral(" are opened"));
    }
    if (!file)
        throw Failure(QStringLiteral("Cannot open file ") + ByteText::visible(path));
    Note note = fromBytes(std::exchange(file.bytes, {}));
    note.stamp = FileStamp::fromStat(file.status);
    return note;
}

FileStamp write(const QString &path, QStringView text, QByteArrayView tail, const FileStamp *seen)
{
    // Small enough to stay in the cache and to come from the heap's free memory, large enough
    // that the calls to write(2) cost nothing next to the copying.
    constexpr qsizetype PieceSize = 256 * 1024;
    const auto buffer = std::make_unique_for_overwrite<char[]>(PieceSize);
    NoteBytes::Encoder encoder(text, tail);
    QStringList kept;
    std::function<bool()> unchanged;
    if (seen)
        unchanged = [&] { return !changedSince(path, *seen); };
    switch (SafeFile::write(
        path, [&] { return encoder.next(buffer.get(), PieceSize); }, &kept,
        SafeFile::Links::WriteThrough, unchanged)) {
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
    case SafeFile::Result::Changed:
        throw ChangedMeanwhile(path);
    }
    return FileStamp::of(path);
}

ChangedMeanwhile::ChangedMeanwhile(const QString &path)
    : Failure(QStringLiteral("%1 was changed by another program while it was being saved. That "
                             "version is kept; the text shown here was not saved and is still "
                             "in the editor")
                  .arg(ByteText::visible(path)))
{
}

QString editorText(QString rawText)
{
    rawText.replace(QChar::ParagraphSeparator, u'\n');
    return rawText;
}

} // namespace NoteCodec
