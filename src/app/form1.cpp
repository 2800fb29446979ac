#include "app/form1.h"

#include "about/aboutbox.h"
#include "app/livenotes.h"
#include "app/notefinder.h"
#include "app/windowtitle.h"
#include "core/bytetext.h"
#include "core/failure.h"
#include "core/fileops.h"
#include "core/folders.h"
#include "core/fspath.h"
#include "core/listing.h"
#include "core/notefile.h"
#include "core/recoverystore.h"
#include "notes/filelistview.h"
#include "notes/noteeditor.h"
#include "notes/notesaving.h"
#include "notes/recoverykeeper.h"
#include "search/searchwindow.h"
#include "settings/appearancerows.h"
#include "settings/formstorage.h"
#include "settings/swatches.h"
#include "settings/windowplacement.h"
#include "tags/tagtree.h"
#include "widgets/alignlayout.h"
#include "widgets/dialogkeys.h"
#include "widgets/errorbox.h"
#include "widgets/filedrops.h"
#include "widgets/focuscontrol.h"
#include "widgets/menutoolbar.h"
#include "widgets/panel.h"
#include "widgets/services.h"
#include "widgets/shortcutdispatch.h"
#include "widgets/splitter.h"
#include "widgets/toolbarkeyboard.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolButton>

#include <utility>

TForm1::TForm1(QWidget *parent) : QWidget(parent)
{
    setupUi(this);
    // The window takes drops so that a drag over any part of it is delivered; which drops
    // become files in the tag folder is FileDrops' choice.
    setAcceptDrops(true);
    new FileDrops(this, [this](const QMimeData *data) { runHandler([&] { dropFiles(data); }); });
    // The store binds to the controls before the creation handler runs.
    m_storage = new FormStorage(this);
    m_saving = std::make_unique<NoteSaving>(Memo->note(), this);
    m_live = std::make_unique<LiveNotes>(
        *this, *m_saving,
        LiveNotes::Window{this, [this](const std::function<void()> &h) { runHandler(h); },
                          [this](const QString &name) { showNote(name); },
                          [this](const QString &header) { showNoNote(header); },
                          [this](bool enabled) { setSaveItems(enabled); }});
    m_saving->setTakeInChange([this]() -> std::optional<NoteSaving::Open> {
        m_live->catchUp();
        if (!noteOpen())
            return std::nullopt;
        return NoteSaving::Open{openNotePath(), CurrentFile->caption(), MemoSave->isEnabled()};
    });
    connect(m_live->watcher(), &FolderWatcher::changed, this,
            [this](const FolderWatcher::Changes &changes) {
                runHandler([this, &changes] { m_live->FolderChange(changes); });
            });
    m_recovery = std::make_unique<RecoveryKeeper>(
        Memo->note(),
        [this] {
            const QString path = QFileInfo(openNotePath()).absoluteFilePath();
            return RecoveryKeeper::Note{path, QFileInfo(path).dir().dirName(),
                                        CurrentFile->caption()};
        },
        RecoveryStore::defaultFolder());
    m_appearance = std::make_unique<AppearanceRows>(*this, styledControls());
    // The window's design place and size are its outer frame's, whatever frame the window
    // manager draws around it; the settings may put it elsewhere when it is first shown.
    WindowPlacement::FrameFit::fit(this, QRect(DesignOuterPosition, DesignOuterSize));
    connectHandlers();
    runHandler([this] { FormCreate(); });
}

TForm1::~TForm1()
{
    // A second chance for the settings when the save at close did not complete; at the end
    // of a session without a box nobody would answer.
    if (m_sessionEnded && !m_storage->saved()) {
        ErrorBox::unattended([this] { m_storage->SaveSettings(true); });
    } else if (!m_storage->saved()) {
        runHandler([this] { m_storage->SaveSettings(true); });
    }
}

QString TForm1::baseFolder() const
{
    return Directory->directory();
}

void TForm1::runHandler(const std::function<void()> &h)
{
    ErrorBox::guard(this, h);
    ErrorBox::guard(this, [this] { m_live->watchFolders(); });
    // Qt leaves the focus on a control that a handler hid or disabled when nothing else can
    // take it, and keys would then still reach it unseen (Down opening notes from a hidden
    // list, typing into the hidden title box). Checked after every handler, failed ones too.
    keepFocusUsable(this, viewControls());
}

