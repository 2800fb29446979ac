#pragma once

#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>

class Dock;
class MenuToolbar;
class QWidget;

// The user's gesture that moves the toolbar between the window's docks. From the press
// until the left button is released (or Esc) it watches the application's mouse and key
// events: the toolbar itself cannot, because reparenting it into another dock takes away
// the implicit grab it got with the press.
class DockDrag : public QObject
{
    Q_OBJECT
public:
    // How far from the window's edge, inwards and outwards, the pointer still counts as
    // near that edge's dock. A dock thicker than this catches the pointer across its width.
    static constexpr int Reach = 20;

    explicit DockDrag(MenuToolbar *toolbar);
    ~DockDrag() override;

    void begin(QPoint globalPos, Qt::KeyboardModifiers modifiers);
    bool isActive() const { return m_active; }

    // The dock that the pointer at `pos` (in the coordinates of the docks' parent, whose
    // rectangle is `frame`) is near, or null. The dock the toolbar is in wins where zones
    // overlap, so the toolbar does not flicker between two edges at a corner.
    static Dock *dockNear(const QList<Dock *> &docks, QPoint pos, const QRect &frame,
                          const Dock *current);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void follow(QPoint globalPos);
    void end();
    void setForbidden(bool forbidden);

    MenuToolbar *m_toolbar;
    QPointer<QWidget> m_window;
    QPoint m_lastGlobal;
    bool m_active = false;
    bool m_ctrl = false;
    bool m_forbidden = false;
};
