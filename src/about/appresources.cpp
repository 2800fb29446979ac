#include "about/appresources.h"

#include "core/failure.h"

#include <QFile>

// The resource file lives in a static library; nothing references its registration object,
// so the linker would drop it unless it is initialised by hand. This must sit outside any
// namespace.
static void registerResources()
{
    static const bool registered = [] {
        Q_INIT_RESOURCE(quillane);
        return true;
    }();
    (void)registered;
}

namespace AppResources {

QIcon windowIcon()
{
    registerResources();
    QIcon icon;
    for (int size : {32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/quillane-%1.png").arg(size), QSize(size, size));
    return icon;
}

QByteArray aboutPicture()
{
    registerResources();
    QFile file(QStringLiteral(":/about.jpg"));
    if (!file.open(QIODevice::ReadOnly))
        throw Failure(QStringLiteral("The About picture is missing from the program"));
    return file.readAll();
}

} // namespace AppResources
