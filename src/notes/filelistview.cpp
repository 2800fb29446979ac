#include "notes/filelistview.h"

#include "core/bytetext.h"
#include "core/fileops.h"
#include "core/fspath.h"
#include "core/syncnames.h"
#include "widgets/services.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QStyledItemDelegate>
#include <QThreadPool>
#include <QWindow>

#include <optional>
#include <utility>
#include <vector>

// Both lists, notes and tag files alike, show the folder's text files.
static const QString NoteMask = QStringLiteral("*.txt");

static bool isArrow(int key)
{
    return key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Left || key == Qt::Key_Right;
}

FileListModel::FileListModel(QObject *parent) : QAbstractListModel(parent) {}

// Looked up in the icon theme when the first entry is drawn, not when the list is made: the
// lookup reads the theme's files and would otherwise hold up every start, also of a program
// with empty lists.
static const QIcon &fileIcon()
{
    static const QIcon icon = QApplication::style()->standardIcon(QStyle::SP_FileIcon);
    return icon;
}

static const QIcon &conflictIcon()
{
    static const QIcon icon = QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning);
    return icon;
}

void FileListModel::setEntries(const QString &folder, QList<Listing::Entry> entries)
{
    beginResetModel();
    m_folder = folder;
    m_entries = std::move(entries);
    endResetModel();
}

SyncNames::ConflictCopy FileListModel::conflictOf(qsizetype row) const
{
    const QStringView caption = m_entries.at(row).captionView();
    // Every engine marks its copies with a closing bracket or a device id at the end; the
    // patterns are tried only on captions that could be one.
    if (caption.isEmpty() || !(caption.back() == u')' || caption.back().isLetterOrNumber()))
        return {};
    if (!caption.contains(u"conflict") && !caption.contains(u"changed elsewhere"))
        return {};
    return SyncNames::conflictCopy(caption.toString());
}

int FileListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant FileListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_entries.size())
        return {};
    const Listing::Entry &entry = m_entries[index.row()];
    switch (role) {
    case Qt::DisplayRole:
        return ByteText::visible(entry.captionView());
    case Qt::DecorationRole:
        return conflictOf(index.row()).isCopy() ? conflictIcon() : fileIcon();
    case Qt::ToolTipRole:
    case Qt::AccessibleDescriptionRole: {
        // The whole name, which the list may show shortened in the middle.
        const QString caption = ByteText::visible(entry.captionView());
        const SyncNames::ConflictCopy copy = conflictOf(index.row());
        if (!copy.isCopy())
            return role == Qt::ToolTipRole ? QVariant(caption) : QVariant();
        const QString what =
            copy.engine == QLatin1String("Quillane")
                ? QStringLiteral("The other side of a conflict with \"%1\", kept by Quillane")
                : QStringLiteral("Conflict copy of \"%1\" made by %2");
        const QString text = what.arg(ByteText::visible(copy.original), copy.engine);
        return role == Qt::ToolTipRole ? QVariant(QString(caption + u'\n' + text)) : QVariant(text);
    }
    default:
        return {};
    }
}

// Every entry gets the same size, the size the widest caption's entry needs: the view then lays
// out 100,000 entries without asking for each one's size, and no caption is cut short. The
// size is the delegate's own measure of that entry, so it is exactly what painting needs; a
// width pieced together from font metrics falls a pixel short and the caption is elided.
class EntryDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    int widestRow = -1;

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QModelIndex widest = widestRow >= 0 ? index.siblingAtRow(widestRow) : index;
        return QStyledItemDelegate::sizeHint(option, widest.isValid() ? widest : index);
    }

    // An entry that reaches past the panel's edge is drawn up to that edge with its caption
    // shortened in the middle (the view's elide mode), so the end of a long name stays in
    // sight; its tooltip holds the whole name.
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        QStyleOptionViewItem shown = option;
        if (const auto *view = qobject_cast<const QAbstractItemView *>(option.widget)) {
            const int edge = view->viewport()->rect().right();
            if (shown.rect.left() < edge && shown.rect.right() > edge)
                shown.rect.setRight(edge);
        }
        QStyledItemDelegate::paint(painter, shown, index);
    }
};

