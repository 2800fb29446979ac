/*
 * Holds search results as a two-level tree, notes with their matching lines below, and paints the
 * rows with the matches marked. An index carries its place in its id, so whatever moves notes must
 * remap the ids of line rows. add() appends hits as they arrive, sort() orders them, and
 * setCounts(), redo() and fetchMore() bring in later counts and re-read files; they go through
 * countRows() when rows change, which rebuilds the table indexAt() searches. data() composes the
 * text and mark positions that the delegate turns into underlined spans.
 */
#include "search/searchresults.h"

#include "core/bytetext.h"
#include "core/fspath.h"

#include <QApplication>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>

using NoteSearch::NoteHit;

namespace {

// A note row has id 0; a line row the note's index plus one.
constexpr quintptr NoteRow = 0;

// Compares the first count lines by position and length, not by their text. A list shorter than
// count makes the answer false; a count of 0 makes it true.
bool sameLines(const NoteSearch::TextHits &a, const NoteSearch::TextHits &b, qsizetype count)
{
    if (a.lines.size() < count || b.lines.size() < count)
        return false;
    for (qsizetype i = 0; i < count; ++i) {
        const NoteSearch::LineHit &x = a.lines[i];
        const NoteSearch::LineHit &y = b.lines[i];
        if (x.line != y.line || x.column != y.column || x.length != y.length)
            return false;
    }
    return true;
}

// Whether a note read again holds as many matching lines as the search found, as far as the
// search knows: one whose count is still coming holds at least the lines it kept.
bool sameCount(const NoteSearch::TextHits &now, const NoteSearch::TextHits &found)
{
    // With 200 lines found and the count still open, 350 lines now pass and 150 do not; once
    // counted, it must be 200 exactly.
    return found.counted ? now.lineCount == found.lineCount : now.lineCount >= found.lineCount;
}

} // namespace

SearchResultModel::SearchResultModel(QObject *parent) : QAbstractItemModel(parent) {}

// The three lists are parallel: a hit's folder number is the position in each of them. The matcher
// is kept because rescans and the marks in shown lines must use the same query as the search.
void SearchResultModel::reset(QStringList folders, QList<int> notebooks, QStringList labels,
                              const QString &query, MatchOptions options)
{
    beginResetModel();
    m_matcher = TextMatcher(query, options);
    m_folders = std::move(folders);
    m_notebooks = std::move(notebooks);
    m_labels = std::move(labels);
    m_notes.clear();
    m_notes.shrink_to_fit();
    countRows();
    endResetModel();
}

// Folder position first, then the upper-cased caption, then the file name, which settles the order
// of captions that differ in case alone.
bool SearchResultModel::before(const Note &a, const Note &b)
{
    if (a.hit.folder != b.hit.folder)
        return a.hit.folder < b.hit.folder;
    if (const int c = QStringView(a.key).compare(QStringView(b.key), Qt::CaseSensitive))
        return c < 0;
    return a.hit.fileName < b.hit.fileName;
}

void SearchResultModel::add(QList<NoteHit> hits)
{
    if (hits.isEmpty())
        return;
    // Appended as they come: keeping the list in order on every arrival would cost a pass
    // over all of it each time, which a common word turns into seconds. sort() puts them in
    // order once the search is done.
    const int first = int(m_notes.size());
    // The last row is inclusive, which is why an empty list has to return before this: it would
    // announce a range ending before it starts.
    beginInsertRows({}, first, first + int(hits.size()) - 1);
    for (NoteHit &hit : hits) {
        QString key = hit.caption.toUpper();
        const int shown = int(hit.text.lines.size());
        // A note with 40 matching lines of which 10 were kept shows 10 rows and stays open for
        // fetchMore(). The key, shown and all are worked out first because the push below moves
        // the hit away.
        const bool all = hit.text.counted && hit.text.lineCount == shown;
        m_notes.push_back({std::move(hit), std::move(key), shown, all});
    }
    // Runs before endInsertRows(), since a view may ask for rows as soon as that signal arrives.
    countRows();
    endInsertRows();
}

