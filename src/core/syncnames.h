#pragma once

#include <QString>
#include <QStringView>

// What the names that sync engines and editors leave in a shared folder mean: files a person
// should not see in a list (hidden files, half-received and lock files) and the copies a sync
// engine makes when two devices changed the same note.
namespace SyncNames {

// Whether a file of this name is one of the user's notes rather than a hidden file or the
// temporary or lock file of another program. The note named ".txt" (an empty name) is a note.
bool isListed(QStringView fileName);

struct ConflictCopy
{
    QString engine;   // "Syncthing", "Nextcloud", "Dropbox", "ownCloud", "Quillane"; empty: none
    QString original; // the caption of the note it is a copy of
    bool isCopy() const { return !engine.isEmpty(); }
};
// Recognises a conflict copy by the caption (the file name without ".txt").
ConflictCopy conflictCopy(const QString &caption);

} // namespace SyncNames
