#pragma once

#include <QKeyEvent>
#include <QObject>

// Counts the presses of non-modifier keys that reach a control: the ones no command
// consumed.
class KeyProbe : public QObject
{
public:
    explicit KeyProbe(QObject *watched) { watched->installEventFilter(this); }
    int presses = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        switch (static_cast<QKeyEvent *>(event)->key()) {
        case Qt::Key_Shift:
        case Qt::Key_Control:
        case Qt::Key_Alt:
        case Qt::Key_Meta:
            break;
        default:
            ++presses;
        }
        return false;
    }
};
