#include "about/aboutbox.h"

#include "about/appresources.h"
#include "about/jpegdecoder.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>

AboutBox::AboutBox(const QImage &picture, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      m_picture(picture)
{
    setWindowTitle(QStringLiteral("About ..."));
    setModal(true);
    setSizeGripEnabled(false);
    // The picture covers every pixel, so there is no background to clear first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFixedSize(m_picture.size());
}

void AboutBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.drawImage(QPoint(0, 0), m_picture);
}

// QDialog would close on Esc and accept on Enter; this box answers to no key at all, so the
// keys stop here instead of reaching the dialog's defaults.
void AboutBox::keyPressEvent(QKeyEvent *event)
{
    event->accept();
}

void showAboutBox(QWidget *parent)
{
    showAboutBox(parent, AppResources::aboutPicture());
}

void showAboutBox(QWidget *parent, const QByteArray &jpeg)
{
    const QImage picture = JpegDecoder::decode(jpeg);

    // Owned here rather than on the stack: if the parent went away during exec(), it would
    // take the box with it, and a stack object would then be deleted twice.
    QPointer<AboutBox> box = new AboutBox(picture, parent);

    // Centred on the screen the main window is on, not on the main window itself. The
    // box's frame is not known before the window manager has decorated it; the main
    // window's decoration is the best guess for it.
    QScreen *screen = parent ? parent->screen() : QApplication::primaryScreen();
    if (screen) {
        QSize decoration;
        if (parent)
            decoration = parent->window()->frameGeometry().size() - parent->window()->size();
        QRect frame(QPoint(0, 0), box->size() + decoration);
        frame.moveCenter(screen->availableGeometry().center());
        box->move(frame.topLeft());
    }

    // Not every window manager hands the focus back to the window that had it once a
    // modal box goes away; without that the main window's focused control would be left
    // without keyboard input.
    QPointer<QWidget> previouslyActive = QApplication::activeWindow();

    box->exec();
    delete box;

    if (previouslyActive && !previouslyActive->isActiveWindow())
        previouslyActive->activateWindow();
}
