#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM, SIGHUP and SIGINT into a Qt signal on the event loop. The signal handler
// only writes the signal's number to a pipe; whatever the program does about it runs once
// the event loop reads the pipe, where it may take locks, allocate and write files. A signal
// the program was started with set to be ignored (nohup, a background job of a script) stays
// ignored. One instance per process.
class TerminationSignals : public QObject
{
    Q_OBJECT
public:
    explicit TerminationSignals(QObject *parent = nullptr);
    ~TerminationSignals() override;

signals:
    void received(int signalNumber);

private:
    void readPipe();

    QSocketNotifier *m_notifier = nullptr;
};
