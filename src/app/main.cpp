#include "about/appresources.h"
#include "app/form1.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillane"));
    QApplication::setDesktopFileName(QStringLiteral("io.github.quillane.Quillane"));
    QApplication::setWindowIcon(AppResources::windowIcon());
    TForm1 form;
    form.show();
    return app.exec();
}
