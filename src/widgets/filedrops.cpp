#include "widgets/filedrops.h"

#include "core/fileops.h"

#include <QApplication>
#include <QDropEvent>
#include <QWidget>

FileDrops::FileDrops(QWidget *window, std::function<void(const QMimeData *)> dropped)
    : QObject(window), m_window(window), m_dropped(std::move(dropped))
{
    // On the application, not on the window: a control that accepts drops (the editor's
    // viewport, a line edit) gets the drag before any of its parents would.
    qApp->installEventFilter(this);
}

bool FileDrops::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop)
        return false;
    const auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget || widget->window() != m_window)
        return false;
    auto *drop = static_cast<QDropEvent *>(event);
    if (!FileOps::carriesLocalFiles(drop->mimeData()))
        return false;
    // Always a copy: the files stay where the file manager has them.
    drop->setDropAction(Qt::CopyAction);
    drop->accept();
    if (type == QEvent::Drop)
        m_dropped(drop->mimeData());
    return true;
}
