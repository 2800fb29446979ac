// Compiled, never linked, by lazylibraries.sh: TAKEN names the function LAZY_FUNCTION takes
// from a library whose list holds listedFunction only.
#include "core/lazylibrary.h"

int listedFunction(int);
int unlistedFunction(int);

struct Fixture
{
    static constexpr const char *soname = "libquillane-fixture.so.0";
    static constexpr std::string_view functions[] = {std::string_view("listedFunction")};
};

// LAZY_FUNCTION quotes its argument as written: TAKEN is expanded here first.
#define TAKE(library, name) LAZY_FUNCTION(library, name)

int take(LazyApi<Fixture> &library)
{
    return TAKE(library, TAKEN)(1);
}
