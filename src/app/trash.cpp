#include "app/trash.h"

#include "app/giofunctions.h"
#include "core/failure.h"
#include "core/lazylibrary.h"

#include <gio/gio.h>

namespace Trash {

namespace {

// GIO and GObject (with what they pull in) are needed only when a note is deleted: loaded
// then rather than before the window shows in every run. GLib itself is beneath Qt already.
// GObject's and GLib's functions in the list are found through GIO, which links both.
struct Gio
{
    static constexpr const char *soname = "libgio-2.0.so.0";
    static constexpr std::string_view functions[] = {GIO_FUNCTIONS(LAZY_NAME)};
};

LazyApi<Gio> &gio()
{
    static LazyApi<Gio> library;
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
