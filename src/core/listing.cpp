#include "core/listing.h"

#include "core/fspath.h"

#include <algorithm>
#include <dirent.h>
#include <iterator>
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

// The sort key of a caption: upper-cased, ASCII by hand and the rest with full case mapping,
// which may change the length ("ß" -> "SS").
static void appendSortKey(std::vector<char16_t> &out, QStringView caption)
{
    const bool ascii =
        std::all_of(caption.begin(), caption.end(), [](QChar c) { return c.unicode() < 0x80; });
    if (ascii) {
        for (const QChar c : caption) {
            const char16_t u = c.unicode();
            out.push_back(u >= u'a' && u <= u'z' ? char16_t(u - 32) : u);
        }
    } else {
        const QString mapped = caption.toString().toUpper();
        out.insert(out.end(), mapped.utf16(), mapped.utf16() + mapped.size());
    }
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
        const qsizetype start = qsizetype(upper.size());
        appendSortKey(upper, entries[i].captionView());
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

namespace {

// One caption's sort key made once, ordered against entries whose keys are made as they are
// met in a binary search, all in one buffer: a burst of new files costs no allocation per
// comparison.
class KeyOrder
{
public:
    explicit KeyOrder(QStringView caption) { appendSortKey(m_key, caption); }
    // <0, 0, >0 as the key sorts before, with or after the entry.
    int against(const Entry &entry)
    {
        m_other.clear();
        appendSortKey(m_other, entry.captionView());
        return std::u16string_view(m_key.data(), m_key.size())
            .compare(std::u16string_view(m_other.data(), m_other.size()));
    }

private:
    std::vector<char16_t> m_key;
    std::vector<char16_t> m_other;
};

// The first entry in [from, to) that sorts after the key.
template <typename It> It upperBound(It from, It to, KeyOrder &key)
{
    return std::partition_point(from, to, [&key](const Entry &e) { return key.against(e) >= 0; });
}

} // namespace

void mergeEntries(QList<Entry> &sorted, QList<Entry> added)
{
    if (added.isEmpty())
        return;
    sortEntries(added);
    QList<Entry> merged;
    merged.reserve(sorted.size() + added.size());
    auto from = sorted.begin();
    for (Entry &entry : added) {
        KeyOrder key(entry.captionView());
        const auto until = upperBound(from, sorted.end(), key);
        std::move(from, until, std::back_inserter(merged));
        merged.append(std::move(entry));
        from = until;
    }
    std::move(from, sorted.end(), std::back_inserter(merged));
    sorted = std::move(merged);
}

qsizetype indexOf(const QList<Entry> &sorted, const QString &name)
{
    KeyOrder key(QStringView(name).left(captionLengthOf(name)));
    // Captions equal in upper case sit side by side in the order they were read.
    for (auto it = std::partition_point(sorted.begin(), sorted.end(),
                                        [&key](const Entry &e) { return key.against(e) > 0; });
         it != sorted.end() && key.against(*it) == 0; ++it) {
        if (it->name == name)
            return qsizetype(it - sorted.begin());
    }
    return -1;
}

static bool matchesAny(const QString &name, const QStringList &patterns)
{
    return std::any_of(patterns.begin(), patterns.end(),
                       [&name](const QString &p) { return matches(name, p); });
}

// A link counts as what it points to, as a file manager shows it.
static bool isFileAt(const QByteArray &nativePath)
{
    struct stat st;
    return ::stat(nativePath.constData(), &st) == 0 && S_ISREG(st.st_mode);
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
        if (!matchesAny(name, patterns))
            continue;
        bool isFile = d->d_type == DT_REG;
        if (d->d_type == DT_UNKNOWN || d->d_type == DT_LNK)
            isFile = isFileAt(nativeFolder + raw);
        if (!isFile)
            continue;
        const qsizetype captionLength = captionLengthOf(name);
        entries.append({std::move(name), captionLength});
    }
    ::closedir(dir);
    sortEntries(entries);
    return entries;
}

std::optional<Entry> entryOf(const QString &folder, const QString &name, const QString &mask)
{
    if (name.isEmpty() || name == u"." || name == u".." || name.contains(u'/') ||
        !matchesAny(name, splitMask(mask)) || !isFileAt(FsPath::native(QString(folder + name))))
        return std::nullopt;
    return Entry{name, captionLengthOf(name)};
}

} // namespace Listing
