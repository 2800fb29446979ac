#include "app/sessionend.h"

#include "app/form1.h"
#include "notes/recoverykeeper.h"
#include "widgets/terminationsignals.h"

#include <QGuiApplication>
#include <QSessionManager>
#include <QThread>

#include <cstdlib>

namespace {

TForm1 *runningForm = nullptr;

// The platform plugin ends the program with exit() when the display connection breaks (the
// X server or the Wayland compositor gone): the text typed since the last copy goes to the
// store on the way out. Only on the GUI thread, which owns the editor; never at the end of
// a normal run, when the window is gone already.
void keepTextAtExit()
{
    const QCoreApplication *app = QCoreApplication::instance();
    if (runningForm && app && QThread::currentThread() == app->thread())
        runningForm->recovery()->flush();
}

} // namespace

SessionEnd::SessionEnd(TForm1 &form, QObject *parent) : QObject(parent), m_form(form)
{
    runningForm = &form;
    static const bool atExit = std::atexit(keepTextAtExit) == 0;
    Q_UNUSED(atExit);
    auto *signals_ = new TerminationSignals(this);
    connect(signals_, &TerminationSignals::received, this, &SessionEnd::terminate);
    connect(
        qApp, &QGuiApplication::commitDataRequest, this,
        [this](QSessionManager &) { m_form.writeUnattended(); }, Qt::DirectConnection);
}

SessionEnd::~SessionEnd()
{
    runningForm = nullptr;
}

void SessionEnd::terminate(int signalNumber)
{
    // A second signal (a terminal's hangup often comes twice) finds the work done or under way.
    if (m_ending)
        return;
    m_ending = true;
    m_form.endSession();
    // Ends every event loop, a question box's included, with the shell's code for a program
    // ended by that signal.
    QCoreApplication::exit(128 + signalNumber);
}
