// safefile_probe write PATH COUNT CHAR: writes COUNT copies of CHAR to PATH through SafeFile.
// safefile_probe settings PATH: sets one value in the settings file at PATH and saves it.
// Prints the result ("Ok", "CannotCreate", "ShortWrite", or "Damaged" and the two copies, one
// a line) on stdout, so a test can run it as another user or under a fault injector.
#include "core/failure.h"
#include "core/fspath.h"
#include "core/profile.h"
#include "core/safefile.h"

#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char **argv)
{
    if (argc == 3 && std::strcmp(argv[1], "settings") == 0) {
        try {
            Profile profile(FsPath::fromNative(argv[2]));
            profile.writeString(u"Settings", u"Probe", u"written");
            profile.save();
        } catch (const Failure &failure) {
            std::printf("%s\n", qPrintable(failure.message()));
            return 0;
        }
        std::printf("Ok\n");
        return 0;
    }
    if (argc != 5 || std::strcmp(argv[1], "write") != 0) {
        std::fputs("usage: safefile_probe write PATH COUNT CHAR | settings PATH\n", stderr);
        return 2;
    }
    const QByteArray bytes(std::atoi(argv[3]), argv[4][0]);
    QStringList kept;
    switch (SafeFile::write(FsPath::fromNative(argv[2]), bytes, &kept)) {
    case SafeFile::Result::Ok:
        std::printf("Ok\n");
        break;
    case SafeFile::Result::CannotCreate:
        std::printf("CannotCreate\n");
        break;
    case SafeFile::Result::ShortWrite:
        std::printf("ShortWrite\n");
        break;
    case SafeFile::Result::Changed:
        std::printf("Changed\n");
        break;
    case SafeFile::Result::Damaged:
        std::printf("Damaged\n%s\n%s\n", FsPath::native(kept.value(0)).constData(),
                    FsPath::native(kept.value(1)).constData());
        break;
    }
    return 0;
}
