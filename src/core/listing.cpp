#include "core/listing.h"

#include <QFile>

#include <algorithm>
#include <dirent.h>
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
    // The common "*.ext" needs no backtracking: a case-insensitive suffix test.
    if (pattern.size() > 1 && pattern[0] == u'*' && !pattern.mid(1).contains(u'*') &&
        !pattern.mid(1).contains(u'?'))
        return name.endsWith(pattern.mid(1), Qt::CaseInsensitive);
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
    struct Keyed
    {
        QString key;
        qsizetype index;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(entries.size());
    for (qsizetype i = 0; i < entries.size(); ++i)
        keyed.push_back({entries[i].caption.toUpper(), i});
    std::sort(keyed.begin(), keyed.end(),
              [](const Keyed &a, const Keyed &b) { return a.key < b.key; });
    QList<Entry> sorted;
    sorted.reserve(entries.size());
    for (const Keyed &k : keyed)
        sorted.append(std::move(entries[k.index]));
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
