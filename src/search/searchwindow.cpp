#include "search/searchwindow.h"

#include "core/folders.h"
#include "core/folderwatcher.h"
#include "core/fspath.h"
#include "core/notecodec.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

// Results are taken from the search at most this often while it runs: merging them into
// the list costs a pass over it, and the list is read by eye anyway.
constexpr int DrainIntervalMs = 50;

// A note is read again when its change time is this close to the last read of its folder or
// later: the file system's clock is coarser than the one read here, and lags behind it.
constexpr qint64 ClockSlackNs = 2'000'000'000;

} // namespace

SearchWindow::SearchWindow(QWidget *parent)
    : QWidget(parent, Qt::Window), m_state(SearchState::read())
{
    setObjectName(QStringLiteral("SearchWindow"));
    setWindowTitle(QStringLiteral("Search"));
    // Closing the main window ends the program even while this one is open.
    setAttribute(Qt::WA_QuitOnClose, false);
    resize(640, 420);

    makeControls();
    layOut();
    restoreState();
    connectControls();

    m_pool.setMaxThreadCount(std::max(1, QThread::idealThreadCount()));
    m_sinceDrain.start();
}

void SearchWindow::makeControls()
{
    m_text = new QLineEdit(this);
    m_text->setObjectName(QStringLiteral("SearchText"));
    m_text->setPlaceholderText(QStringLiteral("Search note names and texts"));
    m_text->setClearButtonEnabled(true);
    m_text->setAccessibleName(QStringLiteral("Search for"));
    m_thisFolder = new QRadioButton(QStringLiteral("this note&book"), this);
    m_thisFolder->setObjectName(QStringLiteral("SearchThisNotebook"));
    m_allNotebooks = new QRadioButton(QStringLiteral("a&ll notebooks"), this);
    m_allNotebooks->setObjectName(QStringLiteral("SearchAllNotebooks"));
    m_thisNote = new QRadioButton(QStringLiteral("this &note"), this);
    m_thisNote->setObjectName(QStringLiteral("SearchThisNote"));
    m_thisNote->setEnabled(false);
    m_thisFolder->setChecked(true);
    m_matchCase = new QCheckBox(QStringLiteral("Match &case"), this);
    m_matchCase->setObjectName(QStringLiteral("SearchMatchCase"));
    m_wholeWords = new QCheckBox(QStringLiteral("&Whole words"), this);
    m_wholeWords->setObjectName(QStringLiteral("SearchWholeWords"));
    m_expression = new QCheckBox(QStringLiteral("E&xpression"), this);
    m_expression->setObjectName(QStringLiteral("SearchExpression"));
    m_expression->setToolTip(QStringLiteral("A Perl-compatible regular expression"));

    m_model = new SearchResultModel(this);
    m_list = new QTreeView(this);
    m_list->setObjectName(QStringLiteral("SearchResults"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(new SearchResultDelegate(m_list));
    m_list->setUniformRowHeights(true);
    m_list->setHeaderHidden(true);
    m_list->setRootIsDecorated(true);
    m_list->setIndentation(12); // the lines carry their own indentation
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setExpandsOnDoubleClick(false); // a double click opens the result
    m_list->setAccessibleName(QStringLiteral("Results"));
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("SearchStatus"));
    m_status->setTextFormat(Qt::PlainText);
    m_status->setAccessibleName(QStringLiteral("Search status"));
    m_again = new QPushButton(QStringLiteral("Search &again"), this);
    m_again->setObjectName(QStringLiteral("SearchAgain"));
    m_again->hide();
}

void SearchWindow::layOut()
{
    auto *scope = new QHBoxLayout;
    scope->addWidget(m_thisFolder);
    scope->addWidget(m_allNotebooks);
    scope->addWidget(m_thisNote);
    scope->addStretch();
    scope->addWidget(m_matchCase);
    scope->addWidget(m_wholeWords);
    scope->addWidget(m_expression);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(m_status, 1);
    bottom->addWidget(m_again);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_text);
    layout->addLayout(scope);
    layout->addWidget(m_list, 1);
    layout->addLayout(bottom);
}

