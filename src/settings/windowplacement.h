#pragma once

#include "core/settingslayout.h"

#include <QMargins>
#include <QObject>
#include <QRect>
#include <QSize>

#include <functional>

class QWidget;

// The settings file keeps the window's place as a Windows placement record: the outer
// rectangle of the restored ("normal") window in work-area coordinates, the show command and
// the minimized and maximized positions. These functions translate between that record and a
// Qt top-level window: the rectangle is the frame, title bar included, of the window's normal
// geometry; the show command follows the window state.
namespace WindowPlacement {

// What the primary screen looks like: its size (the tag of the position keys), its logical
// pixels per inch, and its work area, whose top left corner is the origin of the record.
struct Screen
{
    QSize size;
    int pixelsPerInch = 96;
    QRect workArea;
};

Screen primaryScreen();

// The window's frame thickness on each side as the window system reports it now; nothing
// before the window system has decorated the window.
QMargins frameMargins(const QWidget *window);

// The window's record now. A minimized window says 2 and a maximized one 3, whatever state it
// will return to; the maximized position is minus the frame's border thickness, and the
// minimized position is never set (-1, -1), as Windows reports them.
SettingsLayout::Placement placementOf(const QWidget *window, const Screen &screen);

// The smallest outer size a restored window is given, so that a damaged file cannot leave a
// window too small to grab and resize.
inline constexpr QSize MinimumOuterSize{160, 120};

// A stored outer rectangle (left, top, right, bottom; right and bottom exclusive) in screen
// coordinates, fitted onto the work area it belongs to: its size held between
// MinimumOuterSize and the work area's size, then moved so that it lies on the work area whole.
QRect fitOnto(const std::array<qint32, 4> &rect, const QRect &workArea);

// The frame thickness the window system reports for the window now, read afresh rather than
// from what the widget last heard; nothing before a window manager has framed it.
QMargins currentFrame(const QWidget *window);

// On X11 the window manager frames a window only once it is mapped, and reports the frame's
// thickness later still, so a window cannot be given an outer rectangle before it is on the
// screen: the outer rectangle would become the client area, and the frame would come around
// it, so that the window moved and grew by its frame at every start. This gives the window its
// outer rectangle (or only its outer size, the frame keeping its place) at once as far as the
// frame is known, and again whenever the window manager reports a new frame, for a few
// seconds. A window that has taken a size from anyone else (the user's drag) is left alone.
class FrameFit : public QObject
{
    Q_OBJECT
public:
    using Margins = std::function<QMargins()>;
    // `outer` in screen coordinates, frame included.
    FrameFit(QWidget *window, QRect outer, Margins margins);
    // The outer size only: the frame keeps its top left corner. `leavingMaximized`: the window
    // has just been asked to leave the maximized state, and its size is the window manager's
    // until it has.
    FrameFit(QWidget *window, QSize outer, Margins margins, bool leavingMaximized = false);

    // The same with the frame the window system reports; a fit still running is ended first.
    static void fit(QWidget *window, const QRect &outer);
    static void fitSize(QWidget *window, QSize outer, bool leavingMaximized);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    void start();
    void place();
    void check();
    bool keepsItsSize() const;
    void finish();

    QWidget *m_window;
    QRect m_outer;
    bool m_keepPlace;
    QSize m_client; // the client size last given; another one means someone else resized
    Margins m_margins;
    bool m_waiting = false;
    bool m_framed = false; // placed with a frame the window manager reported
    QMargins m_frame;      // that frame
    int m_tries = 0;
    int m_timer = 0;
    bool m_done = false;
};

// Moves and sizes the window (when the record says so) and sets its state. A minimized start
// opens normal and minimizes once the event loop has finished starting the window.
void apply(QWidget *window, const SettingsLayout::RestoredPlacement &restored,
           const Screen &screen);

} // namespace WindowPlacement