FileListView::FileListView(QWidget *parent)
    : QListView(parent), m_model(new FileListModel(this)), m_delegate(new EntryDelegate(this))
{
    setModel(m_model);
    setItemDelegate(m_delegate);
    setViewMode(QListView::ListMode);
    setFlow(QListView::TopToBottom);
    setWrapping(true);
    setResizeMode(QListView::Adjust);
    // One pass over uniform sizes is cheap even for 100,000 entries, and unlike a layout in
    // batches it is complete when a press arrives right after a re-list (the save that the
    // press's own focus change runs).
    setUniformItemSizes(true);
    setIconSize(QSize(16, 16));
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setContextMenuPolicy(Qt::CustomContextMenu);
    setDragEnabled(false);
    setTextElideMode(Qt::ElideMiddle);
}

void FileListView::setMultiSelect(bool multi)
{
    setSelectionMode(multi ? QAbstractItemView::ExtendedSelection
                           : QAbstractItemView::SingleSelection);
}

void FileListView::setDirectory(const QString &folder)
{
    if (!FsPath::isDirectory(folder))
        return;
    m_folder = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    relist();
}

void FileListView::relist()
{
    if (m_folder.isEmpty())
        return;
    ++m_generation;
    m_reading = false;
    // Before the window is on screen nobody sees a cursor, and making one costs a trip to the
    // cursor theme at every start.
    const QWindow *shown = window()->windowHandle();
    const bool busyCursor = shown && shown->isExposed();
    if (busyCursor)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    m_model->setEntries(m_folder, listedEntries(m_folder));
    fitEntryWidth();
    if (busyCursor)
        QApplication::restoreOverrideCursor();
    if (m_model->rowCount() > 0)
        setFocusMark(m_model->index(0));
}

QList<Listing::Entry> FileListView::listedEntries(const QString &folder)
{
    QList<Listing::Entry> entries = Listing::listFolder(folder, NoteMask);
    entries.removeIf([](const Listing::Entry &e) { return !SyncNames::isListed(e.name); });
    return entries;
}

bool FileListView::refresh()
{
    if (m_folder.isEmpty())
        return false;
    ++m_generation;
    m_reading = false;
    return replaceEntries(listedEntries(m_folder));
}

// The entries after looking at the files of these names as they are now, whatever the kernel
// said happened to them on the way: the rule the whole folder is listed by, applied to each
// file. None when nothing changed.
static std::optional<QList<Listing::Entry>>
updatedEntries(const QString &folder, QList<Listing::Entry> entries, const QSet<QString> &names)
{
    QList<Listing::Entry> added;
    std::vector<bool> gone;
    for (const QString &name : names) {
        std::optional<Listing::Entry> now;
        if (SyncNames::isListed(name))
            now = Listing::entryOf(folder, name, NoteMask);
        const qsizetype row = Listing::indexOf(entries, name);
        if (row < 0 && now) {
            added.append(std::move(*now));
        } else if (row >= 0 && !now) {
            gone.resize(size_t(entries.size()));
            gone[size_t(row)] = true;
        }
    }
    if (added.isEmpty() && gone.empty())
        return std::nullopt;
    if (!gone.empty()) {
        qsizetype kept = 0;
        for (qsizetype row = 0; row < entries.size(); ++row) {
            if (!gone[size_t(row)])
                entries[kept++] = std::move(entries[row]);
        }
        entries.resize(kept);
    }
    Listing::mergeEntries(entries, std::move(added));
    return entries;
}

