#include "app/trash.h"

#include <gio/gio.h>

namespace Trash {

bool moveToTrash(const QByteArray &path, QString *error)
{
    GFile *file = g_file_new_for_path(path.constData());
    GError *failure = nullptr;
    const bool trashed = g_file_trash(file, nullptr, &failure);
    g_object_unref(file);
    if (!trashed) {
        if (error)
            *error = QString::fromUtf8(failure ? failure->message : "Unable to trash the file");
        g_clear_error(&failure);
    }
    return trashed;
}

} // namespace Trash
