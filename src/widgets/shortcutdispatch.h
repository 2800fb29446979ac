#pragma once

#include <QKeyCombination>
#include <QObject>
#include <QPointer>

class QAction;
class QKeyEvent;
class QMenu;
class QWidget;

// Routes the window's key presses to the command items before the focused control sees
// them: first the context menus of the focused control and of its parents, then the
// toolbar's items, hidden ones included. Installed on the application, so it sees every
// key-down (auto-repeats and Alt combinations too) ahead of the control's own handling.
// Shift+F10 that no command claims opens the focused control's context menu.
class ShortcutDispatch : public QObject
{
    Q_OBJECT
public:
    // The item a key reaches, and what becomes of the key.
    struct Claim
    {
        QAction *item = nullptr; // nullptr: no item has this shortcut
        bool runs = false;       // the item's handler runs
        bool consumes = false;   // the key never reaches the focused control
    };

    // `toolbar` holds the toolbar's items (commandItems), in order.
    ShortcutDispatch(QWidget *window, QWidget *toolbar, QObject *parent = nullptr);

    // The key with Shift, Ctrl and Alt as the event reports them; nothing for a lone
    // modifier key.
    static QKeyCombination combination(const QKeyEvent *event);
    // Whether `key` is a modifier pressed on its own (Shift, Ctrl, Alt, AltGr, Meta, Super).
    static bool isModifier(int key);
    // The control a key press of the application goes to first.
    static QWidget *keyTarget();

    // Whether the window answers keys at all: it is the active window, no pop-up menu has
    // the keyboard and no modal window is open.
    bool windowTakesKeys() const;

    Claim claim(QWidget *focus, QKeyCombination keys) const;
    // Runs what claim() found; true when the key was consumed.
    bool dispatch(QWidget *focus, QKeyCombination keys);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    static Claim findInMenu(const QMenu *menu, QKeyCombination keys, bool enabled);
    static void openContextMenu(QWidget *control);

    QPointer<QWidget> m_window;
    QPointer<QWidget> m_toolbar;
};
