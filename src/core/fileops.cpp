#include "core/fileops.h"

#include <QDir>
#include <QFileInfo>
#include <QMimeData>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace FileOps {

QMimeData *clipboardData(const QStringList &paths, bool cut)
{
    auto *data = new QMimeData;
    QList<QUrl> urls;
    QByteArray gnome = cut ? "cut" : "copy";
    for (const QString &p : paths) {
        const QUrl url = QUrl::fromLocalFile(p);
        urls.append(url);
        gnome += '\n' + url.toEncoded();
    }
    data->setUrls(urls);
    data->setData(QStringLiteral("x-special/gnome-copied-files"), gnome);
    if (cut)
        data->setData(QStringLiteral("application/x-kde-cutselection"), "1");
    return data;
}

ClipboardFiles readClipboardData(const QMimeData *data)
{
    ClipboardFiles files;
    if (!data)
        return files;
    const QString gnomeFormat = QStringLiteral("x-special/gnome-copied-files");
    if (data->hasFormat(gnomeFormat)) {
        const QList<QByteArray> lines = data->data(gnomeFormat).split('\n');
        files.hasFileList = true;
        files.cut = !lines.isEmpty() && lines.first().trimmed() == "cut";
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QUrl url = QUrl::fromEncoded(lines[i].trimmed());
            if (url.isLocalFile())
                files.paths.append(url.toLocalFile());
        }
        return files;
    }
    if (data->hasUrls()) {
        files.hasFileList = true;
        files.cut = data->data(QStringLiteral("application/x-kde-cutselection")) == "1";
        for (const QUrl &url : data->urls()) {
            if (url.isLocalFile())
                files.paths.append(url.toLocalFile());
        }
    }
    return files;
}

static bool copyReplacing(const QString &source, const QString &target, QString *error)
{
    // Copy beside the target first: an interrupted copy must not leave a half file under
    // the note's name.
    QTemporaryFile temp(QFileInfo(target).absolutePath() + QStringLiteral("/.quillane-XXXXXX"));
    temp.setAutoRemove(true);
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly) || !temp.open()) {
        *error = in.isOpen() ? temp.errorString() : in.errorString();
        return false;
    }
    char buffer[65536];
    for (;;) {
        const qint64 n = in.read(buffer, sizeof buffer);
        if (n < 0) {
            *error = in.errorString();
            return false;
        }
        if (n == 0)
            break;
        if (temp.write(buffer, n) != n) {
            *error = temp.errorString();
            return false;
        }
    }
    if (!temp.flush()) {
        *error = temp.errorString();
        return false;
    }
    temp.setPermissions(in.permissions());
    if (::rename(QFile::encodeName(temp.fileName()).constData(),
                 QFile::encodeName(target).constData()) != 0) {
        *error = QString::fromLocal8Bit(strerror(errno));
        return false;
    }
    temp.setAutoRemove(false);
    return true;
}

QString freeCopyName(const QString &folder, const QString &name)
{
    // The extension is what follows the last ".", as in the lists' captions.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot > 0 ? name.left(dot) : name;
    const QString extension = dot > 0 ? name.mid(dot) : QString();
    const QDir dir(folder);
    for (int n = 1;; ++n) {
        const QString mark =
            n == 1 ? QStringLiteral(" (copy)") : QStringLiteral(" (copy %1)").arg(n);
        const QString candidate = stem + mark + extension;
        if (!QFileInfo::exists(dir.filePath(candidate)))
            return candidate;
    }
}

QStringList bringInto(const QStringList &sources, const QString &folder, bool move,
                      const std::function<bool(const QString &name)> &confirmReplace)
{
    QStringList failures;
    const QString folderPath = QDir(folder).absolutePath();
    for (const QString &source : sources) {
        const QFileInfo info(source);
        const QString name = info.fileName();
        if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
            !info.isFile())
            continue;
        QString target = folderPath + QLatin1Char('/') + name;
        if (QFileInfo(target).canonicalFilePath() == info.canonicalFilePath()) {
            // Moving a file onto itself changes nothing; a copy onto itself is a copy beside
            // it under a new name, as a file manager makes it.
            if (move)
                continue;
            target = folderPath + QLatin1Char('/') + freeCopyName(folderPath, name);
        } else if (QFileInfo::exists(target) && !confirmReplace(name)) {
            continue;
        }
        QString error;
        bool ok = false;
        if (move && ::rename(QFile::encodeName(source).constData(),
                             QFile::encodeName(target).constData()) == 0) {
            ok = true;
        } else {
            ok = copyReplacing(source, target, &error);
            if (ok && move)
                QFile::remove(source);
        }
        if (!ok)
            failures.append(QStringLiteral("%1: %2").arg(name, error));
    }
    return failures;
}

} // namespace FileOps
