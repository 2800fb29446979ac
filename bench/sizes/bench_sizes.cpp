// What a note or a tag file of a given size costs in the real window: opening it, the longest
// the event loop waits meanwhile, a key, Ctrl+S, the peak memory against the file's size, and
// the processor share that keeping a recovery copy takes while typing goes on. Each size runs
// in a process of its own, so its peak memory is its own. Against reading the same file with
// NoteCodec::read, measured in the same process.
//   bench_sizes                 notes and tag files of several sizes up to their limits, and over
//   bench_sizes 8 32            only those sizes, in MiB
//   bench_sizes --tags-only     tag files only (likewise --notes-only)
#include "app/form1.h"
#include "core/failure.h"
#include "core/notecodec.h"
#include "core/tagoutline.h"
#include "fakeservices.h"
#include "notes/filelistview.h"
#include "notes/noteeditor.h"
#include "notes/recoverykeeper.h"
#include "repeatedtext.h"
#include "tags/tagtree.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <sys/resource.h>

namespace {

constexpr qint64 MiB = 1024 * 1024;

QByteArray ordinaryBytes(qint64 size)
{
    QByteArray bytes = ordinaryLines(size);
    bytes.truncate(size);
    return bytes;
}

QByteArray tagBytes(qint64 size)
{
    // Three levels of tags, as an outline grows.
    QByteArray bytes =
        repeatedLines("colours\r\n\tred\r\n\t\tdark red with a note\r\n\tgreen\r\n", size);
    bytes.truncate(bytes.lastIndexOf('\n', size - 1) + 1);
    return bytes;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

void writeSparse(const QString &path, qint64 size)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || !f.resize(size))
        qFatal("cannot make %s", qPrintable(path));
}

// kB from /proc/self/status: VmRSS now, VmHWM the peak so far.
qint64 statusKb(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray wanted = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(wanted))
            return line.mid(wanted.size()).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