QList<QWidget *> TForm1::viewControls() const
{
    return {Memo, FileListBox, TagList};
}

void TForm1::giveFocusToView()
{
    // Qt would pick the next control in the tab order, which is the list even with a note open.
    for (QWidget *control : viewControls()) {
        if (control->isVisible() && control->isEnabled()) {
            control->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

void TForm1::connectHandlers()
{
    connectNoteHandlers();
    connectWindowHandlers();
}

// Notebooks, notes, tags and search.
void TForm1::connectNoteHandlers()
{
    for (int n = 0; n < NotebookCount; ++n)
        connect(Quil[n], &QAction::triggered, this, handler([this, n] { QuilClick(n + 1); }));

    // note editing
    connect(FileListBox, &FileListView::picked, this, handler([this] { FileListBoxClick(); }));
    connect(Memo, &QPlainTextEdit::textChanged, this, handler([this] { MemoChange(); }));
    connect(SaveFile, &QAction::triggered, this, handler([this] { SaveFileClick(); }));
    connect(MemoSave, &QToolButton::clicked, this, handler([this] { SaveFileClick(); }));

    connect(Memo, &NoteEditor::focusLeft, this, handler([this] { MemoExit(); }));
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) {
                if (state != Qt::ApplicationActive)
                    runHandler([this] { ApplicationDeactivate(); });
            });
    for (QAction *item : {NewFile, NewFileSC})
        connect(item, &QAction::triggered, this, handler([this] { NewFileClick(); }));
    connect(NewName, &QLineEdit::textChanged, this, handler([this] { NewNameChange(); }));
    connect(NewOK, &QPushButton::clicked, this, handler([this] { NewOKClick(); }));
    connect(NewCancel, &QPushButton::clicked, this, handler([this] { NewCancelClick(); }));
    for (QAction *item : {DeleteFile, DeleteFileSC})
        connect(item, &QAction::triggered, this, handler([this] { DeleteFileClick(); }));
    // tags
    for (QAction *item : {ShowBrowser, ShowBrowserSC})
        connect(item, &QAction::triggered, this, handler([this] { ShowBrowserClick(); }));
    for (QAction *item : {ShowTags, ShowTagsSC})
        connect(item, &QAction::triggered, this, handler([this] { ShowTagsClick(); }));
    connect(TagList, &FileListView::picked, this, handler([this] { TagListClick(); }));
    connect(Tags, &TagTree::treeDoubleClicked, this, handler([this] { TagsClick(); }));
    for (QAction *item : {InsertTag, InsertTagSC})
        connect(item, &QAction::triggered, this, handler([this] { TagsClick(); }));
    // search
    connect(FileListBox, &FileListView::searchRequested, this,
            handler([this] { SearchClick(listedNotebook(), false); }));
    connect(TagList, &FileListView::searchRequested, this,
            handler([this] { SearchClick(0, false); }));
    connect(SearchSC, &QAction::triggered, this, handler([this] {
                if (Memo->hasFocus() && !CurrentFile->caption().isEmpty())
                    SearchNoteClick();
                else
                    SearchClick(listedNotebook(), true); // "this notebook" is the one listed
            }));
}

// The settings page, the About box, the toolbar and the window's own commands.
void TForm1::connectWindowHandlers()
{
    // settings
    connect(Settings, &QAction::triggered, this, handler([this] { SettingsClick(); }));
    connect(SettingsSC, &QAction::triggered, this, handler([this] { SettingsClick(); }));
    connect(SettingsClose, &QPushButton::clicked, this, handler([this] { SettingsCloseClick(); }));
    connect(SettingsClose2, &QToolButton::clicked, this, handler([this] { SettingsCloseClick(); }));
    connect(TitleText, &QLineEdit::textChanged, this, handler([this] { TitleTextChange(); }));
    for (int n = 0; n < NotebookCount; ++n)
        connect(QuilText[n], &QLineEdit::textChanged, this,
                handler([this, n] { QuilTextChange(n + 1); }));
    for (int row = 0; row < AppearanceAreaCount; ++row) {
        connect(Colour[row], &ColourSwatch::clicked, this,
                handler([this, row] { ColourClick(row); }));
        connect(Font[row], &FontSwatch::clicked, this, handler([this, row] { FontClick(row); }));
    }
    connect(ResetColours, &QPushButton::clicked, this, handler([this] { ResetColoursClick(); }));
    connect(ResetFonts, &QPushButton::clicked, this, handler([this] { ResetFontsClick(); }));

    // about
    connect(AboutBox, &QAction::triggered, this, handler([this] { AboutBoxClick(); }));
    connect(AboutBoxSC, &QAction::triggered, this, handler([this] { AboutBoxClick(); }));
    // docking
    connect(Toolbar, &MenuToolbar::dockChanged, this, handler([this] { ToolbarDockChanged(); }));
    // commands: keys reach the items through the dispatch; the toolbar's keyboard access
    // is installed after it so that keyboard mode sees its keys first.
    auto *shortcuts = new ShortcutDispatch(this, Toolbar, this);
    new ToolbarKeyboard(Toolbar, shortcuts, this);
    for (QAction *item : {ViewBrowser, ViewBrowserSC})
        connect(item, &QAction::triggered, this, handler([this] { ViewBrowserClick(); }));
    connect(BrowserClose, &QToolButton::clicked, this, handler([this] { BrowserCloseClick(); }));
    for (QAction *item : {MemoAutoFocus, MemoAutoFocusSC})
        connect(item, &QAction::triggered, this, handler([this] { MemoAutoFocusClick(); }));
    connect(DefaultSC, &QAction::triggered, this, handler([this] { DefaultSCClick(); }));
    // As the window manager's close button: the usual close, settings and note written first.
    connect(QuitSC, &QAction::triggered, this, &QWidget::close);
    // The new-note bar and the settings page answer Enter and Esc as the dialogs they stand
    // for.
    new DialogKeys(NewDialog, NewOK, NewCancel);
    new DialogKeys(SettingsPanel, nullptr, SettingsClose2);
}

// --- start-up and window life ---------------------------------------------------------

void TForm1::FormCreate()
{
    Folders::ensureFolders(baseFolder());
    setWindowTitleAsGiven(this, TitleText->text());
    pointNoteListAtActiveNotebook();
    m_createdListing = FileListBox->directory();
    m_createdListingStamp = FileStamp::of(m_createdListing);
    TagList->setDirectory(Folders::tagPath(baseFolder()));
    if (MemoAutoFocus->isChecked())
        Memo->setFocus();
    else
        FileListBox->setFocus();
    SaveFile->setEnabled(false);
    CurrentFile->setCaption(QString());
    FormLayout->setAlign(SettingsPanel, AlignLayout::Client);
    applyAppearanceAreas();
    DeleteFile->setEnabled(!FileListBox->selectedItem().isEmpty());
}

void TForm1::FormActivate()
{
    // With 100,000 notes a second read of the folder FormCreate has just listed would double
    // the time to the first window. The stamp catches names added or removed since; the
    // notebook buttons catch a notebook changed by the restored settings.
    const QString created = std::exchange(m_createdListing, QString());
    const QList<int> active = activeNotebooks();
    const bool fresh = !created.isEmpty() && active.size() == 1 &&
                       created == FileListBox->directory() &&
                       Folders::notebookPath(baseFolder(), active.first()) + u'/' == created &&
                       !changedSince(created, m_createdListingStamp);
    if (!fresh)
        pointNoteListAtActiveNotebook();
    TagList->setDirectory(Folders::tagPath(baseFolder()));
    SaveFile->setEnabled(false);
    CurrentFile->setCaption(QString());
    applyAppearanceAreas();
}

void TForm1::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    // The settings are restored here, before the window first becomes visible; the
    // activation step then sees the restored values. It runs once per run: later
    // activations (after a modal box closes) are not a start-up.
    runHandler([this] { m_storage->RestoreSettings(); });
    runHandler([this] { FormActivate(); });
    refreshEmptyWindowTitle(this);
    // Once the window is on screen, so the message about it has a window to belong to.
    QTimer::singleShot(0, this, [this] { runHandler([this] { recoverLeftovers(); }); });
}

