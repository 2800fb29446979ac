#include "app/dockdrag.h"

#include "app/menutoolbar.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

DockDrag::DockDrag(MenuToolbar *toolbar) : QObject(toolbar), m_toolbar(toolbar) {}

DockDrag::~DockDrag()
{
    end();
}

void DockDrag::begin(QPoint globalPos, Qt::KeyboardModifiers modifiers)
{
    if (m_active)
        return;
    m_active = true;
    m_ctrl = modifiers.testFlag(Qt::ControlModifier);
    // The window keeps the grab while the toolbar changes parents under the pointer.
    m_grabber = m_toolbar->window();
    m_grabber->grabMouse();
    qApp->installEventFilter(this);
    follow(globalPos);
}

void DockDrag::end()
{
    if (!m_active)
        return;
    m_active = false;
    qApp->removeEventFilter(this);
    if (m_grabber && QWidget::mouseGrabber() == m_grabber)
        m_grabber->releaseMouse();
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
    // Widgets only: the window-level copy of each event must still reach the widget layer,
    // which keeps Qt's own record of the pressed button.
    if (!m_active || !watched->isWidgetType())
        return false;
    switch (event->type()) {
    case QEvent::MouseMove: {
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
        if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
            end();
        return true;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::ContextMenu:
    case QEvent::Wheel:
        return true;
    case QEvent::ShortcutOverride:
        // Claimed so that no shortcut runs in the middle of the gesture.
        event->accept();
        return true;
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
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
        if (watched == m_grabber)
            end();
        return false;
    default:
        return false;
    }
}
