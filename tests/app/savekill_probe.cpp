// savekill_probe PATH COUNT_A CHAR_A COUNT_B CHAR_B: writes the note at PATH through the note
// codec over and over, alternating between COUNT_A copies of CHAR_A and COUNT_B copies of
// CHAR_B, until it is killed. Prints "writing" once before the first write, so the test knows
// the loop has begun. Exits 1 with the failure's message when a write fails.
#include "core/failure.h"
#include "core/notecodec.h"

#include <QString>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 6) {
        std::fputs("usage: savekill_probe PATH COUNT_A CHAR_A COUNT_B CHAR_B\n", stderr);
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    const QString texts[2] = {
        QString(QString::fromLocal8Bit(argv[2]).toInt(), QChar(argv[3][0])),
        QString(QString::fromLocal8Bit(argv[4]).toInt(), QChar(argv[5][0])),
    };
    std::puts("writing");
    std::fflush(stdout);
    try {
        for (unsigned i = 0;; ++i)
            NoteCodec::write(path, texts[i % 2]);
    } catch (const Failure &failure) {
        std::fprintf(stderr, "%s\n", qPrintable(failure.message()));
        return 1;
    }
}
