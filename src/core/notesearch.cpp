#include "core/notesearch.h"

#include "core/bytetext.h"
#include "core/fileio.h"
#include "core/fspath.h"
#include "core/listing.h"

#include <QRunnable>
#include <QSet>
#include <QThreadPool>

#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <mutex>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace NoteSearch {

namespace {

std::atomic<qsizetype> g_pieceSize{256 * 1024};

// A line longer than this is shown as a stretch round its first match.
constexpr int ShownLineLength = 160;
constexpr int ShownBeforeMatch = 40;

bool isBreak(char c)
{
    return c == '\n' || c == '\r';
}

// Bytes kept of a line holding a match: a line up to this long is kept whole; of a longer
// one, the stretch from some characters before its first match. Four bytes per character
// at most, so the stretch holds all that is shown.
constexpr qsizetype WholeLineBytes = 1024;
constexpr qsizetype KeptBeforeMatch = 4 * ShownBeforeMatch;
constexpr qsizetype KeptStretch = 4 * (ShownLineLength + 1);

bool isContinuation(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Cuts a long line down to a window round its first match and drops the indentation before
// it, moving the marks along. `cutBefore` and `cutAfter` say the text is already a stretch
// of a longer line.
void fitForShowing(QString &text, QList<Span> &marks, bool cutBefore, bool cutAfter)
{
    qsizetype start = 0;
    const int firstMark = marks.isEmpty() ? 0 : marks.first().start;
    while (!cutBefore && start < firstMark &&
           (text[start] == QLatin1Char(' ') || text[start] == QLatin1Char('\t')))
        ++start;
    QString prefix;
    QString suffix;
    if (cutBefore || cutAfter || text.size() - start > ShownLineLength) {
        if (firstMark - start > ShownBeforeMatch) {
            start = firstMark - ShownBeforeMatch;
            // Never start between the halves of a surrogate pair.
            if (start > 0 && text[start].isLowSurrogate())
                --start;
            prefix = QStringLiteral("\u2026");
        } else if (cutBefore) {
            prefix = QStringLiteral("\u2026");
        }
        if (cutAfter || text.size() - start > ShownLineLength)
            suffix = QStringLiteral("\u2026");
    }
    if (start == 0 && prefix.isEmpty() && suffix.isEmpty())
        return; // the usual short line, shown as it is
    qsizetype length = std::min<qsizetype>(text.size() - start, ShownLineLength);
    if (start + length < text.size() && text[start + length - 1].isHighSurrogate())
        --length;
    text = prefix + text.mid(start, length) + suffix;
    QList<Span> moved;
    const int shift = int(prefix.size() - start);
    const int limit = int(prefix.size() + length);
    for (const Span &m : marks) {
        const int s = m.start + shift;
        const int e = std::min(s + m.length, limit);
        if (s < limit && e > s)
            moved.append({s, e - s});
    }
    marks = std::move(moved);
}

// How much of a piece ends at a line break, known to be whole: after the last LF, or after
// the last CR whose next byte we already have (it might be the first half of CR LF).
qsizetype wholeLines(const char *data, qsizetype have)
{
    if (const void *lf = ::memrchr(data, '\n', size_t(have)))
        return static_cast<const char *>(lf) - data + 1;
    if (have > 1) {
        if (const void *cr = ::memrchr(data, '\r', size_t(have - 1)))
            return static_cast<const char *>(cr) - data + 1;
    }
    return 0;
}

} // namespace

void TextScanner::feed(const char *data, qsizetype size, qsizetype buffer, bool last)
{
    qsizetype pos = 0;
    qsizetype counted = 0;
    int line = m_linesBefore;
    for (;;) {
        qsizetype end = 0;
        const qsizetype start = m_matcher.find(data, size, pos, end);
        if (start < 0)
            break;
        const qsizetype lineEnd = RawLines::lineEnd(data, size, end);
        const qsizetype searchedFrom = std::exchange(pos, lineEnd);
        ++m_hits.lineCount;
        // Past the kept lines only the count matters, not where the lines are.
        if (m_hits.lines.size() >= m_keptLines)
            continue;
        qsizetype lineStart = start;
        while (lineStart > searchedFrom && !isBreak(data[lineStart - 1]))
            --lineStart;
        line += int(RawLines::countBreaks(data, buffer, counted, lineStart));
        counted = lineStart;

        LineHit hit;
        hit.line = line;
        hit.column = int(RawLines::utf16Length(data + lineStart, start - lineStart));
        hit.length = int(RawLines::utf16Length(data + start, end - start));
        qsizetype keptStart = lineStart;
        qsizetype keptEnd = lineEnd;
        if (lineEnd - lineStart > WholeLineBytes) {
            keptStart = std::max(lineStart, start - KeptBeforeMatch);
            while (keptStart < start && isContinuation(data[keptStart]))
                ++keptStart; // never from inside a character
            keptEnd = std::min(lineEnd, std::max(end, keptStart + KeptStretch));
            while (keptEnd > end && keptEnd < lineEnd && isContinuation(data[keptEnd]))
                --keptEnd; // nor up to the middle of one
        }
        hit.cutBefore = keptStart > lineStart;
        hit.cutAfter = keptEnd < lineEnd;
        if (m_hits.lines.isEmpty()) {
            m_hits.lines.reserve(std::min(m_keptLines, TextHits::KeptLines));
            m_hits.lineBytes.reserve(
                std::min<qsizetype>(TextHits::KeptLines * 128, WholeLineBytes));
        }
        hit.offset = m_hits.lineBytes.size();
        hit.size = keptEnd - keptStart;
        m_hits.lineBytes.append(data + keptStart, keptEnd - keptStart);
        m_hits.lines.append(hit);
        if (m_stopWhenKept && !last && m_hits.lines.size() >= m_keptLines) {
            m_hits.counted = false;
            m_stoppedAt = lineEnd;
            return;
        }
    }
    if (!last && m_hits.lines.size() < m_keptLines)
        m_linesBefore = line + int(RawLines::countBreaks(data, buffer, counted, size));
}

namespace {

// A note's text: up to its first NUL. An empty note may come without any buffer at all,
// which memchr must not be given.
qsizetype textSize(QByteArrayView bytes)
{
    if (const void *nul =
            bytes.size() ? std::memchr(bytes.data(), 0, size_t(bytes.size())) : nullptr)
        return static_cast<const char *>(nul) - bytes.data();
    return bytes.size();
}

} // namespace

TextHits scanText(const TextMatcher &matcher, QByteArrayView bytes, int keptLines)
{
    const qsizetype size = textSize(bytes);
    TextScanner scanner(matcher, keptLines);
    scanner.feed(bytes.data(), size, size, true);
    return scanner.takeHits();
}

QList<MatchPlace> everyMatch(const TextMatcher &matcher, QByteArrayView bytes)
{
    QList<MatchPlace> found;
    const char *data = bytes.data();
    const qsizetype size = textSize(bytes);
    int line = 0;
    qsizetype counted = 0;   // breaks are counted up to here
    qsizetype lineStart = 0; // of the line holding the last match
    qsizetype measured = 0;  // the columns are known up to here on that line
    int column = 0;
    qsizetype end = 0;
    for (qsizetype start = matcher.find(data, size, 0, end); start >= 0;
         start = matcher.find(data, size, end, end)) {
        if (const qsizetype breaks = RawLines::countBreaks(data, size, counted, start)) {
            line += int(breaks);
            lineStart = start;
            while (lineStart > counted && !isBreak(data[lineStart - 1]))
                --lineStart;
            measured = lineStart;
            column = 0;
        }
        counted = start;
        column += int(RawLines::utf16Length(data + measured, start - measured));
        const int length = int(RawLines::utf16Length(data + start, end - start));
        found.append({line, column, length});
        column += length;
        measured = end;
        if (end == start) // cannot happen for a match, which is never empty; never loop
            ++end;
    }
    return found;
}

ShownLine shownLine(const TextMatcher &matcher, const TextHits &hits, qsizetype index)
{
    const LineHit &hit = hits.lines.at(index);
    const char *data = hits.lineBytes.constData() + hit.offset;
    ShownLine shown;
    qsizetype end = 0;
    for (qsizetype start = matcher.find(data, hit.size, 0, end); start >= 0;
         start = matcher.find(data, hit.size, end, end)) {
        shown.marks.append({int(RawLines::utf16Length(data, start)),
                            int(RawLines::utf16Length(data + start, end - start))});
    }
    shown.text = ByteText::decode(QByteArrayView(data, hit.size));
    if (ByteText::hasEscapedBytes(shown.text)) // rare: spare the usual line a copy
        shown.text = ByteText::displayable(shown.text);
    fitForShowing(shown.text, shown.marks, hit.cutBefore, hit.cutAfter);
    return shown;
}

QList<Span> scanName(const TextMatcher &matcher, QByteArrayView nameBytes)
{
    // The note name is the file name up to its last ".".
    qsizetype captionLength = nameBytes.size();
    for (qsizetype i = nameBytes.size(); i-- > 0;) {
        if (nameBytes[i] == '.') {
            captionLength = i;
            break;
        }
    }
    QList<Span> marks;
    const char *data = nameBytes.data();
    qsizetype end = 0;
    for (qsizetype start = matcher.find(data, captionLength, 0, end); start >= 0;
         start = matcher.find(data, captionLength, end, end)) {
        marks.append({int(RawLines::utf16Length(data, start)),
                      int(RawLines::utf16Length(data + start, end - start))});
    }
    return marks;
}

// --- the search over folders ----------------------------------------------------------

struct Search::State
{
    TextMatcher matcher;
    QStringList folders;
    std::atomic<bool> cancelled{false};
    std::atomic<int> running{0};
    std::atomic<bool> done{false};
    std::atomic<qint64> notesRead{0};

