/*
 * Builds the main window's controls: commands and popup menus, docks, side panel, editor panel,
 * new-note bar and the frame of the settings page. Form1Ui::setupUi drives it; it makes the
 * commands first, because the toolbar is filled from them and the lists take the popup menus as
 * context menus, then makes the panels, and only then lays them out. The steps pass their results
 * on through Form1Ui's members, so none can move ahead of the one that sets the pointers it uses.
 * The helpers in the unnamed namespace create a named object and give it the settings its kind
 * shares.
 */
#include "app/form1ui.h"

#include "core/fspath.h"
#include "notes/filelistview.h"
#include "notes/noteeditor.h"
#include "tags/tagtree.h"
#include "widgets/accessibility.h"
#include "widgets/alignlayout.h"
#include "widgets/commanditems.h"
#include "widgets/focusmarkstyle.h"
#include "widgets/menutoolbar.h"
#include "widgets/panel.h"
#include "widgets/splitter.h"

#include <QAction>
#include <QFrame>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>

#include <limits>

// The folder is read once, when the box is made; a later change of the process's current directory
// does not reach m_directory from here.
DirectoryBox::DirectoryBox(QWidget *parent)
    : QWidget(parent), m_directory(FsPath::currentDirectory())
{
}

namespace {

// Forwards the arguments to T's constructor, so ownership follows from the parent passed among
// them. The toolbar is made without a parent and belongs to nobody until it is handed to the dock.
// Names are read as Latin-1.
template <typename T, typename... Args> T *named(const char *name, Args &&...args)
{
    T *object = new T(std::forward<Args>(args)...);
    object->setObjectName(QLatin1String(name));
    return object;
}

// Callers name only what differs from the defaults: NewFile gives a name and a caption and so is
// visible, enabled, not checkable and without a shortcut. Designated initializers must follow the
// order of declaration, so moving a member here breaks the calls that use it.
struct ItemDescription
{
    const char *name;
    const char *caption;
    QKeySequence keys = {};
    // Read only when the owner is a menu. For an item that waits on the form, setupUi gives the
    // visibility when it adds the item to the toolbar.
    bool visible = true;
    bool enabled = true;
    bool checkable = false;
    bool checked = false;
};

// Makes one command as a child of its owner. With a menu as owner the action is also added to it
// at once, so the order of the calls is the order of the menu.
QAction *item(QWidget *owner, const ItemDescription &desc)
{
    auto *action = named<QAction>(desc.name, QString::fromUtf8(desc.caption), owner);
    if (!desc.keys.isEmpty())
        setCommandShortcut(action, desc.keys);
    action->setEnabled(desc.enabled);
    // Must come before setChecked: only a checkable action can be checked.
    action->setCheckable(desc.checkable);
    action->setChecked(desc.checked);
    if (desc.checkable) {
        // A check mark here only shows a state that the handlers set; a click must not flip
        // it on its own before the handler reads it. Connected first, so it runs first.
        QObject::connect(action, &QAction::triggered, action, [action](bool checked) {
            // Qt has already flipped the mark when triggered arrives. With ShowBrowser checked, a
            // click sends checked = false and this sets it back to true. The blocker keeps the
            // action from announcing that second change through toggled or changed.
            const QSignalBlocker quiet(action);
            action->setChecked(!checked);
        });
    }
    // Toolbar items wait on the form until the toolbar exists; menus take theirs now.
    if (auto *menu = qobject_cast<QMenu *>(owner))
        addCommandItem(menu, action, desc.visible);
    return action;
}

// Follows the same owner rule as item(): on a menu the separator takes its place at once, on the
// form it waits for the toolbar loop in setupUi.
QAction *separator(QWidget *owner, const char *name)
{
    auto *action = named<QAction>(name, owner);
    action->setSeparator(true);
    if (auto *menu = qobject_cast<QMenu *>(owner))
        addCommandItem(menu, action, true);
    return action;
}

// Panels never take the focus, so neither Tab nor a click on a bare panel moves the keys away from
// the control that has them.
Panel *panel(const char *name, QWidget *parent, const QString &caption = {})
{
    auto *p = named<Panel>(name, parent);
    p->setCaption(caption);
    p->setFocusPolicy(Qt::NoFocus);
    return p;
}

// Without a focus policy a click on the button leaves the focus where it was, for instance in the
// editor. The button sits at the top left of its parent and no layout moves it, so the parent must
// be as large as the size given here.
QToolButton *toolButton(const char *name, QWidget *parent, const QString &caption, QSize size)
{
    auto *b = named<QToolButton>(name, parent);
    b->setText(caption);
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus);
    b->setGeometry(QRect(QPoint(0, 0), size));
    return b;
}