void TForm1::FormResize()
{
    // Centred on the outer size, frame included; the division truncates toward zero.
    const QRect outer = frameGeometry();
    NewDialog->move((outer.width() - NewBarCentringSize.width()) / 2,
                    (outer.height() - NewBarCentringSize.height()) / 2);
}

void TForm1::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    runHandler([this] { FormResize(); });
}

bool TForm1::FormClose()
{
    if (!MemoSave->isEnabled() || !noteOpen())
        return true;
    pointNoteListAtActiveNotebook();
    return settleUnsavedChanges(QStringLiteral("Close the window anyway and lose them?"));
}

void TForm1::closeEvent(QCloseEvent *event)
{
    // The settings go first, so a failing note write cannot keep them from the file.
    runHandler([this] { m_storage->SaveSettings(false); });
    bool mayClose = true;
    runHandler([this, &mayClose] { mayClose = FormClose(); });
    if (mayClose)
        event->accept();
    else
        event->ignore();
}

// --- the end of a session -------------------------------------------------------------

void TForm1::writeUnattended()
{
    // Each write on its own: a settings file that cannot be written must not cost the note.
    ErrorBox::unattended([this] { m_storage->SaveSettings(false); });
    Memo->applyHeldInput();
    if (MemoSave->isEnabled() && !CurrentFile->caption().isEmpty()) {
        ErrorBox::unattended([this] {
            pointNoteListAtActiveNotebook();
            if (m_saving->writeUnattended(openNotePath()))
                setSaveItems(false);
            else
                qWarning("Quillane: \"%s\" was changed or removed by another program; the "
                         "text shown here is kept for recovery at the next start",
                         qPrintable(CurrentFile->caption()));
        });
    }
    m_recovery->flush();
}

