#include "widgets/toolbarkeyboard.h"

#include "core/accelerator.h"
#include "widgets/accessibility.h"
#include "widgets/menutoolbar.h"
#include "widgets/services.h"
#include "widgets/shortcutdispatch.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QToolButton>

namespace {

constexpr Qt::KeyboardModifiers ShortcutModifiers = Qt::ControlModifier | Qt::MetaModifier;

} // namespace

ToolbarKeyboard::ToolbarKeyboard(MenuToolbar *toolbar, const ShortcutDispatch *dispatch,
                                 QObject *parent)
    : QObject(parent), m_toolbar(toolbar), m_dispatch(dispatch)
{
    qApp->installEventFilter(this);
}

bool ToolbarKeyboard::toolbarShowing() const
{
    return m_toolbar && m_toolbar->isVisible();
}

QList<QAction *> ToolbarKeyboard::buttonItems() const
{
    QList<QAction *> items;
    if (!m_toolbar)
        return items;
    for (QToolButton *button : m_toolbar->buttons()) {
        QAction *item = button->defaultAction();
        if (item && item->isVisible() && !item->isSeparator())
            items.append(item);
    }
    return items;
}

void ToolbarKeyboard::enter(QAction *at)
{
    m_active = true;
    highlight(at);
}

void ToolbarKeyboard::leave()
{
    m_active = false;
    m_armedKey = 0;
    m_highlighted = nullptr;
    showHighlight();
}

void ToolbarKeyboard::highlight(QAction *item)
{
    m_highlighted = item;
    showHighlight();
}

void ToolbarKeyboard::showHighlight()
{
    if (!m_toolbar)
        return;
    // Buttons can be rebuilt at any time (captions, docking), so the highlight is kept as
    // the item and drawn onto whatever button shows it now.
    m_toolbar->setHighlighted(m_active ? m_highlighted.data() : nullptr);
    QToolButton *shown = m_active && m_highlighted ? m_toolbar->buttonFor(m_highlighted) : nullptr;
    // The keyboard focus stays where it was, so a screen reader hears of the highlighted
    // button only when told; on leaving, the focus it returns to is announced again.
    if (shown != m_announced) {
        m_announced = shown;
        Accessibility::announceFocus(shown ? shown : QApplication::focusWidget());
    }
}

void ToolbarKeyboard::click(QAction *item)
{
    leave();
    if (item->isEnabled())
        item->trigger();
}

QChar ToolbarKeyboard::typed(const QKeyEvent *event)
{
    const int key = event->key();
    // Latin-1 keys carry their character in the key code whatever the modifiers do to the
    // event's text; other characters come from the text.
    if (key >= Qt::Key_Space && key <= Qt::Key_ydiaeresis)
        return QChar(key);
    const QString text = event->text();
    if (text.size() == 1 && text[0].isPrint())
        return text[0];
    return {};
}

void ToolbarKeyboard::move(int step)
{
    const QList<QAction *> items = buttonItems();
    if (items.isEmpty())
        return;
    const int count = int(items.size());
    const int at = int(items.indexOf(m_highlighted.data()));
    const int next = at < 0 ? (step > 0 ? 0 : count - 1) : ((at + step) % count + count) % count;
    highlight(items[next]);
}

bool ToolbarKeyboard::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        break;
    case QEvent::MouseButtonPress:
    case QEvent::NonClientAreaMouseButtonPress:
        m_armedKey = 0;
        if (m_active)
            leave();
        return false;
    case QEvent::WindowDeactivate:
        if (m_active && m_toolbar && watched == m_toolbar->window())
            leave();
        m_armedKey = 0;
        return false;
    default:
        return false;
    }
    if (!m_toolbar || !m_dispatch || watched != ShortcutDispatch::keyTarget() ||
        !m_dispatch->windowTakesKeys())
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    if (event->type() == QEvent::KeyRelease)
        return keyRelease(key);
    return keyPress(key);
}

bool ToolbarKeyboard::keyPress(QKeyEvent *event)
{
    if (m_active) {
        if (toolbarShowing())
            return modeKeyPress(event);
        leave();
    }
    const int key = event->key();
    const Qt::KeyboardModifiers others =
        event->modifiers() & (Qt::ShiftModifier | ShortcutModifiers);
    if (key == Qt::Key_Alt || key == Qt::Key_F10) {
        // A held Alt repeats; it stays the same press.
        if (!event->isAutoRepeat())
            m_armedKey = others == Qt::NoModifier &&
                                 (key == Qt::Key_Alt || !(event->modifiers() & Qt::AltModifier))
                             ? key
                             : 0;
        return false;
    }
    m_armedKey = 0;
    if ((event->modifiers() & Qt::AltModifier) && !(event->modifiers() & ShortcutModifiers))
        return altCharacter(event);
    return false;
}

