#include "core/syncnames.h"

#include <QRegularExpression>

namespace SyncNames {

bool isListed(QStringView fileName)
{
    if (fileName.isEmpty())
        return false;
    // Dot files are hidden on this desktop; Syncthing receives into ".syncthing.NAME.tmp",
    // LibreOffice locks with ".~lock.NAME#", Emacs with ".#NAME".
    if (fileName.startsWith(u'.'))
        return fileName.compare(u".txt", Qt::CaseInsensitive) == 0;
    // Office and Dropbox temporaries ("~$name", "~name.tmp"), editor backups ("name.txt~").
    if (fileName.startsWith(u'~') || fileName.endsWith(u'~'))
        return false;
    // Partial downloads of Nextcloud, ownCloud and browsers.
    for (const auto suffix : {u".part", u".partial", u".crdownload", u".tmp"}) {
        if (fileName.endsWith(suffix, Qt::CaseInsensitive))
            return false;
    }
    return true;
}

ConflictCopy conflictCopy(const QString &caption)
{
    struct Pattern
    {
        const char *engine;
        QRegularExpression re;
    };
    static const Pattern patterns[] = {
        // plan.sync-conflict-20261216-120000-ABCDEFG
        {"Syncthing",
         QRegularExpression(QStringLiteral(R"(^(.*)\.sync-conflict-\d{8}-\d{6}-[A-Z0-9]{7}$)"))},
        // plan (conflicted copy 2026-12-16 120000), plan (Ann's conflicted copy 2026-12-16)
        {"Nextcloud", QRegularExpression(
                          QStringLiteral(R"(^(.*) \(conflicted copy \d{4}-\d{2}-\d{2} \d{6}\)$)"))},
        {"Dropbox", QRegularExpression(QStringLiteral(
                        R"(^(.*) \((?:.+'s )?conflicted copy \d{4}-\d{2}-\d{2}(?: \(\d+\))?\)$)"))},
        // plan_conflict-20261216-120000
        {"ownCloud", QRegularExpression(QStringLiteral(R"(^(.*)_conflict-\d{8}-\d{6}$)"))},
        // Our own: the other side of a conflict kept beside the note.
        {"Quillane", QRegularExpression(QStringLiteral(
                         R"(^(.*) \(changed elsewhere \d{4}-\d{2}-\d{2} \d{6}(?: \d+)?\)$)"))},
    };
    for (const Pattern &p : patterns) {
        const QRegularExpressionMatch m = p.re.match(caption);
        if (m.hasMatch())
            return {QString::fromLatin1(p.engine), m.captured(1)};
    }
    return {};
}

} // namespace SyncNames
