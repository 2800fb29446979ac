/*
 * Works out which character a caption answers to and which button in a row a typed character
 * picks, with pick() testing each caption through answers().
 */
#include "core/accelerator.h"

namespace Accelerator {

QChar of(const QString &caption)
{
    QChar marked;
    // Stops one short of the end, so a trailing "&" marks nothing; a later mark replaces an
    // earlier one, and "&Save &as" gives 'a'.
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != QLatin1Char('&'))
            continue;
        ++i; // "&&" is a literal ampersand: both characters are used up
        if (caption[i] != QLatin1Char('&'))
            marked = caption[i];
    }
    if (!marked.isNull())
        return marked;
    return caption.isEmpty() ? QChar() : caption.front();
}

bool answers(const QString &caption, QChar typed)
{
    const QChar accelerator = of(caption);
    // Otherwise an empty caption would match a null character.
    if (accelerator.isNull() || typed.isNull())
        return false;
    return accelerator.toCaseFolded() == typed.toCaseFolded();
}

Pick pick(const QList<Button> &buttons, QChar typed, int after)
{
    const int count = int(buttons.size());
    Pick firstEnabled, firstDisabled;
    int enabledCount = 0;
    for (int step = 1; step <= count; ++step) {
        // With 4 buttons and `after` 2 the order is 3, 0, 1, 2: the button at `after` comes last.
        const int i = ((after < 0 ? -1 : after) + step) % count;
        if (!answers(buttons[i].caption, typed))
            continue;
        if (buttons[i].enabled) {
            if (enabledCount++ == 0)
                firstEnabled.index = i;
        } else if (firstDisabled.index < 0) {
            firstDisabled.index = i;
        }
    }
    if (enabledCount == 1)
        return {Pick::Click, firstEnabled.index};
    if (enabledCount > 1)
        return {Pick::Several, firstEnabled.index};
    if (firstDisabled.index >= 0)
        return {Pick::Disabled, firstDisabled.index};
    return {};
}

} // namespace Accelerator
