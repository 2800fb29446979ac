#pragma once

#include <QStringList>

#include <optional>

// The program's command line, read before anything else exists: --help and --version print
// and end the run, a mistake prints a usage line and ends it with status 2, and a FOLDER
// argument or --notes choose the base folder by making it the working folder, which is
// where the window looks for its notebooks.
namespace CommandLine {

// Takes the arguments as the process got them (the first is the program). Returns the exit
// status when the run ends here; nothing when the window should start.
std::optional<int> handle(int argc, char **argv);

// The same, on arguments already decoded losslessly (ByteText); the testable part.
std::optional<int> handle(const QStringList &arguments);

// The user's notes folder that --notes picks: ~/Notes.
QString userNotesFolder();

} // namespace CommandLine
