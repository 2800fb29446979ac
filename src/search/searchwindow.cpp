#include "search/searchwindow.h"

#include "core/folders.h"
#include "core/fspath.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Results are taken from the search at most this often while it runs: merging them into
// the list costs a pass over it, and the list is read by eye anyway.
constexpr int DrainIntervalMs = 50;

} // namespace

SearchWindow::SearchWindow(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("SearchWindow"));
    setWindowTitle(QStringLiteral("Search"));
    // Closing the main window ends the program even while this one is open.
    setAttribute(Qt::WA_QuitOnClose, false);
    resize(640, 420);

    m_text = new QLineEdit(this);
    m_text->setObjectName(QStringLiteral("SearchText"));
    m_text->setPlaceholderText(QStringLiteral("Search note names and texts"));
    m_text->setClearButtonEnabled(true);
    m_text->setAccessibleName(QStringLiteral("Search for"));
    m_thisFolder = new QRadioButton(QStringLiteral("this notebook"), this);
    m_thisFolder->setObjectName(QStringLiteral("SearchThisNotebook"));
    m_allNotebooks = new QRadioButton(QStringLiteral("all notebooks"), this);
    m_allNotebooks->setObjectName(QStringLiteral("SearchAllNotebooks"));
    m_thisFolder->setChecked(true);

    m_model = new SearchResultModel(this);
    m_list = new QListView(this);
    m_list->setObjectName(QStringLiteral("SearchResults"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(new SearchResultDelegate(m_list));
    m_list->setUniformItemSizes(true);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setAccessibleName(QStringLiteral("Results"));
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("SearchStatus"));
    m_status->setTextFormat(Qt::PlainText);
    m_status->setAccessibleName(QStringLiteral("Search status"));

    auto *scope = new QHBoxLayout;
    scope->addWidget(m_thisFolder);
    scope->addWidget(m_allNotebooks);
    scope->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_text);
    layout->addLayout(scope);
    layout->addWidget(m_list, 1);
    layout->addWidget(m_status);

    m_drain = new QTimer(this);
    m_drain->setSingleShot(true);
    connect(m_drain, &QTimer::timeout, this, &SearchWindow::takeResults);
    connect(m_text, &QLineEdit::textChanged, this, &SearchWindow::restart);
    connect(m_thisFolder, &QRadioButton::toggled, this, &SearchWindow::restart);
    connect(m_list, &QListView::activated, this, &SearchWindow::open);
    m_text->installEventFilter(this);

    m_pool.setMaxThreadCount(std::max(1, QThread::idealThreadCount()));
    m_sinceDrain.start();
}

SearchWindow::~SearchWindow()
{
    if (m_search)
        m_search->cancel();
    m_pool.waitForDone();
}

void SearchWindow::searchIn(const QString &base, int notebook, Scope scope)
{
    m_base = base;
    m_notebook = notebook;
    m_thisFolder->setText(notebook == 0 ? QStringLiteral("tag files")
                                        : QStringLiteral("this notebook"));
    {
        const QSignalBlocker quiet(m_thisFolder);
        (scope == AllNotebooks ? m_allNotebooks : m_thisFolder)->setChecked(true);
    }
    show();
    raise();
    activateWindow();
    m_text->setFocus(Qt::OtherFocusReason);
    m_text->selectAll();
    restart();
}

QString SearchWindow::query() const
{
    return m_text->text();
}

int SearchWindow::resultRows() const
{
    return m_model->rowCount();
}

bool SearchWindow::searching() const
{
    return m_search && !m_complete;
}

void SearchWindow::restart()
{
    if (m_search) {
        m_search->cancel();
        m_search.reset();
    }
    m_drain->stop();
    m_complete = false;
    m_sinceDrain.invalidate(); // the first results of a search are shown at once

    QStringList folders;
    QList<int> notebooks;
    QStringList labels;
    if (m_allNotebooks->isChecked()) {
        for (int n = 1; n <= Folders::NotebookCount; ++n) {
            folders << Folders::notebookPath(m_base, n);
            notebooks << n;
            labels << Folders::notebookName(n);
        }
    } else if (m_notebook == 0) {
        folders << Folders::tagPath(m_base);
        notebooks << 0;
        labels << Folders::tagFolderName();
    } else {
        folders << Folders::notebookPath(m_base, m_notebook);
        notebooks << m_notebook;
        labels << Folders::notebookName(m_notebook);
    }
    m_model->reset(folders, notebooks, labels, m_text->text());
    if (m_text->text().isEmpty() || m_base.isEmpty()) {
        m_status->clear();
        return;
    }
    m_status->setText(QStringLiteral("Searching ..."));
    // Called on a worker thread, and never after cancel(): the window outlives the call.
    m_search = std::make_unique<NoteSearch::Search>(folders, m_text->text(), [this] {
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (m_drain->isActive())
                    return;
                const qint64 since =
                    m_sinceDrain.isValid() ? m_sinceDrain.elapsed() : DrainIntervalMs;
                if (since >= DrainIntervalMs)
                    takeResults();
                else
                    m_drain->start(int(DrainIntervalMs - since));
            },
            Qt::QueuedConnection);
    });
    m_search->start(m_pool);
}

void SearchWindow::takeResults()
{
    if (!m_search)
        return;
    m_sinceDrain.start();
    // Whatever the search found before it said it was done is in this take.
    const bool done = m_search->finished();
    m_model->add(m_search->takeResults());
    m_complete = done;
    if (done)
        m_model->sort();
    showProgress();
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
    const SearchTarget target = m_model->target(index.row());
    if (!FsPath::isFile(target.path())) {
        reportGone(target);
        return;
    }
    emit openRequested(target);
}

void SearchWindow::reportGone(const SearchTarget &target)
{
    showMessage(QStringLiteral("\"%1\" is gone: it was deleted or renamed after the search.")
                    .arg(target.caption));
}

void SearchWindow::showMessage(const QString &text)
{
    m_status->setText(text);
}

void SearchWindow::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

// From the text box, Down goes to the results and Enter opens the chosen (or first) one.
bool SearchWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_text && event->type() == QEvent::KeyPress && m_model->rowCount() > 0) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const bool plain = (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        if (plain && (key->key() == Qt::Key_Down || key->key() == Qt::Key_Return ||
                      key->key() == Qt::Key_Enter)) {
            QModelIndex current = m_list->currentIndex();
            if (!current.isValid()) {
                current = m_model->index(0);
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