// What was kept from the last run.
void SearchWindow::restoreState()
{
    if (!m_state.geometry.isEmpty())
        restoreGeometry(m_state.geometry);
    m_matchCase->setChecked(m_state.options.matchCase);
    m_wholeWords->setChecked(m_state.options.wholeWords);
    m_expression->setChecked(m_state.options.expression);
    (m_state.scope == AllNotebooks ? m_allNotebooks : m_thisFolder)->setChecked(true);
    if (!m_state.queries.isEmpty())
        m_text->setText(m_state.queries.last());
}

void SearchWindow::connectControls()
{
    m_watcher = new FolderWatcher(this);
    connect(m_watcher, &FolderWatcher::changed, this,
            [this](const FolderWatcher::Changes &changes) {
                QSet<int> touched;
                for (int i = 0; i < m_folders.size(); ++i) {
                    if (changes.touches(m_folders[i] + QLatin1Char('/')))
                        touched.insert(i);
                }
                foldersChanged(touched);
            });

    m_drain = new QTimer(this);
    m_drain->setSingleShot(true);
    connect(m_drain, &QTimer::timeout, this, &SearchWindow::takeResults);
    connect(m_text, &QLineEdit::textEdited, this, [this] { m_historyAt = -1; });
    connect(m_text, &QLineEdit::textChanged, this, &SearchWindow::restart);
    for (QRadioButton *choice : {m_thisFolder, m_allNotebooks, m_thisNote}) {
        connect(choice, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                restart();
        });
    }
    for (QCheckBox *option : {m_matchCase, m_wholeWords, m_expression})
        connect(option, &QCheckBox::toggled, this, &SearchWindow::restart);
    connect(m_again, &QPushButton::clicked, this, &SearchWindow::restart);
    connect(m_list, &QTreeView::activated, this, &SearchWindow::open);
    connect(
        m_model, &SearchResultModel::noteChanged, this, [this](const QString &caption, bool gone) {
            showMessage(
                gone ? QStringLiteral("\"%1\" is gone: it was deleted or renamed after the search.")
                           .arg(caption)
                     : QStringLiteral("\"%1\" changed after the search; its lines are found again.")
                           .arg(caption));
            m_again->show();
        });
    m_text->installEventFilter(this);
    for (QAbstractButton *choice : std::initializer_list<QAbstractButton *>{
             m_thisFolder, m_allNotebooks, m_thisNote, m_matchCase, m_wholeWords, m_expression})
        choice->installEventFilter(this);
}

SearchWindow::~SearchWindow()
{
    if (m_search)
        m_search->cancel();
    if (m_recheckCancelled)
        *m_recheckCancelled = true;
    m_pool.waitForDone();
    if (isVisible())
        keepState();
}

void SearchWindow::searchIn(const QString &base, int notebook, Scope scope, const QString &query)
{
    m_base = base;
    m_notebook = notebook;
    m_thisNote->setEnabled(!noteName().isEmpty());
    m_thisFolder->setText(notebook == 0 ? QStringLiteral("tag files")
                                        : QStringLiteral("this note&book"));
    {
        const QSignalBlocker quiet1(m_thisFolder);
        const QSignalBlocker quiet2(m_allNotebooks);
        const QSignalBlocker quiet3(m_thisNote);
        const QSignalBlocker quiet4(m_text);
        QRadioButton *choice = scope == AllNotebooks                          ? m_allNotebooks
                               : scope == ThisNote && m_thisNote->isEnabled() ? m_thisNote
                                                                              : m_thisFolder;
        choice->setChecked(true);
        if (!query.isEmpty()) {
            m_text->setText(query);
            m_historyAt = -1;
        }
    }
    show();
    raise();
    activateWindow();
    m_text->setFocus(Qt::OtherFocusReason);
    m_text->selectAll();
    restart();
}

void SearchWindow::setOpenNote(std::function<QString()> name, std::function<QString()> text)
{
    m_noteName = std::move(name);
    m_noteText = std::move(text);
    m_thisNote->setEnabled(!noteName().isEmpty());
}

