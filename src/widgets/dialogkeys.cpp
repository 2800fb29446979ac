#include "widgets/dialogkeys.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>

DialogKeys::DialogKeys(QWidget *panel, QAbstractButton *accept, QAbstractButton *reject)
    : QObject(panel), m_panel(panel), m_accept(accept), m_reject(reject)
{
    panel->installEventFilter(this);
}

bool DialogKeys::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_panel || event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    QAbstractButton *pressed = nullptr;
    if (key->key() == Qt::Key_Escape) {
        pressed = m_reject;
    } else if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && m_accept) {
        // A button outside a dialog lets Enter pass; the user meant that button, not OK.
        auto *focused = qobject_cast<QAbstractButton *>(QApplication::focusWidget());
        pressed = focused && m_panel->isAncestorOf(focused) ? focused : m_accept.data();
    }
    if (!pressed || !pressed->isVisible() || !pressed->isEnabled())
        return false;
    // The click may close the panel; the key must not travel on to the window.
    pressed->click();
    return true;
}
