#pragma once

#include <QByteArray>
#include <QDialog>
#include <QImage>

class QWidget;

// The About window: the built-in picture at its natural size in a fixed, modal frame that
// only the window's own close command shuts.
class AboutBox : public QDialog
{
    Q_OBJECT

public:
    AboutBox(const QImage &picture, QWidget *parent);

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QImage m_picture;
};

// Decodes the built-in About picture, builds a new AboutBox centred on the screen, shows it
// modally and destroys it once the user has closed it. A picture that cannot be decoded
// throws Failure before any window appears.
void showAboutBox(QWidget *parent);

// The same with another JPEG picture in place of the built-in one; the box takes its size.
void showAboutBox(QWidget *parent, const QByteArray &jpeg);