// A header: caption at the left, a small panel with one button at its right end.
void header(Panel *head, Panel *buttonPanel, int buttonWidth)
{
    head->setBevels(Panel::Bevel::Raised, Panel::Bevel::Lowered);
    head->setCaptionAlignment(Qt::AlignLeft);
    // The height adds up from the parts: a margin of 2, the button panel's 20 and another margin
    // of 2 make 24. A change to one of them needs the others changed too.
    head->resize(head->width(), 24);
    buttonPanel->setParentColour(true);
    buttonPanel->resize(buttonWidth, 20);
    auto *layout = new AlignLayout(head);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(buttonPanel, AlignLayout::Right);
}

// What a screen reader calls the controls that show no text of their own, or only a
// letter. The headers and the other panels are named by their captions.
void nameForScreenReaders(Form1Ui &ui)
{
    ui.Toolbar->setAccessibleName(QStringLiteral("Notebooks"));
    ui.FileListBox->setAccessibleName(QStringLiteral("Notes"));
    ui.TagList->setAccessibleName(QStringLiteral("Tag files"));
    ui.Tags->setAccessibleName(QStringLiteral("Tags"));
    ui.Memo->setAccessibleName(QStringLiteral("Note text"));
    ui.NewDialog->setAccessibleName(QStringLiteral("New note"));
    ui.NewName->setAccessibleName(QStringLiteral("New note name"));
    ui.BrowserClose->setAccessibleName(QStringLiteral("Hide the side panel"));
    ui.SettingsClose2->setAccessibleName(QStringLiteral("Close the settings"));
    ui.Splitter1->setAccessibleName(QStringLiteral("Side panel width"));
    ui.Splitter2->setAccessibleName(QStringLiteral("Tag file list height"));
}

} // namespace

