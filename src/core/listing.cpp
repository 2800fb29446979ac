#include "core/listing.h"

#include <QFile>

#include <algorithm>
#include <dirent.h>
#include <numeric>
#include <sys/stat.h>

namespace Listing {

QStringList splitMask(const QString &mask)
{
    const QString trimmed = mask.trimmed();
    if (trimmed.isEmpty())
        return {QStringLiteral("*.*")};
    QStringList patterns;
    for (const QString &part : trimmed.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString p = part.trimmed();
        if (!p.isEmpty())
            patterns.append(p);
    }
    return patterns;
}

bool matches(QStringView name, QStringView pattern)
{
    // "*.*" means every file, also those without a dot, as on the desktop it came from.
    if (pattern == u"*.*" || pattern == u"*")
        return true;
    qsizetype n = 0, p = 0, starP = -1, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() &&
            (pattern[p] == u'?' || pattern[p].toCaseFolded() == name[n].toCaseFolded())) {
            ++n;
            ++p;
        } else if (p < pattern.size() && pattern[p] == u'*') {
            starP = p++;
            starN = n;
        } else if (starP >= 0) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == u'*')
        ++p;
    return p == pattern.size();
}

QString captionOf(QStringView fileName)
{
    const qsizetype dot = fileName.lastIndexOf(u'.');
    return (dot < 0 ? fileName : fileName.left(dot)).toString();
}

void sortEntries(QList<Entry> &entries)
{
    // Upper-case every caption once, then sort indices: with 100,000 notes converting inside
    // the comparison would dominate the listing.
    QList<QString> keys;
    keys.reserve(entries.size());
    for (const Entry &e : entries)
        keys.append(e.caption.toUpper());
    std::vector<qsizetype> order(entries.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(),
              [&keys](qsizetype a, qsizetype b) { return keys[a] < keys[b]; });
    QList<Entry> sorted;
    sorted.reserve(entries.size());
    for (qsizetype i : order)
        sorted.append(std::move(entries[i]));
    entries = std::move(sorted);
}

QList<Entry> listFolder(const QString &folder, const QString &mask)
{
    QList<Entry> entries;
    const QByteArray nativeFolder = QFile::encodeName(folder);
    DIR *dir = ::opendir(nativeFolder.constData());
    if (!dir)
        return entries;
    const QStringList patterns = splitMask(mask);
    while (const dirent *d = ::readdir(dir)) {
        const char *raw = d->d_name;
        if (raw[0] == '.' && (raw[1] == 0 || (raw[1] == '.' && raw[2] == 0)))
            continue;
        const QString name = QFile::decodeName(raw);
        if (!std::any_of(patterns.begin(), patterns.end(),
                         [&name](const QString &p) { return matches(name, p); }))
            continue;
        bool isFile = d->d_type == DT_REG;
        if (d->d_type == DT_UNKNOWN || d->d_type == DT_LNK) {
            struct stat st;
            const QByteArray full = nativeFolder + raw;
            isFile = ::stat(full.constData(), &st) == 0 && S_ISREG(st.st_mode);
        }
        if (!isFile)
            continue;
        entries.append({captionOf(name), folder + name});
    }
    ::closedir(dir);
    sortEntries(entries);
    return entries;
}

} // namespace Listing
