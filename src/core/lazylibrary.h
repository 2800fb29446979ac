#pragma once

#include <string_view>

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

protected:
    // Throws Failure when the library or the function cannot be found.
    void *resolve(const char *symbol);

private:
    const char *m_soname;
    void *m_handle = nullptr; // never closed: its functions may be in use until the end
};

// A LazyLibrary that hands out only the functions its list names. Api gives the library's
// `soname` and `functions`, the names from a list macro (core/libgit2functions.h,
// app/giofunctions.h). The same list is linked by app/lazyprobe.cpp, the executable the
// package build shows to dpkg-shlibdeps: the program itself never links these libraries, so
// the probe is how the package comes to depend on them, at the versions the functions need.
// A function taken here but missing from the list does not compile, so the two cannot part.
template <typename Api> class LazyApi : public LazyLibrary
{
public:
    LazyApi() : LazyLibrary(Api::soname) {}

    // A function's name, accepted only if the library's list holds it.
    class Name
    {
    public:
        // Implicit, so that the name is checked where LAZY_FUNCTION passes its literal.
        consteval Name(const char *name) : m_name(name)
        {
            for (std::string_view listed : Api::functions) {
                if (listed == name)
                    return;
            }
            throw "the function is missing from its library's list; add it there";
        }

        const char *m_name;
    };

    // The library's function, typed as the library's own header declares it (decltype(name)).
    // Throws Failure when the library or the function cannot be found.
    template <typename Function> Function *function(Name name)
    {
        return reinterpret_cast<Function *>(resolve(name.m_name));
    }
};

// One entry of an Api's `functions`, from a list macro: {LIST(LAZY_NAME)}.
#define LAZY_NAME(name) std::string_view(#name),

// The library's function `name`, declared by the header included.
#define LAZY_FUNCTION(library, name) (library).function<decltype(name)>(#name)
