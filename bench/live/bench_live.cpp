// The window beside another program, with the watches on:
// - from a change landing on disk to the window showing it (a new note's row in the list, the
//   open note's new text in the editor), p95 over many changes, in a notebook of 1,000 and of
//   100,000 notes;
// - a burst of 10,000 new notes into a 100,000-note notebook, written by another thread while
//   the window runs: the main thread's processor time until all are listed against one
//   re-listing of the notebook measured in the same run, and the longest the event loop was
//   kept from running meanwhile;
// - idle with the watches on: the processor ticks the program takes (the focus in the list, as
//   after a save; with the editor focused Qt blinks the caret).
//   bench_live [IDLE_SECONDS [idle]]   (60 by default; "idle": only the idle part)
#include "app/form1.h"
#include "app/livenotes.h"
#include "fakeservices.h"
#include "notes/filelistview.h"
#include "notes/noteeditor.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <sys/times.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size())))];
}

double cpuMs(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double threadCpuMs()
{
    return cpuMs(CLOCK_THREAD_CPUTIME_ID);
}

// Runs the event loop until done() holds; the milliseconds it took.
template <typename Done> double waitUntil(Done done, int timeoutMs = 60000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs)
            qFatal("the window did not show the change within %d ms", timeoutMs);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return t.nsecsElapsed() / 1e6;
}

bool listed(TForm1 &form, const QString &path)
{
    const FileListView *list = form.FileListBox;
    for (int row = 0; row < list->entries().size(); ++row) {
        if (list->pathAt(row) == path)
            return true;
    }
    return false;
}

// The longest gap between two turns of a timer that asks to run every millisecond.
class LoopWatch
{
public:
    LoopWatch()
    {
        m_timer.setInterval(1);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            m_longest = std::max(m_longest, m_since.nsecsElapsed() / 1e6);
            m_since.restart();
        });
    }
    void start()
    {
        m_longest = 0;
        m_since.start();
        m_timer.start();
    }
    double stop()
    {
        m_timer.stop();
        return m_longest;
    }

private:
    QTimer m_timer;
    QElapsedTimer m_since;
    double m_longest = 0;
};

struct Window
{
    explicit Window(const QString &base)
    {
        QDir::setCurrent(base);
        form = std::make_unique<TForm1>();
        form->resize(800, 600);
        form->show();
        QApplication::setActiveWindow(form.get());
        (void)QTest::qWaitForWindowActive(form.get());
        if (form->FileListBox->directory() != base + QStringLiteral("/01/"))
            qFatal("the first notebook is not the active one");
    }
    std::unique_ptr<TForm1> form;
};

void fill(const QString &notebook, int count)
{
    QDir().mkpath(notebook);
    for (int i = 0; i < count; ++i)
        writeFile(notebook + QStringLiteral("Note %1.txt").arg(i, 6, 10, QLatin1Char('0')), "x");
}

// A new note's row and the open note's text, each from the write to the window showing it.
void latency(int notes)
{
    QTemporaryDir base;
    const QString notebook = base.path() + QStringLiteral("/01/");
    fill(notebook, notes);
    const QString open = notebook + QStringLiteral("open.txt");
    writeFile(open, "start");
    Window w(base.path());
    TForm1 &form = *w.form;
    form.FileListBox->relist();
    // Opened as the user opens it; the focus then goes to the list, as after a save.
    int row = 0;
    while (form.FileListBox->pathAt(row) != open)
        ++row;
    form.FileListBox->selectionModel()->setCurrentIndex(form.FileListBox->model()->index(row, 0),
                                                        QItemSelectionModel::ClearAndSelect);
    QTest::keyRelease(form.FileListBox, Qt::Key_Down);
    if (form.Memo->origin().path != open)
        qFatal("the note did not open");
    std::vector<double> rows;
    std::vector<double> texts;
    const int samples = notes > 10000 ? 20 : 60;
    for (int i = 0; i < samples; ++i) {
        // Apart from each other, as people's changes are: the window is idle when each lands.
        QTest::qWait(200);
        const QString created = notebook + QStringLiteral("new %1.txt").arg(i);
        writeFile(created, "new");
        rows.push_back(waitUntil([&] { return listed(form, created); }));
        QTest::qWait(200);
        const QString text = QStringLiteral("changed elsewhere %1").arg(i);
        writeFile(open, text.toUtf8());
        texts.push_back(waitUntil([&] { return form.Memo->text() == text; }));
    }
    std::printf("  %7d notes: new note's row  p50 %6.1f ms  p95 %6.1f ms  (%d changes)\n", notes,
                percentile(rows, 0.5), percentile(rows, 0.95), samples);
    std::printf("  %7d notes: open note's text p50 %6.1f ms  p95 %6.1f ms\n", notes,
                percentile(texts, 0.5), percentile(texts, 0.95));
}