void TForm1::endSession()
{
    m_sessionEnded = true;
    writeUnattended();
}

void TForm1::recoverLeftovers()
{
    QString refusal;
    const QList<RecoveryStore::Recovered> recovered =
        RecoveryStore::recoverLeftovers(RecoveryStore::defaultFolder(), baseFolder(), &refusal);
    if (recovered.isEmpty() && refusal.isEmpty())
        return;
    if (!recovered.isEmpty())
        FileListBox->relist();
    SystemServices::instance().warning(this, QStringLiteral("Quillane"),
                                       RecoveryStore::describe(recovered, refusal));
}

void TForm1::dropFiles(const QMimeData *data)
{
    // Files dropped anywhere on the window go to the tag folder, never to a notebook.
    const FileOps::ClipboardFiles files = FileOps::readClipboardData(data);
    if (files.paths.isEmpty() && files.refused.isEmpty())
        return;
    auto &services = SystemServices::instance();
    const QStringList failures =
        FileOps::refusals(files) +
        FileOps::bringInto(
            files.paths, Folders::tagPath(baseFolder()), false, [&](const QString &name) {
                return services.question(
                    this, QStringLiteral("Confirm"),
                    QStringLiteral(
                        "A file named \"%1\" already exists in the tag folder. Replace it?")
                        .arg(name));
            });
    if (!failures.isEmpty())
        services.errorMessage(this, QStringLiteral("Copy"), failures.join(QLatin1Char('\n')));
    TagList->relist();
}

// --- notebook folders -----------------------------------------------------------------

QList<int> TForm1::activeNotebooks() const
{
    QList<int> active;
    for (int n = 1; n <= NotebookCount; ++n) {
        if (!Quil[n - 1]->isEnabled())
            active << n;
    }
    return active;
}

void TForm1::pointNoteListAtActiveNotebook()
{
    // A folder that does not exist leaves the list where it was, so the last of these that
    // exists is the one listed.
    for (const int n : activeNotebooks())
        FileListBox->setDirectory(Folders::notebookPath(baseFolder(), n));
}

void TForm1::QuilClick(int notebook)
{
    SaveFileClick();
    ViewBrowser->setChecked(true);
    Splitter1->show();
    SidePanel->show();
    showNoNote(NoteHeader::None);
    FileListBox->setDirectory(Folders::notebookPath(baseFolder(), notebook));
    for (int n = 1; n <= NotebookCount; ++n)
        Quil[n - 1]->setEnabled(n != notebook);
    showSidePanelPage(false);
    ShowTags->setEnabled(false);
    ShowTagsSC->setEnabled(false);
    DeleteFile->setEnabled(false);
}

