#include "settings/windowplacement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMetaObject>
#include <QScreen>
#include <QTimerEvent>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <limits>

namespace WindowPlacement {

using SettingsLayout::Placement;
using SettingsLayout::RestoredPlacement;
using ValueCodec::WindowShow;

Screen primaryScreen()
{
    Screen screen;
    if (const QScreen *primary = QGuiApplication::primaryScreen()) {
        screen.size = primary->size();
        screen.pixelsPerInch = int(std::lround(primary->logicalDotsPerInch()));
        screen.workArea = primary->availableGeometry();
    }
    return screen;
}

QMargins frameMargins(const QWidget *window)
{
    if (const QMargins now = currentFrame(window); !now.isNull())
        return now;
    const QRect frame = window->frameGeometry();
    const QRect client = window->geometry();
    return {client.left() - frame.left(), client.top() - frame.top(),
            frame.right() - client.right(), frame.bottom() - client.bottom()};
}

Placement placementOf(const QWidget *window, const Screen &screen)
{
    const QMargins frame = frameMargins(window);
    QRect normal = window->normalGeometry();
    if (normal.isEmpty())
        normal = window->geometry();
    const QRect outer = normal.marginsAdded(frame).translated(-screen.workArea.topLeft());

    Placement placement;
    placement.flags = 0;
    const Qt::WindowStates state = window->windowState();
    placement.showCmd = state.testFlag(Qt::WindowMinimized)   ? ValueCodec::ShowCommandMinimized
                        : state.testFlag(Qt::WindowMaximized) ? ValueCodec::ShowCommandMaximized
                                                              : ValueCodec::ShowCommandNormal;
    // A maximized window's frame border lies just off the screen's edge.
    placement.minMaxPos = {-1, -1, -frame.left(), -frame.bottom()};
    placement.normalRect = {outer.left(), outer.top(), outer.left() + outer.width(),
                            outer.top() + outer.height()};
    return placement;
}

QRect fitOnto(const std::array<qint32, 4> &rect, const QRect &workArea)
{
    // Sixty-four bits: a hand-edited rectangle may span more than an int can hold.
    auto fit = [](qint64 start, qint64 end, qint64 areaStart, qint64 areaLength, qint64 least) {
        const qint64 length = std::clamp(end - start, std::min(least, areaLength), areaLength);
        const qint64 at = std::clamp(start, areaStart, areaStart + areaLength - length);
        return std::pair{int(at), int(length)};
    };
    const auto [left, width] =
        fit(rect[0], rect[2], workArea.left(), workArea.width(), MinimumOuterSize.width());
    const auto [top, height] =
        fit(rect[1], rect[3], workArea.top(), workArea.height(), MinimumOuterSize.height());
    return {left, top, width, height};
}

namespace {

// The work area the stored rectangle belongs to: the screen under its centre, or the primary
// screen when it lies on none (a screen that has since been unplugged).
QRect workAreaFor(const std::array<qint32, 4> &rect, const Screen &screen)
{
    const QPoint centre(int((qint64(rect[0]) + rect[2]) / 2), int((qint64(rect[1]) + rect[3]) / 2));
    if (const QScreen *under = QGuiApplication::screenAt(centre))
        return under->availableGeometry();
    return screen.workArea;
}

} // namespace

QMargins currentFrame(const QWidget *window)
{
    // QWidget's own frame geometry is refreshed only when the window moves; the platform
    // window reads the window manager's frame extents whenever they change.
    if (const QWindow *handle = window->windowHandle(); handle && window->isVisible())
        return handle->frameMargins();
    return {};
}

namespace {

// How long the window manager may take to frame the window and to say how thick the frame is
// (it may say so twice, as it frames a window and again as it takes it out of the maximized
// state).
constexpr int RetryInterval = 50; // milliseconds
constexpr int RetryCount = 60;
// Ticks a restore from the maximized state is waited for, when no event says it happened.
constexpr int StateChangeTicks = 5;

bool outOfNormalState(const QWidget *window)
{
    return window->windowState().testAnyFlags(Qt::WindowMaximized | Qt::WindowMinimized |
                                              Qt::WindowFullScreen);
}

} // namespace

FrameFit::FrameFit(QWidget *window, QRect outer, Margins margins)
    : QObject(window), m_window(window), m_outer(outer), m_keepPlace(false),
      m_margins(std::move(margins))
{
    start();
}

FrameFit::FrameFit(QWidget *window, QSize outer, Margins margins, bool leavingMaximized)
    : QObject(window), m_window(window), m_outer(QPoint(0, 0), outer), m_keepPlace(true),
      m_margins(std::move(margins)), m_waiting(leavingMaximized)
{
    start();
}

void FrameFit::fit(QWidget *window, const QRect &outer)
{
    for (FrameFit *older : window->findChildren<FrameFit *>(QString(), Qt::FindDirectChildrenOnly))
        older->finish();
    new FrameFit(window, outer, [window] { return currentFrame(window); });
}

void FrameFit::fitSize(QWidget *window, QSize outer, bool leavingMaximized)
{
    for (FrameFit *older : window->findChildren<FrameFit *>(QString(), Qt::FindDirectChildrenOnly))
        older->finish();
    new FrameFit(
        window, outer, [window] { return currentFrame(window); }, leavingMaximized);
}

void FrameFit::start()
{
    if (!m_waiting)
        place();
    m_window->installEventFilter(this);
    m_timer = startTimer(RetryInterval);
}

void FrameFit::place()
{
    // The frame as it is known now: none before the window is first shown (and none at all
    // without a window manager, where that is right).
    const QMargins frame = m_margins();
    const QRect client = m_window->geometry();
    const QPoint frameTopLeft = client.topLeft() - QPoint(frame.left(), frame.top());
    const QRect outer(m_keepPlace ? frameTopLeft : m_outer.topLeft(), m_outer.size());
    const QRect wanted = outer.marginsRemoved(frame);
    if (wanted.width() >= 1 && wanted.height() >= 1 && !outOfNormalState(m_window)) {
        if (frame.isNull() || !m_window->isVisible()) {
            // Before the window is framed its position is the frame's, whatever it will be.
            m_window->resize(wanted.size());
            if (!m_keepPlace)
                m_window->move(outer.topLeft());
        } else if (client != wanted) {
            // Client coordinates, now that the frame is known, so it is not counted twice.
            m_window->setGeometry(wanted);
        }
    }
    m_client = m_window->size();
    m_framed = m_window->isVisible() && !frame.isNull();
    m_frame = frame;
}

bool FrameFit::keepsItsSize() const
{
    return m_window->size() == m_client;
}

void FrameFit::finish()
{
    if (m_done)
        return;
    m_done = true;
    if (m_timer) {
        killTimer(m_timer);
        m_timer = 0;
    }
    m_window->removeEventFilter(this);
    setParent(nullptr);
    deleteLater();
}

void FrameFit::check()
{
    if (m_done || !m_window->isVisible() || outOfNormalState(m_window))
        return;
    if (m_waiting)
        return;
    // A size of someone else's (the user's drag, the window manager's limits) is theirs. It
    // may also be the maximized size still, as the window leaves that state.
    if (!keepsItsSize())
        return;
    // Placed with the frame as it is now: a move of the user's own is left alone.
    const QMargins frame = m_margins();
    if (frame.isNull() || (m_framed && frame == m_frame))
        return;
    place();
}

void FrameFit::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_timer)
        return;
    ++m_tries;
    if (m_waiting && m_tries >= StateChangeTicks) {
        m_waiting = false;
        place();
    }
    check();
    if (m_tries >= RetryCount)
        finish();
}

