#include "app/trash.h"

#include "core/failure.h"
#include "core/lazylibrary.h"

#include <gio/gio.h>

namespace Trash {

namespace {

// GIO and GObject (with what they pull in) are needed only when a note is deleted: loaded
// then rather than before the window shows in every run. GLib itself is beneath Qt already.
LazyLibrary &gio()
{
    static LazyLibrary library("libgio-2.0.so.0");
    return library;
}

} // namespace

bool moveToTrash(const QByteArray &path, QString *error)
{
    try {
        GFile *file = LAZY_FUNCTION(gio(), g_file_new_for_path)(path.constData());
        GError *failure = nullptr;
        const bool trashed = LAZY_FUNCTION(gio(), g_file_trash)(file, nullptr, &failure);
        LAZY_FUNCTION(gio(), g_object_unref)(file);
        if (!trashed) {
            if (error)
                *error = QString::fromUtf8(failure ? failure->message : "Unable to trash the file");
            LAZY_FUNCTION(gio(), g_clear_error)(&failure);
        }
        return trashed;
    } catch (const Failure &failure) {
        if (error)
            *error = failure.message();
        return false;
    }
}

} // namespace Trash
