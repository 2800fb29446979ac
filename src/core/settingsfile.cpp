#include "core/settingsfile.h"

#include <QDir>
#include <QStandardPaths>

namespace SettingsFile {

QString path()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    // A folder that cannot be made shows up later, as the save's own failure message.
    QDir().mkpath(folder);
    return QDir(folder).filePath(QString::fromLatin1(FileName));
}

} // namespace SettingsFile
