#pragma once

#include <QString>

// The folder layout under the base folder: ten notebooks "01".."10" and "Tags".
namespace Folders {

inline constexpr int NotebookCount = 10;

// "01" .. "10"; n is 1-based.
QString notebookName(int n);
QString notebookPath(const QString &base, int n);
QString tagPath(const QString &base);
// "Tags", as the folder is named and as lists label it.
QString tagFolderName();

// Creates whichever of "01".."10" and "Tags" is missing, one level deep. Failures are
// silent on purpose: a notebook that cannot exist simply stays missing.
void ensureFolders(const QString &base);

// The program's own state outside the notes (copies kept so typed text survives a crash):
// $XDG_STATE_HOME/quillane, or ~/.local/state/quillane when that is unset or not absolute.
// Not created here.
QString statePath();

} // namespace Folders
