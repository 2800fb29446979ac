#include "about/appresources.h"
#include "app/commandline.h"
#include "app/desktopservices.h"
#include "app/form1.h"
#include "app/sessionend.h"

#include <QApplication>
#include <QTimer>

int main(int argc, char **argv)
{
    // Before anything exists: --help and --version must not open a window or create folders.
    if (const auto status = CommandLine::handle(argc, argv))
        return *status;
    DesktopServices::keepOffAutolaunchedBus();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillane"));
    QApplication::setDesktopFileName(QStringLiteral("io.github.quillane.Quillane"));
    DesktopServices desktop;
    SystemServices::install(&desktop);
    TForm1 form;
    SessionEnd sessionEnd(form);
    form.show();
    // Decoding the icon in all its sizes and handing it to the window system is a good part of
    // start-up; the window is on screen first and gets its icon a moment later.
    QTimer::singleShot(0, [] { QApplication::setWindowIcon(AppResources::windowIcon()); });
    return app.exec();
}
