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
#include "settings/swatches.h"

#include <QAction>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QTreeWidget>

TForm1::TForm1(QWidget *parent) : QWidget(parent)
{
    setupUi(this);
    setAcceptDrops(true);
    connectHandlers();
    runHandler([this] { FormCreate(); });
}

TForm1::~TForm1() = default;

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
}

// --- start-up and window life ---------------------------------------------------------

void TForm1::FormCreate()
{
    Folders::ensureFolders(baseFolder());
    setWindowTitle(TitleText->text());
    pointNoteListAtActiveNotebook();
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
}

void TForm1::SettingsCloseClick()
{
    Toolbar->show();
    Splitter1->show();
    SettingsPanel->hide();
    MemoPanel->show();
    if (ViewBrowser->isChecked())
        SidePanel->show();
    placeTopBreak();
}

void TForm1::placeTopBreak()
{
    // The layout orders each edge by insertion, so the spacer follows the top dock without
    // being given a top coordinate.
    if (Toolbar->dock() == DockTop) {
        FormLayout->setAlign(DockTop, AlignLayout::Top);
        TopBreak->setEnabled(true);
        FormLayout->setAlign(TopBreak, AlignLayout::Top);
        TopBreak->show();
    } else {
        FormLayout->setAlign(TopBreak, AlignLayout::None);
        TopBreak->setEnabled(false);
        FormLayout->setAlign(DockTop, AlignLayout::Top);
        TopBreak->hide();
    }
}

void TForm1::TitleTextChange()
{
    setWindowTitle(TitleText->text());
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
    TColor colour = Colour[row]->colour();
    if (SystemServices::instance().chooseColour(this, colour))
        Colour[row]->setColour(colour);
    applyColour(Preview[row], Colour[row]->colour());
    applyColour(styledControls()[row], Colour[row]->colour());
}

void TForm1::FontClick(int row)
{
    TFont font = Font[row]->storedFont();
    if (SystemServices::instance().chooseFont(this, font))
        Font[row]->setStoredFont(font);
    if (row == 0) {
        // The toolbar's captions are always black once its font has been chosen, even after
        // a cancel; only All Fonts brings back the window text colour.
        TFont black = Font[row]->storedFont();
        black.setColor(clBlack);
        Font[row]->setStoredFont(black);
    }
    applyFont(Preview[row], Font[row]->storedFont());
    applyFont(styledControls()[row], Font[row]->storedFont());
}

void TForm1::ResetColoursClick()
{
    for (int row = 0; row < AppearanceAreaCount; ++row)
        Colour[row]->setColour(AppearanceAreas[row].defaultColour);
    for (int row = 0; row < AppearanceAreaCount; ++row)
        applyColour(Preview[row], AppearanceAreas[row].defaultColour);
    const auto styled = styledControls();
    for (int row = 0; row < AppearanceAreaCount; ++row)
        applyColour(styled[row], AppearanceAreas[row].defaultColour);
}

void TForm1::ResetFontsClick()
{
    const TFont font = TFont::mainWindowFont();
    for (int row = 0; row < AppearanceAreaCount; ++row)
        Font[row]->setStoredFont(font);
    for (int row = 0; row < AppearanceAreaCount; ++row)
        applyFont(Preview[row], font);
    const auto styled = styledControls();
    for (int row = 0; row < AppearanceAreaCount; ++row)
        applyFont(styled[row], font);
}

void TForm1::applyAppearanceAreas()
{
    const auto styled = styledControls();
    for (int row = 0; row < AppearanceAreaCount; ++row)
        applyColour(styled[row], Colour[row]->colour());
    for (int row = 0; row < AppearanceAreaCount; ++row)
        applyFont(styled[row], Font[row]->storedFont());
    for (int row = 0; row < AppearanceAreaCount; ++row)
        applyColour(Preview[row], Colour[row]->colour());
    for (int row = 0; row < AppearanceAreaCount; ++row)
        applyFont(Preview[row], Font[row]->storedFont());
}

// --- about ----------------------------------------------------------------------------

void TForm1::AboutBoxClick()
{
    showAboutBox(this);
}
