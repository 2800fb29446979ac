#include "about/aboutbox.h"

#include "about/appresources.h"
#include "about/jpegdecoder.h"

#include <QGuiApplication>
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
    const QImage picture = JpegDecoder::decode(AppResources::aboutPicture());

    // Owned here rather than on the stack: if the parent went away during exec(), it would
    // take the box with it, and a stack object would then be deleted twice.
    QPointer<AboutBox> box = new AboutBox(picture, parent);

    // Centred on the screen the main window is on, not on the main window itself.
    QScreen *screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        QRect frame(QPoint(0, 0), box->size());
        frame.moveCenter(screen->availableGeometry().center());
        box->move(frame.topLeft());
    }

    box->exec();
    delete box;
}