// Meant to run once on a fresh form: each call makes a new set of controls and overwrites the
// member pointers.
void Form1Ui::setupUi(QWidget *form)
{
    // Before the first control exists: with a screen reader running, Qt makes and keeps a
    // control's accessible interface as soon as the control announces itself.
    Accessibility::install();
    // Before the first control is polished, so none is drawn with a mark that cannot be seen.
    FocusMarkStyle::install();
    form->setObjectName(QStringLiteral("Form1"));
    form->resize(592, 366);
    // For a top-level window move() places the outer frame, title bar included, while the resize
    // above sets the size without the frame.
    form->move(DesignOuterPosition);
    form->setWindowTitle(QStringLiteral("Quillane"));

    // Has to precede the toolbar and the panels: the loop below reads Quil and QuilSeparator, and
    // the context menus set later read ToolbarPopup, FilePopUp and TagPopUp.
    setupCommands(form);

    FormLayout = new AlignLayout(form);

    DockTop = named<Dock>("DockTop", Qt::TopEdge, form);
    Toolbar = named<MenuToolbar>("Toolbar");
    // Each notebook button is followed by its own separator, the last one included: 1, separator,
    // 2, separator, and so on to 10.
    for (int n = 0; n < NotebookCount; ++n) {
        addCommandItem(Toolbar, Quil[n], true);
        addCommandItem(Toolbar, QuilSeparator[n], true);
    }
    // These commands get no button of their own. The false passed here is what hides them, since
    // item() does not use their visible flag while the form owns them.
    for (QAction *hidden : {NewFileSC, SaveFile, ShowBrowserSC, ShowTagsSC, ViewBrowserSC,
                            SettingsSC, DefaultSC, AboutBoxSC, SearchSC, QuitSC})
        addCommandItem(Toolbar, hidden, false);
    DockTop->takeToolbar(Toolbar);
    // Comes after the last item has been added, so that the buttons are made from the full set.
    Toolbar->rebuildButtons();
    setContextMenu(Toolbar, ToolbarPopup);

    TopBreak = panel("TopBreak", form);
    TopBreak->resize(TopBreak->width(), 4);
    TopBevel = named<QFrame>("TopBevel", TopBreak);
    TopBevel->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    TopBevel->resize(TopBevel->width(), 2);
    (new AlignLayout(TopBreak))->addWidget(TopBevel, AlignLayout::Top);

    DockBottom = named<Dock>("DockBottom", Qt::BottomEdge, form);

    CurrentFile = panel("CurrentFile", form);
    CurrentFile->resize(CurrentFile->width(), 28);
    // Hiding the strip hides the Insert edit inside it as well; a line edit that is not shown can
    // still hold text and copy it.
    CurrentFile->hide();
    Insert = named<QLineEdit>("Insert", CurrentFile);
    // It carries whole tags to the clipboard; a line edit would cut them at 32767 characters.
    Insert->setMaxLength(std::numeric_limits<int>::max());

    DockLeft = named<Dock>("DockLeft", Qt::LeftEdge, form);
    setupSidePanel(form);
    Splitter1 = named<Splitter>("Splitter1", Qt::LeftEdge, form);
    Splitter1->resize(3, Splitter1->height());
    DockRight = named<Dock>("DockRight", Qt::RightEdge, form);
    setupMemoPanel(form);
    // Waits until setupMemoPanel has run, because the splitter needs both of its neighbours and
    // MemoPanel does not exist before that.
    Splitter1->setControls(SidePanel, MemoPanel);
    setupNewDialog(form);

    SettingsPanel = panel("SettingsPanel", form);
    SettingsPanel->setGeometry(24, 96, 433, 209);
    SettingsPanel->hide();
    setupSettingsPage(SettingsPanel);

    // Added from the outside in: at the top the dock and then the spacer, at the left the dock,
    // the side panel and then the splitter, which so lies between the two panels it was given.
    // MemoPanel is the Client and takes what the edges leave.
    FormLayout->addWidget(DockTop, AlignLayout::Top);
    FormLayout->addWidget(TopBreak, AlignLayout::Top);
    FormLayout->addWidget(DockBottom, AlignLayout::Bottom);
    FormLayout->addWidget(CurrentFile, AlignLayout::Bottom);
    FormLayout->addWidget(DockLeft, AlignLayout::Left);
    FormLayout->addWidget(SidePanel, AlignLayout::Left);
    FormLayout->addWidget(Splitter1, AlignLayout::Left);
    FormLayout->addWidget(DockRight, AlignLayout::Right);
    FormLayout->addWidget(MemoPanel, AlignLayout::Client);
    // None leaves this bar and the settings panel out of the arrangement: they keep the geometry
    // set for them and float over the other controls.
    FormLayout->addWidget(NewDialog, AlignLayout::None);
    FormLayout->addWidget(SettingsPanel, AlignLayout::None);
    NewDialog->raise();
    // Raised second, so the settings panel lies above the new-note bar wherever the two overlap.
    SettingsPanel->raise();

    // Tab moves between the note list and the editor in the ordinary view; hidden and
    // disabled controls drop out of the chain by themselves.
    QWidget::setTabOrder(FileListBox, TagList);
    // Each call puts its second control right behind its first, so the pairs are given in chain
    // order, each starting with the control the previous one ended on.
    QWidget::setTabOrder(TagList, Tags);
    QWidget::setTabOrder(Tags, Memo);
    QWidget::setTabOrder(Memo, NewName);
    QWidget::setTabOrder(NewName, NewOK);
    QWidget::setTabOrder(NewOK, NewCancel);

    // Runs last because it goes through pointers that the earlier steps set, and each of them must
    // be valid by now.
    nameForScreenReaders(*this);
}

