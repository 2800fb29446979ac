#include "app/livenotes.h"

#include "app/form1ui.h"
#include "core/bytetext.h"
#include "core/fspath.h"
#include "core/listing.h"
#include "core/notefile.h"
#include "core/syncnames.h"
#include "notes/filelistview.h"
#include "notes/noteeditor.h"
#include "notes/notesaving.h"
#include "tags/tagtree.h"
#include "widgets/panel.h"
#include "widgets/services.h"

#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QToolButton>

#include <utility>

// The folder of a note's path, with its trailing "/", as the lists and the watcher name it.
static QString folderOf(const QString &path)
{
    return path.left(path.lastIndexOf(u'/') + 1);
}

// Brings a list in step with a report: by the files' names where the kernel gave them all,
// otherwise by reading the folder again.
static void followFolder(FileListView *list, const FolderWatcher::Changes &changes)
{
    const QString folder = list->directory();
    if (changes.named(folder))
        list->updateNames(changes.names.value(folder));
    else
        list->refreshLater();
}

// Brings the list's rows for these files in step, where they are in its folder.
static void updateListed(FileListView *list, const QStringList &paths)
{
    QSet<QString> names;
    for (const QString &path : paths) {
        if (folderOf(path) == list->directory())
            names.insert(FsPath::fileName(path));
    }
    list->updateNames(names);
}

LiveNotes::LiveNotes(Form1Ui &ui, NoteSaving &saving, Window window)
    : m_ui(ui), m_saving(saving), m_window(std::move(window)),
      m_watcher(std::make_unique<FolderWatcher>()), m_follower(ui.Memo)
{
    m_notice = new QLabel(m_ui.Memo);
    m_notice->setObjectName(QStringLiteral("MergeNotice"));
    m_notice->setFrameShape(QFrame::StyledPanel);
    m_notice->setAutoFillBackground(true);
    m_notice->setBackgroundRole(QPalette::ToolTipBase);
    m_notice->setForegroundRole(QPalette::ToolTipText);
    m_notice->setMargin(4);
    m_notice->hide();
    m_noticeTimer = new QTimer(this);
    m_noticeTimer->setSingleShot(true);
    connect(m_noticeTimer, &QTimer::timeout, m_notice, &QWidget::hide);
}

LiveNotes::~LiveNotes() = default;

QString LiveNotes::openNotePath() const
{
    return m_ui.Memo->origin().path;
}

bool LiveNotes::noteOpen() const
{
    return !openNotePath().isEmpty();
}

void LiveNotes::watchFolders()
{
    QStringList folders{m_ui.FileListBox->directory(), m_ui.TagList->directory()};
    if (noteOpen())
        folders.append(folderOf(openNotePath()));
    folders.removeAll(QString());
    m_watcher->setFolders(folders);
}

void LiveNotes::FolderChange(const FolderWatcher::Changes &changes)
{
    if (noteOpen() && (changes.touches(folderOf(openNotePath())) || !changes.renames.isEmpty()))
        followOpenNote(changes.renames, true);
    if (changes.touches(m_ui.FileListBox->directory()))
        followFolder(m_ui.FileListBox, changes);
    if (changes.touches(m_ui.TagList->directory())) {
        followFolder(m_ui.TagList, changes);
        m_ui.Tags->followFile();
    }
}

void LiveNotes::catchUp()
{
    m_watcher->flush();
    // The write comes next: the change is taken in now, whatever of a large note is to come.
    followOpenNote({}, false, false);
}

void LiveNotes::followOpenNote(const QList<QPair<QString, QString>> &renames, bool waitIfGone,
                               bool waitForInput)
{
    if (!noteOpen())
        return;
    for (const auto &[from, to] : renames) {
        if (from == openNotePath())
            followRename(from, to);
    }
    // While a large note goes in, merging would force the rest in at once and apply the keys
    // held for it out of their turn: the change waits behind them, as if the note had gone in
    // at once and the change come after what was typed. A note left before then still has
    // the change in its file; one written takes it in first (catchUp).
    if (waitForInput && m_ui.Memo->note()->holdsInput()) {
        m_ui.Memo->whenInputApplies(
            [self = QPointer(this), waitIfGone] {
                if (self)
                    self->m_window.runHandler(
                        [self, waitIfGone] { self->followOpenNote({}, waitIfGone); });
            },
            false);
        return;
    }
    const NoteFollower::Result result =
        m_follower.follow(openNotePath(), m_ui.MemoSave->isEnabled());
    switch (result.kind) {
    case NoteFollower::Result::AsSeen:
        return;
    case NoteFollower::Result::Gone:
        // Taken for gone only when it is still missing after the moment in which git or an
        // editor would have created it anew.
        if (waitIfGone)
            QTimer::singleShot(GoneGraceMs, this, [this] {
                m_window.runHandler([this] { followOpenNote({}, false); });
            });
        else
            openNoteGone();
        return;
    case NoteFollower::Result::Followed:
        break;
    }
    tellFollowed(result);
}

