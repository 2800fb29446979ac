// notecodec_probe write PATH COUNT CHAR: writes a note of COUNT copies of CHAR to PATH.
// notecodec_probe save PATH TEXT: opens the note at PATH and saves TEXT into it, as the
// window does.
// Prints the failure's message on stderr and exits 1 when the write fails.
#include "core/failure.h"
#include "core/notecodec.h"
#include "core/notefile.h"

#include <QString>

#include <cstdio>
#include <cstring>

int main(int argc, char **argv)
{
    if (argc == 4 && std::strcmp(argv[1], "save") == 0) {
        try {
            const QString path = QString::fromLocal8Bit(argv[2]);
            const NoteCodec::Note note = NoteCodec::read(path);
            NoteFile::save(path, QString::fromLocal8Bit(argv[3]), {path, note.tail, note.stamp});
        } catch (const Failure &failure) {
            std::fprintf(stderr, "%s\n", qPrintable(failure.message()));
            return 1;
        }
        return 0;
    }
    if (argc != 5 || std::strcmp(argv[1], "write") != 0) {
        std::fputs("usage: notecodec_probe write PATH COUNT CHAR | save PATH TEXT\n", stderr);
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
