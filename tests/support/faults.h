#pragma once

#include <QProcess>
#include <QString>
#include <QTest>

#include <utility>

// Faults made real for tests that run as root, who ignores permission bits.

// Makes a file or folder immutable (chattr +i), which stops even root from writing, replacing
// or removing it, until release() or the guard's end.
class Immutable
{
public:
    explicit Immutable(QString path) : m_path(std::move(path))
    {
        m_active = QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), m_path}) == 0;
    }
    ~Immutable() { release(); }
    Immutable(const Immutable &) = delete;
    Immutable &operator=(const Immutable &) = delete;

    bool active() const { return m_active; }

    // Lifts the flag before the guard ends; false when chattr refused to.
    bool release()
    {
        if (!m_active)
            return true;
        m_active = false;
        return QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), m_path}) == 0;
    }

private:
    QString m_path;
    bool m_active = false;
};

#define REQUIRE_IMMUTABLE(guard)                                                                   \
    if (!(guard).active())                                                                         \
    QSKIP("chattr +i does not work on this file system")