// Actions given the form as owner are the toolbar's, and setupUi adds them to it later; those
// given a menu are in place as soon as they are made.
void Form1Ui::setupCommands(QWidget *form)
{
    // Indexed from 0 while notebooks count from 1: entry 0 is notebook 1 and entry 9 is notebook
    // 10.
    static const char *const quilNames[NotebookCount] = {"Quil01", "Quil02", "Quil03", "Quil04",
                                                         "Quil05", "Quil06", "Quil07", "Quil08",
                                                         "Quil09", "Quil10"};
    static const char *const separatorNames[NotebookCount] = {
        "Quil01s", "Quil02s", "Quil03s", "Quil04s", "Quil05s",
        "Quil06s", "Quil07s", "Quil08s", "Quil09s", "Quil10s"};
    static const char *const captions[NotebookCount] = {"1", "2", "3", "4", "5",
                                                        "6", "7", "8", "9", "10"};
    // The toolbar items live on the form until the toolbar takes them; the menus own theirs.
    for (int n = 0; n < NotebookCount; ++n) {
        // Qt numbers the function keys in sequence, so n = 0 gives Ctrl+F1 and n = 9 gives
        // Ctrl+F10. The disabled button marks the active notebook, so the window starts on
        // notebook 1.
        Quil[n] = item(form, {.name = quilNames[n],
                              .caption = captions[n],
                              .keys = QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_F1 + n)),
                              .enabled = n != 0});
        QuilSeparator[n] = separator(form, separatorNames[n]);
    }
    NewFileSC = item(form, {.name = "NewFileSC",
                            .caption = "New File",
                            .keys = QKeySequence(Qt::CTRL | Qt::Key_N),
                            .visible = false});
    // Starts disabled, as the MemoSave button does, because no note is open yet.
    SaveFile = item(form, {.name = "SaveFile",
                           .caption = "Save",
                           .keys = QKeySequence(Qt::CTRL | Qt::Key_S),
                           .visible = false,
                           .enabled = false});
    ShowBrowserSC = item(form, {.name = "ShowBrowserSC",
                                .caption = "File Browser",
                                .keys = QKeySequence(Qt::CTRL | Qt::Key_F),
                                .visible = false});
    ShowTagsSC = item(form, {.name = "ShowTagsSC",
                             .caption = "Tag Browser",
                             .keys = QKeySequence(Qt::CTRL | Qt::Key_T),
                             .visible = false});
    ViewBrowserSC = item(form, {.name = "ViewBrowserSC",
                                .caption = "View Browser",
                                .keys = QKeySequence(Qt::CTRL | Qt::Key_B),
                                .visible = false});
    SettingsSC = item(form, {.name = "SettingsSC",
                             .caption = "Settings",
                             .keys = QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_S),
                             .visible = false});
    DefaultSC = item(form, {.name = "DefaultSC",
                            .caption = "Default Settings",
                            .keys = QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_D),
                            .visible = false});
    AboutBoxSC = item(form, {.name = "AboutBoxSC",
                             .caption = "About Box",
                             .keys = QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_A),
                             .visible = false});
    // Plain Ctrl+F already belongs to the file browser, hence the added Shift.
    SearchSC = item(form, {.name = "SearchSC",
                           .caption = "Search",
                           .keys = QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F),
                           .visible = false});
    // Ctrl+Q ends a program on the Linux desktop; no other command has it.
    QuitSC = item(form, {.name = "QuitSC",
                         .caption = "Quit",
                         .keys = QKeySequence(Qt::CTRL | Qt::Key_Q),
                         .visible = false});

    FilePopUp = named<QMenu>("FilePopUp", form);
    NewFile = item(FilePopUp, {.name = "NewFile", .caption = "New File ..."});
    DeleteFile =
        item(FilePopUp, {.name = "DeleteFile", .caption = "Delete File?", .enabled = false});
    // The hidden twin carries the key, and the visible entry above shows none. They are separate
    // actions with separate flags: disabling DeleteFile does not disable this one.
    DeleteFileSC = item(FilePopUp, {.name = "DeleteFileSC",
                                    .caption = "Delete File SC?",
                                    .keys = QKeySequence(Qt::Key_Delete),
                                    .visible = false});
    N2 = separator(FilePopUp, "N2");
    // The check marks match the panel as setupSidePanel leaves it: the note list showing and the
    // tag panel hidden, so this one starts checked and ShowTags does not.
    ShowBrowser = item(
        FilePopUp,
        {.name = "ShowBrowser", .caption = "File Browser", .checkable = true, .checked = true});
    ShowTags =
        item(FilePopUp,
             {.name = "ShowTags", .caption = "Tag Browser", .enabled = false, .checkable = true});
    // Not shown in the menu, yet checkable: its check mark serves as the on/off state, while the
    // twin below carries the shortcut.
    MemoAutoFocus = item(FilePopUp, {.name = "MemoAutoFocus",
                                     .caption = "Edit AutoFocus",
                                     .visible = false,
                                     .checkable = true});
    MemoAutoFocusSC = item(FilePopUp, {.name = "MemoAutoFocusSC",
                                       .caption = "Edit AutoFocus SC",
                                       .keys = QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_E),
                                       .visible = false});

    ToolbarPopup = named<QMenu>("ToolbarPopup", form);
    ViewBrowser = item(
        ToolbarPopup,
        {.name = "ViewBrowser", .caption = "View Browser", .checkable = true, .checked = true});
    N1 = separator(ToolbarPopup, "N1");
    Settings = item(ToolbarPopup, {.name = "Settings", .caption = "Settings ..."});
    AboutBox = item(ToolbarPopup, {.name = "AboutBox", .caption = "About ..."});

    TagPopUp = named<QMenu>("TagPopUp", form);
    InsertTag = item(TagPopUp, {.name = "InsertTag", .caption = "Insert Tag"});
    InsertTagSC = item(TagPopUp, {.name = "InsertTagSC",
                                  .caption = "Insert Tag SC",
                                  .keys = QKeySequence(Qt::CTRL | Qt::Key_I),
                                  .visible = false});
}

