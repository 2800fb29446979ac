#include "widgets/focuscontrol.h"

#include "core/failure.h"

#include <QWidget>

void focusControl(QWidget *control)
{
    if (control->hasFocus())
        return;
    for (const QWidget *w = control; w; w = w->parentWidget()) {
        if (w->isHidden() || !w->isEnabled())
            throw Failure(QStringLiteral("Cannot focus a disabled or invisible window"));
        if (w->isWindow())
            break;
    }
    control->setFocus(Qt::OtherFocusReason);
}

namespace {

// Measured against the window rather than the screen, so that a window not yet shown (during
// start-up) still counts its controls as shown.
bool usable(const QWidget *control, const QWidget *window)
{
    return control && control->isEnabled() && (control == window || control->isVisibleTo(window));
}

} // namespace

bool focusIsUsable(const QWidget *window)
{
    const QWidget *focus = window->focusWidget();
    return !focus || usable(focus, window);
}

void keepFocusUsable(QWidget *window, const QList<QWidget *> &candidates)
{
    if (focusIsUsable(window))
        return;
    for (QWidget *candidate : candidates) {
        if (usable(candidate, window)) {
            candidate->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    window->setFocus(Qt::OtherFocusReason);
}