bool FrameFit::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_window)
        return false;
    switch (event->type()) {
    case QEvent::Resize:
        // The window manager has taken the window out of the maximized state.
        if (m_waiting && !outOfNormalState(m_window)) {
            m_waiting = false;
            place();
            break;
        }
        check();
        break;
    case QEvent::WindowStateChange:
        // Not yet: the size that goes with the new state follows in a Resize.
        break;
    case QEvent::Move:
    case QEvent::Show:
        check();
        break;
    default:
        break;
    }
    return false;
}

void apply(QWidget *window, const RestoredPlacement &restored, const Screen &screen)
{
    if (restored.applyRect) {
        // The record's rectangle is relative to the primary work area; Qt's are screen ones.
        std::array<qint32, 4> rect = restored.placement.normalRect;
        const QPoint origin = screen.workArea.topLeft();
        auto shift = [](qint32 value, int by) {
            return qint32(std::clamp<qint64>(qint64(value) + by, std::numeric_limits<qint32>::min(),
                                             std::numeric_limits<qint32>::max()));
        };
        rect = {shift(rect[0], origin.x()), shift(rect[1], origin.y()), shift(rect[2], origin.x()),
                shift(rect[3], origin.y())};
        FrameFit::fit(window, fitOnto(rect, workAreaFor(rect, screen)));
    }

    switch (restored.show) {
    case WindowShow::Normal:
        window->setWindowState(window->windowState() &
                               ~(Qt::WindowMinimized | Qt::WindowMaximized));
        break;
    case WindowShow::Maximized:
        window->setWindowState((window->windowState() & ~Qt::WindowMinimized) |
                               Qt::WindowMaximized);
        break;
    case WindowShow::Minimized:
        // The window opens first, so start-up finishes on a shown window; the program is
        // minimized when the event loop gets to it.
        window->setWindowState(window->windowState() &
                               ~(Qt::WindowMinimized | Qt::WindowMaximized));
        QMetaObject::invokeMethod(
            window,
            [window] { window->setWindowState(window->windowState() | Qt::WindowMinimized); },
            Qt::QueuedConnection);
        break;
    }
}

} // namespace WindowPlacement