double processorMs()
{
    rusage use{};
    ::getrusage(RUSAGE_SELF, &use);
    return (use.ru_utime.tv_sec + use.ru_stime.tv_sec) * 1e3 +
           (use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e3;
}

// The processor time this thread has used: a turn's own work, whatever else the machine runs.
double threadMs()
{
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

double msSince(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

// Runs the event loop for ms, sleeping when it has nothing to do, and returns the longest the
// loop kept a 5 ms timer waiting past its time.
double spin(int ms)
{
    QEventLoop loop;
    QTimer tick;
    QElapsedTimer last;
    double longest = 0;
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        longest = std::max(longest, msSince(last) - 5);
        last.start();
    });
    tick.setTimerType(Qt::PreciseTimer);
    tick.start(5);
    last.start();
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    return std::max(0.0, longest);
}

// A file over its limit: how soon the message came, and what reading it cost meanwhile.
void printRefusal(const char *kind, qint64 size, double ms, qint64 peakKb,
                  const FakeServices &services)
{
    std::printf("%-4s %6.2f MiB: refused in %.1f ms, peak +%.1f MiB | %s\n", kind,
                double(size) / MiB, ms, peakKb / 1024.0,
                services.errors.isEmpty() ? "NO MESSAGE"
                                          : qPrintable(services.errors.join(QLatin1Char('|'))));
    std::fflush(stdout);
}

void note(qint64 size)
{
    FakeServices services;
    QTemporaryDir base;
    QDir::setCurrent(base.path());
    // The copies go to a store of this run's own.
    qputenv("XDG_STATE_HOME", QFile::encodeName(base.path() + QStringLiteral("/state")));
    const QString path = base.path() + QStringLiteral("/01/note.txt");
    TForm1 form;
    form.resize(800, 600);
    form.show();
    QApplication::setActiveWindow(&form);
    (void)QTest::qWaitForWindowActive(&form);
    form.Quil[0]->trigger();
    // A file over the limit is refused before it is read: a sparse one of that size does.
    if (size > NoteCodec::LargestNote)
        writeSparse(path, size);
    else
        writeFile(path, ordinaryBytes(size));
    form.FileListBox->relist();
    spin(200);
    const qint64 rssBefore = statusKb("VmRSS");
    NoteEditor *editor = form.Memo;
    FileListView *list = form.FileListBox;
    QElapsedTimer t;
    if (size > NoteCodec::LargestNote) {
        t.start();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualRect(list->model()->index(0, 0)).center());
        printRefusal("note", size, msSince(t), statusKb("VmHWM") - rssBefore, services);
        return;
    }

    t.start();
    (void)NoteCodec::read(path);
    const double readMs = msSince(t);

    t.start();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualRect(list->model()->index(0, 0)).center());
    editor->repaint();
    const double shownMs = msSince(t);
    // A key while the rest is still going in, as soon as the text shows: how long the window
    // is busy with it, and how long until it is in the note (it waits for the last slice).
    double keyLoadingMs = 0;
    double keyInMs = 0;
    QElapsedTimer k;
    const bool keyWhileLoading = editor->isLoading();
    if (keyWhileLoading) {
        editor->setFocus(Qt::MouseFocusReason);
        k.start();
        QTest::keyClick(editor, Qt::Key_X);
        editor->repaint();
        keyLoadingMs = msSince(k);
    }
    double longestTurn = 0;
    double longestLoadingTurnCpu = 0;
    QElapsedTimer turn;
    while (editor->isLoading()) {
        turn.start();
        const double cpu = threadMs();
        QApplication::processEvents();
        longestTurn = std::max(longestTurn, msSince(turn));
        longestLoadingTurnCpu = std::max(longestLoadingTurnCpu, threadMs() - cpu);
    }
    const double wholeMs = msSince(t);
    if (keyWhileLoading) {
        keyInMs = msSince(k);
        if (!editor->text().startsWith(QLatin1Char('x')))
            std::printf("  the key typed while loading is not in the note\n");
    }

    // Keys in the middle once it is all in.
    editor->setFocus(Qt::MouseFocusReason);
    QTextCursor cursor = editor->textCursor();
    cursor.setPosition(editor->document()->characterCount() / 2);
    editor->setTextCursor(cursor);
    editor->ensureCursorVisible();
    editor->repaint();
    std::vector<double> keys;
    for (int i = 0; i < 5; ++i) {
        t.start();
        QTest::keyClick(editor, Qt::Key_X);
        editor->repaint();
        keys.push_back(msSince(t));
        longestTurn = std::max(longestTurn, spin(20));
    }
    std::sort(keys.begin(), keys.end());

    // Typing goes on, a key every 100 ms, for 8 s: the processor the whole process uses, with
    // the recovery copies kept and without.
    auto typing = [&](bool copies) {
        form.recovery()->setEnabled(copies);
        double longest = 0;
        const double before = processorMs();
        QElapsedTimer wall;
        wall.start();
        while (wall.elapsed() < 8000) {
            QTest::keyClick(editor, Qt::Key_Y);
            longest = std::max(longest, spin(100));
        }
        return std::pair{(processorMs() - before) / msSince(wall) * 100, longest};
    };
    const auto [withoutCopies, longestWithout] = typing(false);
    const auto [withCopies, longestWith] = typing(true);
    longestTurn = std::max({longestTurn, longestWithout, longestWith});

    // The part of Ctrl+S that takes the text out of the editor after an edit, measured on its
    // own after the last key; a key more makes the save take it out again.
    t.start();
    (void)editor->text();
    const double textMs = msSince(t);
    QTest::keyClick(editor, Qt::Key_Y);
    t.start();
    QTest::keyClick(editor, Qt::Key_S, Qt::ControlModifier);
    const double saveMs = msSince(t);
    const qint64 peakKb = statusKb("VmHWM") - rssBefore;
    const double mib = double(size) / MiB;
    std::printf("note %6.2f MiB: read %7.0f ms | shown %6.0f ms, whole %7.0f ms (%.1fx read), "
                "longest turn %5.0f ms (while loading %4.0f ms of processor) | key while loading "
                "%6.1f ms (in the note after %5.0f "
                "ms), key %5.1f ms | Ctrl+S %6.0f ms (text out of the editor %4.0f ms) | peak "
                "+%6.0f MiB (%.1fx) | typing %.0f%% "
                "of a core, with copies %.0f%%\n",
                mib, readMs, shownMs, wholeMs, wholeMs / readMs, longestTurn, longestLoadingTurnCpu,
                keyLoadingMs, keyInMs, keys[keys.size() / 2], saveMs, textMs, peakKb / 1024.0,
                peakKb / 1024.0 / mib, withoutCopies, withCopies);
    if (!services.errors.isEmpty() || !services.messages.isEmpty())
        std::printf("  boxes: %s\n",
                    qPrintable((services.errors + services.messages).join(QLatin1Char('|'))));
    std::fflush(stdout);
}

