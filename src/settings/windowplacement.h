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

// Some window systems (X11 before the window manager has framed the window) cannot say how
// thick the frame will be while the window is still being shown, so a restored outer size
// first becomes the client size, and the frame comes on top of it: the window would grow by
// its frame at every start. This watches the window until the frame is known and then takes
// the frame off the client size once, unless the window was resized or maximized meanwhile.
class FrameFit : public QObject
{
    Q_OBJECT
public:
    using Margins = std::function<QMargins()>;
    FrameFit(QWidget *window, QSize outer, Margins margins);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_window;
    QSize m_outer;
    QSize m_client;
    Margins m_margins;
};

// Moves and sizes the window (when the record says so) and sets its state. A minimized start
// opens normal and minimizes once the event loop has finished starting the window.
void apply(QWidget *window, const SettingsLayout::RestoredPlacement &restored,
           const Screen &screen);

} // namespace WindowPlacement
