// recovery_probe STORE BASE: gives back the copies left in STORE into BASE's notebooks, as a
// start does, and prints where each went (one a line), so a test can kill it part-way.
#include "core/fspath.h"
#include "core/recoverystore.h"

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fputs("usage: recovery_probe STORE BASE\n", stderr);
        return 2;
    }
    for (const RecoveryStore::Recovered &r :
         RecoveryStore::recoverLeftovers(FsPath::fromNative(argv[1]), FsPath::fromNative(argv[2])))
        std::printf("%s\n",
                    FsPath::native(r.placedAt.isEmpty() ? r.keptAt : r.placedAt).constData());
    return 0;
}
