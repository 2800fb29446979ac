/*
 * Passes SIGTERM, SIGHUP and SIGINT into the Qt event loop through a pipe: the handler writes the
 * signal number, the notifier wakes the loop, and readPipe emits received. The handler has no
 * object to work on, so the pipe and the earlier signal actions are file-wide state, which allows
 * one TerminationSignals at a time.
 */
#include "widgets/terminationsignals.h"

#include "core/fileio.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int Watched[] = {SIGTERM, SIGHUP, SIGINT};
int pipeEnds[2] = {-1, -1};
struct sigaction previous[std::size(Watched)];
bool installed[std::size(Watched)] = {};

extern "C" void onSignal(int signalNumber)
{
    // Only async-signal-safe calls here. A full pipe means the loop has not caught up yet
    // and already has a signal to act on.
    const int saved = errno;
    const char byte = char(signalNumber);
    [[maybe_unused]] const ssize_t n = ::write(pipeEnds[1], &byte, 1);
    errno = saved;
}

} // namespace

TerminationSignals::TerminationSignals(QObject *parent) : QObject(parent)
{
    // Non-blocking, so that a full pipe cannot stall the handler and an empty one ends readPipe's
    // loop.
    if (::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0) {
        qWarning("Quillane: no pipe for termination signals; they end the program at once");
        return;
    }
    m_notifier = new QSocketNotifier(pipeEnds[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::readPipe);
    for (std::size_t i = 0; i < std::size(Watched); ++i) {
        // Saves the earlier action for the destructor. A signal the process was started to ignore,
        // such as SIGHUP under nohup, stays ignored.
        if (::sigaction(Watched[i], nullptr, &previous[i]) != 0 ||
            previous[i].sa_handler == SIG_IGN)
            continue;
        struct sigaction action = {};
        action.sa_handler = onSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        installed[i] = ::sigaction(Watched[i], &action, nullptr) == 0;
    }
}

TerminationSignals::~TerminationSignals()
{
    // The earlier actions return before the pipe closes, so that onSignal is not left installed
    // with a closed descriptor.
    for (std::size_t i = 0; i < std::size(Watched); ++i) {
        if (installed[i])
            ::sigaction(Watched[i], &previous[i], nullptr);
        installed[i] = false;
    }
    delete m_notifier;
    for (int &end : pipeEnds) {
        if (end >= 0)
            ::close(end);
        end = -1;
    }
}

void TerminationSignals::readPipe()
{
    char bytes[16];
    for (;;) {
        const ssize_t n =
            FileIo::retryOnEintr([&] { return ::read(pipeEnds[0], bytes, sizeof bytes); });
        if (n <= 0)
            return;
        // One emission per byte: 20 waiting signals arrive as reads of 16 and 4.
        for (ssize_t i = 0; i < n; ++i)
            emit received(bytes[i]);
    }
}
