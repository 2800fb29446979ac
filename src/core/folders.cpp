#include "core/folders.h"

#include "core/fspath.h"

#include <QDir>

#include <sys/stat.h>

namespace Folders {

QString notebookName(int n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

static QString join(const QString &base, const QString &name)
{
    // A root base folder already ends in a separator; do not double it.
    if (base.endsWith(QLatin1Char('/')))
        return base + name;
    return base + QLatin1Char('/') + name;
}

QString notebookPath(const QString &base, int n)
{
    return join(base, notebookName(n));
}

QString tagFolderName()
{
    return QStringLiteral("Tags");
}

QString tagPath(const QString &base)
{
    return join(base, tagFolderName());
}

void ensureFolders(const QString &base)
{
    auto ensure = [](const QString &path) {
        const QByteArray native = FsPath::native(path);
        struct stat st;
        if (::stat(native.constData(), &st) == 0 && S_ISDIR(st.st_mode))
            return;
        ::mkdir(native.constData(), 0777); // umask applies; result deliberately ignored
    };
    for (int n = 1; n <= NotebookCount; ++n)
        ensure(notebookPath(base, n));
    ensure(tagPath(base));
}

QString statePath()
{
    // The base-directory rules: a relative value is invalid and must be ignored.
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (state.isEmpty() || !QDir::isAbsolutePath(state))
        state = QDir::homePath() + QStringLiteral("/.local/state");
    return state + QStringLiteral("/quillane");
}

} // namespace Folders
