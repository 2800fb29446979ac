// Never run, never installed: linked so that dpkg-shlibdeps can read it (debian/rules). The
// program opens libgit2 and GIO only when a merge or the trash first needs them, so its own
// links show neither library, and the package would not depend on them. This executable links
// both and refers to exactly the functions the program takes from them, from the same lists,
// so the package depends on each library at the lowest version that has all of those
// functions, as the library's symbols file gives it.

#include "app/giofunctions.h"
#include "core/libgit2functions.h"

#include <gio/gio.h>
#include <git2.h>

#define PROBE_ADDRESS(name) reinterpret_cast<void (*)()>(&name),

// Kept by the attribute and referring to each function by address: that puts every name among
// the executable's undefined dynamic symbols, which is all dpkg-shlibdeps reads.
[[gnu::used]] static void (*const lazyFunctions[])() = {LIBGIT2_FUNCTIONS(PROBE_ADDRESS)
                                                            GIO_FUNCTIONS(PROBE_ADDRESS)};

int main()
{
    return 0;
}