void SearchWindow::openNoteChanged()
{
    const bool open = !noteName().isEmpty();
    m_thisNote->setEnabled(open);
    if (!m_thisNote->isChecked() || !isVisible())
        return;
    if (open)
        restart();
    else
        m_thisFolder->setChecked(true); // restarts
}

QString SearchWindow::query() const
{
    return m_text->text();
}

MatchOptions SearchWindow::options() const
{
    return {m_matchCase->isChecked(), m_wholeWords->isChecked(), m_expression->isChecked()};
}

SearchWindow::Scope SearchWindow::scope() const
{
    return m_thisNote->isChecked()       ? ThisNote
           : m_allNotebooks->isChecked() ? AllNotebooks
                                         : ThisFolder;
}

int SearchWindow::resultRows() const
{
    return m_model->rowCount();
}

bool SearchWindow::searching() const
{
    return m_search && !m_complete;
}

void SearchWindow::rememberQuery()
{
    m_state.remember(m_text->text());
}

void SearchWindow::restart()
{
    if (m_search) {
        m_search->cancel();
        m_search.reset();
    }
    m_drain->stop();
    m_complete = false;
    m_again->hide();
    stopWatching();
    m_sinceDrain.invalidate(); // the first results of a search are shown at once
    emit queryChanged();

    const MatchOptions matching = options();
    const QString text = m_text->text();
    if (matching.expression && !text.isEmpty()) {
        const TextMatcher check(text, matching);
        if (!check.error().isEmpty()) {
            m_model->reset({}, {}, {}, QString());
            m_status->setText(QStringLiteral("Expression: ") + check.error());
            return;
        }
    }
    if (m_thisNote->isChecked()) {
        searchOpenNote();
        return;
    }

    const auto [folders, notebooks, labels] = searchedFolders();
    m_model->reset(folders, notebooks, labels, text, matching);
    if (text.isEmpty() || m_base.isEmpty()) {
        m_status->clear();
        return;
    }
    m_status->setText(QStringLiteral("Searching ..."));
    // Watched from before the first note is read, so that no change is missed.
    m_folders = folders;
    QStringList watched;
    for (const QString &folder : folders)
        watched << folder + QLatin1Char('/');
    if (isVisible())
        m_watcher->setFolders(watched);
    m_searchedAtNs = QList<qint64>(folders.size(), NoteSearch::changeClockNs());
    // Called on a worker thread, and never after cancel(): the window outlives the call.
    m_search = std::make_unique<NoteSearch::Search>(
        folders, text,
        [this] {
            QMetaObject::invokeMethod(this, &SearchWindow::resultsWaiting, Qt::QueuedConnection);
        },
        matching);
    m_search->start(m_pool);
}

SearchWindow::Searched SearchWindow::searchedFolders() const
{
    Searched searched;
    if (m_allNotebooks->isChecked()) {
        for (int n = 1; n <= Folders::NotebookCount; ++n) {
            searched.folders << Folders::notebookPath(m_base, n);
            searched.notebooks << n;
            searched.labels << Folders::notebookName(n);
        }
    } else if (m_notebook == 0) {
        searched.folders << Folders::tagPath(m_base);
        searched.notebooks << 0;
        searched.labels << Folders::tagFolderName();
    } else {
        searched.folders << Folders::notebookPath(m_base, m_notebook);
        searched.notebooks << m_notebook;
        searched.labels << Folders::notebookName(m_notebook);
    }
    return searched;
}

// Results are taken at once when the last take is long enough ago, else when it will be.
void SearchWindow::resultsWaiting()
{
    if (m_drain->isActive())
        return;
    const qint64 since = m_sinceDrain.isValid() ? m_sinceDrain.elapsed() : DrainIntervalMs;
    if (since >= DrainIntervalMs)
        takeResults();
    else
        m_drain->start(int(DrainIntervalMs - since));
}

