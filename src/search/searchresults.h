#pragma once

#include "core/notesearch.h"

#include <QAbstractItemModel>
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

// The results as a tree: each note, and under it its matching lines. A search keeps only a
// note's first lines; expanding it (fetchMore) reads that one note again for all of them.
// Results are shown in the order the search finds them, then sorted as the note list orders
// them (notebook, then name ignoring case) when it ends. A note found gone or changed when it
// is read again is marked so.
class SearchResultModel : public QAbstractItemModel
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
    void reset(QStringList folders, QList<int> notebooks, QStringList labels, const QString &query,
               MatchOptions options = {});
    void add(QList<NoteSearch::NoteHit> hits);
    // The full counts of notes that came with only their first lines counted.
    void setCounts(const QList<NoteSearch::Search::Count> &counts);
    void sort();

    int noteCount() const { return int(m_notes.size()); }
    int lineCount() const { return m_lines; }
    SearchTarget target(const QModelIndex &index) const;
    // The same for the row-th row of the list with every note's lines shown that are there.
    SearchTarget target(int row) const { return target(indexAt(row)); }
    QModelIndex indexAt(int row) const;
    int listRows() const { return m_rows; }

    // Reads the note of a result again: false, and the note marked, when it is gone or its
    // matches are no longer what the search found.
    bool checkCurrent(const QModelIndex &index);

    // What a recheck of the folder with this index needs to know of the notes listed from it.
    QHash<QByteArray, bool> knownNotes(int folder) const;
    // Puts in what a recheck found: a changed note gets its new lines and is marked, a gone
    // one is marked, a new one is added at the end (sort() puts it in its place).
    void redo(QList<NoteSearch::Rechecked> notes);

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    bool hasChildren(const QModelIndex &parent = {}) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;
    QVariant data(const QModelIndex &index, int role) const override;

signals:
    // A note was read again and found gone or changed since the search.
    void noteChanged(const QString &caption, bool gone);

private:
    enum class Freshness
    {
        AsFound,
        Changed,
        Gone
    };
    struct Note
    {
        NoteSearch::NoteHit hit;
        QString key;           // the caption in upper case, as the note list orders it
        int shownLines = 0;    // the lines the tree has for it so far
        bool allLines = false; // hit.text holds every matching line
        Freshness freshness = Freshness::AsFound;
    };
    static bool before(const Note &a, const Note &b);
    QString pathOf(const Note &note) const;
    // Reads a note again; false when it could not be read.
    bool rescan(Note &note, NoteSearch::TextHits &hits) const;
    void setFreshness(int noteIndex, Freshness freshness);
    const Note *noteOf(const QModelIndex &index, int *line = nullptr) const;
    // Replaces the lines a note shows with those of `hits`.
    void replaceLines(int noteIndex, NoteSearch::TextHits hits);
    void markGone(int noteIndex);
    void countRows();

    QStringList m_folders;
    QList<int> m_notebooks;
    QStringList m_labels;
    TextMatcher m_matcher{QString()};
    std::vector<Note> m_notes;
    std::vector<int> m_firstRow; // each note's row in the list with its shown lines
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
