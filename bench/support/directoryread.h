#pragma once

#include <QFile>
#include <QStringList>

#include <algorithm>
#include <dirent.h>

// The least any note list must do, and so the baseline the listing paths are held against:
// read a folder's names and sort them ignoring case.
inline QStringList readAndSortNames(const QString &folder)
{
    QStringList names;
    if (DIR *dir = ::opendir(QFile::encodeName(folder).constData())) {
        while (const dirent *d = ::readdir(dir))
            names.append(QFile::decodeName(d->d_name));
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    return names;
}
