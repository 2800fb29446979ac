#include "app/form1.h"

#include "about/aboutbox.h"
#include "app/alignlayout.h"
#include "app/errorbox.h"
#include "app/menutoolbar.h"
#include "app/panel.h"
#include "app/services.h"
#include "app/splitter.h"
#include "core/folders.h"
#include "notes/filelistview.h"
#include "notes/fileops.h"
#include "settings/formstorage.h"

#include <QAction>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QToolButton>
#include <QTreeWidget>

TForm1::TForm1(QWidget *parent) : QWidget(parent)
{
    setupUi(this);
    setAcceptDrops(true);
    // The store binds to the controls before the creation handler runs.
    m_storage = new FormStorage(this);
    connectHandlers();
    runHandler([this] { FormCreate(); });
}

TForm1::~TForm1()
{
    // A second chance for the settings when the save at close did not complete.
    if (!m_storage->saved())
        runHandler([this] { m_storage->SaveSettings(true); });
}

QString TForm1::baseFolder() const
{
    return Directory->directory();
}

void TForm1::runHandler(const std::function<void()> &h)
{
    ErrorBox::guard(this, h);
}

void TForm1::connectHandlers()
{
    for (int n = 0; n < NotebookCount; ++n)
        connect(Quil[n], &QAction::triggered, this, handler([this, n] { QuilClick(n + 1); }));
    connect(SaveFile, &QAction::triggered, this, handler([this] { SaveFileClick(); }));
    connect(MemoSave, &QToolButton::clicked, this, handler([this] { SaveFileClick(); }));

    // about
    connect(AboutBox, &QAction::triggered, this, handler([this] { AboutBoxClick(); }));
    connect(AboutBoxSC, &QAction::triggered, this, handler([this] { AboutBoxClick(); }));
}

// --- start-up and window life ---------------------------------------------------------

void TForm1::FormCreate()
{
    Folders::ensureFolders(baseFolder());
    pointNoteListAtActiveNotebook();
    TagList->setDirectory(Folders::tagPath(baseFolder()));
    if (MemoAutoFocus->isChecked())
        Memo->setFocus();
    else
        FileListBox->setFocus();
    SaveFile->setEnabled(false);
    CurrentFile->setCaption(QString());
    FormLayout->setAlign(SettingsPanel, AlignLayout::Client);
    DeleteFile->setEnabled(!FileListBox->selectedItem().isEmpty());
}

void TForm1::FormActivate()
{
    pointNoteListAtActiveNotebook();
    TagList->setDirectory(Folders::tagPath(baseFolder()));
    SaveFile->setEnabled(false);
    CurrentFile->setCaption(QString());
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
}

void TForm1::FormResize()
{
    // Centred on the outer size, frame included; the division truncates toward zero.
    const QRect outer = frameGeometry();
    NewDialog->move((outer.width() - 370) / 2, (outer.height() - 62) / 2);
}

void TForm1::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    runHandler([this] { FormResize(); });
}

void TForm1::FormClose() {}

void TForm1::closeEvent(QCloseEvent *event)
{
    // The settings go first, so a failing note write cannot keep them from the file.
    runHandler([this] { m_storage->SaveSettings(false); });
    runHandler([this] { FormClose(); });
    event->accept();
}

void TForm1::dragEnterEvent(QDragEnterEvent *event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent *event)
{
    event->acceptProposedAction();
    runHandler([this, event] { dropFiles(event->mimeData()); });
}

void TForm1::dropFiles(const QMimeData *data)
{
    // Files dropped anywhere on the window go to the tag folder, never to a notebook.
    const FileOps::ClipboardFiles files = FileOps::readClipboardData(data);
    if (files.paths.isEmpty())
        return;
    auto &services = SystemServices::instance();
    const QStringList failures = FileOps::bringInto(
        files.paths, Folders::tagPath(baseFolder()), false, [&](const QString &name) {
            return services.question(
                this, QStringLiteral("Confirm"),
                QStringLiteral("A file named \"%1\" already exists in the tag folder. Replace it?")
                    .arg(name));
        });
    if (!failures.isEmpty())
        services.errorMessage(this, QStringLiteral("Copy"), failures.join(QLatin1Char('\n')));
    TagList->relist();
}

// --- notebook folders -----------------------------------------------------------------

void TForm1::pointNoteListAtActiveNotebook()
{
    for (int n = 1; n <= NotebookCount; ++n) {
        if (!Quil[n - 1]->isEnabled())
            FileListBox->setDirectory(Folders::notebookPath(baseFolder(), n));
    }
}

void TForm1::QuilClick(int notebook)
{
    SaveFileClick();
    ViewBrowser->setChecked(true);
    Splitter1->show();
    SidePanel->show();
    {
        // Emptying the editor here is not an edit: no change is signalled.
        const QSignalBlocker quiet(Memo);
        Memo->clear();
    }
    Memo->setEnabled(false);
    CurrentFile->setCaption(QString());
    FileListBox->setDirectory(Folders::notebookPath(baseFolder(), notebook));
    for (int n = 1; n <= NotebookCount; ++n)
        Quil[n - 1]->setEnabled(n != notebook);
    DeleteFile->setEnabled(true);
    DeleteFileSC->setEnabled(true);
    FileListBox->show();
    TagPanel->hide();
    ShowBrowser->setChecked(true);
    ShowTags->setChecked(false);
    ShowTags->setEnabled(false);
    ShowTagsSC->setEnabled(false);
    FileHeader->setCaption(QStringLiteral(" File Browser ..."));
    MemoHeader->setCaption(QStringLiteral(" Filename : (none)"));
    DeleteFile->setEnabled(false);
}

// --- note editing ---------------------------------------------------------------------

void TForm1::SaveFileClick()
{
    pointNoteListAtActiveNotebook();
    if (CurrentFile->caption().isEmpty())
        FileListBox->relist();
    SaveFile->setEnabled(false);
    MemoSave->setEnabled(false);
}

// --- commands -------------------------------------------------------------------------

// --- tags -----------------------------------------------------------------------------

// --- settings -------------------------------------------------------------------------

// --- about ----------------------------------------------------------------------------

void TForm1::AboutBoxClick()
{
    showAboutBox(this);
}
