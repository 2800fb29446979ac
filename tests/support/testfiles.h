#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// Whole files in and out for tests, written and read as bytes, with one answer for a file
// that is not there.

// What readFile gives for a file it cannot open. No fixture holds these bytes, so comparing
// it with any expected content fails and shows why.
inline const QByteArray Unreadable = QByteArrayLiteral("<cannot open>");

// Makes `bytes` the whole content of the file, creating it or cutting it short; false when
// the file cannot be opened or not all of it was written.
[[nodiscard]] inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : Unreadable;
}