void LiveNotes::tellFollowed(const NoteFollower::Result &result)
{
    const QString name = ByteText::visible(m_ui.CurrentFile->caption());
    switch (result.outcome) {
    case TextMerge::Outcome::InStep:
    case TextMerge::Outcome::Reloaded:
        m_window.setSaveItems(false);
        break;
    case TextMerge::Outcome::Kept:
        break;
    case TextMerge::Outcome::Merged:
        m_window.setSaveItems(true);
        showNotice(QStringLiteral("A change made elsewhere to \"%1\" was merged into the text "
                                  "here.")
                       .arg(name));
        break;
    case TextMerge::Outcome::Conflict: {
        m_window.setSaveItems(false);
        updateListed(m_ui.FileListBox, {result.otherSidePath});
        const QString other =
            ByteText::visible(Listing::captionOf(FsPath::fileName(result.otherSidePath)));
        SystemServices::instance().warning(
            m_window.widget, QStringLiteral("Quillane"),
            QStringLiteral("\"%1\" was changed by another program in the same lines as here. "
                           "The text shown here was saved as \"%1\"; the other program's "
                           "version was kept as the note \"%2\".")
                .arg(name, other));
        break;
    }
    }
}

void LiveNotes::followRename(const QString &from, const QString &to)
{
    const QString fileName = FsPath::fileName(to);
    // Renamed within its notebook into another note: the editor goes along. Moved to another
    // folder or renamed into something that is no note: it is gone from here.
    if (folderOf(to) != folderOf(openNotePath()) || !Listing::matches(fileName, u"*.txt") ||
        !SyncNames::isListed(fileName))
        return;
    // A sync engine that finds the note changed on both devices moves this device's version
    // aside as a conflict copy and puts the other's in its place: the note stays the note, and
    // the other version comes in as a change to it.
    const SyncNames::ConflictCopy copy = SyncNames::conflictCopy(Listing::captionOf(fileName));
    if (copy.isCopy() && copy.original == m_ui.CurrentFile->caption())
        return;
    NoteFile::NoteOrigin origin = m_ui.Memo->origin();
    origin.path = to;
    m_ui.Memo->setOrigin(std::move(origin));
    m_window.showNote(Listing::captionOf(fileName));
    if (m_ui.FileListBox->directory() == folderOf(to)) {
        updateListed(m_ui.FileListBox, {from, to});
        m_ui.FileListBox->selectPath(to);
    }
}

void LiveNotes::openNoteGone()
{
    const QString name = ByteText::visible(m_ui.CurrentFile->caption());
    const QString path = openNotePath();
    if (!m_ui.MemoSave->isEnabled()) {
        m_window.showNoNote(NoteHeader::None);
        updateListed(m_ui.FileListBox, {path});
        return;
    }
    m_saving.writeAgain(path);
    m_window.setSaveItems(false);
    updateListed(m_ui.FileListBox, {path});
    SystemServices::instance().warning(
        m_window.widget, QStringLiteral("Quillane"),
        QStringLiteral("\"%1\" was deleted or moved away by another program while it had "
                       "changes here. The text shown here was kept and saved as \"%1\" again.")
            .arg(name));
}

void LiveNotes::showNotice(const QString &text)
{
    m_notice->setText(text);
    m_notice->adjustSize();
    const QRect area = m_ui.Memo->viewport()->geometry();
    m_notice->setMaximumWidth(area.width());
    m_notice->move(area.right() - m_notice->width() - 4, area.bottom() - m_notice->height() - 4);
    m_notice->show();
    m_notice->raise();
    m_noticeTimer->start(6000);
}