    // The folders are read a few names at a time by whichever worker needs more: no list of
    // every note is ever held.
    std::mutex listing;
    int folderIndex = 0;
    std::vector<DIR *> openFolders; // kept open: workers open files relative to them

    std::mutex resultsLock;
    QList<NoteHit> results;
    QList<Search::Count> counts;
    std::atomic<int> stillListing{0}; // workers
    std::atomic<bool> listed{false};

    std::mutex readyLock;
    std::function<void()> ready;

    State(const QString &query, MatchOptions options, QStringList list,
          std::function<void()> callback)
        : matcher(query, options), folders(std::move(list)), ready(std::move(callback))
    {
    }
    ~State()
    {
        for (DIR *dir : openFolders) {
            if (dir)
                ::closedir(dir);
        }
    }

    void signalReady()
    {
        const std::lock_guard lock(readyLock);
        if (ready)
            ready();
    }

    struct Name
    {
        int folder;
        int folderFd;
        QByteArray name;
        bool regular; // the folder says it is a plain file, not a link or anything else
    };

    // A long note whose count was left for after the listing.
    struct Uncounted
    {
        Name entry;
        QString fileName; // as the results have it
        qint64 from = 0;  // where the lines are not counted yet
        int counted = 0;  // the lines before
    };
    std::mutex toCountLock;
    std::vector<Uncounted> toCount;