bool FileListView::updateNames(const QSet<QString> &names)
{
    if (m_folder.isEmpty() || names.isEmpty())
        return false;
    if (m_reading)
        m_namesSinceRead.unite(names);
    if (names.size() >= UpdateInBackgroundFrom && entries().size() >= ReadInBackgroundFrom) {
        // A sync's burst: thousands of files looked at and merged into a large list would keep
        // the window from running for longer than a person notices.
        if (!m_reading)
            startReading(names);
        return false;
    }
    std::optional<QList<Listing::Entry>> updated = updatedEntries(m_folder, entries(), names);
    return updated && replaceEntries(std::move(*updated));
}

void FileListView::refreshLater()
{
    if (m_folder.isEmpty())
        return;
    if (entries().size() < ReadInBackgroundFrom) {
        refresh();
    } else if (m_reading) {
        // The reading under way may already be past the change.
        m_readAgain = true;
    } else {
        startReading();
    }
}

void FileListView::startReading(std::optional<QSet<QString>> names)
{
    m_reading = true;
    m_readAgain = false;
    m_namesSinceRead.clear();
    const int generation = ++m_generation;
    // The list may be gone by the time the worker is done; the result then goes nowhere. The
    // pointer is only looked at on this thread.
    QPointer<FileListView> list(this);
    QThreadPool::globalInstance()->start(
        [list, generation, folder = m_folder, names = std::move(names), base = entries()] {
            QList<Listing::Entry> entries =
                names ? updatedEntries(folder, base, *names).value_or(base) : listedEntries(folder);
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [list, generation, entries = std::move(entries)]() mutable {
                    if (list)
                        list->takeRead(generation, std::move(entries));
                },
                Qt::QueuedConnection);
        });
}

void FileListView::takeRead(int generation, QList<Listing::Entry> entries)
{
    if (generation != m_generation)
        return;
    m_reading = false;
    replaceEntries(std::move(entries));
    if (std::exchange(m_readAgain, false)) {
        startReading();
        return;
    }
    // What changed while the worker ran may or may not be in its result.
    updateNames(std::exchange(m_namesSinceRead, {}));
}

bool FileListView::replaceEntries(QList<Listing::Entry> entries)
{
    if (std::equal(
            entries.cbegin(), entries.cend(), this->entries().cbegin(), this->entries().cend(),
            [](const Listing::Entry &a, const Listing::Entry &b) { return a.name == b.name; }))
        return false;
    // Another program's change, not the user's step: what the user had picked, where the keys
    // would go and how far the list was scrolled all stay, by name where the rows moved.
    QStringList selected;
    for (const QModelIndex &index : selectionModel()->selectedIndexes())
        selected.append(this->entries().at(index.row()).name);
    const QModelIndex mark = focusMark();
    const QString markName = mark.isValid() ? this->entries().at(mark.row()).name : QString();
    const int horizontal = horizontalScrollBar()->value();
    const int vertical = verticalScrollBar()->value();
    m_model->setEntries(m_folder, std::move(entries));
    fitEntryWidth();
    QItemSelection selection;
    for (const QString &name : selected) {
        if (const qsizetype row = Listing::indexOf(this->entries(), name); row >= 0)
            selection.select(m_model->index(int(row)), m_model->index(int(row)));
    }
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    QModelIndex newMark;
    if (mark.isValid())
        newMark = m_model->index(int(Listing::indexOf(this->entries(), markName)));
    if (!newMark.isValid() && m_model->rowCount() > 0)
        newMark =
            m_model->index(std::min(mark.isValid() ? mark.row() : 0, m_model->rowCount() - 1));
    if (newMark.isValid())
        setFocusMark(newMark);
    executeDelayedItemsLayout();
    horizontalScrollBar()->setValue(horizontal);
    verticalScrollBar()->setValue(vertical);
    return true;
}

