// Moves each file named on the command line to the trash through the program's own
// desktop services, the way the note list's delete does. The names arrive as raw bytes.
#include "app/desktopservices.h"
#include "core/bytetext.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    DesktopServices desktop;
    int status = 0;
    for (int i = 1; i < argc; ++i) {
        QString error;
        if (!desktop.moveToTrash(ByteText::decode(argv[i]), &error)) {
            std::fprintf(stderr, "%s: %s\n", argv[i], qPrintable(error));
            status = 1;
        }
    }
    return status;
}
