// Reading and writing an 8 MB note through the codec, against the plain system calls on the
// same bytes in the same run:
//   read:  NoteCodec::read (read, line breaks, decoding) vs open + read into memory
//   write: NoteCodec::write (encoding, CR LF, durable replace) vs write + fdatasync
// Usage: bench_notecodec [--fresh-memory] [folder] [runs]
//   folder defaults to a temporary one under /tmp; runs to 9.
//
// Reading makes a UTF-16 text twice the size of the file, so "floor" adds the cheapest way to
// get any QString of the bytes (QString::fromLatin1) to the plain read. By default large
// blocks are kept by malloc between runs, as the plain read's buffer is anyway, so the
// figures show the work done and not the kernel's cost of handing out fresh pages; that
// cost is printed on its own line, and --fresh-memory measures with it.
#include "core/notecodec.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr qsizetype NoteSize = 8 * 1000 * 1000;

enum class Flavour
{
    AsciiLf,
    AsciiCrLf,
    Utf8CrLf,
    Cp1252CrLf
};

// Prose-like lines of 0 to 120 bytes; Utf8 puts a two- or three-byte character in about one
// word of six, Cp1252 a single high byte (invalid UTF-8) instead.
QByteArray makeNote(Flavour flavour)
{
    static const char *const words[] = {"note", "the", "keeper",  "of",   "ten",  "books", "and",
                                        "a",    "tag", "browser", "line", "with", "words"};
    static const char *const utf8[] = {"\xC3\xA9t\xC3\xA9", "na\xC3\xAFve",
                                       "\xE2\x82\xAC"
                                       "5",
                                       "gr\xC3\xBC\xC3\x9F"};
    static const char *const cp1252[] = {"\xE9t\xE9", "na\xEFve",
                                         "\x80"
                                         "5",
                                         "gr\xFC\xDF"};
    QRandomGenerator random(42);
    const QByteArray lineBreak = flavour == Flavour::AsciiLf ? "\n" : "\r\n";
    QByteArray note;
    note.reserve(NoteSize + 200);
    while (note.size() < NoteSize) {
        const int lineLength = random.bounded(121);
        const qsizetype lineStart = note.size();
        while (note.size() - lineStart < lineLength) {
            const bool special = random.bounded(6) == 0;
            if (special && flavour == Flavour::Utf8CrLf)
                note += utf8[random.bounded(4)];
            else if (special && flavour == Flavour::Cp1252CrLf)
                note += cp1252[random.bounded(4)];
            else
                note += words[random.bounded(13)];
            note += ' ';
        }
        note += lineBreak;
    }
    return note;
}

bool put(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

// The baseline for reading: what any program must do to get the file into memory.
QByteArray plainRead(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    struct stat st;
    ::fstat(fd, &st);
    QByteArray bytes(st.st_size, Qt::Uninitialized);
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            break;
        done += n;
    }
    ::close(fd);
    return bytes;
}

// The baseline for writing: the same bytes, durable, without the temporary file and rename.
void plainWrite(const QByteArray &path, const QByteArray &bytes)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, bytes.size() - done);
        if (n <= 0)
            break;
        done += n;
    }
    ::fdatasync(fd);
    ::close(fd);
}

double milliseconds(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed() / 1e6;
}

struct Timing
{
    double median;
    double fastest;
};

Timing timing(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return {values[values.size() / 2], values.front()};
}

// Runs all alternately, so drift in the machine's load hits each alike. A target of 0 means
// the line is for information.
void compare(const char *name, int runs, const std::function<void()> &baseline,
             const std::function<void()> &floor, const std::function<void()> &codec, double target)
{
    baseline();
    codec();
    std::vector<double> base, least, ours;
    for (int i = 0; i < runs; ++i) {
        base.push_back(milliseconds(baseline));
        if (floor)
            least.push_back(milliseconds(floor));
        ours.push_back(milliseconds(codec));
    }
    const Timing b = timing(base), c = timing(ours);
    const double ratio = c.median / b.median;
    std::printf("%-34s plain %7.2f ms (min %7.2f)  codec %7.2f ms (min %7.2f)  ratio %5.2f", name,
                b.median, b.fastest, c.median, c.fastest, ratio);
    if (floor)
        std::printf("  floor %6.2f ms, ratio to floor %4.2f", timing(least).median,
                    c.median / timing(least).median);
    if (target > 0)
        std::printf("  target <= %.1f: %s", target, ratio <= target ? "met" : "MISSED");
    std::printf("\n");
}

// What a fresh 16 MB block (an 8 MB note's text) costs in page faults on this machine.
double freshPagesMilliseconds()
{
    constexpr size_t size = 2 * NoteSize;
    std::vector<double> runs;
    for (int i = 0; i < 5; ++i) {
        runs.push_back(milliseconds([] {
            void *block =
                ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            for (size_t at = 0; at < size; at += 4096)
                static_cast<volatile char *>(block)[at] = 1;
            ::munmap(block, size);
        }));
    }
    return timing(runs).median;
}

} // namespace

int main(int argc, char **argv)
{
    int arg = 1;
    const bool freshMemory = argc > arg && std::strcmp(argv[arg], "--fresh-memory") == 0;
    arg += freshMemory;
    if (!freshMemory) {
        ::mallopt(M_MMAP_THRESHOLD, 512 * 1024 * 1024);
        ::mallopt(M_TRIM_THRESHOLD, 1024 * 1024 * 1024);
    }
    QTemporaryDir temporary;
    const QString folder = argc > arg ? QString::fromLocal8Bit(argv[arg]) : temporary.path();
    const int runs = argc > arg + 1 ? std::max(1, std::atoi(argv[arg + 1])) : 9;
    std::printf("8 MB notes in %s, %d runs, %s memory; a fresh 16 MB block costs %.1f ms here\n",
                qPrintable(folder), runs, freshMemory ? "fresh" : "reused",
                freshPagesMilliseconds());

    struct Case
    {
        const char *name;
        Flavour flavour;
    };
    const Case cases[] = {{"read ASCII, LF", Flavour::AsciiLf},
                          {"read ASCII, CR LF", Flavour::AsciiCrLf},
                          {"read mostly-ASCII UTF-8, CR LF", Flavour::Utf8CrLf},
                          {"read Windows-1252, CR LF", Flavour::Cp1252CrLf}};
    for (const Case &c : cases) {
        const QString path = folder + QStringLiteral("/read.txt");
        if (!put(path, makeNote(c.flavour))) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
        const QByteArray name = QFile::encodeName(path);
        compare(
            c.name, runs, [&] { plainRead(name); }, [&] { QString::fromLatin1(plainRead(name)); },
            [&] { NoteCodec::read(path); }, c.flavour == Flavour::Cp1252CrLf ? 0 : 2.0);
    }

    for (Flavour flavour : {Flavour::AsciiCrLf, Flavour::Utf8CrLf}) {
        const NoteCodec::Note note = NoteCodec::fromBytes(makeNote(flavour));
        const QByteArray bytes = NoteCodec::toBytes(note.text);
        const QByteArray plainPath = QFile::encodeName(folder + QStringLiteral("/plain.txt"));
        const QString notePath = folder + QStringLiteral("/note.txt");
        compare(
            flavour == Flavour::AsciiCrLf ? "write ASCII, durable"
                                          : "write mostly-ASCII UTF-8, durable",
            runs, [&] { plainWrite(plainPath, bytes); }, {},
            [&] { NoteCodec::write(notePath, note.text); }, 1.5);
    }
    return 0;
}
