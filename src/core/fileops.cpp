#include "core/fileops.h"

#include "core/bytetext.h"
#include "core/fspath.h"
#include "core/safefile.h"

#include <QMimeData>

#include <sys/stat.h>

namespace FileOps {

namespace {

const QString GnomeFormat = QStringLiteral("x-special/gnome-copied-files");
const QString UriListFormat = QStringLiteral("text/uri-list");

// The local path a file URL names, byte for byte; empty for anything else (another host's
// file, another scheme). A null byte in the path is left in it: see ClipboardFiles::refused.
QString localPathOf(const QByteArray &url)
{
    QByteArray path;
    if (url.startsWith("file:///"))
        path = url.mid(7);
    else if (url.startsWith("file://localhost/"))
        path = url.mid(16);
    else if (url.startsWith("file:/") && !url.startsWith("file://"))
        path = url.mid(5);
    else
        return {};
    // A "#" or "?" in a file's name arrives percent-encoded; a bare one ends the path.
    for (const char end : {'#', '?'}) {
        if (const qsizetype at = path.indexOf(end); at >= 0)
            path.truncate(at);
    }
    return FsPath::fromNative(QByteArray::fromPercentEncoding(path));
}

// Copies source over target as a whole: a file of the target's name holds either what it
// held or the complete copy, never half of it. A target that is a link (or a hard link) is
// only an entry of the folder: the copy replaces the entry, never the file it leads to.
bool copyReplacing(const QString &source, const QString &target, QString *error)
{
    QByteArray bytes;
    if (!FsPath::readFile(source, bytes)) {
        *error = QStringLiteral("cannot be read");
        return false;
    }
    switch (SafeFile::write(target, bytes, nullptr, SafeFile::Links::ReplaceEntry)) {
    case SafeFile::Result::Ok:
        return true;
    case SafeFile::Result::CannotCreate:
        *error = QStringLiteral("cannot be created here");
        return false;
    case SafeFile::Result::ShortWrite:
    case SafeFile::Result::Damaged:
    case SafeFile::Result::Changed:
        break;
    }
    *error = QStringLiteral("could not be written completely");
    return false;
}

void readLocalPaths(const QList<QByteArray> &lines, ClipboardFiles &files)
{
    for (const QByteArray &line : lines) {
        const QByteArray url = line.trimmed();
        if (url.isEmpty() || url.startsWith('#'))
            continue;
        QString path = localPathOf(url);
        if (path.contains(QChar(0)))
            files.refused.append(
                ByteText::visible(ByteText::decode(url)).replace(QChar(0), QLatin1String("%00")));
        else if (!path.isEmpty())
            files.paths.append(std::move(path));
    }
}

} // namespace

QByteArray fileUrl(const QString &path)
{
    // QByteArray's own encoding: QUrl::toPercentEncoding takes a QString, so its bytes would
    // be UTF-8 of a decoding.
    return "file://" + FsPath::native(path).toPercentEncoding("/");
}

QMimeData *clipboardData(const QStringList &paths, bool cut)
{
    auto *data = new QMimeData;
    QByteArray uriList;
    QByteArray gnome = cut ? "cut" : "copy";
    for (const QString &p : paths) {
        const QByteArray url = fileUrl(p);
        uriList += url + "\r\n";
        gnome += '\n' + url;
    }
    data->setData(UriListFormat, uriList);
    data->setData(GnomeFormat, gnome);
    if (cut)
        data->setData(QStringLiteral("application/x-kde-cutselection"), "1");
    return data;
}

ClipboardFiles readClipboardData(const QMimeData *data)
{
    ClipboardFiles files;
    if (!data)
        return files;
    if (data->hasFormat(GnomeFormat)) {
        QList<QByteArray> lines = data->data(GnomeFormat).split('\n');
        files.hasFileList = true;
        files.cut = !lines.isEmpty() && lines.first().trimmed() == "cut";
        if (!lines.isEmpty())
            lines.removeFirst();
        readLocalPaths(lines, files);
        return files;
    }
    if (data->hasFormat(UriListFormat)) {
        files.hasFileList = true;
        files.cut = data->data(QStringLiteral("application/x-kde-cutselection")) == "1";
        readLocalPaths(data->data(UriListFormat).split('\n'), files);
    }
    return files;
}

bool carriesLocalFiles(const QMimeData *data)
{
    const ClipboardFiles files = readClipboardData(data);
    return !files.paths.isEmpty() || !files.refused.isEmpty();
}

QStringList refusals(const ClipboardFiles &files)
{
    QStringList lines;
    // Not arg(): the "%00" of the text and of the URL would be taken as places to fill.
    for (const QString &url : files.refused)
        lines.append(url +
                     QLatin1String(": a file name cannot hold a null byte (%00); not copied"));
    return lines;
}

QString freeCopyName(const QString &folder, const QString &name)
{
    // The extension is what follows the last ".", as in the lists' captions.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot > 0 ? name.left(dot) : name;
    const QString extension = dot > 0 ? name.mid(dot) : QString();
    const QString within = folder.endsWith(QLatin1Char('/')) ? folder : folder + u'/';
    for (int n = 1;; ++n) {
        const QString mark =
            n == 1 ? QStringLiteral(" (copy)") : QStringLiteral(" (copy %1)").arg(n);
        const QString candidate = stem + mark + extension;
        if (!FsPath::exists(within + candidate))
            return candidate;
    }
}

QStringList bringInto(const QStringList &sources, const QString &folder, bool move,
                      const std::function<bool(const QString &name)> &confirmReplace)
{
    QStringList failures;
    const QString folderPath = folder.endsWith(QLatin1Char('/')) ? folder : folder + u'/';
    for (const QString &source : sources) {
        const QString name = FsPath::fileName(source);
        if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
            !FsPath::isFile(source))
            continue;
        QString target = folderPath + name;
        const QByteArray nativeSource = FsPath::native(source);
        QByteArray nativeTarget = FsPath::native(target);
        struct stat from, to;
        const bool targetExists = ::stat(nativeTarget.constData(), &to) == 0;
        if (targetExists && ::stat(nativeSource.constData(), &from) == 0 &&
            from.st_dev == to.st_dev && from.st_ino == to.st_ino) {
            // Moving a file onto itself changes nothing; a copy onto itself is a copy beside
            // it under a new name, as a file manager makes it.
            if (move)
                continue;
            target = folderPath + freeCopyName(folderPath, name);
            nativeTarget = FsPath::native(target);
        } else if (targetExists && !confirmReplace(ByteText::visible(name))) {
            continue;
        }
        QString error;
        bool ok = false;
        if (move && ::rename(nativeSource.constData(), nativeTarget.constData()) == 0) {
            ok = true;
        } else {
            ok = copyReplacing(source, target, &error);
            if (ok && move)
                FsPath::remove(source);
        }
        if (!ok)
            failures.append(QStringLiteral("%1: %2").arg(ByteText::visible(name), error));
    }
    return failures;
}

} // namespace FileOps