// --- note editing ---------------------------------------------------------------------

QString TForm1::openNotePath() const
{
    // The file the note was opened from, by its own bytes: never the list's folder joined
    // with the name, which may by now be another notebook holding a note of that name.
    return Memo->origin().path;
}

bool TForm1::noteOpen() const
{
    // Not the caption: the note ".txt" has an empty name and is open all the same.
    return !openNotePath().isEmpty();
}

QString TForm1::activeNotebookFolder() const
{
    const QList<int> active = activeNotebooks();
    if (active.isEmpty())
        return FileListBox->directory();
    return Folders::notebookPath(baseFolder(), active.last()) + u'/';
}

void TForm1::setSaveItems(bool enabled)
{
    SaveFile->setEnabled(enabled);
    MemoSave->setEnabled(enabled);
    // The copy follows the Save items: kept while there are edits, gone once they are written
    // or let go.
    if (enabled)
        m_recovery->edited();
    else
        m_recovery->settled();
}

void TForm1::FileListBoxClick()
{
    openNoteAt(FileListBox->selectedItem(), FileListBox->selectedCaption());
}

bool TForm1::openNoteAt(const QString &path, const QString &name, const NoteMatch *match)
{
    if (!FsPath::exists(path)) {
        // Gone since it was listed: the list shows that rather than a row that opens nothing.
        FileListBox->refresh();
        return false;
    }
    if (!settleUnsavedChanges(QStringLiteral("Open the note anyway and lose them?")))
        return false;
    Memo->openFile(path);
    showNote(name);
    setSaveItems(false);
    ShowTags->setEnabled(true);
    ShowTagsSC->setEnabled(true);
    DeleteFile->setEnabled(!FileListBox->selectedItem().isEmpty());
    if (MemoAutoFocus->isChecked())
        Memo->setFocus();
    else
        FileListBox->setFocus();
    if (match) {
        activateWindow();
        raise();
        Memo->setFocus(Qt::OtherFocusReason);
        Memo->selectMatch(*match);
    }
    return true;
}

void TForm1::showNote(const QString &name)
{
    Memo->setEnabled(true);
    CurrentFile->setCaption(name);
    MemoHeader->setCaption(NoteHeader::Prefix + ByteText::visible(name));
}

void TForm1::showNoNote(const QString &header)
{
    Memo->clearSilently();
    Memo->setEnabled(false);
    CurrentFile->setCaption(QString());
    MemoHeader->setCaption(header);
}

void TForm1::MemoChange()
{
    setSaveItems(true);
}

void TForm1::SaveFileClick()
{
    pointNoteListAtActiveNotebook();
    if (!noteOpen())
        FileListBox->relist();
    else
        writeOpenNote();
    setSaveItems(false);
}

void TForm1::MemoExit()
{
    try {
        SaveFileClick();
    } catch (const NoteFile::SaveDeclined &) {
        // The user keeps the edits; asking again at every focus change is answer enough.
    }
}

void TForm1::writeOpenNote()
{
    // Keys held while a large note went in belong to this write.
    Memo->applyHeldInput();
    m_live->catchUp();
    if (noteOpen())
        m_saving->write(openNotePath(), CurrentFile->caption(), MemoSave->isEnabled());
}

// --- other programs -------------------------------------------------------------------

void TForm1::ApplicationDeactivate()
{
    if (noteOpen() && (focusWidget() == Memo || MemoSave->isEnabled()))
        MemoExit();
}

bool TForm1::settleUnsavedChanges(const QString &discardQuestion)
{
    Memo->applyHeldInput();
    if (!MemoSave->isEnabled() || !noteOpen())
        return true;
    // Closing, or opening another note, writes the edits as a save does: after taking in what
    // other programs did, so that nothing asks about their change or recreates an old name.
    try {
        m_live->catchUp();
    } catch (const Failure &) {
        // The note could not be written back (its folder gone, say): the settling below meets
        // the same fault, reports it and asks before the edits are let go.
    }
    if (!MemoSave->isEnabled() || !noteOpen())
        return true;
    if (!m_saving->settle(openNotePath(), CurrentFile->caption(), discardQuestion))
        return false;
    setSaveItems(false);
    return true;
}

