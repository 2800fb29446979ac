#pragma once

#include "core/notesearch.h"

#include <QAbstractListModel>
#include <QStyledItemDelegate>

#include <vector>

// What opening a result asks of the main window: the note, and where its match is.
struct SearchTarget
{
    QString folder;   // the notebook's (or the tag folder's) path, without a trailing "/"
    int notebook = 0; // 1..10, 0 for the tag folder
    QString fileName; // with its extension
    QString caption;  // the note name
    int line = -1;    // the matching line, or -1 for a match in the name only
    int column = 0;
    int length = 0;

    QString path() const { return folder + QLatin1Char('/') + fileName; }
};

// The results as one flat list: each note followed by its matching lines. Results are shown
// in the order the search finds them, then sorted as the note list orders them (notebook,
// then name ignoring case) when it ends.
class SearchResultModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role
    {
        MarksRole = Qt::UserRole + 1,
        IsNoteRole
    };

    explicit SearchResultModel(QObject *parent = nullptr);

    // `labels` names the folders the hits' folder indexes refer to ("03", "Tags"); the
    // query marks the matches when a line is shown.
    void reset(QStringList folders, QList<int> notebooks, QStringList labels, const QString &query);
    void add(QList<NoteSearch::NoteHit> hits);
    void sort();

    int noteCount() const { return int(m_notes.size()); }
    int lineCount() const { return m_lines; }
    SearchTarget target(int row) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    struct Note
    {
        NoteSearch::NoteHit hit;
        QString key; // the caption in upper case, as the note list orders it
    };
    static bool before(const Note &a, const Note &b);
    // The note a row belongs to, and the row's place under it (0: the note itself).
    std::pair<int, int> locate(int row) const;
    void countRows();

    QStringList m_folders;
    QList<int> m_notebooks;
    QStringList m_labels;
    TextMatcher m_matcher{QString()};
    std::vector<Note> m_notes;
    std::vector<int> m_firstRow; // the row of each note
    int m_rows = 0;
    int m_lines = 0;
};

// Paints a result row with its matches marked.
class SearchResultDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
};