// The open note's text as the editor has it, unsaved edits too: one note, every line.
void SearchWindow::searchOpenNote()
{
    m_model->reset({QString()}, {-1}, {QStringLiteral("Note")}, m_text->text(), options());
    m_complete = true;
    if (m_text->text().isEmpty() || !m_noteText || noteName().isEmpty()) {
        m_status->clear();
        return;
    }
    const TextMatcher matcher = this->matcher();
    NoteSearch::NoteHit hit;
    hit.caption = noteName();
    hit.nameMarks = NoteSearch::scanName(matcher, QByteArray(hit.caption.toUtf8() + ".txt"));
    hit.text = NoteSearch::scanText(matcher, NoteCodec::toBytes(m_noteText()),
                                    NoteSearch::TextHits::AllLines);
    if (hit.text.lineCount > 0 || !hit.nameMarks.isEmpty())
        m_model->add({std::move(hit)});
    if (m_model->noteCount() > 0)
        m_list->expand(m_model->index(0, 0));
    showProgress();
}

void SearchWindow::takeResults()
{
    // A wake-up queued by the search before it ended can arrive after the last take: there is
    // nothing left to take, and counting again would replace what the status says since.
    if (!m_search || m_complete)
        return;
    m_sinceDrain.start();
    // Whatever the search found before it said it was done is in this take.
    const bool done = m_search->finished();
    m_model->add(m_search->takeResults());
    m_model->setCounts(m_search->takeCounts());
    m_complete = done;
    if (done)
        m_model->sort();
    showProgress();
    if (done)
        recheck(); // what changed while the search ran
}

void SearchWindow::stopWatching()
{
    ++m_generation;
    m_watcher->setFolders({});
    m_folders.clear();
    m_changed.clear();
    if (m_recheckCancelled)
        *m_recheckCancelled = true;
    m_recheckCancelled.reset();
    m_rechecking = false;
}

void SearchWindow::foldersChanged(const QSet<int> &folders)
{
    m_changed.unite(folders);
    recheck();
}

// One recheck at a time, and only once the search has ended: a burst of changes while either
// runs is read in the next one.
void SearchWindow::recheck()
{
    if (m_changed.isEmpty() || m_rechecking || !m_complete || !m_search)
        return;
    QList<NoteSearch::RecheckFolder> folders;
    const qint64 now = NoteSearch::changeClockNs();
    for (const int i : std::as_const(m_changed)) {
        NoteSearch::RecheckFolder folder;
        folder.folder = i;
        folder.path = m_folders.value(i);
        folder.sinceNs = m_searchedAtNs.value(i) - ClockSlackNs;
        folder.known = m_model->knownNotes(i);
        folders.append(std::move(folder));
        m_searchedAtNs[i] = now;
    }
    m_changed.clear();
    m_rechecking = true;
    m_recheckCancelled = std::make_shared<std::atomic<bool>>(false);
    const quint64 generation = m_generation;
    TextMatcher textMatcher = matcher(); // the search's: any change of query starts a new one
    // The pool is waited for before the window goes, and a queued call to a window that is
    // gone is dropped.
    m_pool.start([this, generation, folders = std::move(folders), cancelled = m_recheckCancelled,
                  textMatcher = std::move(textMatcher)] {
        QList<NoteSearch::Rechecked> found = NoteSearch::recheck(textMatcher, folders, *cancelled);
        if (cancelled->load())
            return;
        QMetaObject::invokeMethod(
            this,
            [this, generation, found = std::move(found)]() mutable {
                recheckDone(generation, std::move(found));
            },
            Qt::QueuedConnection);
    });
}

void SearchWindow::recheckDone(quint64 generation, QList<NoteSearch::Rechecked> found)
{
    if (generation != m_generation)
        return;
    m_rechecking = false;
    if (!found.isEmpty()) {
        m_model->redo(std::move(found));
        m_model->sort();
        // Only new notes: the counts say it. A note marked changed or gone says it instead,
        // with "Search again", until the next search.
        if (m_again->isHidden())
            showProgress();
    }
    recheck();
}