void TForm1::NewFileClick()
{
    // The bar takes the focus from the editor, which is a focus loss like any other; the
    // editor being disabled first does not count as one by itself.
    if (Memo->hasFocus())
        MemoExit();
    FileListBox->setEnabled(false);
    Memo->setEnabled(false);
    TagList->setEnabled(false);
    Tags->setEnabled(false);
    FormResize();
    NewDialog->show();
    NewDialog->raise();
    NewName->setFocus();
}

void TForm1::NewNameChange()
{
    NewOK->setEnabled(!NewName->text().isEmpty());
}

void TForm1::NewOKClick()
{
    pointNoteListAtActiveNotebook();
    if (!settleUnsavedChanges(QStringLiteral("Create the new note anyway and lose them?")))
        return;
    const QString name = NewName->text();
    // The active notebook's own folder, not the list's: when that folder is missing the list
    // still shows another notebook (or nothing), and a new note must not land there or in
    // the base folder.
    NoteFile::NoteOrigin origin = NoteFile::createEmpty(activeNotebookFolder(), name);
    Memo->clearSilently();
    Memo->setOrigin(std::move(origin));
    showNote(name);
    FileListBox->relist();
    NewName->clear();
    FileListBox->setEnabled(true);
    TagList->setEnabled(true);
    Tags->setEnabled(true);
    Memo->setFocus();
    NewOK->setEnabled(false);
    NewDialog->hide();
}

void TForm1::NewCancelClick()
{
    NewName->clear();
    FileListBox->setEnabled(true);
    TagList->setEnabled(true);
    Tags->setEnabled(true);
    NewOK->setEnabled(false);
    Memo->setEnabled(noteOpen());
    // Back where the keys went before the bar: the open note, or the list.
    const bool hadFocus = NewDialog->isAncestorOf(focusWidget());
    NewDialog->hide();
    if (hadFocus)
        giveFocusToView();
}

void TForm1::DeleteFileClick()
{
    if (!settleUnsavedChanges(QStringLiteral("Delete anyway and lose them?")))
        return;
    FileListBox->deleteSelected();
    showNoNote(NoteHeader::AfterDelete);
    FileListBox->relist();
}

// --- commands -------------------------------------------------------------------------

void TForm1::ViewBrowserClick()
{
    const bool shown = !ViewBrowser->isChecked();
    ViewBrowser->setChecked(shown);
    Splitter1->setVisible(shown);
    SidePanel->setVisible(shown);
}

void TForm1::BrowserCloseClick()
{
    ViewBrowser->setChecked(false);
    Splitter1->hide();
    SidePanel->hide();
}

void TForm1::MemoAutoFocusClick()
{
    // The check mark changes only once the focus has moved: a refused focus leaves it.
    if (MemoAutoFocus->isChecked()) {
        focusControl(FileListBox);
        MemoAutoFocus->setChecked(false);
    } else {
        focusControl(Memo);
        MemoAutoFocus->setChecked(true);
    }
}

void TForm1::DefaultSCClick()
{
    constexpr auto away = Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen;
    const bool leaving = windowState().testAnyFlags(away);
    setWindowState(windowState() & ~away);
    // The outer size counts the frame, which the window manager adds around the client area,
    // and which is thinner on a maximized window: it is measured once the window is normal.
    WindowPlacement::FrameFit::fitSize(this, DesignOuterSize, leaving);
    SidePanel->resize(DesignSidePanelWidth, SidePanel->height());
    FormLayout->invalidate();
}

// --- tags -----------------------------------------------------------------------------

void TForm1::ShowBrowserClick()
{
    if (!ShowBrowser->isChecked())
        showSidePanelPage(false);
}

void TForm1::ShowTagsClick()
{
    if (!ShowTags->isChecked())
        showSidePanelPage(true);
}

