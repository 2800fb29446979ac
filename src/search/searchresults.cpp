#include "search/searchresults.h"

#include "core/bytetext.h"

#include <QApplication>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>

using NoteSearch::NoteHit;

SearchResultModel::SearchResultModel(QObject *parent) : QAbstractListModel(parent) {}

void SearchResultModel::reset(QStringList folders, QList<int> notebooks, QStringList labels,
                              const QString &query)
{
    beginResetModel();
    m_matcher = TextMatcher(query);
    m_folders = std::move(folders);
    m_notebooks = std::move(notebooks);
    m_labels = std::move(labels);
    m_notes.clear();
    m_notes.shrink_to_fit();
    countRows();
    endResetModel();
}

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
    int added = 0;
    for (const NoteHit &hit : hits)
        added += 1 + int(hit.text.lines.size());
    // Appended as they come: keeping the list in order on every arrival would cost a pass
    // over all of it each time, which a common word turns into seconds. sort() puts them in
    // order once the search is done.
    beginInsertRows({}, m_rows, m_rows + added - 1);
    for (NoteHit &hit : hits) {
        QString key = hit.caption.toUpper();
        m_notes.push_back({std::move(hit), std::move(key)});
    }
    countRows();
    endInsertRows();
}

void SearchResultModel::sort()
{
    if (std::is_sorted(m_notes.begin(), m_notes.end(), before))
        return;
    // The view's current and selected rows stay on their results.
    emit layoutAboutToBeChanged();
    const QModelIndexList persistent = persistentIndexList();
    std::vector<std::pair<int, int>> places;
    for (const QModelIndex &index : persistent)
        places.push_back(locate(index.row()));
    std::vector<int> order(m_notes.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = int(i);
    std::stable_sort(order.begin(), order.end(), [this](int a, int b) {
        return before(m_notes[size_t(a)], m_notes[size_t(b)]);
    });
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
    for (const auto &[note, sub] : places)
        now.append(index(m_firstRow[size_t(moved[size_t(note)])] + sub));
    changePersistentIndexList(persistent, now);
    emit layoutChanged();
}

void SearchResultModel::countRows()
{
    m_firstRow.resize(m_notes.size());
    m_rows = 0;
    m_lines = 0;
    for (size_t i = 0; i < m_notes.size(); ++i) {
        m_firstRow[i] = m_rows;
        const int lines = int(m_notes[i].hit.text.lines.size());
        m_rows += 1 + lines;
        m_lines += m_notes[i].hit.text.lineCount;
    }
}

std::pair<int, int> SearchResultModel::locate(int row) const
{
    const auto it = std::upper_bound(m_firstRow.begin(), m_firstRow.end(), row);
    const int note = int(it - m_firstRow.begin()) - 1;
    return {note, row - m_firstRow[size_t(note)]};
}

int SearchResultModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

SearchTarget SearchResultModel::target(int row) const
{
    if (row < 0 || row >= m_rows)
        return {};
    const auto [note, sub] = locate(row);
    const NoteHit &hit = m_notes[size_t(note)].hit;
    SearchTarget t;
    t.folder = m_folders.value(hit.folder);
    t.notebook = m_notebooks.value(hit.folder);
    t.fileName = hit.fileName;
    t.caption = hit.caption;
    // The note's own row goes to its first matching line, if it has one.
    const int lineIndex = std::max(sub - 1, 0);
    if (lineIndex < hit.text.lines.size()) {
        const NoteSearch::LineHit &line = hit.text.lines[lineIndex];
        t.line = line.line;
        t.column = line.column;
        t.length = line.length;
    }
    return t;
}

QVariant SearchResultModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows)
        return {};
    const auto [note, sub] = locate(index.row());
    const NoteHit &hit = m_notes[size_t(note)].hit;
    QString prefix;
    QString text;
    QString suffix;
    QList<NoteSearch::Span> marks;
    if (sub == 0) {
        prefix = m_labels.value(hit.folder) + QStringLiteral("  ");
        text = ByteText::displayable(hit.caption); // a name that is not UTF-8 shows U+FFFD
        marks = hit.nameMarks;
        if (const int lines = hit.text.lineCount; lines > 0)
            suffix = lines == 1 ? QStringLiteral("  (1 line)")
                                : QStringLiteral("  (%1 lines)").arg(lines);
    } else {
        prefix = QStringLiteral("      %1: ").arg(hit.text.lines[sub - 1].line + 1);
        NoteSearch::ShownLine shown = NoteSearch::shownLine(m_matcher, hit.text, sub - 1);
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
        return sub == 0;
    default:
        return {};
    }
}

void SearchResultDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                 const QModelIndex &index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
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
    for (qsizetype i = 0; i + 1 < marks.size(); i += 2) {
        QTextLayout::FormatRange range;
        range.start = marks[i];
        range.length = marks[i + 1];
        range.format.setFontUnderline(true);
        range.format.setBackground(opt.palette.brush(QPalette::Highlight).color().lighter(160));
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
    if (line.isValid())
        line.setLineWidth(1e6);
    layout.endLayout();
    painter->save();
    painter->setClipRect(area);
    painter->setPen(opt.palette.color(opt.state & QStyle::State_Selected ? QPalette::HighlightedText
                                                                         : QPalette::Text));
    const qreal y = area.top() + (area.height() - (line.isValid() ? line.height() : 0)) / 2;
    layout.draw(painter, QPointF(area.left() + 2, y));
    painter->restore();
}