void SearchResultModel::sort()
{
    if (std::is_sorted(m_notes.begin(), m_notes.end(), before))
        return;
    // The view's current and selected rows, and its expanded notes, stay on their results.
    emit layoutAboutToBeChanged();
    // Taken after layoutAboutToBeChanged, when views have stored the indexes they want to keep,
    // and before the notes move, as the ids still refer to the old order.
    const QModelIndexList persistent = persistentIndexList();
    std::vector<int> order(m_notes.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = int(i);
    std::stable_sort(order.begin(), order.end(), [this](int a, int b) {
        return before(m_notes[size_t(a)], m_notes[size_t(b)]);
    });
    // For notes keyed C, A, B the order is 1, 2, 0 and moved becomes 2, 0, 1. A line row of C then
    // changes its id from 1 to 3 and keeps its row, since lines do not move within their note.
    std::vector<int> moved(m_notes.size()); // old note index -> new
    std::vector<Note> sorted;
    sorted.reserve(m_notes.size());
    for (size_t i = 0; i < order.size(); ++i) {
        moved[size_t(order[i])] = int(i);
        sorted.push_back(std::move(m_notes[size_t(order[i])]));
    }
    m_notes = std::move(sorted);
    countRows();
    QModelIndexList now;
    for (const QModelIndex &index : persistent) {
        if (index.internalId() == NoteRow)
            now.append(createIndex(moved[size_t(index.row())], 0, NoteRow));
        else
            now.append(
                createIndex(index.row(), 0, quintptr(moved[size_t(index.internalId() - 1)]) + 1));
    }
    changePersistentIndexList(persistent, now);
    emit layoutChanged();
}

// Must run after each change to m_notes or shownLines. Notes showing 2, 0 and 3 lines start at
// rows 0, 3 and 4, with 8 rows in all. m_lines adds up the matching lines known, which can exceed
// the lines shown.
void SearchResultModel::countRows()
{
    m_firstRow.resize(m_notes.size());
    m_rows = 0;
    m_lines = 0;
    for (size_t i = 0; i < m_notes.size(); ++i) {
        m_firstRow[i] = m_rows;
        m_rows += 1 + m_notes[i].shownLines;
        m_lines += m_notes[i].hit.text.lineCount;
    }
}

// Treats the tree as one flat list with each note's shown lines right below it, whatever the view
// has expanded.
QModelIndex SearchResultModel::indexAt(int row) const
{
    if (row < 0 || row >= m_rows)
        return {};
    // The last note starting at or before row is the one before the first that starts after it.
    // With starts 0, 3 and 4, row 6 falls in note 2 at sub 2, which is its line row 1.
    const auto it = std::upper_bound(m_firstRow.begin(), m_firstRow.end(), row);
    const int note = int(it - m_firstRow.begin()) - 1;
    const int sub = row - m_firstRow[size_t(note)];
    return sub == 0 ? createIndex(note, 0, NoteRow) : createIndex(sub - 1, 0, quintptr(note) + 1);
}

// Resolves either kind of index to its note; line, if given, becomes -1 for a note's own row. The
// line number is not checked against shownLines, so callers do that where it matters. The pointer
// holds until m_notes is next changed.
const SearchResultModel::Note *SearchResultModel::noteOf(const QModelIndex &index, int *line) const
{
    if (!index.isValid() || index.model() != this)
        return nullptr;
    const bool isNote = index.internalId() == NoteRow;
    const size_t note = isNote ? size_t(index.row()) : size_t(index.internalId() - 1);
    if (note >= m_notes.size())
        return nullptr;
    if (line)
        *line = isNote ? -1 : index.row();
    return &m_notes[note];
}

QModelIndex SearchResultModel::index(int row, int column, const QModelIndex &parent) const
{
    if (column != 0 || row < 0)
        return {};
    if (!parent.isValid())
        return row < int(m_notes.size()) ? createIndex(row, 0, NoteRow) : QModelIndex();
    // Lines have no children, so a parent that is itself a line gives no index.
    if (parent.internalId() != NoteRow || parent.row() >= int(m_notes.size()) ||
        row >= m_notes[size_t(parent.row())].shownLines)
        return {};
    // The plus one keeps a line of note 0 from having the id of a note row; parent() takes it off
    // again.
    return createIndex(row, 0, quintptr(parent.row()) + 1);
}

QModelIndex SearchResultModel::parent(const QModelIndex &child) const
{
    if (!child.isValid() || child.internalId() == NoteRow)
        return {};
    return createIndex(int(child.internalId() - 1), 0, NoteRow);
}

int SearchResultModel::rowCount(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return int(m_notes.size());
    if (parent.internalId() != NoteRow)
        return 0;
    const Note *note = noteOf(parent);
    return note ? note->shownLines : 0;
}

int SearchResultModel::columnCount(const QModelIndex &) const
{
    return 1;
}

bool SearchResultModel::hasChildren(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return !m_notes.empty();
    const Note *note = parent.internalId() == NoteRow ? noteOf(parent) : nullptr;
    // Goes by the count of matches and not by the rows present, so a note whose lines are not
    // loaded yet can still be expanded and the view then asks fetchMore() for them.
    return note && note->hit.text.lineCount > 0 && note->freshness != Freshness::Gone;
}

bool SearchResultModel::canFetchMore(const QModelIndex &parent) const
{
    // The invalid root index also has id 0 and passes this test; noteOf() is what turns it away.
    const Note *note = parent.internalId() == NoteRow ? noteOf(parent) : nullptr;
    return note && !note->allLines && note->freshness != Freshness::Gone;
}

QString SearchResultModel::pathOf(const Note &note) const
{
    return m_folders.value(note.hit.folder) + QLatin1Char('/') + note.hit.fileName;
}

// Reads the whole file on the calling thread and matches it with the search's own query. On false,
// hits is left as it was.
bool SearchResultModel::rescan(Note &note, NoteSearch::TextHits &hits) const
{
    QByteArray bytes;
    if (!FsPath::readFile(pathOf(note), bytes))
        return false;
    hits = NoteSearch::scanText(m_matcher, bytes, NoteSearch::TextHits::AllLines);
    return true;
}

void SearchResultModel::setFreshness(int noteIndex, Freshness freshness)
{
    Note &note = m_notes[size_t(noteIndex)];
    // Repeating a state emits nothing, so noteChanged goes out once per change of state and not at
    // each new check.
    if (note.freshness == freshness)
        return;
    note.freshness = freshness;
    const QModelIndex row = createIndex(noteIndex, 0, NoteRow);
    emit dataChanged(row, row);
    if (freshness != Freshness::AsFound)
        emit noteChanged(note.hit.caption, freshness == Freshness::Gone);
}

// Swaps in freshly read lines. If the old ones are a matching beginning of the new, the rows
// present stay and the rest is appended: 10 shown and 40 found inserts rows 10 to 39. That keeps
// the view's selection on them.
void SearchResultModel::replaceLines(int noteIndex, NoteSearch::TextHits hits)
{
    Note &note = m_notes[size_t(noteIndex)];
    const QModelIndex parent = createIndex(noteIndex, 0, NoteRow);
    const bool same = sameCount(hits, note.hit.text) &&
                      sameLines(hits, note.hit.text, note.hit.text.lines.size());
    if (!same && note.shownLines > 0) {
        // The lines shown are no longer where they were: all of them are replaced.
        beginRemoveRows(parent, 0, note.shownLines - 1);
        note.shownLines = 0;
        // The rows must be recounted while the removal is still open, so that the end signal finds
        // the model consistent.
        countRows();
        endRemoveRows();
    }
    const int from = note.shownLines;
    const int to = int(hits.lines.size());
    note.allLines = hits.lineCount == to;
    // Comes before the insertion is announced, because data() reads the new rows' text from here.
    note.hit.text = std::move(hits);
    if (to > from) {
        beginInsertRows(parent, from, to - 1);
        note.shownLines = to;
        countRows();
        endInsertRows();
    } else {
        countRows();
    }
}

// A gone note keeps what the search found of it, without its lines.
void SearchResultModel::markGone(int noteIndex)
{
    Note &note = m_notes[size_t(noteIndex)];
    if (note.shownLines > 0) {
        beginRemoveRows(createIndex(noteIndex, 0, NoteRow), 0, note.shownLines - 1);
        note.shownLines = 0;
        countRows();
        endRemoveRows();
    }
    // Follows the removal, so listeners told that the note is gone find it without line rows.
    setFreshness(noteIndex, Freshness::Gone);
}

// All the lines of one note, found again: the tree shows them as it shows any rows, so the
// text of a line is still made only when it is painted.
void SearchResultModel::fetchMore(const QModelIndex &parent)
{
    if (!canFetchMore(parent))
        return;
    const int noteIndex = parent.row();
    Note &note = m_notes[size_t(noteIndex)];
    NoteSearch::TextHits hits;
    if (!rescan(note, hits)) {
        markGone(noteIndex);
        return;
    }
    // Has to be decided before replaceLines(), which moves hits away and overwrites the old lines
    // compared here.
    const bool same = sameCount(hits, note.hit.text) &&
                      sameLines(hits, note.hit.text, note.hit.text.lines.size());
    replaceLines(noteIndex, std::move(hits));
    if (!same)
        setFreshness(noteIndex, Freshness::Changed);
}

void SearchResultModel::setCounts(const QList<NoteSearch::Search::Count> &counts)
{
    if (counts.isEmpty())
        return;
    // Keyed by folder and file name because sort() may have moved notes since the count was
    // requested. Notes already counted are left out, so a late count cannot overwrite a fresher
    // one.
    QHash<QString, int> where;
    where.reserve(qsizetype(m_notes.size()));
    for (size_t i = 0; i < m_notes.size(); ++i) {
        if (!m_notes[i].hit.text.counted)
            where.insert(QString::number(m_notes[i].hit.folder) + QLatin1Char('/') +
                             m_notes[i].hit.fileName,
                         int(i));
    }
    for (const NoteSearch::Search::Count &count : counts) {
        const int noteIndex =
            where.value(QString::number(count.folder) + QLatin1Char('/') + count.fileName, -1);
        if (noteIndex < 0)
            continue; // read again meanwhile, which counted it
        Note &note = m_notes[size_t(noteIndex)];
        note.hit.text.counted = true;
        // The total is held at no less than the lines kept. With 10 lines shown, a count of 12
        // leaves two to fetch, while a count of 8 is raised to 10 and marks the note complete.
        note.hit.text.lineCount = std::max(count.lineCount, int(note.hit.text.lines.size()));
        note.allLines = note.hit.text.lineCount == note.shownLines;
        const QModelIndex row = createIndex(noteIndex, 0, NoteRow);
        emit dataChanged(row, row);
    }
    countRows();
}

QHash<QByteArray, bool> SearchResultModel::knownNotes(int folder) const
{
    QHash<QByteArray, bool> known;
    for (const Note &note : m_notes) {
        if (note.hit.folder == folder)
            known.insert(FsPath::native(note.hit.fileName), note.allLines);
    }
    return known;
}

// Applies the outcome of checking files again: known notes are updated in place and unknown ones
// that exist are collected.
void SearchResultModel::redo(QList<NoteSearch::Rechecked> notes)
{
    QHash<QString, int> where;
    where.reserve(qsizetype(m_notes.size()));
    for (size_t i = 0; i < m_notes.size(); ++i)
        where.insert(QString::number(m_notes[i].hit.folder) + QLatin1Char('/') +
                         m_notes[i].hit.fileName,
                     int(i));
    QList<NoteHit> added;
    for (NoteSearch::Rechecked &found : notes) {
        const int noteIndex =
            where.value(QString::number(found.folder) + QLatin1Char('/') + found.fileName, -1);
        if (noteIndex < 0) {
            if (!found.gone)
                added.append(std::move(found.hit));
            continue;
        }
        Note &note = m_notes[size_t(noteIndex)];
        const Freshness was = note.freshness;
        if (found.gone) {
            markGone(noteIndex);
        } else {
            NoteSearch::TextHits &hits = found.hit.text;
            // Touched, its mode changed or written over with the same text: no news.
            const bool same = was == Freshness::AsFound &&
                              found.hit.nameMarks == note.hit.nameMarks &&
                              sameCount(hits, note.hit.text) &&
                              sameLines(hits, note.hit.text,
                                        std::min(hits.lines.size(), note.hit.text.lines.size()));
            if (same)
                continue;
            note.hit.nameMarks = std::move(found.hit.nameMarks);
            replaceLines(noteIndex, std::move(hits));
            if (was == Freshness::Changed) {
                const QModelIndex row = createIndex(noteIndex, 0, NoteRow);
                // setFreshness() below stays silent when the state is already Changed, so the new
                // count needs its own signal.
                emit dataChanged(row, row); // its count of lines
            }
            setFreshness(noteIndex, Freshness::Changed);
        }
    }
    // Adding waits until the loop is over, so the indexes in where stay valid. The new notes stand
    // at the end until sort() runs again.
    add(std::move(added));
}

// Tells whether the result at index still matches its file, reading the file anew. A note already
// marked Changed or Gone answers false without being read.
bool SearchResultModel::checkCurrent(const QModelIndex &index)
{
    int line = -1;
    const Note *found = noteOf(index, &line);
    if (!found)
        return false;
    const int noteIndex = int(found - m_notes.data());
    Note &note = m_notes[size_t(noteIndex)];
    if (note.freshness != Freshness::AsFound)
        return false;
    NoteSearch::TextHits hits;
    if (!rescan(note, hits)) {
        setFreshness(noteIndex, Freshness::Gone);
        return false;
    }
    // Compares at least the lines shown, even for a single clicked line: if another line has
    // moved, the note counts as changed too.
    if (!sameCount(hits, note.hit.text) ||
        !sameLines(hits, note.hit.text, std::max(line + 1, note.shownLines))) {
        setFreshness(noteIndex, Freshness::Changed);
        return false;
    }
    return true;
}

SearchTarget SearchResultModel::target(const QModelIndex &index) const
{
    int line = -1;
    const Note *note = noteOf(index, &line);
    if (!note)
        return {};
    const NoteHit &hit = note->hit;
    SearchTarget t;
    t.folder = m_folders.value(hit.folder);
    t.notebook = m_notebooks.value(hit.folder);
    t.fileName = hit.fileName;
    t.caption = hit.caption;
    // The note's own row goes to its first matching line, if it has one.
    const int lineIndex = std::max(line, 0);
    // A note found by its name alone has no lines, and the target keeps its default position.
    if (lineIndex < hit.text.lines.size()) {
        const NoteSearch::LineHit &found = hit.text.lines[lineIndex];
        t.line = found.line;
        t.column = found.column;
        t.length = found.length;
    }
    return t;
}

QVariant SearchResultModel::data(const QModelIndex &index, int role) const
{
    int line = -1;
    const Note *note = noteOf(index, &line);
    // noteOf() does not bound the line, so a stale index past the lines shown is stopped here
    // before it reaches the list.
    if (!note || (line >= 0 && line >= note->shownLines))
        return {};
    const NoteHit &hit = note->hit;
    QString prefix;
    QString text;
    QString suffix;
    QList<NoteSearch::Span> marks;
    if (line < 0) {
        prefix = m_labels.value(hit.folder) + QStringLiteral("  ");
        text = ByteText::displayable(hit.caption); // a name that is not UTF-8 shows U+FFFD
        marks = hit.nameMarks;
        if (const int lines = hit.text.lineCount; !hit.text.counted)
            suffix = QStringLiteral("  (%1+ lines)").arg(lines); // the rest being counted
        else if (lines > 0)
            suffix = lines == 1 ? QStringLiteral("  (1 line)")
                                : QStringLiteral("  (%1 lines)").arg(lines);
        if (note->freshness == Freshness::Changed)
            suffix += QStringLiteral("  changed since the search");
        else if (note->freshness == Freshness::Gone)
            suffix += QStringLiteral("  gone");
    } else {
        prefix = QStringLiteral("      %1: ").arg(hit.text.lines[line].line + 1);
        NoteSearch::ShownLine shown = NoteSearch::shownLine(m_matcher, hit.text, line);
        text = std::move(shown.text);
        marks = std::move(shown.marks);
    }
    switch (role) {
    case Qt::DisplayRole:
        return QString(prefix + text + suffix);
    case MarksRole: {
        QList<int> flat;
        for (const NoteSearch::Span &m : marks)
            flat << int(prefix.size()) + m.start << m.length;
        return QVariant::fromValue(flat);
    }
    case IsNoteRole:
        return line < 0;
    default:
        return {};
    }
}

void SearchResultDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                 const QModelIndex &index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    // The text is set aside and emptied so that the style draws the rest of the item, such as its
    // background and selection; drawn by the style, the text would appear twice.
    const QString text = opt.text;
    opt.text.clear();
    const QWidget *widget = opt.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

    const QRect area = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget);
    QFont font = opt.font;
    if (index.data(SearchResultModel::IsNoteRole).toBool())
        font.setBold(true);
    QList<QTextLayout::FormatRange> formats;
    const QList<int> marks = index.data(SearchResultModel::MarksRole).value<QList<int>>();
    // Stops before an incomplete pair, so a list of odd length cannot be read past its end.
    for (qsizetype i = 0; i + 1 < marks.size(); i += 2) {
        QTextLayout::FormatRange range;
        range.start = marks[i];
        range.length = marks[i + 1];
        range.format.setFontUnderline(true);
        range.format.setBackground(opt.palette.brush(QPalette::Highlight).color().lighter(160));
        // Set explicitly, or a match in a selected row would take the pen's highlighted text
        // colour on the lightened mark.
        range.format.setForeground(opt.palette.brush(QPalette::Text));
        formats.append(range);
    }
    QTextLayout layout(text, font);
    QTextOption textOption;
    textOption.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(textOption);
    layout.setFormats(formats);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    // Wide enough that long text stays on one line; the clip rectangle below cuts off what does
    // not fit.
    if (line.isValid())
        line.setLineWidth(1e6);
    layout.endLayout();
    painter->save();
    painter->setClipRect(area);
    painter->setPen(opt.palette.color(opt.state & QStyle::State_Selected ? QPalette::HighlightedText
                                                                         : QPalette::Text));
    // Centres the line: 16 high in an area of 20 starts 2 below the top. A taller line starts
    // above the area and is clipped evenly at both edges.
    const qreal y = area.top() + (area.height() - (line.isValid() ? line.height() : 0)) / 2;
    layout.draw(painter, QPointF(area.left() + 2, y));
    painter->restore();
}
