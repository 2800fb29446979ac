#pragma once

#include "search/searchresults.h"
#include "search/searchstate.h"

#include <QElapsedTimer>
#include <QThreadPool>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>

class FolderWatcher;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTimer;
class QTreeView;

// The search window: a window of its own beside the main window, searching the note names
// and texts of one folder or of all ten notebooks, or the text of the open note, while the
// user types. Every keystroke starts a new search and cancels the one before; a folder search
// runs on worker threads and its results fill the list as they come. Opening a result is the
// main window's business: the window only asks for it (openRequested). While it shows results
// it watches the folders it searched and reads again the notes that change, appear or go
// there. Its size, place, scope, options and last queries are kept across runs (SearchState).
class SearchWindow : public QWidget
{
    Q_OBJECT
public:
    enum Scope
    {
        ThisFolder,
        AllNotebooks,
        ThisNote
    };

    explicit SearchWindow(QWidget *parent = nullptr);
    ~SearchWindow() override;

    // Shows the window for the notebooks under `base`: `notebook` 1..10 is "this notebook",
    // 0 the tag folder; the scope picks which of the choices is on. `query`, when given,
    // replaces what the box holds.
    void searchIn(const QString &base, int notebook, Scope scope, const QString &query = {});

    // The open note, for the scope "this note": how to get its name (empty: none is open) and
    // its text as the editor has it.
    void setOpenNote(std::function<QString()> name, std::function<QString()> text);
    // The open note or its text changed: a search in it is done again.
    void openNoteChanged();

    // The note of a result could not be opened because it is gone.
    void reportGone(const SearchTarget &target);
    void showMessage(const QString &text);

    int resultRows() const;
    bool searching() const;
    SearchResultModel *results() const { return m_model; }

    QString query() const;
    MatchOptions options() const;
    // The query as the search takes it, with the options.
    TextMatcher matcher() const { return TextMatcher(query(), options()); }
    // Keeps the query in the history (a query that was used: a result opened, F3).
    void rememberQuery();
    const SearchState &state() const { return m_state; }

signals:
    // A result was picked; a target with notebook -1 is a place in the open note.
    void openRequested(const SearchTarget &target);
    // The query or its options changed, or the window was shown or hidden.
    void queryChanged();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void makeControls();
    void layOut();
    void restoreState();
    void connectControls();
    void restart();
    // The folders a search of the chosen scope reads, with their notebooks and labels.
    struct Searched
    {
        QStringList folders;
        QList<int> notebooks;
        QStringList labels;
    };
    Searched searchedFolders() const;
    void resultsWaiting();
    void searchOpenNote();
    void takeResults();
    void foldersChanged(const QSet<int> &folders);
    void recheck();
    void recheckDone(quint64 generation, QList<NoteSearch::Rechecked> found);
    void stopWatching();
    void showProgress();
    void open(const QModelIndex &index);
    void walkHistory(int step);
    void keepState();
    Scope scope() const;
    QString noteName() const { return m_noteName ? m_noteName() : QString(); }

    QLineEdit *m_text;
    QRadioButton *m_thisFolder;
    QRadioButton *m_allNotebooks;
    QRadioButton *m_thisNote;
    QCheckBox *m_matchCase;
    QCheckBox *m_wholeWords;
    QCheckBox *m_expression;
    QTreeView *m_list;
    QLabel *m_status;
    QPushButton *m_again;
    SearchResultModel *m_model;
    QTimer *m_drain;

    QString m_base;
    int m_notebook = 1;
    std::function<QString()> m_noteName;
    std::function<QString()> m_noteText;
    QThreadPool m_pool;
    std::unique_ptr<NoteSearch::Search> m_search;
    QElapsedTimer m_sinceDrain;
    bool m_complete = false; // the search has ended and its last results are in the list

    FolderWatcher *m_watcher;
    QStringList m_folders;        // searched, as the results' folder indexes name them
    QList<qint64> m_searchedAtNs; // when each was last read, on the file system's clock
    QSet<int> m_changed;          // folders changed since, waiting to be read again
    quint64 m_generation = 0;     // of the search; a recheck of an older one is dropped
    bool m_rechecking = false;
    std::shared_ptr<std::atomic<bool>> m_recheckCancelled;

    SearchState m_state;
    int m_historyAt = -1; // the query of the history shown in the box; -1: what was typed
    QString m_typed;
};
