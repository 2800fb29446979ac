#pragma once

#include <QList>

class QAction;
class QKeySequence;
class QMenu;
class QWidget;

// Command items kept beside the widgets that own them, where the window's own key dispatch
// finds them: a control's context menu, the items of a menu or a toolbar (hidden ones
// included), and the key combination each item answers to.

// The context menu a control owns; it pops up on right click, and its items' shortcuts are
// looked up through the focused control and its parents.
void setContextMenu(QWidget *owner, QMenu *menu);
QMenu *contextMenu(const QWidget *owner);

// The items of a context menu or of the toolbar in their order, hidden ones included. Only
// the shown ones join the widget's own actions(), which is what the menu and the toolbar
// display. Hidden items are kept out of Qt's sight rather than set invisible, because Qt
// reports an invisible action as disabled whatever its own Enabled flag says, and a hidden
// item's flag decides whether its shortcut runs.
void addCommandItem(QWidget *owner, QAction *item, bool shown);
QList<QAction *> commandItems(const QWidget *owner);

// The key combination a command item answers to. Kept beside the action rather than in
// QAction::shortcut so that Qt's own shortcut map never fires it: the window dispatches
// keys itself, context menus first, then the toolbar.
void setCommandShortcut(QAction *item, const QKeySequence &keys);
QKeySequence commandShortcut(const QAction *item);