    // The next few "*.txt" names, or none when every folder has been read.
    std::vector<Name> nextNames()
    {
        std::vector<Name> names;
        names.reserve(32);
        const std::lock_guard lock(listing);
        while (names.size() < names.capacity() && folderIndex < folders.size()) {
            if (int(openFolders.size()) <= folderIndex)
                openFolders.push_back(::opendir(FsPath::native(folders[folderIndex]).constData()));
            DIR *dir = openFolders[folderIndex];
            const dirent *entry = dir ? ::readdir(dir) : nullptr;
            if (!entry) {
                ++folderIndex;
                continue;
            }
            switch (entry->d_type) {
            case DT_DIR:
            case DT_FIFO:
            case DT_SOCK:
            case DT_CHR:
            case DT_BLK:
                continue;
            default:
                break;
            }
            const size_t length = std::strlen(entry->d_name);
            if (length < 4 || ::strncasecmp(entry->d_name + length - 4, ".txt", 4) != 0)
                continue;
            names.push_back({folderIndex, ::dirfd(dir),
                             QByteArray(entry->d_name, qsizetype(length)),
                             entry->d_type == DT_REG});
        }
        return names;
    }

    void deliver(NoteHit hit)
    {
        bool wasEmpty;
        {
            const std::lock_guard lock(resultsLock);
            wasEmpty = results.isEmpty() && counts.isEmpty();
            results.append(std::move(hit));
        }
        if (wasEmpty)
            signalReady();
    }

    void deliver(Search::Count count)
    {
        bool wasEmpty;
        {
            const std::lock_guard lock(resultsLock);
            wasEmpty = results.isEmpty() && counts.isEmpty();
            counts.append(std::move(count));
        }
        if (wasEmpty)
            signalReady();
    }

