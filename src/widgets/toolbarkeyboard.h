#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class MenuToolbar;
class QAction;
class QKeyEvent;
class QToolButton;
class ShortcutDispatch;

// The toolbar's keyboard access as the window's menu bar: Alt or F10 pressed and released
// alone enters keyboard mode, Alt+character picks a button by its accelerator, and in
// keyboard mode the arrow keys, Home, End, Tab, Enter and typed characters move along the
// buttons and click them, and Ctrl+arrow moves the toolbar to that edge of the window. The
// highlighted button is shown pressed.
class ToolbarKeyboard : public QObject
{
    Q_OBJECT
public:
    // Installed on the application after `dispatch`, so it sees each key first: keyboard
    // mode takes its keys before any shortcut, while outside it an Alt combination that a
    // command claims is left to the dispatch.
    ToolbarKeyboard(MenuToolbar *toolbar, const ShortcutDispatch *dispatch,
                    QObject *parent = nullptr);

    bool inKeyboardMode() const { return m_active; }
    // The highlighted item in keyboard mode, nullptr outside it.
    QAction *highlighted() const { return m_active ? m_highlighted.data() : nullptr; }

    void enter(QAction *at);
    void leave();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool toolbarShowing() const;
    // The items that have a button, in toolbar order.
    QList<QAction *> buttonItems() const;
    void highlight(QAction *item);
    void showHighlight();
    void click(QAction *item);
    // The character a key press types, null when it types none.
    static QChar typed(const QKeyEvent *event);

    bool keyPress(QKeyEvent *event);
    bool modeKeyPress(QKeyEvent *event);
    bool keyRelease(QKeyEvent *event);
    bool altCharacter(QKeyEvent *event);
    // Moves the highlight by `step` buttons with wrap-around.
    void move(int step);
    // Ctrl+arrow: the toolbar to the dock at that edge; false for other keys.
    bool dockTowards(int key);

    QPointer<MenuToolbar> m_toolbar;
    QPointer<const ShortcutDispatch> m_dispatch;
    QPointer<QAction> m_highlighted;
    QPointer<QToolButton> m_announced;
    bool m_active = false;
    // Alt or F10 went down with nothing else since: its release enters keyboard mode.
    int m_armedKey = 0;
};
