#include "widgets/shortcutdispatch.h"

#include "widgets/commanditems.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>

namespace {

bool hasShortcut(const QAction *item, QKeyCombination keys)
{
    const QKeySequence sequence = commandShortcut(item);
    return sequence.count() == 1 && sequence[0] == keys;
}

} // namespace

ShortcutDispatch::ShortcutDispatch(QWidget *window, QWidget *toolbar, QObject *parent)
    : QObject(parent), m_window(window), m_toolbar(toolbar)
{
    qApp->installEventFilter(this);
}

bool ShortcutDispatch::isModifier(int key)
{
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
        return true;
    default:
        return false;
    }
}

QKeyCombination ShortcutDispatch::combination(const QKeyEvent *event)
{
    if (isModifier(event->key()) || event->key() == Qt::Key_unknown || event->key() == 0)
        return {};
    // The keypad's Del answers like the main block's: the keypad flag is not part of a
    // shortcut, and neither is the Windows key.
    const Qt::KeyboardModifiers modifiers =
        event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    return QKeyCombination(modifiers, Qt::Key(event->key()));
}

QWidget *ShortcutDispatch::keyTarget()
{
    if (QWidget *focus = QApplication::focusWidget())
        return focus;
    return QApplication::activeWindow();
}

bool ShortcutDispatch::windowTakesKeys() const
{
    if (!m_window || QApplication::activeWindow() != m_window || QApplication::activePopupWidget())
        return false;
    // A modal window (a message box, a chooser, the About box) shuts the window out.
    const QWidget *modal = QApplication::activeModalWidget();
    return !modal || modal == m_window;
}

ShortcutDispatch::Claim ShortcutDispatch::findInMenu(const QMenu *menu, QKeyCombination keys,
                                                     bool enabled)
{
    for (QAction *entry : commandItems(menu)) {
        if (entry->isSeparator())
            continue;
        if (hasShortcut(entry, keys)) {
            const bool runs = enabled && entry->isEnabled();
            return {entry, runs, true};
        }
        if (const QMenu *submenu = entry->menu()) {
            const Claim inner = findInMenu(submenu, keys, enabled && entry->isEnabled());
            if (inner.item)
                return inner;
        }
    }
    return {};
}

ShortcutDispatch::Claim ShortcutDispatch::claim(QWidget *focus, QKeyCombination keys) const
{
    if (!windowTakesKeys() || keys.key() == Qt::Key(0))
        return {};
    if (focus && focus->window() != m_window)
        return {};
    for (QWidget *w = focus ? focus : m_window.data(); w; w = w->parentWidget()) {
        if (const QMenu *menu = contextMenu(w)) {
            const Claim found = findInMenu(menu, keys, true);
            if (found.item)
                return found;
        }
        if (w->isWindow())
            break;
    }
    if (!m_toolbar || !m_window->isEnabled())
        return {};
    for (QAction *item : commandItems(m_toolbar)) {
        if (!item->isSeparator() && hasShortcut(item, keys)) {
            // A disabled toolbar item lets the key through to the control.
            return {item, item->isEnabled(), item->isEnabled()};
        }
    }
    return {};
}

bool ShortcutDispatch::dispatch(QWidget *focus, QKeyCombination keys)
{
    const Claim found = claim(focus, keys);
    if (!found.consumes)
        return false;
    if (found.runs)
        found.item->trigger();
    return true;
}

bool ShortcutDispatch::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride)
        return false;
    // A key that the focused control leaves alone travels on to its parents; it was
    // examined once, when it reached the control.
    auto *target = qobject_cast<QWidget *>(watched);
    if (!target || target != keyTarget())
        return false;
    const QKeyCombination keys = combination(static_cast<QKeyEvent *>(event));
    if (type == QEvent::ShortcutOverride) {
        // Claiming the override keeps any other shortcut of the application off the key;
        // the key press that follows is where the item runs.
        if (!claim(target, keys).consumes)
            return false;
        event->accept();
        return true;
    }
    if (dispatch(target, keys))
        return true;
    if (keys == QKeyCombination(Qt::ShiftModifier, Qt::Key_F10) && windowTakesKeys()) {
        openContextMenu(target);
        return true;
    }
    return false;
}

void ShortcutDispatch::openContextMenu(QWidget *control)
{
    // Shift+F10 is the desktop's other key for the focused control's context menu (the Menu
    // key is the one the window system already turns into a menu request). The menu opens
    // at the control's current entry, or at its middle.
    QPoint at = control->rect().center();
    if (const auto *view = qobject_cast<QAbstractItemView *>(control)) {
        const QRect current = view->visualRect(view->currentIndex());
        if (current.isValid() && view->viewport()->rect().intersects(current))
            at = view->viewport()->mapTo(control, current.center());
    }
    QContextMenuEvent request(QContextMenuEvent::Keyboard, at, control->mapToGlobal(at));
    QCoreApplication::sendEvent(control, &request);
}