bool ToolbarKeyboard::keyRelease(QKeyEvent *event)
{
    if (event->isAutoRepeat() || event->key() != m_armedKey || m_armedKey == 0)
        return false;
    m_armedKey = 0;
    if (!toolbarShowing())
        return false;
    const QList<QAction *> items = buttonItems();
    if (!items.isEmpty())
        enter(items.front());
    return true;
}

bool ToolbarKeyboard::altCharacter(QKeyEvent *event)
{
    const QChar character = typed(event);
    // Alt+Space belongs to the system's window menu.
    if (character.isNull() || character == QLatin1Char(' '))
        return false;
    if (m_dispatch->claim(ShortcutDispatch::keyTarget(), ShortcutDispatch::combination(event))
            .consumes)
        return false;
    // An Alt combination is a menu key, never typing: with the menu bar hidden (the settings
    // page) it finds no button, and a text box must not take it as a character either.
    if (!toolbarShowing())
        return true;
    const QList<QAction *> items = buttonItems();
    QList<Accelerator::Button> buttons;
    for (const QAction *item : items)
        buttons.append({item->text(), item->isEnabled()});
    const Accelerator::Pick pick = Accelerator::pick(buttons, character);
    switch (pick.kind) {
    case Accelerator::Pick::Click:
        click(items[pick.index]);
        break;
    case Accelerator::Pick::Several:
        enter(items[pick.index]);
        break;
    case Accelerator::Pick::Disabled:
    case Accelerator::Pick::Nothing:
        if (character != QLatin1Char('-'))
            SystemServices::instance().beep();
        break;
    }
    return true;
}

bool ToolbarKeyboard::modeKeyPress(QKeyEvent *event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const bool horizontal = m_toolbar->orientation() == Qt::Horizontal;
    if (modifiers == Qt::ControlModifier && dockTowards(event->key()))
        return true;
    switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Alt:
    case Qt::Key_F10:
        leave();
        return true;
    case Qt::Key_Left:
    case Qt::Key_Right:
        if (horizontal)
            move(event->key() == Qt::Key_Right ? 1 : -1);
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (!horizontal)
            move(event->key() == Qt::Key_Down ? 1 : -1);
        return true;
    case Qt::Key_Home:
    case Qt::Key_End: {
        const QList<QAction *> items = buttonItems();
        if (!items.isEmpty())
            highlight(event->key() == Qt::Key_Home ? items.front() : items.back());
        return true;
    }
    case Qt::Key_Tab:
        move(modifiers & Qt::ShiftModifier ? -1 : 1);
        return true;
    case Qt::Key_Backtab:
        move(-1);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (m_highlighted && m_highlighted->isEnabled())
            click(m_highlighted);
        return true;
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
        // Only the key pressed with it decides.
        return true;
    default:
        break;
    }
    // A Ctrl combination is a command, not a menu key: it ends keyboard mode and goes on to
    // the shortcut dispatch and the control.
    if (modifiers & ShortcutModifiers) {
        leave();
        return false;
    }
    const QChar character = typed(event);
    if (character.isNull())
        return true;
    const QList<QAction *> items = buttonItems();
    QList<Accelerator::Button> buttons;
    for (const QAction *item : items)
        buttons.append({item->text(), item->isEnabled()});
    const Accelerator::Pick pick =
        Accelerator::pick(buttons, character, int(items.indexOf(m_highlighted.data())));
    switch (pick.kind) {
    case Accelerator::Pick::Click:
        click(items[pick.index]);
        break;
    case Accelerator::Pick::Several:
    case Accelerator::Pick::Disabled:
        highlight(items[pick.index]);
        break;
    case Accelerator::Pick::Nothing:
        SystemServices::instance().beep();
        break;
    }
    return true;
}

// The keyboard's way of dragging the toolbar to another edge: Ctrl+arrow towards it, in
// keyboard mode. The highlight stays on its item.
bool ToolbarKeyboard::dockTowards(int key)
{
    Qt::Edge edge;
    switch (key) {
    case Qt::Key_Left:
        edge = Qt::LeftEdge;
        break;
    case Qt::Key_Right:
        edge = Qt::RightEdge;
        break;
    case Qt::Key_Up:
        edge = Qt::TopEdge;
        break;
    case Qt::Key_Down:
        edge = Qt::BottomEdge;
        break;
    default:
        return false;
    }
    for (Dock *dock : m_toolbar->docks()) {
        if (dock->edge() == edge) {
            m_toolbar->setDock(dock);
            showHighlight();
        }
    }
    return true;
}
