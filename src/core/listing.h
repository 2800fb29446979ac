#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Reading one folder's matching files into entries in the list's order, with no widget
// involved: the note list and the tag-file list both show exactly this.
namespace Listing {

// Only the file's name is kept: the folder is the list's, and the caption is a prefix of the
// name. With 100,000 notes a second and third string per entry would more than double the
// list's memory.
struct Entry
{
    QString name;              // the file's actual name
    qsizetype captionLength{}; // the name without its extension (up to the last ".")

    QStringView captionView() const { return QStringView(name).left(captionLength); }
    QString caption() const { return name.left(captionLength); }
};

// "*.txt;*.md" -> {"*.txt", "*.md"}; blank -> {"*.*"}.
QStringList splitMask(const QString &mask);

// Case-insensitive wildcard match with "*" and "?", as the desktop's file dialogs do.
bool matches(QStringView name, QStringView pattern);

// "a.b.txt" -> "a.b"; ".txt" -> ""; "README" -> "README".
QString captionOf(QStringView fileName);
qsizetype captionLengthOf(QStringView fileName);

// Ascending by caption, compared in upper case character code by character code; captions
// equal in upper case keep the order they came in.
void sortEntries(QList<Entry> &entries);

// Puts entries into a list already sorted, each after the entries its caption equals in upper
// case: what a burst of new files costs is then the new files, not the whole list again.
void mergeEntries(QList<Entry> &sorted, QList<Entry> added);

// The row of the entry with exactly this name in a sorted list, -1 when there is none.
qsizetype indexOf(const QList<Entry> &sorted, const QString &name);

// All files (never folders, whatever their attributes) in the folder that match the mask,
// sorted. The folder is given with a trailing "/". A folder that cannot be read gives an
// empty list.
QList<Entry> listFolder(const QString &folder, const QString &mask);

// The entry listFolder would give for the file of this name in the folder now, or none
// (missing, not a file, not matching the mask).
std::optional<Entry> entryOf(const QString &folder, const QString &name, const QString &mask);

} // namespace Listing