void burst()
{
    QTemporaryDir base;
    const QString notebook = base.path() + QStringLiteral("/01/");
    fill(notebook, 100000);
    Window w(base.path());
    TForm1 &form = *w.form;
    std::vector<double> relists;
    for (int i = 0; i < 3; ++i) {
        const double before = threadCpuMs();
        form.FileListBox->relist();
        relists.push_back(threadCpuMs() - before);
    }
    const double relist = percentile(relists, 0.5);

    LoopWatch loop;
    QTest::qWait(500);
    loop.start();
    const double before = threadCpuMs();
    const double processBefore = cpuMs(CLOCK_PROCESS_CPUTIME_ID);
    QElapsedTimer wall;
    wall.start();
    double writing = 0;
    std::thread writer([&] {
        for (int i = 0; i < 10000; ++i)
            writeFile(notebook + QStringLiteral("burst %1.txt").arg(i, 5, 10, QLatin1Char('0')),
                      "x");
        writing = threadCpuMs();
    });
    const QString last = notebook + QStringLiteral("burst 09999.txt");
    waitUntil([&] { return form.FileListBox->entries().size() >= 110000 && listed(form, last); });
    const double took = wall.nsecsElapsed() / 1e6;
    const double spent = threadCpuMs() - before;
    const double longest = loop.stop();
    writer.join();
    // The window's thread and the workers it hands a burst to, without the writing itself.
    const double allThreads = cpuMs(CLOCK_PROCESS_CPUTIME_ID) - processBefore - writing;
    std::printf("  one re-listing of 100,000 notes (baseline)      %8.1f ms processor    1.00x\n",
                relist);
    std::printf("  burst of 10,000 new notes, until all listed     %8.1f ms processor %7.2fx\n",
                spent, spent / relist);
    std::printf("  the same, all threads but the writer's            %8.1f ms processor %7.2fx\n",
                allThreads, allThreads / relist);
    std::printf("    (the burst took %.0f ms from the first write to the last row shown)\n", took);
    std::printf("  longest event-loop block during the burst       %8.1f ms\n", longest);
}

void idle(int seconds)
{
    QTemporaryDir base;
    fill(base.path() + QStringLiteral("/01/"), 1000);
    QDir().mkpath(base.path() + QStringLiteral("/Tags"));
    Window w(base.path());
    TForm1 &form = *w.form;
    form.FileListBox->setFocus(Qt::TabFocusReason);
    // Past the start-up: the window looks for its frame for three seconds after it is shown.
    QTest::qWait(4000);
    if (form.liveNotes()->watcher()->folders().isEmpty())
        qFatal("nothing is watched");
    tms before{};
    times(&before);
    // The event loop itself, asleep until something wakes it (QTest::qWait would poll).
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    tms after{};
    times(&after);
    const long ticks =
        long((after.tms_utime - before.tms_utime) + (after.tms_stime - before.tms_stime));
    std::printf(
        "  idle %d s, %lld folders watched: %ld ticks of processor time (1 tick = %ld ms)\n",
        seconds, qlonglong(form.liveNotes()->watcher()->folders().size()), ticks,
        1000 / sysconf(_SC_CLK_TCK));
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + QStringLiteral("/.config")));
    qputenv("XDG_STATE_HOME", QFile::encodeName(home.path() + QStringLiteral("/state")));
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(home.path()));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    FakeServices services;
    const int idleSeconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;

    if (argc <= 2 || qstrcmp(argv[2], "idle") != 0) {
        std::printf("from a change on disk to the window showing it\n");
        latency(1000);
        latency(100000);
        std::printf("a burst into a large notebook\n");
        burst();
    }
    std::printf("idle with the watches on\n");
    idle(idleSeconds);
    if (!services.errors.isEmpty() || !services.messages.isEmpty())
        std::printf("unexpected boxes: %s\n",
                    qPrintable((services.errors + services.messages).join(QLatin1Char('|'))));
    return 0;
}
