/*
 * Keeps menus, item lists and key combinations as dynamic properties on the widgets and actions
 * themselves, so each entry lives as long as the object carrying it.
 */
#include "widgets/commanditems.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QVariant>
#include <QWidget>

void setContextMenu(QWidget *owner, QMenu *menu)
{
    owner->setProperty("contextMenu", QVariant::fromValue(static_cast<QObject *>(menu)));
    owner->setContextMenuPolicy(Qt::CustomContextMenu);
    // The menu is the connection's context, so deleting it ends the connection.
    QObject::connect(owner, &QWidget::customContextMenuRequested, menu,
                     [owner, menu](const QPoint &pos) { menu->popup(owner->mapToGlobal(pos)); });
}

QMenu *contextMenu(const QWidget *owner)
{
    return qobject_cast<QMenu *>(owner->property("contextMenu").value<QObject *>());
}

void addCommandItem(QWidget *owner, QAction *item, bool shown)
{
    // Read before addAction: with no property yet, commandItems falls back to actions(), which
    // would already hold a shown item and list it twice.
    QList<QAction *> items = commandItems(owner);
    items.append(item);
    owner->setProperty("commandItems", QVariant::fromValue(items));
    if (shown)
        owner->addAction(item);
}

QList<QAction *> commandItems(const QWidget *owner)
{
    const QVariant items = owner->property("commandItems");
    return items.isValid() ? items.value<QList<QAction *>>() : owner->actions();
}

void setCommandShortcut(QAction *item, const QKeySequence &keys)
{
    item->setProperty("commandShortcut", QVariant::fromValue(keys));
}

QKeySequence commandShortcut(const QAction *item)
{
    return item->property("commandShortcut").value<QKeySequence>();
}
