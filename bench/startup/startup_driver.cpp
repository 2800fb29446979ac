// Starts the real program and the baseline window, interleaved, several times each under a
// private Xvfb, and reports the median time from fork() to the first top-level window mapped
// on the X server, and the resident memory one second after that.
//
// The driver watches the root window for MapNotify itself (SubstructureNotifyMask, selected
// before the fork), so the time is not quantised by polling; the Xvfb server runs nothing
// but the program under test, so the first non-override-redirect map is its main window.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <X11/Xlib.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Sample
{
    double ms = 0;
    double rssMb = 0;
};

pid_t g_xvfb = 0;

void stopXvfb()
{
    if (g_xvfb > 0) {
        ::kill(g_xvfb, SIGTERM);
        ::waitpid(g_xvfb, nullptr, 0);
        g_xvfb = 0;
    }
}

// Xvfb picks a free display itself and writes its number to the pipe (-displayfd).
std::string startXvfb()
{
    int fds[2];
    if (::pipe(fds) != 0)
        return {};
    g_xvfb = ::fork();
    if (g_xvfb == 0) {
        ::close(fds[0]);
        const std::string fd = std::to_string(fds[1]);
        ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24",
                 "-nolisten", "tcp", "-noreset", static_cast<char *>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    std::string number;
    char c;
    while (::read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    ::close(fds[0]);
    return number.empty() ? std::string() : ":" + number;
}

double residentMb(pid_t pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

// One start: fork, exec, wait for the first map, then a second for the memory to settle.
Sample startOnce(Display *display, const std::vector<std::string> &command,
                 const QString &workFolder, const QString &home)
{
    XSync(display, True); // forget the maps of earlier runs
    const QByteArray work = QFile::encodeName(workFolder);
    const QByteArray homeBytes = QFile::encodeName(home);
    const QByteArray config = QFile::encodeName(home + QStringLiteral("/.config"));
    const QByteArray runtime = QFile::encodeName(home + QStringLiteral("/runtime"));
    const auto start = Clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::chdir(work.constData()) != 0)
            ::_exit(126);
        ::setenv("HOME", homeBytes.constData(), 1);
        ::setenv("XDG_CONFIG_HOME", config.constData(), 1);
        ::setenv("XDG_RUNTIME_DIR", runtime.constData(), 1);
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        // No session bus for either, and none started: a bus that libdbus launches for one
        // of them would cost it the launch and outlive the run.
        ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
        std::vector<char *> argv;
        for (const std::string &a : command)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    Sample sample;
    const int connection = ConnectionNumber(display);
    bool mapped = false;
    while (!mapped) {
        while (!mapped && XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MapNotify && !event.xmap.override_redirect) {
                sample.ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
                mapped = true;
            }
        }
        if (mapped)
            break;
        pollfd p{connection, POLLIN, 0};
        if (::poll(&p, 1, 30000) <= 0) {
            std::fprintf(stderr, "no window within 30 s from %s\n", command[0].c_str());
            break;
        }
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
    sample.rssMb = residentMb(pid);
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return sample;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

void fillNotebook(const QString &folder, int count)
{
    QDir().mkpath(folder);
    for (int i = 0; i < count; ++i) {
        // Mixed case so the order really has to fold case.
        QFile f(folder +
                QStringLiteral("/%1Note %2.txt").arg(QLatin1String(i % 2 ? "a" : "B")).arg(i));
        if (!f.open(QIODevice::WriteOnly))
            std::exit(1);
    }
}

} // namespace

int main(int argc, char **argv)
{
    std::string quillane = QUILLANE_BINARY;
    std::string baseline = BASELINE_BINARY;
    int runs = 7;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--runs") && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--quillane") && i + 1 < argc)
            quillane = argv[++i];
        else if (!std::strcmp(argv[i], "--baseline") && i + 1 < argc)
            baseline = argv[++i];
    }
    const std::string displayName = startXvfb();
    if (displayName.empty()) {
        std::fprintf(stderr, "cannot start Xvfb\n");
        return 1;
    }
    std::atexit(stopXvfb);
    ::setenv("DISPLAY", displayName.c_str(), 1);
    Display *display = nullptr;
    for (int i = 0; i < 100 && !display; ++i) {
        display = XOpenDisplay(displayName.c_str());
        if (!display)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!display) {
        std::fprintf(stderr, "cannot open %s\n", displayName.c_str());
        return 1;
    }
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);

    std::printf("%-14s %12s %12s %8s %12s %12s %8s\n", "start-up", "baseline ms", "quillane ms",
                "ratio", "baseline MB", "quillane MB", "ratio");
    for (const int notes : {0, 100000}) {
        QTemporaryDir base;
        QTemporaryDir home;
        QDir().mkpath(home.path() + QStringLiteral("/runtime"));
        QFile::setPermissions(home.path() + QStringLiteral("/runtime"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The real program creates the notebook folders itself; the first one is active.
        const QString notebook = base.path() + QStringLiteral("/01");
        fillNotebook(notebook, notes);
        const std::string notebookArg = QFile::encodeName(notebook).toStdString();
        std::vector<double> baseMs, quilMs, baseMb, quilMb;
        // One start of each first, not counted: it warms the page cache and the font cache.
        for (int i = -1; i < runs; ++i) {
            const Sample b = startOnce(display, {baseline, notebookArg}, base.path(), home.path());
            const Sample q = startOnce(display, {quillane}, base.path(), home.path());
            if (i < 0)
                continue;
            baseMs.push_back(b.ms);
            baseMb.push_back(b.rssMb);
            quilMs.push_back(q.ms);
            quilMb.push_back(q.rssMb);
        }
        const double bm = median(baseMs), qm = median(quilMs);
        const double bb = median(baseMb), qb = median(quilMb);
        std::printf("%-14s %12.1f %12.1f %7.2fx %12.1f %12.1f %7.2fx\n",
                    notes ? "100,000 notes" : "empty", bm, qm, qm / bm, bb, qb, qb / bb);
        std::fflush(stdout);
    }
    XCloseDisplay(display);
    return 0;
}