void SearchWindow::showProgress()
{
    const int notes = m_model->noteCount();
    const int lines = m_model->lineCount();
    if (searching()) {
        m_status->setText(QStringLiteral("Searching ... %1 found").arg(notes));
        return;
    }
    if (notes == 0) {
        m_status->setText(QStringLiteral("Nothing found"));
        return;
    }
    m_status->setText(QStringLiteral("%1 %2, %3 %4")
                          .arg(notes)
                          .arg(notes == 1 ? QStringLiteral("note") : QStringLiteral("notes"))
                          .arg(lines)
                          .arg(lines == 1 ? QStringLiteral("line") : QStringLiteral("lines")));
}

void SearchWindow::open(const QModelIndex &index)
{
    if (!index.isValid())
        return;
    const SearchTarget target = m_model->target(index);
    rememberQuery();
    if (target.notebook >= 0) {
        m_model->checkCurrent(index); // a changed note says so, and opens all the same
        if (!FsPath::isFile(target.path())) {
            reportGone(target);
            return;
        }
    }
    emit openRequested(target);
}

void SearchWindow::reportGone(const SearchTarget &target)
{
    showMessage(QStringLiteral("\"%1\" is gone: it was deleted or renamed after the search.")
                    .arg(target.caption));
    m_again->show();
}

void SearchWindow::showMessage(const QString &text)
{
    m_status->setText(text);
}

void SearchWindow::walkHistory(int step)
{
    const QStringList &queries = m_state.queries;
    if (queries.isEmpty())
        return;
    int at = m_historyAt < 0 ? int(queries.size()) : m_historyAt;
    if (m_historyAt < 0)
        m_typed = m_text->text();
    at = std::clamp(at + step, 0, int(queries.size()));
    // The typed query is skipped where it is the newest one kept.
    if (at < int(queries.size()) && m_historyAt < 0 && queries[at] == m_typed && step < 0)
        at = std::max(at - 1, 0);
    m_historyAt = at == int(queries.size()) ? -1 : at;
    m_text->setText(m_historyAt < 0 ? m_typed : queries[at]);
    m_text->selectAll();
}

void SearchWindow::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    if (event->key() == Qt::Key_F5 && event->modifiers() == Qt::NoModifier) {
        restart();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SearchWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    emit queryChanged();
}

void SearchWindow::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (event->spontaneous())
        return; // minimised: still open
    stopWatching();
    rememberQuery();
    keepState();
    emit queryChanged();
}

void SearchWindow::keepState()
{
    m_state.geometry = saveGeometry();
    m_state.scope = scope() == AllNotebooks ? AllNotebooks : ThisFolder;
    m_state.options = options();
    m_state.write();
}

// From the text box, Up and Down walk the queries used before; Down past the newest goes to
// the results, and Enter opens the chosen (or first) one.
bool SearchWindow::eventFilter(QObject *watched, QEvent *event)
{
    // Alt and a choice's letter, typed in the query box, sets the choice and leaves the
    // caret where it was: the query is what one goes on with. The button takes the focus
    // when it takes the key, so the box takes it back after.
    if (watched != m_text && event->type() == QEvent::Shortcut && m_text->hasFocus()) {
        QTimer::singleShot(0, m_text, [this] { m_text->setFocus(Qt::OtherFocusReason); });
        return false;
    }
    if (watched == m_text && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const bool plain = (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        if (plain && key->key() == Qt::Key_Up) {
            walkHistory(-1);
            return true;
        }
        if (plain && key->key() == Qt::Key_Down && m_historyAt >= 0) {
            walkHistory(+1);
            return true;
        }
        if (plain && m_model->rowCount() > 0 &&
            (key->key() == Qt::Key_Down || key->key() == Qt::Key_Return ||
             key->key() == Qt::Key_Enter)) {
            QModelIndex current = m_list->currentIndex();
            if (!current.isValid()) {
                current = m_model->index(0, 0);
                m_list->setCurrentIndex(current);
            }
            if (key->key() == Qt::Key_Down)
                m_list->setFocus(Qt::TabFocusReason);
            else
                open(current);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
