#include "settings/windowplacement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMetaObject>
#include <QScreen>
#include <QWidget>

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

FrameFit::FrameFit(QWidget *window, QSize outer, Margins margins)
    : QObject(window), m_window(window), m_outer(outer), m_client(window->size()),
      m_margins(std::move(margins))
{
    window->installEventFilter(this);
}

bool FrameFit::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_window)
        return false;
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Expose:
    case QEvent::WindowStateChange:
    case QEvent::Hide:
        break;
    default:
        return false;
    }
    const QMargins frame = m_margins();
    const bool untouched = m_window->windowState() == Qt::WindowNoState &&
                           m_window->size() == m_client && m_window->isVisible();
    if (!untouched || !frame.isNull()) {
        m_window->removeEventFilter(this);
        deleteLater();
    }
    if (untouched && !frame.isNull()) {
        m_window->resize(std::max(1, m_outer.width() - frame.left() - frame.right()),
                         std::max(1, m_outer.height() - frame.top() - frame.bottom()));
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
        const QRect outer = fitOnto(rect, workAreaFor(rect, screen));
        const QMargins frame = frameMargins(window);
        window->resize(std::max(1, outer.width() - frame.left() - frame.right()),
                       std::max(1, outer.height() - frame.top() - frame.bottom()));
        // A top-level window's position is its frame's.
        window->move(outer.topLeft());
        if (frame.isNull() && !window->windowFlags().testFlag(Qt::FramelessWindowHint))
            new FrameFit(window, outer.size(), [window] { return frameMargins(window); });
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
