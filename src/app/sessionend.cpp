#include "app/sessionend.h"

#include "app/form1.h"
#include "widgets/terminationsignals.h"

#include <QGuiApplication>
#include <QSessionManager>

SessionEnd::SessionEnd(TForm1 &form, QObject *parent) : QObject(parent), m_form(form)
{
    auto *signals_ = new TerminationSignals(this);
    connect(signals_, &TerminationSignals::received, this, &SessionEnd::terminate);
    connect(
        qApp, &QGuiApplication::commitDataRequest, this,
        [this](QSessionManager &) { m_form.writeUnattended(); }, Qt::DirectConnection);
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