void TForm1::showSidePanelPage(bool tags)
{
    // The tag-file list is no place to delete from: its Del is swallowed while these are off.
    DeleteFile->setEnabled(!tags);
    DeleteFileSC->setEnabled(!tags);
    FileListBox->setVisible(!tags);
    TagPanel->setVisible(tags);
    if (tags) {
        // A list height set while the panel was hidden (the settings restore) leaves its
        // layout believing it is current; showing it alone would keep the tree where it was.
        TagPanelLayout->invalidate();
        TagPanelLayout->activate();
    }
    ShowBrowser->setChecked(!tags);
    ShowTags->setChecked(tags);
    FileHeader->setCaption(tags ? QStringLiteral(" Tag Browser ...")
                                : QStringLiteral(" File Browser ..."));
}

void TForm1::TagListClick()
{
    // With several entries selected this is the first in list order, not the one clicked.
    const QString path = TagList->selectedItem();
    if (!FsPath::isFile(path))
        return;
    // A failed load throws past the enabling: the tree keeps whatever state it had.
    Tags->loadFile(path);
    Tags->setEnabled(true);
}

void TForm1::TagsClick()
{
    // Never from an outline older than its file: a tag renamed elsewhere is inserted as the
    // file now says, and one removed there is no longer selected.
    Tags->followFile();
    // With no note open the editor is disabled: there is nothing to insert into and it could
    // not take the focus, so the insertion is refused quietly.
    if (!Tags->hasSelection() || !Memo->isEnabled())
        return;
    const QString text = Tags->selectedTagText();
    // An empty copy would leave the clipboard to whatever the system makes of it; an empty
    // tag changes nothing instead.
    if (text.isEmpty())
        return;
    Insert->setText(text);
    Insert->selectAll();
    // Bytes that were not valid UTF-8 travel to other programs as replacement characters;
    // the note itself gets the tag's own bytes back.
    QGuiApplication::clipboard()->setText(ByteText::displayable(Insert->selectedText()));
    // The tag as the tree holds it, not as the line edit may have made it; insertPlainText
    // would turn U+2029, U+FDD0 and U+FDD1 into line breaks.
    Memo->insertExactly(text);
    focusControl(Memo);
}

// --- settings -------------------------------------------------------------------------

std::array<QWidget *, AppearanceAreaCount> TForm1::styledControls() const
{
    return {Toolbar, FileHeader, MemoHeader, FileListBox, TagList, Tags, Memo};
}

void TForm1::SettingsClick()
{
    TopBreak->hide();
    Toolbar->hide();
    Splitter1->hide();
    SidePanel->hide();
    MemoPanel->hide();
    SettingsPanel->show();
    // Qt leaves the focus on a control whose panel was hidden, so the editor would keep it
    // unseen: the note would not be written and keys would still edit it. The page takes it.
    if (!focusIsUsable(this))
        TitleText->setFocus(Qt::OtherFocusReason);
}

void TForm1::SettingsCloseClick()
{
    Toolbar->show();
    Splitter1->show();
    SettingsPanel->hide();
    MemoPanel->show();
    if (ViewBrowser->isChecked())
        SidePanel->show();
    applyTopSpacerRule();
}

void TForm1::TitleTextChange()
{
    setWindowTitleAsGiven(this, TitleText->text());
}

void TForm1::QuilTextChange(int notebook)
{
    // As typed: "&" marks the button's access key, as it does in the toolbar's own captions.
    // The icon text is set as well, or the button would show the text with its "&" and any
    // trailing "..." stripped.
    QAction *button = Quil[notebook - 1];
    const QString caption = QuilText[notebook - 1]->text();
    button->setText(caption);
    button->setIconText(caption);
}

void TForm1::ColourClick(int row)
{
    m_appearance->chooseColour(this, row);
}

void TForm1::FontClick(int row)
{
    m_appearance->chooseFont(this, row);
}

void TForm1::ResetColoursClick()
{
    m_appearance->resetColours();
}

void TForm1::ResetFontsClick()
{
    m_appearance->resetFonts();
}

void TForm1::applyAppearanceAreas()
{
    m_appearance->applyAll();
}

// --- about ----------------------------------------------------------------------------

void TForm1::AboutBoxClick()
{
    showAboutBox(this);
}

// --- search ---------------------------------------------------------------------------

