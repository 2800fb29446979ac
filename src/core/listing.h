#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Reading one folder's matching files into entries in the list's order, with no widget
// involved: the note list and the tag-file list both show exactly this.
namespace Listing {

struct Entry
{
    QString caption; // file name without its extension (from the last ".")
    QString path;    // folder + the file's actual name
};

// "*.txt;*.md" -> {"*.txt", "*.md"}; blank -> {"*.*"}.
QStringList splitMask(const QString &mask);

// Case-insensitive wildcard match with "*" and "?", as the desktop's file dialogs do.
bool matches(QStringView name, QStringView pattern);

// "a.b.txt" -> "a.b"; ".txt" -> ""; "README" -> "README".
QString captionOf(QStringView fileName);

// Ascending by caption, compared in upper case character code by character code.
void sortEntries(QList<Entry> &entries);

// All files (never folders, whatever their attributes) in the folder that match the mask,
// sorted. The folder is given with a trailing "/". A folder that cannot be read gives an
// empty list.
QList<Entry> listFolder(const QString &folder, const QString &mask);

} // namespace Listing