// Counts paints, so a load is timed until the tree has shown its result.
class PaintCounter : public QObject
{
public:
    int paints = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

void tags(qint64 size)
{
    FakeServices services;
    QTemporaryDir base;
    const QString path = base.path() + QStringLiteral("/tags.txt");
    if (size > TagFile::LargestFile)
        writeSparse(path, size);
    else
        writeFile(path, tagBytes(size));
    TagTree tree;
    tree.resize(300, 600);
    tree.setEnabled(true);
    tree.show();
    (void)QTest::qWaitForWindowExposed(&tree);
    spin(200);
    const qint64 rssBefore = statusKb("VmRSS");
    QElapsedTimer t;
    if (size > TagFile::LargestFile) {
        t.start();
        // The window's handler turns this into the error box.
        try {
            tree.loadFile(path);
        } catch (const Failure &failure) {
            services.errors.append(failure.message());
        }
        printRefusal("tags", size, msSince(t), statusKb("VmHWM") - rssBefore, services);
        return;
    }
    t.start();
    (void)NoteCodec::read(path);
    const double readMs = msSince(t);
    PaintCounter counter;
    tree.viewport()->installEventFilter(&counter);
    t.start();
    tree.loadFile(path);
    while (counter.paints == 0)
        QApplication::processEvents();
    const double loadMs = msSince(t);
    const qint64 peakKb = statusKb("VmHWM") - rssBefore;
    const double mib = double(size) / MiB;
    std::printf("tags %6.2f MiB: read %7.0f ms | loaded and painted %7.0f ms (%.1fx read), the "
                "window waiting all along | peak +%6.0f MiB (%.1fx)%s%s\n",
                mib, readMs, loadMs, loadMs / readMs, peakKb / 1024.0, peakKb / 1024.0 / mib,
                services.errors.isEmpty() ? "" : " | ",
                qPrintable(services.errors.join(QLatin1Char('|'))));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    QStringList args = app.arguments().mid(1);
    if (args.size() == 2 && (args[0] == u"--note" || args[0] == u"--tags")) {
        const qint64 size = args[1].toLongLong();
        if (args[0] == u"--note")
            note(size);
        else
            tags(size);
        return 0;
    }
    const bool notes = !args.removeAll(QStringLiteral("--tags-only"));
    const bool tagFiles = !args.removeAll(QStringLiteral("--notes-only"));
    QList<qint64> noteSizes;
    for (const QString &arg : args)
        noteSizes.append(qint64(arg.toDouble() * MiB));
    QList<qint64> tagSizes = noteSizes;
    // Up to each limit, the limit itself, and one far over it.
    if (noteSizes.isEmpty()) {
        noteSizes = {1 * MiB, 4 * MiB, 6 * MiB, NoteCodec::LargestNote, 16 * MiB, 256 * MiB};
        tagSizes = {MiB / 4, MiB / 2, TagFile::LargestFile, 2 * MiB, 256 * MiB};
    }
    // A process per size, so the peak memory is that size's own.
    auto run = [&](const QString &kind, qint64 size) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(app.applicationFilePath(), {kind, QString::number(size)});
        child.waitForFinished(-1);
    };
    for (const qint64 size : std::as_const(noteSizes)) {
        if (notes)
            run(QStringLiteral("--note"), size);
    }
    for (const qint64 size : std::as_const(tagSizes)) {
        if (tagFiles)
            run(QStringLiteral("--tags"), size);
    }
    return 0;
}