// The notebook whose folder the note list shows.
int TForm1::listedNotebook() const
{
    for (int n = 1; n <= NotebookCount; ++n) {
        if (FileListBox->directory() == Folders::notebookPath(baseFolder(), n) + QLatin1Char('/'))
            return n;
    }
    return 1;
}

void TForm1::ensureSearchWindow()
{
    if (m_search)
        return;
    m_search = std::make_unique<SearchWindow>();
    connect(m_search.get(), &SearchWindow::openRequested, this, [this](const SearchTarget &target) {
        runHandler([this, target] { SearchResultOpen(target); });
    });
    m_search->setOpenNote([this] { return CurrentFile->caption(); },
                          [this] { return Memo->text(); });
    m_noteFinder = std::make_unique<NoteFinder>(Memo, m_search.get());
}

void TForm1::SearchClick(int notebook, bool allNotebooks)
{
    ensureSearchWindow();
    m_search->searchIn(baseFolder(), notebook,
                       allNotebooks ? SearchWindow::AllNotebooks : SearchWindow::ThisFolder);
}

void TForm1::SearchNoteClick()
{
    ensureSearchWindow();
    QTextCursor cursor = Memo->textCursor();
    if (!cursor.hasSelection())
        cursor.select(QTextCursor::WordUnderCursor);
    QString query = Memo->note()->textBetween(cursor.selectionStart(), cursor.selectionEnd());
    if (query.contains(u'\n'))
        query.clear(); // a query is one line: the box keeps what it had
    m_search->searchIn(baseFolder(), listedNotebook(), SearchWindow::ThisNote, query.trimmed());
}

void TForm1::SearchResultOpen(const SearchTarget &target)
{
    if (target.notebook < 0) { // a place in the open note
        if (CurrentFile->caption().isEmpty())
            return;
        activateWindow();
        raise();
        Memo->setFocus(Qt::OtherFocusReason);
        Memo->selectMatch({{target.line, target.column}, target.length, m_search->query()});
        return;
    }
    const QString path = target.path();
    if (!FsPath::isFile(path)) {
        m_search->reportGone(target);
        return;
    }
    // The lists take no clicks while a new note is being named.
    if (NewDialog->isVisible()) {
        m_search->showMessage(QStringLiteral("Finish or cancel the new note first."));
        return;
    }
    if (SettingsPanel->isVisible())
        SettingsCloseClick();
    if (target.notebook == 0) {
        // Tag files are browsed beside an open note.
        if (!ShowTags->isEnabled()) {
            m_search->showMessage(QStringLiteral("Open a note first to browse its tags."));
            return;
        }
        ShowTagsClick();
        if (!TagList->pickPath(path)) {
            m_search->reportGone(target);
            return;
        }
        activateWindow();
        raise();
        Tags->setFocus(Qt::OtherFocusReason);
        return;
    }
    // A notebook switch writes the open note first, as it always does.
    if (listedNotebook() != target.notebook)
        QuilClick(target.notebook);
    ShowBrowserClick();
    if (!FileListBox->selectPath(path)) {
        m_search->reportGone(target);
        return;
    }
    const NoteMatch match{{target.line, target.column}, target.length, m_search->query()};
    openNoteAt(path, FileListBox->selectedCaption(), &match);
}

// --- docking --------------------------------------------------------------------------

void TForm1::ToolbarDockChanged()
{
    applyTopSpacerRule();
}

void TForm1::applyTopSpacerRule()
{
    // The layout stacks the top edge in insertion order, so DockTop always comes before
    // TopBreak; the top coordinate is set anyway, for whoever reads the geometry before
    // the layout has run.
    if (Toolbar->dock() == DockTop) {
        FormLayout->setAlign(DockTop, AlignLayout::Top);
        TopBreak->setEnabled(true);
        TopBreak->move(TopBreak->x(), Toolbar->height());
        FormLayout->setAlign(TopBreak, AlignLayout::Top);
        TopBreak->show();
    } else {
        FormLayout->setAlign(TopBreak, AlignLayout::None);
        TopBreak->setEnabled(false);
        FormLayout->setAlign(DockTop, AlignLayout::Top);
        TopBreak->hide();
    }
}