// Needs FilePopUp and TagPopUp from setupCommands. The note list and the tag panel share one area
// below the header, and one of them is shown at a time.
void Form1Ui::setupSidePanel(QWidget *form)
{
    SidePanel = panel("SidePanel", form);
    SidePanel->resize(DesignSidePanelWidth, SidePanel->height());
    auto *layout = new AlignLayout(SidePanel);

    FileHeader = panel("FileHeader", SidePanel, QStringLiteral(" File Browser ..."));
    BrowserCP = panel("BrowserCP", FileHeader);
    header(FileHeader, BrowserCP, 20);
    BrowserClose = toolButton("BrowserClose", BrowserCP, QStringLiteral("X"), {20, 20});

    SideBreak = panel("SideBreak", SidePanel);
    SideBreak->resize(SideBreak->width(), 2);

    FileListBox = named<FileListView>("FileListBox", SidePanel);
    // The same menu also serves TagList below, so a change to its entries or their flags shows on
    // both lists.
    setContextMenu(FileListBox, FilePopUp);

    Directory = named<DirectoryBox>("Directory", SidePanel);
    Directory->hide();

    TagPanel = panel("TagPanel", SidePanel);
    TagPanel->hide();
    // Kept in a member, unlike the side panel's own layout, so that it can be reached after setup.
    TagPanelLayout = new AlignLayout(TagPanel);
    TagList = named<FileListView>("TagList", TagPanel);
    TagList->setMultiSelect(true);
    // Only the starting height; Splitter2 lies under the list to change it, and Tags gets the rest
    // of the panel.
    TagList->resize(TagList->width(), 129);
    setContextMenu(TagList, FilePopUp);
    Splitter2 = named<Splitter>("Splitter2", Qt::TopEdge, TagPanel);
    Splitter2->resize(Splitter2->width(), 3);
    Tags = named<TagTree>("Tags", TagPanel);
    setContextMenu(Tags, TagPopUp);
    Splitter2->setControls(TagList, Tags);
    TagPanelLayout->addWidget(TagList, AlignLayout::Top);
    TagPanelLayout->addWidget(Splitter2, AlignLayout::Top);
    TagPanelLayout->addWidget(Tags, AlignLayout::Client);

    layout->addWidget(FileHeader, AlignLayout::Top);
    layout->addWidget(SideBreak, AlignLayout::Top);
    // Three Client widgets follow one another here. That works because Directory and TagPanel
    // start hidden; whoever shows the tag panel has to hide the note list.
    layout->addWidget(FileListBox, AlignLayout::Client);
    layout->addWidget(Directory, AlignLayout::Client);
    layout->addWidget(TagPanel, AlignLayout::Client);
}

