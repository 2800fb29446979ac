#pragma once

#include <QByteArray>
#include <QString>

// The desktop's trash as GLib writes it, which is what GLib-based file managers read: the
// entry's Path escaped as in a URI, its DeletionDate, the trash folder of the file's own
// file system, a fresh name when one is taken.
namespace Trash {

// Moves the file at `path` (its bytes, as the file system names it) to the trash; false with
// GLib's reason on failure.
bool moveToTrash(const QByteArray &path, QString *error);

} // namespace Trash
