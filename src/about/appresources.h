#pragma once

#include <QByteArray>
#include <QIcon>

// The pictures built into the program: the window icon and the About picture.
namespace AppResources {

// The program's icon in every size it is drawn at, for the window frame and task bar.
QIcon windowIcon();

// The About picture's JPEG bytes, exactly as they were committed.
QByteArray aboutPicture();

} // namespace AppResources
