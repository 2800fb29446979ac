#pragma once

#include <QString>

#include <stdexcept>

// A failure that ends the running handler and is shown in the error box. Carries the
// message exactly as the user will read it (before the full-stop rule is applied).
class Failure : public std::runtime_error
{
public:
    explicit Failure(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {
    }
    const QString &message() const noexcept { return m_message; }

private:
    QString m_message;
};