void FileListView::fitEntryWidth()
{
    // Measuring every caption would cost more than the listing; the widest caption is
    // almost always among the longest ones, so only those are measured.
    const QList<Listing::Entry> &all = entries();
    std::vector<qsizetype> longest;
    longest.reserve(all.size());
    for (qsizetype i = 0; i < all.size(); ++i)
        longest.push_back(i);
    const qsizetype sample = std::min<qsizetype>(64, qsizetype(longest.size()));
    std::partial_sort(
        longest.begin(), longest.begin() + sample, longest.end(),
        [&all](qsizetype a, qsizetype b) { return all[a].captionLength > all[b].captionLength; });
    const QFontMetricsF metrics(font());
    int widestRow = -1;
    qreal widest = -1;
    for (qsizetype i = 0; i < sample; ++i) {
        const qreal width =
            metrics.horizontalAdvance(ByteText::visible(all[longest[i]].captionView()));
        if (width > widest) {
            widest = width;
            widestRow = int(longest[i]);
        }
    }
    // The same row may hold another caption after a re-list, so the size is asked for anew.
    m_delegate->widestRow = widestRow;
    // The view keeps the size it asked for once; a new layout asks again.
    setUniformItemSizes(false);
    setUniformItemSizes(true);
    scheduleDelayedItemsLayout();
}

void FileListView::changeEvent(QEvent *event)
{
    QListView::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        fitEntryWidth();
}

QStringList FileListView::selectedPaths() const
{
    QModelIndexList rows = selectionModel()->selectedIndexes();
    std::sort(rows.begin(), rows.end(),
              [](const QModelIndex &a, const QModelIndex &b) { return a.row() < b.row(); });
    QStringList paths;
    for (const QModelIndex &i : rows)
        paths.append(pathAt(i.row()));
    return paths;
}

QString FileListView::selectedCaption() const
{
    QModelIndexList rows = selectionModel()->selectedIndexes();
    if (rows.isEmpty())
        return {};
    const auto first =
        std::min_element(rows.begin(), rows.end(), [](const QModelIndex &a, const QModelIndex &b) {
            return a.row() < b.row();
        });
    return entries().at(first->row()).caption();
}

void FileListView::pick()
{
    const QStringList paths = selectedPaths();
    if (paths.isEmpty())
        return;
    m_selectedItem = paths.first();
    emit picked();
}

bool FileListView::selectPath(const QString &path)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        const auto &list = entries();
        for (qsizetype row = 0; row < list.size(); ++row) {
            if (pathAt(row) == path) {
                const QModelIndex index = m_model->index(int(row));
                selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
                scrollTo(index);
                m_selectedItem = path;
                return true;
            }
        }
        if (attempt == 0)
            relist();
    }
    return false;
}

bool FileListView::pickPath(const QString &path)
{
    if (!selectPath(path))
        return false;
    emit picked();
    return true;
}

void FileListView::mousePressEvent(QMouseEvent *event)
{
    m_leftPressed = event->button() == Qt::LeftButton;
    // A left click on empty space clears the selection (and picks nothing); the view's own
    // single-selection mode would keep it.
    if (m_leftPressed && !indexAt(event->position().toPoint()).isValid())
        clearSelection();
    QListView::mousePressEvent(event);
}

void FileListView::mouseReleaseEvent(QMouseEvent *event)
{
    QListView::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && m_leftPressed) {
        m_leftPressed = false;
        pick();
    }
}

void FileListView::keyReleaseEvent(QKeyEvent *event)
{
    if (!event->isAutoRepeat() && (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) &&
        event->modifiers() == Qt::NoModifier) {
        pick();
        return;
    }
    QListView::keyReleaseEvent(event);
}