    // Reads one note a piece at a time; false when it could not be read.
    // From byte `from` on; where a scanner that stopped stopped goes to `*stoppedAt`.
    bool scanFile(const Name &entry, std::vector<char> &buffer, TextScanner &scanner,
                  qint64 from = 0, qint64 *stoppedAt = nullptr)
    {
        const FileIo::Fd fd(::openat(entry.folderFd, entry.name.constData(),
                                     O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
        if (!fd || (from > 0 && ::lseek(fd.get(), from, SEEK_SET) != from))
            return false;
        // Like opening the note, read what the file held when it was opened. A file the folder
        // lists as a plain one is read to its end instead, which a short read marks, and
        // spares a call per note (a tenth of a search's time).
        qint64 left = std::numeric_limits<qint64>::max();
        if (!entry.regular) {
            struct stat st;
            if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
                return false;
            left = std::max<qint64>(st.st_size - from, 0);
        }
        const qsizetype pieceSize = g_pieceSize.load();
        if (qsizetype(buffer.size()) < pieceSize)
            buffer.resize(size_t(pieceSize));
        qsizetype have = 0;
        bool atEnd = left == 0;
        bool ok = true;
        while (!cancelled.load(std::memory_order_relaxed)) {
            if (!atEnd && have < qsizetype(buffer.size())) {
                const qint64 wanted = std::min<qint64>(left, qint64(buffer.size()) - have);
                const ssize_t n = FileIo::retryOnEintr(
                    [&] { return ::read(fd.get(), buffer.data() + have, size_t(wanted)); });
                if (n <= 0) {
                    ok = n == 0;
                    atEnd = true;
                } else {
                    // The text ends at its first NUL.
                    if (const void *nul = std::memchr(buffer.data() + have, 0, size_t(n))) {
                        have = static_cast<const char *>(nul) - buffer.data();
                        atEnd = true;
                    } else {
                        have += n;
                        left -= n;
                        atEnd = left <= 0 || (entry.regular && n < wanted);
                    }
                }
            }
            qsizetype cut = have;
            if (!atEnd) {
                cut = wholeLines(buffer.data(), have);
                if (cut == 0) {
                    if (have == qsizetype(buffer.size()))
                        buffer.resize(buffer.size() * 2); // one long line: take more of it
                    continue;
                }
            }
            scanner.feed(buffer.data(), cut, have, atEnd && cut == have);
            if (scanner.stopped()) {
                if (stoppedAt)
                    *stoppedAt = from + scanner.stoppedAt();
                break;
            }
            std::memmove(buffer.data(), buffer.data() + cut, size_t(have - cut));
            have -= cut;
            from += cut;
            if (atEnd && have == 0)
                break;
        }
        return ok;
    }

    void work()
    {
        std::vector<char> buffer;
        while (!cancelled.load(std::memory_order_relaxed)) {
            const std::vector<Name> names = nextNames();
            if (names.empty())
                break;
            for (const Name &entry : names) {
                if (cancelled.load(std::memory_order_relaxed))
                    break;
                TextScanner scanner(matcher, TextHits::KeptLines, true);
                qint64 stoppedAt = 0;
                if (!scanFile(entry, buffer, scanner, 0, &stoppedAt) ||
                    cancelled.load(std::memory_order_relaxed))
                    continue;
                notesRead.fetch_add(1, std::memory_order_relaxed);
                QList<Span> nameMarks = scanName(matcher, entry.name);
                if (nameMarks.isEmpty() && scanner.hits().lineCount == 0)
                    continue;
                NoteHit hit;
                hit.folder = entry.folder;
                hit.fileName = FsPath::fromNative(entry.name); // as the file list names it
                hit.caption = Listing::captionOf(hit.fileName);
                hit.nameMarks = std::move(nameMarks);
                hit.text = scanner.takeHits();
                if (!hit.text.counted) {
                    const std::lock_guard lock(toCountLock);
                    toCount.push_back({entry, hit.fileName, stoppedAt, hit.text.lineCount});
                }
                deliver(std::move(hit));
            }
        }
        if (stillListing.fetch_sub(1) == 1)
            listed = true;
        // The counts left for later: each worker done listing takes what is there, so the
        // last one takes what the others left.
        while (!cancelled.load(std::memory_order_relaxed)) {
            Uncounted note;
            {
                const std::lock_guard lock(toCountLock);
                if (toCount.empty())
                    break;
                note = std::move(toCount.back());
                toCount.pop_back();
            }
            // On from the end of the last line kept: nothing is read twice.
            TextScanner counter(matcher, 0);
            if (!scanFile(note.entry, buffer, counter, note.from) ||
                cancelled.load(std::memory_order_relaxed))
                continue; // gone meanwhile: the lines kept stand, as when it is expanded
            deliver(Search::Count{note.entry.folder, note.fileName,
                                  note.counted + counter.hits().lineCount});
        }
        if (running.fetch_sub(1) == 1) {
            done = true;
            signalReady();
        }
    }
};

namespace {

class Worker : public QRunnable
{
public:
    explicit Worker(std::shared_ptr<void> keep, std::function<void()> run)
        : m_keep(std::move(keep)), m_run(std::move(run))
    {
    }
    void run() override { m_run(); }

private:
    std::shared_ptr<void> m_keep;
    std::function<void()> m_run;
};

} // namespace

Search::Search(const QStringList &folders, const QString &query, std::function<void()> ready,
               MatchOptions options)
    : m_state(std::make_shared<State>(query, options, folders, std::move(ready)))
{
}

Search::~Search()
{
    cancel();
}

void Search::start(QThreadPool &pool, int threads)
{
    if (threads <= 0)
        threads = std::max(1, pool.maxThreadCount());
    if (m_state->matcher.matchesNothing()) {
        m_state->listed = true;
        m_state->done = true;
        m_state->signalReady();
        return;
    }
    m_state->running = threads;
    m_state->stillListing = threads;
    for (int i = 0; i < threads; ++i) {
        State *state = m_state.get();
        pool.start(new Worker(m_state, [state] { state->work(); }));
    }
}

void Search::cancel()
{
    m_state->cancelled = true;
    const std::lock_guard lock(m_state->readyLock);
    m_state->ready = nullptr;
}

QList<NoteHit> Search::takeResults()
{
    const std::lock_guard lock(m_state->resultsLock);
    return std::exchange(m_state->results, {});
}

QList<Search::Count> Search::takeCounts()
{
    const std::lock_guard lock(m_state->resultsLock);
    return std::exchange(m_state->counts, {});
}

bool Search::listed() const
{
    return m_state->listed;
}

bool Search::finished() const
{
    return m_state->done;
}

qint64 Search::notesRead() const
{
    return m_state->notesRead;
}

void Search::setPieceSize(qsizetype bytes)
{
    g_pieceSize = std::max<qsizetype>(bytes, 2);
}

// --- reading notes again after a change ------------------------------------------------

qint64 changeClockNs()
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

QList<Rechecked> recheck(const TextMatcher &matcher, const QList<RecheckFolder> &folders,
                         const std::atomic<bool> &cancelled)
{
    QList<Rechecked> found;
    for (const RecheckFolder &folder : folders) {
        DIR *dir = ::opendir(FsPath::native(folder.path).constData());
        QSet<QByteArray> seen;
        while (dir && !cancelled.load(std::memory_order_relaxed)) {
            const dirent *entry = ::readdir(dir);
            if (!entry)
                break;
            const size_t length = std::strlen(entry->d_name);
            if (entry->d_type == DT_DIR || length < 4 ||
                ::strncasecmp(entry->d_name + length - 4, ".txt", 4) != 0)
                continue;
            const QByteArray name(entry->d_name, qsizetype(length));
            // As the search does, a link is read as the note it leads to.
            struct stat st;
            if (::fstatat(::dirfd(dir), entry->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode))
                continue;
            const auto known = folder.known.constFind(name);
            if (known != folder.known.cend())
                seen.insert(name);
            const qint64 changedNs = qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
            if (changedNs < folder.sinceNs)
                continue;
            Rechecked note;
            note.folder = folder.folder;
            note.fileName = FsPath::fromNative(name);
            QByteArray bytes;
            if (!FsPath::readFile(folder.path + QLatin1Char('/') + note.fileName, bytes)) {
                note.gone = known != folder.known.cend();
                if (note.gone)
                    found.append(std::move(note));
                continue;
            }
            note.hit.folder = folder.folder;
            note.hit.fileName = note.fileName;
            note.hit.caption = Listing::captionOf(note.fileName);
            note.hit.nameMarks = scanName(matcher, name);
            const bool all = known != folder.known.cend() && *known;
            note.hit.text =
                scanText(matcher, bytes, all ? TextHits::AllLines : TextHits::KeptLines);
            // A note that did not match and still does not is no news.
            if (known == folder.known.cend() && note.hit.nameMarks.isEmpty() &&
                note.hit.text.lineCount == 0)
                continue;
            found.append(std::move(note));
        }
        if (dir)
            ::closedir(dir);
        if (cancelled.load(std::memory_order_relaxed))
            break;
        for (auto it = folder.known.cbegin(); it != folder.known.cend(); ++it) {
            if (seen.contains(it.key()))
                continue;
            Rechecked note;
            note.folder = folder.folder;
            note.fileName = FsPath::fromNative(it.key());
            note.gone = true;
            found.append(std::move(note));
        }
    }
    return found;
}

} // namespace NoteSearch
