#pragma once

#include <QString>

// A shared library opened the first time one of its functions is needed, for libraries a run
// rarely uses (the merge of a note changed elsewhere, the trash): linked at start-up they and
// everything they pull in would be loaded, relocated and kept in memory before the window
// shows, in every run.
class LazyLibrary
{
public:
    // soname: the file name the dynamic linker knows the library by, e.g. "libgit2.so.1.5".
    explicit LazyLibrary(const char *soname) : m_soname(soname) {}
    LazyLibrary(const LazyLibrary &) = delete;
    LazyLibrary &operator=(const LazyLibrary &) = delete;

    // The library's function symbol, typed as the library's own header declares it
    // (decltype(name)). Throws Failure when the library or the function cannot be found.
    template <typename Function> Function *function(const char *symbol)
    {
        return reinterpret_cast<Function *>(resolve(symbol));
    }

private:
    void *resolve(const char *symbol);

    const char *m_soname;
    void *m_handle = nullptr; // never closed: its functions may be in use until the end
};

// The library's function `name`, declared by the header included.
#define LAZY_FUNCTION(library, name) (library).function<decltype(name)>(#name)