void FileListView::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    const bool ctrl = mods == Qt::ControlModifier;
    const bool plain = mods == Qt::NoModifier;
    if ((plain && (key == Qt::Key_Return || key == Qt::Key_Enter)) || (ctrl && key == Qt::Key_O)) {
        openSelected();
    } else if (mods == Qt::ShiftModifier && key == Qt::Key_Delete) {
        deletePermanently();
    } else if (ctrl && (key == Qt::Key_C || key == Qt::Key_X)) {
        copyToClipboard(key == Qt::Key_X);
    } else if (ctrl && key == Qt::Key_V) {
        pasteFromClipboard();
    } else if (ctrl && key == Qt::Key_A) {
        if (selectionMode() == QAbstractItemView::SingleSelection) {
            if (m_model->rowCount() > 0)
                setCurrentIndex(m_model->index(m_model->rowCount() - 1));
        } else {
            selectAll();
        }
    } else if (plain && key == Qt::Key_F2) {
        if (!selectedPaths().isEmpty())
            SystemServices::instance().warning(this, QStringLiteral("Warning"),
                                               QStringLiteral("It's ReadOnly"));
    } else if (plain && key == Qt::Key_F3) {
        // No desktop-wide "search this folder" exists: the program's own search window
        // stands in for it.
        if (!m_folder.isEmpty())
            emit searchRequested();
    } else if (plain && key == Qt::Key_F5) {
        relist();
    } else if (plain && isArrow(key)) {
        QListView::keyPressEvent(event);
        // An arrow key that cannot move on from the focus mark (the only entry, or the edge of
        // the list) would leave nothing selected: it selects the entry carrying the mark, as a
        // desktop list does, so the only note of a notebook opens from the keyboard (the
        // release of Up or Down picks it).
        if (selectionModel()->selectedIndexes().isEmpty() && currentIndex().isValid())
            selectionModel()->select(currentIndex(), QItemSelectionModel::ClearAndSelect);
    } else if (plain && (key == Qt::Key_Backspace || key == Qt::Key_Escape || key == Qt::Key_F4 ||
                         key == Qt::Key_Delete)) {
        // A list never leaves its folder and never deletes on a bare key of its own.
    } else {
        QListView::keyPressEvent(event);
    }
}

void FileListView::openSelected()
{
    const QStringList paths = selectedPaths();
    if (paths.isEmpty())
        return;
    // The program starts in the list's folder, as the file's own program would on the desktop.
    const QString path = paths.first();
    auto refused = [list = QPointer<FileListView>(this), path] {
        SystemServices::instance().errorMessage(list, QStringLiteral("Error"),
                                                QStringLiteral("ERROR - Can't Open file ") +
                                                    ByteText::visible(FsPath::fileName(path)));
    };
    if (!SystemServices::instance().openExternally(path, m_folder, refused))
        refused();
}

void FileListView::deletePermanently()
{
    auto &services = SystemServices::instance();
    const QModelIndexList rows = selectionModel()->selectedIndexes();
    QList<std::pair<QString, QString>> chosen; // caption, path
    for (const QModelIndex &i : rows)
        chosen.append({entries().at(i.row()).caption(), pathAt(i.row())});
    QStringList failures;
    for (const auto &[caption, path] : chosen) {
        const QString text =
            QStringLiteral("Are you sure you want to permanently delete file\n  \"%1\"?")
                .arg(ByteText::visible(caption));
        QString error;
        if (services.question(this, QStringLiteral("Confirm"), text) &&
            !FsPath::remove(path, &error))
            failures.append(
                QStringLiteral("%1: %2").arg(ByteText::visible(FsPath::fileName(path)), error));
    }
    if (!failures.isEmpty())
        services.errorMessage(this, QStringLiteral("Delete File"),
                              QStringLiteral("Could not delete:\n") +
                                  failures.join(QLatin1Char('\n')));
    relist();
}

void FileListView::deleteSelected()
{
    const QStringList paths = selectedPaths();
    if (paths.isEmpty())
        return;
    auto &services = SystemServices::instance();
    const QString text =
        paths.size() == 1 ? QStringLiteral("Move \"%1\" to the trash?")
                                .arg(ByteText::visible(FsPath::fileName(paths.first())))
                          : QStringLiteral("Move these %1 files to the trash?").arg(paths.size());
    if (services.question(this, QStringLiteral("Delete File"), text)) {
        QStringList failures;
        for (const QString &p : paths) {
            QString error;
            if (!services.moveToTrash(p, &error))
                failures.append(
                    QStringLiteral("%1: %2").arg(ByteText::visible(FsPath::fileName(p)), error));
        }
        if (!failures.isEmpty())
            services.errorMessage(this, QStringLiteral("Delete File"),
                                  QStringLiteral("Could not move to the trash:\n") +
                                      failures.join(QLatin1Char('\n')));
    }
    relist();
}

