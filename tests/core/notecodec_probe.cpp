// notecodec_probe write PATH COUNT CHAR: writes a note of COUNT copies of CHAR to PATH.
// Prints the failure's message on stderr and exits 1 when the write fails.
#include "core/failure.h"
#include "core/notecodec.h"

#include <QString>

#include <cstdio>
#include <cstring>

int main(int argc, char **argv)
{
    if (argc != 5 || std::strcmp(argv[1], "write") != 0) {
        std::fputs("usage: notecodec_probe write PATH COUNT CHAR\n", stderr);
        return 2;
    }
    try {
        NoteCodec::write(QString::fromLocal8Bit(argv[2]),
                         QString(QString::fromLocal8Bit(argv[3]).toInt(), QChar(argv[4][0])));
    } catch (const Failure &failure) {
        std::fprintf(stderr, "%s\n", qPrintable(failure.message()));
        return 1;
    }
    return 0;
}
