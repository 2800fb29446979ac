#pragma once

#include <QObject>

class TForm1;

// Ends the program the way a window close does when the desktop asks: a terminating signal
// (SIGTERM at logout or shutdown, SIGHUP when its terminal goes, SIGINT for Ctrl+C) writes
// the note and the settings and exits; a session manager's request to save (before a logout)
// gets the same writes and the program runs on. Nothing asks a question nobody could answer.
// When the display connection breaks, the platform ends the program at once: the typed text
// then goes to the recovery store on the way out.
class SessionEnd : public QObject
{
    Q_OBJECT
public:
    explicit SessionEnd(TForm1 &form, QObject *parent = nullptr);
    ~SessionEnd() override;

private:
    void terminate(int signalNumber);

    TForm1 &m_form;
    bool m_ending = false;
};
