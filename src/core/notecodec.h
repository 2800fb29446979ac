#pragma once

#include "core/failure.h"
#include "core/filestamp.h"

#include <QByteArray>
#include <QString>

#include <limits>

// Note files <-> the editor's text. The file holds the note's bytes and nothing else, lines
// ending in CR LF; the editor holds the same text decoded losslessly (see ByteText) with
// lines separated by '\n'. Reading accepts CR LF, lone CR and lone LF as line breaks; writing
// always gives CR LF and adds nothing, so an empty text is an empty file and a missing final
// line break stays missing.
//
// A NUL byte ends the text. The bytes from the first NUL to the end of the file are not shown
// but are carried along as the note's hidden tail and written back after the text, so opening
// and saving such a file without edits gives it back byte for byte.
//
// Failures throw Failure with the message the user sees.
namespace NoteCodec {

// The largest note file we open. The editor addresses its text with int positions and keeps
// one final block separator of its own; a text never has more characters than its file has
// bytes, so every file up to this size fits. Larger files fail with "Text exceeds memo
// capacity" before any of them is read into memory.
inline constexpr qint64 MaxFileSize = std::numeric_limits<int>::max() - 1;

// The largest note file opened, measured (bench/sizes): up to this size no turn of the event
// loop takes 100 ms of processor while the note goes in, and Ctrl+S takes its text out of the
// editor in some 10 ms. Past it both grow quickly: the text buffers outgrow what the heap
// keeps for reuse, and each one is paged in afresh (16 MiB: 150 ms for Ctrl+S). The memory it
// takes is some 20 times its size. A larger file is refused before any of it is read, with a
// message naming its size and this limit.
inline constexpr qint64 LargestNote = 8 * 1024 * 1024;

// A note as the editor sees it.
struct Note
{
    QString text;    // lines separated by '\n'; never holds '\r' or NUL
    QByteArray tail; // the file's bytes from its first NUL on; empty when it has none
    FileStamp stamp; // the file as it was read; null for notes made from bytes
};

// The pure conversions, no files involved. toBytes(fromBytes(b)) is b with its line breaks
// (before the first NUL) made CR LF.
Note fromBytes(QByteArrayView bytes);
QByteArray toBytes(QStringView text, QByteArrayView tail = {});

// Reads the note file at path. Fails with "Cannot open file <path>" when it is missing, not a
// regular file, unreadable or fails part-way, and with "Text exceeds memo capacity" when it
// is larger than MaxFileSize; with "<name> is <size>; notes of up to 8 MiB are opened"
// when it is larger than LargestNote. The stamp is taken as the file is opened, so a change made by
// another program while we read shows as a change afterwards.
Note read(const QString &path);

// Replaces the note file at path with text and tail through SafeFile: either the whole new
// content reaches the disk or the old file stays as it was (or, in the rare case where an
// in-place write and its restore both fail, copies of both are kept and named in the
// message). Fails with "Cannot create file <path>" when the file may not be written or
// nothing can be created to write it, and "Stream write error" when the bytes do not all
// reach the disk (disk full).
// With `seen`, the file must still be as that stamp says immediately before it is replaced;
// a change by another program meanwhile fails with ChangedMeanwhile, the file untouched.
// Returns the stamp of the file just written, for changedSince().
FileStamp write(const QString &path, QStringView text, QByteArrayView tail = {},
                const FileStamp *seen = nullptr);

// Another program wrote the note while it was being written: its version is on the disk and
// the text was not written. The message says so; the editor can take the change in and write
// again instead.
class ChangedMeanwhile : public Failure
{
public:
    explicit ChangedMeanwhile(const QString &path);
};

// Whether a text just read is what the editor already shows, in which case the editor must not
// be touched (caret, selection and scroll position stay, no change signal). Decoding is
// lossless, so equal strings mean equal file bytes; QString equality compares lengths
// first and the characters with SIMD, far below the cost of the read itself.
//
// The editor's side must be its exact text: QPlainTextEdit::toPlainText() turns U+00A0
// into a space and U+2028 into '\n', so a note holding a no-break space would never compare
// equal and would be saved altered. Use editorText(document()->toRawText()) instead.
inline bool sameText(QStringView readText, QStringView editorText)
{
    return readText == editorText;
}

// The editor's text from QTextDocument::toRawText(): its block separators U+2029 become '\n'
// and everything else is kept as it is.
QString editorText(QString rawText);

} // namespace NoteCodec
