#pragma once

#include <QByteArray>
#include <QtGlobal>

// Sets an environment variable for as long as it lives, then puts back what was there: the
// old value, or no variable at all. To many programs an empty variable is not a missing one
// (an empty HOME is a home), so one that was unset is unset again, never left empty.
class ScopedEnv
{
public:
    ScopedEnv(const char *name, const QByteArray &value)
        : m_name(name), m_wasSet(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name))
    {
        qputenv(name, value);
    }
    ~ScopedEnv()
    {
        if (m_wasSet)
            qputenv(m_name.constData(), m_old);
        else
            qunsetenv(m_name.constData());
    }
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

private:
    QByteArray m_name;
    bool m_wasSet;
    QByteArray m_old;
};
