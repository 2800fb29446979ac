#pragma once

#include "core/textmatcher.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <limits>
#include <memory>

class QThreadPool;

// Searching notes for a text, in their names and their contents, off the user-interface
// thread. Notes are only ever read. A note's text ends at its first NUL, as in the editor;
// CR LF, lone CR and lone LF each end a line.
namespace NoteSearch {

// A marked stretch of a shown text, in UTF-16 units.
struct Span
{
    int start = 0;
    int length = 0;
    bool operator==(const Span &) const = default;
};

// One line of a note holding the query. Its text is made only when it is shown (see
// shownLine): a common word matches most notes, and most results are never looked at.
struct LineHit
{
    int line = 0;   // 0-based, as the editor numbers its lines
    int column = 0; // the first match's start in the editor's line, UTF-16 units
    int length = 0; // its length
    // The line's bytes in TextHits::lineBytes; a long line keeps only a stretch round its
    // first match, and says whether it was cut.
    qsizetype offset = 0;
    qsizetype size = 0;
    bool cutBefore = false;
    bool cutAfter = false;
};

// The matches in one note's text. A search keeps only the first lines: a common word would
// otherwise put the whole collection into memory. The rest are found again when asked for.
struct TextHits
{
    static constexpr int KeptLines = 3;
    static constexpr int AllLines = std::numeric_limits<int>::max();
    int lineCount = 0; // all lines holding the query
    // False while lineCount holds only the lines kept: a search stops reading a long note
    // once it has them, and counts the rest after every note has been listed.
    bool counted = true;
    QList<LineHit> lines;
    QByteArray lineBytes;
};

// A kept line as the result list shows it: stray bytes as U+FFFD, without its indentation, a
// long line as a stretch round its first match, and every match in it marked.
struct ShownLine
{
    QString text;
    QList<Span> marks;
};
ShownLine shownLine(const TextMatcher &matcher, const TextHits &hits, qsizetype index);

// A note matching the query in its name, its text or both.
struct NoteHit
{
    int folder = 0;   // index into the folders searched
    QString fileName; // as the folder lists it, with its extension
    QString caption;  // the note name
    QList<Span> nameMarks;
    TextHits text;
};

// Reads note bytes a piece at a time, each piece ending at a line break, so that a note of
// any size is searched in bounded memory.
class TextScanner
{
public:
    // `stopWhenKept`: once the lines are kept, a piece that is not the note's last ends the
    // scan (stopped()), the count left for later.
    explicit TextScanner(const TextMatcher &matcher, int keptLines = TextHits::KeptLines,
                         bool stopWhenKept = false)
        : m_matcher(matcher), m_keptLines(keptLines), m_stopWhenKept(stopWhenKept)
    {
    }

    // Whole lines: data[0, size) ends at a line break unless it is the note's last piece.
    // `buffer` is how far the caller's bytes go beyond size (for a CR LF split at the end).
    void feed(const char *data, qsizetype size, qsizetype buffer, bool last);
    bool stopped() const { return !m_hits.counted; }
    // Where in the piece it stopped: the end of the last line kept.
    qsizetype stoppedAt() const { return m_stoppedAt; }
    const TextHits &hits() const { return m_hits; }
    TextHits takeHits() { return std::move(m_hits); }

private:
    const TextMatcher &m_matcher;
    int m_keptLines;
    bool m_stopWhenKept;
    qsizetype m_stoppedAt = 0;
    TextHits m_hits;
    int m_linesBefore = 0; // lines in the pieces already fed
};

// The matches in a whole note held in memory (up to its first NUL).
TextHits scanText(const TextMatcher &matcher, QByteArrayView bytes,
                  int keptLines = TextHits::KeptLines);

// One match where the editor has it: line, column and length in UTF-16 units.
struct MatchPlace
{
    int line = 0;
    int column = 0;
    int length = 0;
    bool operator==(const MatchPlace &) const = default;
};
// Every match in a whole note held in memory, in order, several on a line too.
QList<MatchPlace> everyMatch(const TextMatcher &matcher, QByteArrayView bytes);

// The query's matches in a note name, marked in the name as shown.
QList<Span> scanName(const TextMatcher &matcher, QByteArrayView nameBytes);

// One search over a list of folders: their "*.txt" files in whatever order the folders give
// them, read and scanned by the pool's threads. Results are collected for the caller to
// take; `ready` is called (on a worker thread) whenever results wait where there were none,
// and once when the search ends. Destroying the search cancels it without waiting: the
// workers keep what they need until they notice.
class Search
{
public:
    Search(const QStringList &folders, const QString &query, std::function<void()> ready,
           MatchOptions options = {});
    ~Search();
    Search(const Search &) = delete;
    Search &operator=(const Search &) = delete;

    // Starts `threads` workers on the pool (0: the pool's maximum).
    void start(QThreadPool &pool, int threads = 0);
    void cancel();

    QList<NoteHit> takeResults();
    // The full counts of the notes whose results came with TextHits::counted false.
    struct Count
    {
        int folder = 0;
        QString fileName;
        int lineCount = 0;
    };
    QList<Count> takeCounts();
    // Every matching note is in the results (the counts may still be coming).
    bool listed() const;
    bool finished() const;
    qint64 notesRead() const;

    // Bytes read per piece; small values in tests cut notes at every line.
    static void setPieceSize(qsizetype bytes);

private:
    struct State;
    std::shared_ptr<State> m_state;
};

// Notes read again after something changed in their folders. A folder watcher says only
// which folder changed, so the notes whose status changed since the folder was last searched
// are found by their change time (which no program can set back, unlike the modification
// time a copy or a checkout may keep), and the notes of the results that are no longer
// there are named gone.
struct RecheckFolder
{
    int folder = 0; // index into the folders searched
    QString path;
    qint64 sinceNs = 0; // a note whose status changed at or after this is read again
    // The file names (as the folder spells them) of the notes already in the results, and
    // whether every matching line of each is wanted rather than the first few.
    QHash<QByteArray, bool> known;
};
struct Rechecked
{
    int folder = 0;
    QString fileName;
    bool gone = false; // a known note no longer in its folder
    NoteHit hit;       // as read again: no marks and no lines when it no longer matches
};
// What changed in these folders; a known note found unchanged is not named. Stops early,
// with what it has, once `cancelled` is set.
QList<Rechecked> recheck(const TextMatcher &matcher, const QList<RecheckFolder> &folders,
                         const std::atomic<bool> &cancelled);
// Now, on the clock the file system takes change times from, in nanoseconds.
qint64 changeClockNs();

} // namespace NoteSearch
