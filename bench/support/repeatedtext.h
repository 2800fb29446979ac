#pragma once

#include <QByteArray>

// A text of at least size bytes made of lines repeated: notes and tag files of a chosen size
// whose content does not matter, only their shape.
inline QByteArray repeatedLines(const QByteArray &lines, qint64 size)
{
    QByteArray bytes;
    bytes.reserve(size + lines.size());
    while (bytes.size() < size)
        bytes += lines;
    return bytes;
}

// Ordinary prose lines of 63 bytes with CRLF, as most notes hold.
inline QByteArray ordinaryLines(qint64 size)
{
    return repeatedLines("The quick brown fox jumps over the lazy dog, again and again.\r\n", size);
}
