// clipboard_relay: takes what the clipboard holds, every format of it, through the window
// system and offers it again as its own, then prints "ready" and stays until stdin closes.
// A paste in the program under test then has to come back through the X server, as a paste
// from another program does.
#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QSocketNotifier>

#include <cstdio>
#include <unistd.h>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QMimeData *offered = QApplication::clipboard()->mimeData();
    if (!offered || offered->formats().isEmpty())
        return 1;
    auto *copy = new QMimeData;
    for (const QString &format : offered->formats())
        copy->setData(format, offered->data(format));
    QApplication::clipboard()->setMimeData(copy);
    std::printf("ready\n");
    std::fflush(stdout);
    QSocketNotifier closed(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&closed, &QSocketNotifier::activated, &app, [] {
        char c;
        if (::read(STDIN_FILENO, &c, 1) <= 0)
            QApplication::quit();
    });
    return app.exec();
}
