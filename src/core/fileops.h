#pragma once

#include <QList>
#include <QString>
#include <QUrl>

#include <functional>

class QMimeData;
class QWidget;

// File operations the two file lists and the window offer: putting files on the clipboard
// the way Linux file managers exchange them, and bringing files in from a paste or a drop.
namespace FileOps {

// Paths are in ByteText form (see FsPath) and travel in URLs as their own bytes, so a name
// that is not valid UTF-8 comes back as the same name.

// A file URL from the path's own bytes: QUrl::fromLocalFile would take the path through
// UTF-8 and turn a byte that is not part of a character into "%EF%BF%BD".
QByteArray fileUrl(const QString &path);

// text/uri-list plus the GNOME and KDE cut markers, so a file manager pastes them.
QMimeData *clipboardData(const QStringList &paths, bool cut);

struct ClipboardFiles
{
    bool hasFileList = false;
    bool cut = false;
    QStringList paths; // local files only
    // Local file URLs whose path holds "%00", as they came (shown with ByteText::visible):
    // no file's name holds a null byte, and the system would take the name as ending there,
    // so such an entry names no file and is refused rather than read as another one.
    QStringList refused;
};
ClipboardFiles readClipboardData(const QMimeData *data);

// Whether a drag or a paste carries at least one local file, refused ones included: such a
// drop goes to the tag folder wherever it lands, and none of it into a note.
bool carriesLocalFiles(const QMimeData *data);

// The message lines for the refused entries of a file list, one each.
QStringList refusals(const ClipboardFiles &files);

// A name for a copy of `name` beside it in `folder` that no file has yet: "a (copy).txt",
// then "a (copy 2).txt" and so on.
QString freeCopyName(const QString &folder, const QString &name);

// Copies (or moves) each file into `folder` under its own file name, never anywhere else.
// An existing file of that name is replaced only if `confirmReplace` says so (it is given the
// name as shown to the user); a replace is atomic (SafeFile). A file copied into its own folder
// gets a new name (freeCopyName); one moved into its own folder stays as it is. Returns the
// messages of the
// files that failed.
QStringList bringInto(const QStringList &sources, const QString &folder, bool move,
                      const std::function<bool(const QString &name)> &confirmReplace);

} // namespace FileOps
