#include "widgets/dockdrag.h"

#include "widgets/menutoolbar.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

DockDrag::DockDrag(MenuToolbar *toolbar) : QObject(toolbar), m_toolbar(toolbar) {}

DockDrag::~DockDrag()
{
    end();
}

void DockDrag::begin(QPoint globalPos, Qt::KeyboardModifiers modifiers)
{
    if (m_active)
        return;
    m_window = m_toolbar->window();
    if (!m_window)
        return;
    m_active = true;
    m_ctrl = modifiers.testFlag(Qt::ControlModifier);
    qApp->installEventFilter(this);
    follow(globalPos);
}

void DockDrag::end()
{
    if (!m_active)
        return;
    m_active = false;
    qApp->removeEventFilter(this);
    setForbidden(false);
}

void DockDrag::setForbidden(bool forbidden)
{
    if (forbidden == m_forbidden)
        return;
    m_forbidden = forbidden;
    if (forbidden)
        QApplication::setOverrideCursor(QCursor(Qt::ForbiddenCursor));
    else
        QApplication::restoreOverrideCursor();
}

void DockDrag::follow(QPoint globalPos)
{
    m_lastGlobal = globalPos;
    Dock *current = m_toolbar->dock();
    QWidget *frame = current ? current->parentWidget() : nullptr;
    if (!frame)
        return;
    // With Ctrl held the toolbar would float; it cannot, so no dock is taken.
    Dock *target = m_ctrl ? nullptr
                          : dockNear(m_toolbar->docks(), frame->mapFromGlobal(globalPos),
                                     frame->rect(), current);
    setForbidden(!target);
    if (target && target != current)
        m_toolbar->setDock(target);
}

Dock *DockDrag::dockNear(const QList<Dock *> &docks, QPoint pos, const QRect &frame,
                         const Dock *current)
{
    Dock *best = nullptr;
    int bestDepth = 0;
    for (Dock *dock : docks) {
        if (dock->isHidden())
            continue;
        int depth = 0; // distance from the edge into the frame; negative outside it
        int along = 0;
        int length = 0;
        switch (dock->edge()) {
        case Qt::TopEdge:
            depth = pos.y() - frame.top();
            break;
        case Qt::BottomEdge:
            depth = frame.bottom() - pos.y();
            break;
        case Qt::LeftEdge:
            depth = pos.x() - frame.left();
            break;
        case Qt::RightEdge:
            depth = frame.right() - pos.x();
            break;
        }
        if (dock->orientation() == Qt::Horizontal) {
            along = pos.x() - frame.left();
            length = frame.width();
        } else {
            along = pos.y() - frame.top();
            length = frame.height();
        }
        const int inward = std::max(Reach, dock->thickness());
        if (depth < -Reach || depth >= inward || along < -Reach || along >= length + Reach)
            continue;
        if (dock == current)
            return dock;
        if (!best || depth < bestDepth) {
            best = dock;
            bestDepth = depth;
        }
    }
    return best;
}

bool DockDrag::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_active)
        return false;
    // The pointer is followed where it reaches the window, before the widget layer routes
    // it: once the toolbar has changed docks, that layer has forgotten who got the press
    // and drops the moves of a held button.
    const bool atWindow = m_window && watched == static_cast<QObject *>(m_window->windowHandle());
    switch (event->type()) {
    case QEvent::MouseMove: {
        if (!atWindow)
            return false;
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (!mouse->buttons().testFlag(Qt::LeftButton)) {
            // The release went somewhere we never saw: the gesture is over.
            end();
            return false;
        }
        m_ctrl = mouse->modifiers().testFlag(Qt::ControlModifier);
        follow(mouse->globalPosition().toPoint());
        return true;
    }
    case QEvent::MouseButtonRelease:
        // Let the release through: the widget layer needs it to end its own press.
        if (atWindow && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
            end();
        return false;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
        return atWindow;
    case QEvent::ContextMenu:
        return watched->isWidgetType();
    case QEvent::ShortcutOverride:
        // Claimed so that no shortcut runs in the middle of the gesture.
        if (!watched->isWidgetType())
            return false;
        event->accept();
        return true;
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        if (!watched->isWidgetType())
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Escape && event->type() == QEvent::KeyPress) {
            // The dock already taken stays: Esc only ends the gesture.
            end();
        } else if (key->key() == Qt::Key_Control) {
            m_ctrl = event->type() == QEvent::KeyPress;
            follow(m_lastGlobal);
        }
        return true;
    }
    case QEvent::WindowDeactivate:
        if (watched == m_window)
            end();
        return false;
    default:
        return false;
    }
}
