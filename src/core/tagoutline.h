#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// One tag of an outline: its depth under the tags before it and its text. The text is in
// ByteText's lossless form, so it turns back into the file's own bytes when inserted.
struct OutlineTag
{
    qsizetype depth = 0;
    QString text;
};

// A tag file read into a flat list in file order. Depth changes by at most +1 from one tag
// to the next, which is exactly what a tree needs to be built in a single pass. When a line
// was indented too deep, reading stopped there: the tags before it are kept and error holds
// the message for the user.
struct TagOutline
{
    QList<OutlineTag> tags;
    QString error;

    bool hasError() const { return !error.isEmpty(); }
};

namespace TagFile {

// Cuts the whole content of a tag file into its outline. Never fails: a level error ends the
// outline early and is recorded in it.
TagOutline parse(QByteArrayView content);

// The largest tag file read: the tree is built in one go, which for a file of this size takes
// some 60 ms (bench/sizes; 2 MiB took 160 ms). A larger file is refused before any of it is
// read.
inline constexpr qint64 LargestFile = 1024 * 1024;

// The whole file in one read, so the outline is built from one consistent snapshot. Throws
// Failure("Cannot open file <path>") when it cannot be opened or read, and
// "<name> is <size>; tag files of up to 1 MiB are read" when it is larger than LargestFile.
QByteArray read(const QString &path);

} // namespace TagFile
