#pragma once

#include "core/folders.h"
#include "notes/noteeditor.h"
#include "settings/settingspageui.h"
#include "tags/tagtree.h"

#include <QList>
#include <QRect>
#include <QString>
#include <QWidget>

#include <array>

class AlignLayout;
class Dock;
class FileListView;
class MenuToolbar;
class Panel;
class Splitter;
class QAction;
class QKeySequence;
class QFrame;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

// The note header's captions. After a delete "(none)" stands one blank further in than at
// start-up and after a notebook switch; that is how the program has always shown the two, so
// the blank stays.
namespace NoteHeader {
inline const QString Prefix = QStringLiteral(" Filename : ");
inline const QString None = QStringLiteral(" Filename : (none)");
inline const QString AfterDelete = QStringLiteral("  Filename : (none)");
} // namespace NoteHeader

// The hidden directory box: reports the folder the program was started in, read once.
class DirectoryBox : public QWidget
{
    Q_OBJECT
public:
    explicit DirectoryBox(QWidget *parent = nullptr);
    QString directory() const { return m_directory; }

private:
    QString m_directory;
};

// Every control, menu and command item of the main window, named as the program names
// them (each carries its name as objectName). The window's state lives in their flags and
// captions; TForm1 reads and sets them in its handlers.
class Form1Ui : public SettingsPageUi
{
public:
    void setupUi(QWidget *form);

    static constexpr int NotebookCount = Folders::NotebookCount;

    // The window's outer frame as designed, and as the default-settings command sizes it.
    static constexpr QPoint DesignOuterPosition{211, 168};
    static constexpr QSize DesignOuterSize{600, 400};
    // The side panel's width as designed, and as the default-settings command puts it back.
    static constexpr int DesignSidePanelWidth = 177;
    // The new-note bar as designed; it is centred on the window as if it were 370 x 62, not
    // its own size, which puts it a little left of and below the middle as it always was.
    static constexpr QRect DesignNewBar{56, 56, 375, 37};
    static constexpr QSize NewBarCentringSize{370, 62};

    AlignLayout *FormLayout = nullptr;

    Dock *DockTop = nullptr;
    Dock *DockBottom = nullptr;
    Dock *DockLeft = nullptr;
    Dock *DockRight = nullptr;
    MenuToolbar *Toolbar = nullptr;

    Panel *TopBreak = nullptr;
    QFrame *TopBevel = nullptr;
    Panel *CurrentFile = nullptr;
    QLineEdit *Insert = nullptr;

    Panel *SidePanel = nullptr;
    Panel *FileHeader = nullptr;
    Panel *BrowserCP = nullptr;
    QToolButton *BrowserClose = nullptr;
    Panel *SideBreak = nullptr;
    FileListView *FileListBox = nullptr;
    DirectoryBox *Directory = nullptr;
    Panel *TagPanel = nullptr;
    AlignLayout *TagPanelLayout = nullptr;
    FileListView *TagList = nullptr;
    Splitter *Splitter2 = nullptr;
    TagTree *Tags = nullptr;
    Splitter *Splitter1 = nullptr;

    Panel *MemoPanel = nullptr;
    Panel *MemoHeader = nullptr;
    Panel *MemoSP = nullptr;
    QToolButton *MemoSave = nullptr;
    Panel *MemoBreak = nullptr;
    NoteEditor *Memo = nullptr;

    Panel *NewDialog = nullptr;
    QLineEdit *NewName = nullptr;
    QPushButton *NewOK = nullptr;
    QFrame *NewBevel = nullptr;
    QPushButton *NewCancel = nullptr;

    Panel *SettingsPanel = nullptr;

    // Toolbar items, in toolbar order: Quil01, Quil01s, ... Quil10, Quil10s, then the hidden
    // command items.
    std::array<QAction *, NotebookCount> Quil{};
    std::array<QAction *, NotebookCount> QuilSeparator{};
    QAction *NewFileSC = nullptr;
    QAction *SaveFile = nullptr;
    QAction *ShowBrowserSC = nullptr;
    QAction *ShowTagsSC = nullptr;
    QAction *ViewBrowserSC = nullptr;
    QAction *SettingsSC = nullptr;
    QAction *DefaultSC = nullptr;
    QAction *AboutBoxSC = nullptr;
    QAction *SearchSC = nullptr;
    QAction *QuitSC = nullptr;

    QMenu *FilePopUp = nullptr;
    QAction *NewFile = nullptr;
    QAction *DeleteFile = nullptr;
    QAction *DeleteFileSC = nullptr;
    QAction *N2 = nullptr;
    QAction *ShowBrowser = nullptr;
    QAction *ShowTags = nullptr;
    QAction *MemoAutoFocus = nullptr;
    QAction *MemoAutoFocusSC = nullptr;

    QMenu *ToolbarPopup = nullptr;
    QAction *ViewBrowser = nullptr;
    QAction *N1 = nullptr;
    QAction *Settings = nullptr;
    QAction *AboutBox = nullptr;

    QMenu *TagPopUp = nullptr;
    QAction *InsertTag = nullptr;
    QAction *InsertTagSC = nullptr;

private:
    void setupCommands(QWidget *form);
    void setupSidePanel(QWidget *form);
    void setupMemoPanel(QWidget *form);
    void setupNewDialog(QWidget *form);
};
