/*
 * Sets a window's title through Qt and, for an empty one, overwrites the X11 name properties with
 * zero-length values on Qt's own connection. Both public functions rely on emptyNativeTitle(),
 * which does nothing until the native window exists.
 */
#include "app/windowtitle.h"

#include <QGuiApplication>
#include <QString>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

namespace {

xcb_atom_t atom(xcb_connection_t *connection, const char *name)
{
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name);
    // Waits for the server's answer; the reply is ours to free, and a null one gives
    // XCB_ATOM_NONE.
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t found = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return found;
}

void emptyNativeTitle(QWidget *window)
{
    // Without this check winId() below would create the native window.
    if (!window->testAttribute(Qt::WA_WState_Created))
        return;
    // Null when Qt is not running on X11, as on Wayland.
    auto *x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return;
    const auto id = xcb_window_t(window->winId());
    const xcb_atom_t netName = atom(connection, "_NET_WM_NAME");
    const xcb_atom_t utf8 = atom(connection, "UTF8_STRING");
    if (netName != XCB_ATOM_NONE && utf8 != XCB_ATOM_NONE)
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, netName, utf8, 8, 0, "");
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        0, "");
    // xcb buffers requests, so they are sent now.
    xcb_flush(connection);
}

} // namespace

void setWindowTitleAsGiven(QWidget *window, const QString &title)
{
    window->setWindowTitle(title);
    if (title.isEmpty())
        emptyNativeTitle(window);
}

void refreshEmptyWindowTitle(QWidget *window)
{
    if (window->windowTitle().isEmpty())
        emptyNativeTitle(window);
}
