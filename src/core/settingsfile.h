#pragma once

#include <QString>

// Where the settings live: one file for the user, in the desktop's configuration folder, so
// every copy of the program started from any base folder shares it.
namespace SettingsFile {

inline constexpr auto FileName = "Quillane.ini";
inline constexpr auto Section = "Settings";

// The full path of "Quillane.ini" in the user's configuration folder (~/.config by default),
// creating that folder when it is missing so that the first save can create the file.
QString path();

} // namespace SettingsFile
