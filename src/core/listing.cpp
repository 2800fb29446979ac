#include "core/listing.h"

#include "core/fspath.h"

#include <algorithm>
#include <dirent.h>
#include <string_view>
#include <sys/stat.h>
#include <vector>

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

qsizetype captionLengthOf(QStringView fileName)
{
    const qsizetype dot = fileName.lastIndexOf(u'.');
    return dot < 0 ? fileName.size() : dot;
}

QString captionOf(QStringView fileName)
{
    return fileName.left(captionLengthOf(fileName)).toString();
}

void sortEntries(QList<Entry> &entries)
{
    // Every caption is upper-cased once into one shared buffer and indices are sorted: with
    // 100,000 notes converting inside the comparison would dominate the listing, and a string
    // per key would leave the heap full of small holes once the sort is done.
    qsizetype total = 0;
    for (const Entry &e : entries)
        total += e.captionLength;
    std::vector<char16_t> upper;
    upper.reserve(size_t(total));
    struct Key
    {
        qsizetype start;
        qsizetype length;
        qsizetype index;
    };
    std::vector<Key> keys;
    keys.reserve(size_t(entries.size()));
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const QStringView caption = entries[i].captionView();
        const qsizetype start = qsizetype(upper.size());
        const bool ascii =
            std::all_of(caption.begin(), caption.end(), [](QChar c) { return c.unicode() < 0x80; });
        if (ascii) {
            for (const QChar c : caption) {
                const char16_t u = c.unicode();
                upper.push_back(u >= u'a' && u <= u'z' ? char16_t(u - 32) : u);
            }
        } else {
            // Full case mapping, which may change the length ("ß" -> "SS").
            const QString mapped = caption.toString().toUpper();
            upper.insert(upper.end(), mapped.utf16(), mapped.utf16() + mapped.size());
        }
        keys.push_back({start, qsizetype(upper.size()) - start, i});
    }
    const char16_t *base = upper.data();
    std::sort(keys.begin(), keys.end(), [base](const Key &a, const Key &b) {
        const std::u16string_view ka(base + a.start, size_t(a.length));
        const std::u16string_view kb(base + b.start, size_t(b.length));
        if (const int c = ka.compare(kb))
            return c < 0;
        return a.index < b.index;
    });
    QList<Entry> sorted;
    sorted.reserve(entries.size());
    for (const Key &k : keys)
        sorted.append(std::move(entries[k.index]));
    entries = std::move(sorted);
}

QList<Entry> listFolder(const QString &folder, const QString &mask)
{
    QList<Entry> entries;
    const QByteArray nativeFolder = FsPath::native(folder);
    DIR *dir = ::opendir(nativeFolder.constData());
    if (!dir)
        return entries;
    const QStringList patterns = splitMask(mask);
    while (const dirent *d = ::readdir(dir)) {
        const char *raw = d->d_name;
        if (raw[0] == '.' && (raw[1] == 0 || (raw[1] == '.' && raw[2] == 0)))
            continue;
        QString name = FsPath::fromNative(raw);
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
        const qsizetype captionLength = captionLengthOf(name);
        entries.append({std::move(name), captionLength});
    }
    ::closedir(dir);
    sortEntries(entries);
    return entries;
}

} // namespace Listing