void FileListView::copyToClipboard(bool cut)
{
    const QStringList paths = selectedPaths();
    if (!paths.isEmpty())
        QApplication::clipboard()->setMimeData(FileOps::clipboardData(paths, cut));
}

void FileListView::pasteFromClipboard()
{
    if (m_folder.isEmpty())
        return;
    const FileOps::ClipboardFiles files =
        FileOps::readClipboardData(QApplication::clipboard()->mimeData());
    if (!files.hasFileList)
        return;
    auto &services = SystemServices::instance();
    if (files.paths.isEmpty() && files.refused.isEmpty()) {
        services.warning(this, QStringLiteral("Warning"), QStringLiteral("No file(s) selected"));
        return;
    }
    const QStringList failures =
        FileOps::refusals(files) +
        FileOps::bringInto(files.paths, m_folder, files.cut, [&](const QString &name) {
            return services.question(
                this, QStringLiteral("Confirm"),
                QStringLiteral("A file named \"%1\" already exists here. Replace it?").arg(name));
        });
    if (!failures.isEmpty())
        services.errorMessage(this, QStringLiteral("Paste"), failures.join(QLatin1Char('\n')));
    relist();
}

// Qt's accessibility calls the current entry "focused" whether or not the list has the
// focus, so a screen reader would hear the list entry after the focus moved on. Without
// the focus the mark is kept aside and put back when the focus returns; nothing is drawn
// differently, since the mark is only drawn in a focused list.
void FileListView::setFocusMark(const QModelIndex &index)
{
    if (hasFocus()) {
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    } else {
        m_focusMark = index;
        selectionModel()->setCurrentIndex({}, QItemSelectionModel::NoUpdate);
    }
}

QModelIndex FileListView::focusMark() const
{
    return currentIndex().isValid() ? currentIndex() : QModelIndex(m_focusMark);
}

void FileListView::focusInEvent(QFocusEvent *event)
{
    if (!currentIndex().isValid() && m_focusMark.isValid())
        selectionModel()->setCurrentIndex(m_focusMark, QItemSelectionModel::NoUpdate);
    m_focusMark = QPersistentModelIndex();
    QListView::focusInEvent(event);
    viewport()->update();
}

void FileListView::focusOutEvent(QFocusEvent *event)
{
    QListView::focusOutEvent(event);
    setFocusMark(currentIndex());
    viewport()->update();
}

// An unfocused list shows its selection in the palette's inactive colours, so the user sees
// which list the keys go to. Where the palette's inactive selection is its active one (Qt's
// own palette), it is greyed as desktops do.
void FileListView::initViewItemOption(QStyleOptionViewItem *option) const
{
    QListView::initViewItemOption(option);
    if (hasFocus())
        return;
    option->state &= ~QStyle::State_Active;
    QPalette &palette = option->palette;
    if (palette.color(QPalette::Inactive, QPalette::Highlight) ==
        palette.color(QPalette::Active, QPalette::Highlight)) {
        palette.setColor(QPalette::Inactive, QPalette::Highlight,
                         palette.color(QPalette::Inactive, QPalette::Mid));
        palette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                         palette.color(QPalette::Inactive, QPalette::Text));
    }
}

void FileListView::paintEvent(QPaintEvent *event)
{
    QListView::paintEvent(event);
    // An empty folder has no entry to carry the focus mark; the list shows it has the keys
    // around its whole page instead.
    if (!hasFocus() || model()->rowCount() > 0)
        return;
    QPainter painter(viewport());
    QStyleOptionFocusRect option;
    option.initFrom(this);
    option.rect = viewport()->rect();
    option.backgroundColor = palette().color(QPalette::Base);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
}