void Form1Ui::setupMemoPanel(QWidget *form)
{
    MemoPanel = panel("MemoPanel", form);
    auto *layout = new AlignLayout(MemoPanel);

    MemoHeader = panel("MemoHeader", MemoPanel, NoteHeader::None);
    MemoSP = panel("MemoSP", MemoHeader);
    header(MemoHeader, MemoSP, 48);
    MemoSave = toolButton("MemoSave", MemoSP, QStringLiteral("Save"), {48, 20});
    MemoSave->setEnabled(false);

    MemoBreak = panel("MemoBreak", MemoPanel);
    MemoBreak->resize(MemoBreak->width(), 2);

    Memo = named<NoteEditor>("Memo", MemoPanel);
    // The editor is enabled only while it holds a note, and at start it holds none.
    Memo->setEnabled(false);
    // Lines wrap at the editor's width, which is why it can do without a horizontal bar. The
    // vertical bar is always on, so the text width, and with it the wrapping, does not jump when a
    // note outgrows the view.
    Memo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab leaves the editor instead of typing a tab character; without this the tab order set in
    // setupUi would stop here.
    Memo->setTabChangesFocus(true);
    Memo->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);

    layout->addWidget(MemoHeader, AlignLayout::Top);
    layout->addWidget(MemoBreak, AlignLayout::Top);
    layout->addWidget(Memo, AlignLayout::Client);
}

// Placed by fixed coordinates, without a layout: the name ends at 233, OK runs from 240 to 295,
// the line from 303 to 307 and Cancel from 312 to 367. Widening one means moving those to its
// right.
void Form1Ui::setupNewDialog(QWidget *form)
{
    NewDialog = panel("NewDialog", form);
    NewDialog->setBevels(Panel::Bevel::None, Panel::Bevel::Raised);
    NewDialog->setGeometry(DesignNewBar);
    NewDialog->hide();
    NewName = named<QLineEdit>("NewName", NewDialog);
    NewName->setGeometry(8, 8, 225, 21);
    NewOK = named<QPushButton>("NewOK", QStringLiteral("OK"), NewDialog);
    NewOK->setGeometry(240, 8, 55, 21);
    // The name field starts empty, so there is nothing to confirm yet.
    NewOK->setEnabled(false);
    NewBevel = named<QFrame>("NewBevel", NewDialog);
    NewBevel->setFrameStyle(QFrame::VLine | QFrame::Sunken);
    NewBevel->setGeometry(303, 8, 4, 21);
    NewCancel = named<QPushButton>("NewCancel", QStringLiteral("Cancel"), NewDialog);
    NewCancel->setGeometry(312, 8, 55, 21);
}
