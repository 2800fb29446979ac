#pragma once

#include "search/searchresults.h"

#include <QElapsedTimer>
#include <QThreadPool>
#include <QWidget>

#include <memory>

class QLabel;
class QLineEdit;
class QListView;
class QRadioButton;
class QTimer;

// The search window: a window of its own beside the main window, searching the note names
// and texts of one folder or of all ten notebooks while the user types. Every keystroke
// starts a new search and cancels the one before; the search runs on worker threads and
// its results fill the list as they come. Opening a result is the main window's business:
// the window only asks for it (openRequested).
class SearchWindow : public QWidget
{
    Q_OBJECT
public:
    enum Scope
    {
        ThisFolder,
        AllNotebooks
    };

    explicit SearchWindow(QWidget *parent = nullptr);
    ~SearchWindow() override;

    // Shows the window for the notebooks under `base`: `notebook` 1..10 is "this notebook",
    // 0 the tag folder; the scope picks which of the two choices is on.
    void searchIn(const QString &base, int notebook, Scope scope);

    // The note of a result could not be opened because it is gone.
    void reportGone(const SearchTarget &target);
    void showMessage(const QString &text);

    int resultRows() const;
    bool searching() const;
    SearchResultModel *results() const { return m_model; }

    QString query() const;

signals:
    void openRequested(const SearchTarget &target);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void restart();
    void takeResults();
    void showProgress();
    void open(const QModelIndex &index);

    QLineEdit *m_text;
    QRadioButton *m_thisFolder;
    QRadioButton *m_allNotebooks;
    QListView *m_list;
    QLabel *m_status;
    SearchResultModel *m_model;
    QTimer *m_drain;

    QString m_base;
    int m_notebook = 1;
    QThreadPool m_pool;
    std::unique_ptr<NoteSearch::Search> m_search;
    QElapsedTimer m_sinceDrain;
    bool m_complete = false; // the search has ended and its last results are in the list
};
