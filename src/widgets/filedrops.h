#pragma once

#include <QObject>

#include <functional>

class QMimeData;
class QWidget;

// Takes every drag that carries local files, wherever on one window it is dropped: over an
// editor or a line edit as much as over a panel. Such a drop is handed to `dropped` and
// nothing of it reaches the control under the pointer, which would otherwise insert the
// drag's text form ("file:///...") into itself. Drags of plain text are left to the controls.
class FileDrops : public QObject
{
public:
    FileDrops(QWidget *window, std::function<void(const QMimeData *)> dropped);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_window;
    std::function<void(const QMimeData *)> m_dropped;
};
