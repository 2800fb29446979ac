/*
 * Runs handlers and steps inside catch-all blocks and turns whatever they throw into text, for the
 * error box or, in unattended, for Qt's warning log.
 */
#include "widgets/errorbox.h"

#include "core/failure.h"
#include "widgets/services.h"

#include <exception>

namespace ErrorBox {

QString format(const QString &message)
{
    // Compares character codes: "Disk full" gains a stop, while "Done!" stays as it is because "!"
    // sorts before "."; the empty check must precede back().
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        return message + QLatin1Char('.');
    return message;
}

void show(QWidget *parent, const QString &message)
{
    SystemServices::instance().errorBox(parent, format(message));
}

void guard(QWidget *parent, const std::function<void()> &handler)
{
    try {
        handler();
    } catch (const Failure &failure) {
        show(parent, failure.message());
    } catch (const std::exception &e) {
        show(parent, QString::fromLocal8Bit(e.what()));
    } catch (...) {
        show(parent, QStringLiteral("Unexpected failure"));
    }
}

bool unattended(const std::function<void()> &step)
{
    try {
        step();
        return true;
    } catch (const std::exception &e) {
        qWarning("Quillane: %s", e.what());
    } catch (...) {
        qWarning("Quillane: Unexpected failure");
    }
    return false;
}

} // namespace ErrorBox
