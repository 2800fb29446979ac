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
