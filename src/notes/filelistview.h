#pragma once

#include "core/listing.h"
#include "core/syncnames.h"

#include <QAbstractListModel>
#include <QListView>
#include <QSet>

#include <optional>

// The entries of one folder, as plain data: no widget and no icon lookup per entry, so a
// notebook of 100,000 notes lists as fast as it can be read.
class FileListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    explicit FileListModel(QObject *parent = nullptr);

    void setEntries(const QString &folder, QList<Listing::Entry> entries);
    const QList<Listing::Entry> &entries() const { return m_entries; }
    // The folder the entries were read from, with its trailing "/", + the entry's name.
    QString path(qsizetype row) const { return m_folder + m_entries.at(row).name; }
    // Whether the entry is a sync engine's conflict copy, and of which note.
    SyncNames::ConflictCopy conflictOf(qsizetype row) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    QString m_folder;
    QList<Listing::Entry> m_entries;
};

// The file list of the side panel (the note list and the tag-file list): the files of one
// folder named "*.txt" that are notes (not hidden, not another program's temporary file),
// captions without extension, in the program's order; conflict copies marked. Reports the
// entry the user picked through `SelectedItem` and `picked()`, and offers the file
// operations a file manager's list would (trash, copy, paste, open with).
class FileListView : public QListView
{
    Q_OBJECT
public:
    explicit FileListView(QWidget *parent = nullptr);

    void setMultiSelect(bool multi);

    // Points the list at a folder and re-lists it; a folder that does not exist changes
    // nothing at all.
    void setDirectory(const QString &folder);
    QString directory() const { return m_folder; }
    void relist();
    // Re-lists after another program changed the folder: unlike relist(), the selection, the
    // focus mark and the scroll position stay (by path, where entries moved). Returns whether
    // the entries changed.
    bool refresh();
    // As refresh(), for the files of these names only (another program created, deleted,
    // renamed or wrote them): the rest of the list stays as it was read. Many names in a large
    // folder are looked at on a worker thread, as refreshLater() reads it.
    bool updateNames(const QSet<QString> &names);
    // As refresh(), for a change no file name was given for. A large folder is read on a
    // worker thread, so the window goes on meanwhile, and its entries replaced once read.
    void refreshLater();
    bool isReadingInBackground() const { return m_reading; }
    // From how many entries refreshLater() reads the folder on a worker thread.
    static constexpr qsizetype ReadInBackgroundFrom = 5000;
    // From how many names updateNames() looks at them on a worker thread in such a folder.
    static constexpr qsizetype UpdateInBackgroundFrom = 500;

    // The full path of the entry last picked; never cleared.
    QString selectedItem() const { return m_selectedItem; }
    // Caption of the first selected entry in list order, empty with no selection.
    QString selectedCaption() const;
    QStringList selectedPaths() const;
    const QList<Listing::Entry> &entries() const { return m_model->entries(); }
    QString pathAt(qsizetype row) const { return m_model->path(row); }

    // The entry keyboard navigation starts from; also while the list has no focus, when
    // it is not Qt's current index (see setFocusMark).
    QModelIndex focusMark() const;

    // Moves the selected entries to the trash after the user agreed, then re-lists.
    void deleteSelected();

    // Selects the entry with this full path as a click would (selected, `SelectedItem` set),
    // re-listing once if it is not listed yet; false when there is none. pickPath() raises
    // picked() as well.
    bool selectPath(const QString &path);
    bool pickPath(const QString &path);

signals:
    // A left click that leaves an entry selected, or the release of Up or Down.
    void picked();
    // F3: search the list's folder.
    void searchRequested();

protected:
    void changeEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void initViewItemOption(QStyleOptionViewItem *option) const override;
    void paintEvent(QPaintEvent *event) override;

private:
    static QList<Listing::Entry> listedEntries(const QString &folder);
    // Shows these entries instead, keeping what refresh() keeps; whether anything changed.
    bool replaceEntries(QList<Listing::Entry> entries);
    // Reads the folder, or with names looks at those files only, on a worker thread.
    void startReading(std::optional<QSet<QString>> names = std::nullopt);
    void takeRead(int generation, QList<Listing::Entry> entries);
    void fitEntryWidth();
    void setFocusMark(const QModelIndex &index);
    void pick();
    void openSelected();
    void deletePermanently();
    void copyToClipboard(bool cut);
    void pasteFromClipboard();

    FileListModel *m_model;
    class EntryDelegate *m_delegate;
    QString m_folder;
    QString m_selectedItem;
    bool m_leftPressed = false;
    QPersistentModelIndex m_focusMark;
    // The worker thread's reading: which reading is the latest (a newer one or a re-list
    // on this thread makes a result that comes in late stale), whether another change came
    // that the reading may have missed, and the names updated meanwhile, which are looked at
    // again once the result is shown.
    int m_generation = 0;
    bool m_reading = false;
    bool m_readAgain = false;
    QSet<QString> m_namesSinceRead;
};
