/*
 * Drives the real main window with simulated keys and clicks and checks which commands run, where
 * focus goes and what the window shows. Each case gets a fresh window and settings from the
 * fixture, and named actions report into one shared list when triggered, so a test can compare
 * what ran with what it expected. Most key tests follow one order: bring the window into a state,
 * focus a control, attach a probe to it, send the key, then compare the list and the probe.
 * Attaching the probe last keeps setup keys out of its count. The data tables pair a starting
 * state with an expected outcome, so new cases are mostly new rows.
 */
#include "app/form1.h"
#include "formfixture.h"
#include "keyprobe.h"
#include "notes/filelistview.h"
#include "widgets/commanditems.h"
#include "widgets/menutoolbar.h"
#include "widgets/panel.h"
#include "widgets/shortcutdispatch.h"
#include "widgets/toolbarkeyboard.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <memory>

// The command table at work in the real main window: which key reaches which item from
// where, the toolbar's keyboard access, and the view commands of the window itself.
class TestCommands : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    // Qt Test calls init and cleanup around each data row as well as around each plain test, so
    // rows of one table never see the window another row changed.
    void init();
    void cleanup();

    // Qt Test pairs a slot with the one of the same name plus _data and runs it once for each row
    // that one adds. Renaming one of the two without the other breaks the pairing.
    void dispatchInWindow_data();
    void dispatchInWindow();
    void autoRepeatRunsEveryTime();
    void nothingWhileModalWindowIsOpen();

    void viewBrowserHidesAndRestoresSidePanel();
    void menuClickInvertsCheckMarkOnce();
    void browserCloseHidesSidePanel();
    void memoAutoFocus_data();
    void memoAutoFocus();
    void defaultSizes_data();
    void defaultSizes();
    void contextMenusShowVisibleEntries();

    void altCharacter_data();
    void altCharacter();
    void altOrF10AloneEntersKeyboardMode_data();
    void altOrF10AloneEntersKeyboardMode();
    void keyboardMode_data();
    void keyboardMode();
    void keyboardModeAtSideDockUsesUpDown();
    void keyboardModeEndsOnMouseClick();
    void noKeyboardAccessWhileToolbarHidden();

private:
    template <typename T = QWidget> T *control(const QString &name) const
    {
        // The lookup matches the type as well as the object name, so asking for a QMenu under the
        // name of a plain widget finds nothing. A miss aborts the whole run through qFatal, which
        // is why callers use the result without a null check.
        auto *found = m_form->findChild<T *>(name);
        if (!found)
            qFatal("no control %s", qPrintable(name));
        return found;
    }
    QAction *item(const QString &name) const { return control<QAction>(name); }
    void setState(const QString &state);
    void focus(QWidget *w);
    void press(QKeyCombination keys);
    void setActiveNotebook(int notebook);
    ToolbarKeyboard *keyboard() const { return m_form->findChild<ToolbarKeyboard *>(); }
    QString highlighted() const
    {
        // No highlight gives an empty string, which lets tables write "" for "nothing highlighted"
        // and lets tests derive the expected keyboard mode from whether the name is empty.
        QAction *at = keyboard()->highlighted();
        return at ? at->objectName() : QString();
    }

    // Owns the window and the fake services. The two raw pointers below point into it and are
    // valid only between init and cleanup.
    std::unique_ptr<FormFixture> m_fixture;
    FakeServices *m_services = nullptr;
    TForm1 *m_form = nullptr;
    // Object names of triggered actions in the order they ran. Calling a click handler directly or
    // changing an action's flags adds nothing here.
    QStringList m_ran;
};

void TestCommands::initTestCase()
{
    // Points QStandardPaths at test locations, so the run does not read or write the user's own
    // files there. It has to happen before the first window is created.
    QStandardPaths::setTestModeEnabled(true);
}

void TestCommands::init()
{
    // Each case gets a settings file of its own: the window saves one when it closes.
    m_fixture = std::make_unique<FormFixture>();
    m_services = &m_fixture->services;
    m_form = &m_fixture->create();
    m_ran.clear();
    // Only actions that exist now and have a name are recorded. An action created later in a test
    // would run without showing up in m_ran.
    for (QAction *action : m_form->findChildren<QAction *>()) {
        if (!action->objectName().isEmpty())
            connect(action, &QAction::triggered, this,
                    [this, action] { m_ran << action->objectName(); });
    }
    m_form->show();
    // Focus and key tests need an active window: QApplication::focusWidget() reports a widget only
    // once its window has become active.
    QVERIFY(QTest::qWaitForWindowActive(m_form));
}

void TestCommands::cleanup()
{
    // The borrowed pointers are cleared before the fixture destroys what they point to, so nothing
    // is left dangling between cases.
    m_form = nullptr;
    m_services = nullptr;
    m_fixture.reset();
}

void TestCommands::focus(QWidget *w)
{
    // Focus may change with a delay, so the check below polls. If it fails, it returns from this
    // helper only: the test is marked failed, but the caller's next lines still run.
    w->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), w);
}

void TestCommands::press(QKeyCombination keys)
{
    // Asks for the target at the moment of the key press rather than reusing a stored widget. A
    // command such as Ctrl+B may just have hidden the control that had focus.
    QWidget *target = ShortcutDispatch::keyTarget();
    QVERIFY(target);
    QTest::keyClick(target, keys.key(), keys.keyboardModifiers());
}

void TestCommands::setActiveNotebook(int notebook)
{
    // The active notebook is the one whose action is disabled. Notebooks count from 1 and the
    // array from 0, so setActiveNotebook(3) disables Quil[2], the action named Quil03, and enables
    // the others. Nothing is triggered, so m_ran stays as it was.
    for (int n = 1; n <= TForm1::NotebookCount; ++n)
        m_form->Quil[n - 1]->setEnabled(n != notebook);
}

// The states the table starts from, set up as the handlers of the other areas leave them.
void TestCommands::setState(const QString &state)
{
    auto *memo = control<QPlainTextEdit>(QStringLiteral("Memo"));
    if (state == QLatin1String("noteOpen") || state == QLatin1String("modified")) {
        memo->setEnabled(true);
        if (state == QLatin1String("modified")) {
            item(QStringLiteral("SaveFile"))->setEnabled(true);
            control(QStringLiteral("MemoSave"))->setEnabled(true);
        }
    } else if (state == QLatin1String("notebook3")) {
        setActiveNotebook(3);
        memo->setEnabled(true);
    } else if (state == QLatin1String("tagBrowser")) {
        // Both the menu entry and its SC twin are switched off, since they are separate actions.
        // The row that presses Del in the tag-file list relies on this: the command cannot run,
        // yet the key must not reach the list.
        item(QStringLiteral("DeleteFile"))->setEnabled(false);
        item(QStringLiteral("DeleteFileSC"))->setEnabled(false);
        control(QStringLiteral("FileListBox"))->hide();
        control(QStringLiteral("TagPanel"))->show();
        control(QStringLiteral("Tags"))->setEnabled(true);
        memo->setEnabled(true);
    } else if (state == QLatin1String("newNote")) {
        control(QStringLiteral("NewDialog"))->show();
    } else if (state == QLatin1String("settingsPage")) {
        for (const char *name : {"TopBreak", "Toolbar", "Splitter1", "SidePanel", "MemoPanel"})
            control(QLatin1String(name))->hide();
        auto *page = control(QStringLiteral("SettingsPanel"));
        // The page owns the field through its parent, so it goes away with the window. Its object
        // name lets the table refer to it as a focus target like the built-in controls.
        auto *field = new QLineEdit(page);
        field->setObjectName(QStringLiteral("SettingsField"));
        page->show();
        field->show();
    } else if (state == QLatin1String("toolbarHidden")) {
        control(QStringLiteral("Toolbar"))->hide();
    } else {
        // "start" leaves the window as the fixture created it. Any other name that gets this far
        // fails the comparison, so a misspelled state in a table is reported instead of quietly
        // testing the start state.
        QCOMPARE(state, QStringLiteral("start"));
    }
}

// --- dispatch ----------------------------------------------------------------------------

void TestCommands::dispatchInWindow_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("focus");
    QTest::addColumn<QKeyCombination>("keys");
    QTest::addColumn<QString>("ran");
    // True means the focused control must not see the key press. Together with "ran" this
    // separates three outcomes: a command ran, the key was swallowed without a command, or the key
    // went on to the control.
    QTest::addColumn<bool>("consumed");

    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    const Qt::KeyboardModifiers ctrlAlt = Qt::ControlModifier | Qt::AltModifier;
    // Takes plain C strings to keep the rows short and converts them to the column types. The
    // values must be streamed in the order the columns were added.
    const auto row = [](const char *name, const char *state, const char *focus,
                        QKeyCombination keys, const char *ran, bool consumed) {
        QTest::newRow(name) << QString::fromLatin1(state) << QString::fromLatin1(focus) << keys
                            << QString::fromLatin1(ran) << consumed;
    };
    row("Del in the note list deletes", "start", "FileListBox", Qt::Key_Delete, "DeleteFileSC",
        true);
    // The one row where nothing runs and the key is still consumed. Compare Ctrl+S without changes
    // below, where the key is passed on to the editor.
    row("Del in the tag-file list is swallowed", "tagBrowser", "TagList", Qt::Key_Delete, "", true);
    row("Del in the editor is typing", "noteOpen", "Memo", Qt::Key_Delete, "", false);
    row("Del in the tag tree is the tree's", "tagBrowser", "Tags", Qt::Key_Delete, "", false);
    row("Shift+Del stays the list's own", "start", "FileListBox",
        QKeyCombination(Qt::ShiftModifier, Qt::Key_Delete), "", false);
    // The same key gives three results in three places: a command in the tag tree, and an ordinary
    // key press in the editor and in the note list. The focused control decides.
    row("Ctrl+I in the tag tree inserts", "tagBrowser", "Tags", ctrl | Qt::Key_I, "InsertTagSC",
        true);
    row("Ctrl+I in the editor is no command", "noteOpen", "Memo", ctrl | Qt::Key_I, "", false);
    row("Ctrl+I in the note list is no command", "start", "FileListBox", ctrl | Qt::Key_I, "",
        false);
    row("Ctrl+S without changes reaches the editor", "noteOpen", "Memo", ctrl | Qt::Key_S, "",
        false);
    row("Ctrl+S with changes saves", "modified", "Memo", ctrl | Qt::Key_S, "SaveFile", true);
    row("Ctrl+F3 switches notebooks", "start", "FileListBox", ctrl | Qt::Key_F3, "Quil03", true);
    // Notebook 3 is active, so its action is disabled and Ctrl+F3 passes through to the editor.
    // The next row shows the same for notebook 1, which is the active one in the start state.
    row("Ctrl+F3 in notebook 3 reaches the editor", "notebook3", "Memo", ctrl | Qt::Key_F3, "",
        false);
    row("Ctrl+F1 in notebook 1 reaches the note list", "start", "FileListBox", ctrl | Qt::Key_F1,
        "", false);
    row("Ctrl+N in the note list is the command", "start", "FileListBox", ctrl | Qt::Key_N,
        "NewFileSC", true);
    row("Ctrl+F in the note list", "start", "FileListBox", ctrl | Qt::Key_F, "ShowBrowserSC", true);
    // The shortcut has its own action, ShowTagsSC, apart from the menu entry ShowTags, so greying
    // the entry does not stop the key.
    row("Ctrl+T works while its menu entry is greyed", "start", "FileListBox", ctrl | Qt::Key_T,
        "ShowTagsSC", true);
    row("Ctrl+Alt+E in the note list", "start", "FileListBox", ctrlAlt | Qt::Key_E,
        "MemoAutoFocusSC", true);
    row("Ctrl+Alt+E in the tag-file list", "tagBrowser", "TagList", ctrlAlt | Qt::Key_E,
        "MemoAutoFocusSC", true);
    row("Ctrl+Alt+E in the editor is no command", "noteOpen", "Memo", ctrlAlt | Qt::Key_E, "",
        false);
    row("Ctrl+Alt+D in the editor", "noteOpen", "Memo", ctrlAlt | Qt::Key_D, "DefaultSC", true);
    row("Ctrl+Alt+A in the tag tree", "tagBrowser", "Tags", ctrlAlt | Qt::Key_A, "AboutBoxSC",
        true);
    row("Ctrl+F2 in the new-note name box", "newNote", "NewName", ctrl | Qt::Key_F2, "Quil02",
        true);
    row("Ctrl+B on the settings page", "settingsPage", "SettingsField", ctrl | Qt::Key_B,
        "ViewBrowserSC", true);
    // Hiding the toolbar takes away its keyboard access, as noKeyboardAccessWhileToolbarHidden
    // checks, but command shortcuts must go on working.
    row("Ctrl+Alt+S with the toolbar hidden", "toolbarHidden", "FileListBox", ctrlAlt | Qt::Key_S,
        "SettingsSC", true);
    const Qt::KeyboardModifiers ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
    row("Ctrl+Shift+F in the editor searches", "noteOpen", "Memo", ctrlShift | Qt::Key_F,
        "SearchSC", true);
    row("Ctrl+Shift+F in the tag tree searches", "tagBrowser", "Tags", ctrlShift | Qt::Key_F,
        "SearchSC", true);
    row("Ctrl+Shift+F in the new-note name box", "newNote", "NewName", ctrlShift | Qt::Key_F,
        "SearchSC", true);
    row("Ctrl+Q in the tag tree quits", "tagBrowser", "Tags", ctrl | Qt::Key_Q, "QuitSC", true);
    row("Ctrl+Q on the settings page quits", "settingsPage", "SettingsField", ctrl | Qt::Key_Q,
        "QuitSC", true);
    row("F3 in the note list is the list's own", "start", "FileListBox", Qt::Key_F3, "", false);
}

void TestCommands::dispatchInWindow()
{
    QFETCH(QString, state);
    QFETCH(QString, focus);
    QFETCH(QKeyCombination, keys);
    QFETCH(QString, ran);
    QFETCH(bool, consumed);

    setState(state);
    QWidget *target = control(focus);
    // The local variable "focus" fetched above hides the method of the same name, so the call has
    // to go through this.
    this->focus(target);
    KeyProbe probe(target);
    // A command that opens a modal box waits in it; close the box from inside its loop.
    if (ran.contains(QLatin1String("AboutBox")))
        QTimer::singleShot(0, [] {
            // The timer is queued before the key is sent and fires inside the box's own event
            // loop. Without it keyClick would not return until someone closed the box by hand.
            if (QWidget *box = QApplication::activeModalWidget())
                box->close();
        });
    QTest::keyClick(target, keys.key(), keys.keyboardModifiers());
    // Comparing the whole joined list also catches a command that runs twice: "SaveFile,SaveFile"
    // would not equal "SaveFile".
    QCOMPARE(m_ran.join(QLatin1Char(',')), ran);
    QCOMPARE(probe.presses, consumed ? 0 : 1);
}

void TestCommands::autoRepeatRunsEveryTime()
{
    // Holding Ctrl+B flips the side panel with every repeat of the key.
    auto *side = control(QStringLiteral("SidePanel"));
    QWidget *target = control(QStringLiteral("FileListBox"));
    focus(target);
    KeyProbe probe(target);
    // Only a press is sent, with no release, so the key counts as held while the repeats follow.
    QTest::keyPress(target, Qt::Key_B, Qt::ControlModifier);
    QVERIFY(side->isHidden());
    target = ShortcutDispatch::keyTarget();
    for (int repeat = 1; repeat <= 3; ++repeat) {
        // The last argument marks the event as an auto-repeat, so it is built and sent by hand
        // instead of through QTest::keyPress.
        QKeyEvent held(QEvent::KeyPress, Qt::Key_B, Qt::ControlModifier, QString(), true);
        QApplication::sendEvent(ShortcutDispatch::keyTarget(), &held);
        // The first press hid the panel, so repeat 1 shows it, repeat 2 hides it and repeat 3
        // shows it again. That makes four runs in total and leaves the check mark set.
        QCOMPARE(side->isHidden(), repeat % 2 == 0);
    }
    QCOMPARE(m_ran.count(QStringLiteral("ViewBrowserSC")), 4);
    QCOMPARE(probe.presses, 0);
    QVERIFY(item(QStringLiteral("ViewBrowser"))->isChecked());
}

void TestCommands::nothingWhileModalWindowIsOpen()
{
    QWidget *list = control(QStringLiteral("FileListBox"));
    focus(list);
    {
        // The inner scope destroys the box before the wait for the main window further down. It is
        // opened with show() rather than exec(), so the test keeps control while the box is up.
        QDialog box(m_form);
        box.setModal(true);
        box.show();
        QVERIFY(QTest::qWaitForWindowActive(&box));
        QVERIFY(QApplication::activeModalWidget() == &box);
        // Even a key delivered straight to the main window's control runs nothing.
        for (QKeyCombination keys :
             {Qt::ControlModifier | Qt::Key_B, QKeyCombination(Qt::Key_Delete),
              Qt::ControlModifier | Qt::AltModifier | Qt::Key_A})
            QTest::keyClick(list, keys.key(), keys.keyboardModifiers());
        QVERIFY(m_ran.isEmpty());
    }
    QVERIFY(QTest::qWaitForWindowActive(m_form));
    focus(list);
    // The same key works again once the box is gone. This shows that the silence before came from
    // the modal window and not from a wrong target or a missing shortcut.
    QTest::keyClick(list, Qt::Key_B, Qt::ControlModifier);
    QCOMPARE(m_ran, QStringList{QStringLiteral("ViewBrowserSC")});
}

// --- view commands -----------------------------------------------------------------------

void TestCommands::viewBrowserHidesAndRestoresSidePanel()
{
    auto *side = control(QStringLiteral("SidePanel"));
    auto *splitter = control(QStringLiteral("Splitter1"));
    auto *memoPanel = control(QStringLiteral("MemoPanel"));
    QAction *check = item(QStringLiteral("ViewBrowser"));
    // A width of 220 differs from the default of 177 that defaultSizes expects, so a panel that
    // came back at its default width would fail the comparison below.
    side->resize(220, side->height());
    // Forces the layout to run now, so the two rectangles recorded next are final and not those
    // from before the resize.
    m_form->FormLayout->invalidate();
    m_form->FormLayout->activate();
    const QRect sideBefore = side->geometry();
    const QRect memoBefore = memoPanel->geometry();
    focus(control(QStringLiteral("FileListBox")));

    press(Qt::ControlModifier | Qt::Key_B);
    QVERIFY(side->isHidden());
    QVERIFY(splitter->isHidden());
    QVERIFY(!check->isChecked());
    // QRect::right() is the last pixel inside the rectangle, so the neighbour starts one further
    // on. For a dock at x 0 with width 0, right() is -1 and the editor panel must start at 0.
    QTRY_COMPARE(memoPanel->x(), control(QStringLiteral("DockLeft"))->geometry().right() + 1);

    press(Qt::ControlModifier | Qt::Key_B);
    QVERIFY(check->isChecked());
    QTRY_COMPARE(side->geometry(), sideBefore);
    QCOMPARE(splitter->x(), side->geometry().right() + 1);
    QCOMPARE(memoPanel->geometry(), memoBefore);
}

void TestCommands::menuClickInvertsCheckMarkOnce()
{
    // A click on the checked "View Browser" entry hides the side panel: the entry's check
    // mark must not have flipped before the handler reads it.
    auto *menu = control<QMenu>(QStringLiteral("ToolbarPopup"));
    QAction *entry = item(QStringLiteral("ViewBrowser"));
    auto *side = control(QStringLiteral("SidePanel"));
    // The panel starts out shown, so the first click must hide it and the second must bring it
    // back. The check mark has to agree with the panel both times.
    for (bool shownAfter : {false, true}) {
        menu->popup(m_form->mapToGlobal(QPoint(20, 20)));
        QTRY_VERIFY(menu->isVisible());
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(entry).center());
        // The menu must have closed before the next round opens it again.
        QTRY_VERIFY(!menu->isVisible());
        QCOMPARE(entry->isChecked(), shownAfter);
        QCOMPARE(side->isHidden(), !shownAfter);
    }
    // One trigger for each click, recorded under the menu entry's name and not under
    // ViewBrowserSC, the name the shortcut leaves.
    QCOMPARE(m_ran.count(QStringLiteral("ViewBrowser")), 2);
}

void TestCommands::browserCloseHidesSidePanel()
{
    auto *close = control<QToolButton>(QStringLiteral("BrowserClose"));
    QTest::mouseClick(close, Qt::LeftButton);
    QVERIFY(control(QStringLiteral("SidePanel"))->isHidden());
    QVERIFY(control(QStringLiteral("Splitter1"))->isHidden());
    QVERIFY(!item(QStringLiteral("ViewBrowser"))->isChecked());
    // The check mark was cleared, so Ctrl+B shows the panel again.
    focus(control(QStringLiteral("FileListBox")));
    // Runs the pending layout at once, so the shortcut starts from a window already laid out
    // without the side panel.
    m_form->FormLayout->activate();
    press(Qt::ControlModifier | Qt::Key_B);
    QVERIFY(!control(QStringLiteral("SidePanel"))->isHidden());
    QVERIFY(item(QStringLiteral("ViewBrowser"))->isChecked());
}

void TestCommands::memoAutoFocus_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("from");
    QTest::addColumn<bool>("checkedBefore");
    QTest::addColumn<QString>("focusAfter");
    QTest::addColumn<bool>("checkedAfter");
    // True when the command must be refused with an error message. In those rows focus and option
    // must end as they began.
    QTest::addColumn<bool>("fails");

    QTest::newRow("editor disabled: refused, option stays off")
        << "start"
        << "FileListBox" << false << "FileListBox" << false << true;
    QTest::newRow("note open: focus into the editor, option on")
        << "noteOpen"
        << "FileListBox" << false << "Memo" << true << false;
    QTest::newRow("off again from the note list")
        << "noteOpen"
        << "FileListBox" << true << "FileListBox" << false << false;
    // Turning the option off would send focus back to the note list, which the tag browser has
    // hidden. The refusal must therefore leave the option on.
    QTest::newRow("note list hidden: refused, option stays on")
        << "tagBrowser"
        << "TagList" << true << "TagList" << true << true;
    QTest::newRow("on from the tag-file list") << "tagBrowser"
                                               << "TagList" << false << "Memo" << true << false;
    // Here the editor itself is enabled and only its panel is hidden, so the refusal must take
    // hidden parents into account.
    QTest::newRow("editor's panel hidden: refused")
        << "memoPanelHidden"
        << "FileListBox" << false << "FileListBox" << false << true;
}

void TestCommands::memoAutoFocus()
{
    QFETCH(QString, state);
    QFETCH(QString, from);
    QFETCH(bool, checkedBefore);
    QFETCH(QString, focusAfter);
    QFETCH(bool, checkedAfter);
    QFETCH(bool, fails);

    // This state belongs to this test alone. setState does not know the name and would report it
    // as a failure.
    if (state == QLatin1String("memoPanelHidden")) {
        control(QStringLiteral("Memo"))->setEnabled(true);
        control(QStringLiteral("MemoPanel"))->hide();
    } else {
        setState(state);
    }
    // setChecked does not emit triggered, so this sets the starting mark without running the
    // command.
    item(QStringLiteral("MemoAutoFocus"))->setChecked(checkedBefore);
    focus(control(from));
    press(Qt::ControlModifier | Qt::AltModifier | Qt::Key_E);

    // Compares the whole list, so a second error message fails as well as a missing one.
    QCOMPARE(m_services->errors,
             fails ? QStringList{QStringLiteral("Cannot focus a disabled or invisible window.")}
                   : QStringList{});
    QCOMPARE(QApplication::focusWidget(), control(focusAfter));
    QCOMPARE(item(QStringLiteral("MemoAutoFocus"))->isChecked(), checkedAfter);
}

void TestCommands::defaultSizes_data()
{
    QTest::addColumn<bool>("maximized");
    QTest::addColumn<bool>("sidePanelShown");

    QTest::newRow("normal window") << false << true;
    QTest::newRow("maximized window") << true << true;
    QTest::newRow("side panel hidden") << false << false;
}

void TestCommands::defaultSizes()
{
    QFETCH(bool, maximized);
    QFETCH(bool, sidePanelShown);

    auto *side = control(QStringLiteral("SidePanel"));
    // The starting values all differ from the defaults checked below: 800 by 500 against 600 by
    // 400, and a side panel of 260 against 177. A command that did nothing could not pass.
    m_form->move(100, 80);
    m_form->resize(800, 500);
    side->resize(260, side->height());
    // Moving a top-level window may take effect late, so the position is recorded only once it has
    // arrived. The command must keep it, even when the window was maximized in between.
    QTRY_COMPARE(m_form->frameGeometry().topLeft(), QPoint(100, 80));
    const QPoint position = m_form->frameGeometry().topLeft();
    if (!sidePanelShown)
        m_form->BrowserCloseClick();
    if (maximized) {
        m_form->showMaximized();
        QTRY_VERIFY(m_form->isMaximized());
        // Makes sure the maximized window is not already the default size, as the size check below
        // would then prove nothing.
        QVERIFY(m_form->frameGeometry().size() != QSize(600, 400));
    }
    QVERIFY(QTest::qWaitForWindowActive(m_form));
    press(Qt::ControlModifier | Qt::AltModifier | Qt::Key_D);

    QCOMPARE(m_ran, QStringList{QStringLiteral("DefaultSC")});
    QTRY_COMPARE(m_form->windowState(), Qt::WindowNoState);
    // The size includes the window frame, so the client area is smaller than 600 by 400 where the
    // platform draws a title bar and borders.
    QTRY_COMPARE(m_form->frameGeometry().size(), QSize(600, 400));
    QCOMPARE(m_form->frameGeometry().topLeft(), position);
    QCOMPARE(side->width(), 177);
    QCOMPARE(side->isHidden(), !sidePanelShown);
    if (!sidePanelShown) {
        // The width was set while the panel was hidden. Showing it again and running the layout
        // checks that the 177 survives and the old 260 does not come back.
        m_form->ViewBrowserClick();
        m_form->FormLayout->activate();
        QCOMPARE(side->width(), 177);
    }
}

namespace {

// A right click as the window system delivers it: the button, then the context-menu request.
void rightClick(QWidget *w, QPoint at)
{
    QTest::mouseClick(w, Qt::RightButton, {}, at);
    // The request carries the same point twice, in the widget's coordinates and in global ones,
    // and the two must agree.
    QContextMenuEvent request(QContextMenuEvent::Mouse, at, w->mapToGlobal(at));
    QApplication::sendEvent(w, &request);
}

} // namespace

void TestCommands::contextMenusShowVisibleEntries()
{
    // Goes by geometry because a hidden entry takes up no room in the menu. The names come out in
    // the order of the entries, so the comparisons below check the order too.
    const auto shownEntries = [](const QMenu *menu) {
        QStringList names;
        for (QAction *entry : commandItems(menu)) {
            if (!menu->actionGeometry(entry).isEmpty())
                names << entry->objectName();
        }
        return names;
    };
    auto *filePopUp = control<QMenu>(QStringLiteral("FilePopUp"));
    // Mouse events in a scrolling view arrive at its viewport, so the click goes there and not to
    // the list widget itself.
    QWidget *list = control<FileListView>(QStringLiteral("FileListBox"))->viewport();
    rightClick(list, QPoint(30, 30));
    QTRY_VERIFY(filePopUp->isVisible());
    QCOMPARE(shownEntries(filePopUp),
             QStringList({"NewFile", "DeleteFile", "N2", "ShowBrowser", "ShowTags"}));

    // A check mark and greyed text are drawn from the entries' flags.
    const auto look = [](QMenu *menu, QAction *entry) {
        return menu->grab(menu->actionGeometry(entry)).toImage();
    };
    QAction *showBrowser = item(QStringLiteral("ShowBrowser"));
    QAction *deleteFile = item(QStringLiteral("DeleteFile"));
    // Both pictures are taken before the flags change. The test depends on the entry being checked
    // and the other being greyed at this point, since otherwise nothing would change and the waits
    // below would run out.
    const QImage checked = look(filePopUp, showBrowser);
    const QImage greyed = look(filePopUp, deleteFile);
    showBrowser->setChecked(false);
    deleteFile->setEnabled(true);
    QTRY_VERIFY(look(filePopUp, showBrowser) != checked);
    QTRY_VERIFY(look(filePopUp, deleteFile) != greyed);
    filePopUp->close();

    auto *toolbarPopup = control<QMenu>(QStringLiteral("ToolbarPopup"));
    auto *toolbar = control<MenuToolbar>(QStringLiteral("Toolbar"));
    rightClick(toolbar, QPoint(toolbar->width() - 5, 5));
    QTRY_VERIFY(toolbarPopup->isVisible());
    QCOMPARE(shownEntries(toolbarPopup),
             QStringList({"ViewBrowser", "N1", "Settings", "AboutBox"}));
    toolbarPopup->close();

    // The hidden toolbar items have no button.
    for (QToolButton *button : toolbar->buttons())
        QVERIFY(button->defaultAction()->objectName().startsWith(QLatin1String("Quil")));
    // Together with the name check above, this shows that each notebook has a button and that no
    // other item got one.
    QCOMPARE(toolbar->buttons().size(), TForm1::NotebookCount);
}

// --- toolbar keyboard access -------------------------------------------------------------

void TestCommands::altCharacter_data()
{
    QTest::addColumn<int>("activeNotebook");
    QTest::addColumn<QString>("caption3");
    QTest::addColumn<QKeyCombination>("keys");
    QTest::addColumn<QString>("clicked");
    QTest::addColumn<QString>("highlighted");
    QTest::addColumn<int>("beeps");
    QTest::addColumn<bool>("consumed");

    const Qt::KeyboardModifiers alt = Qt::AltModifier;
    // Captions without a mark answer to their first character, so both "1" and "10" answer to
    // Alt+1. With notebook 1 active only 10 is enabled, and a single enabled answer is clicked at
    // once.
    QTest::newRow("Alt+1 with notebook 1 active clicks 10")
        << 1 << "3" << (alt | Qt::Key_1) << "Quil10"
        << "" << 0 << true;
    QTest::newRow("Alt+1 with notebook 10 active clicks 1")
        << 10 << "3" << (alt | Qt::Key_1) << "Quil01"
        << "" << 0 << true;
    // With two enabled answers nothing is clicked. The first is highlighted and keyboard mode
    // begins, so the user can choose.
    QTest::newRow("Alt+1 with both enabled highlights 1") << 5 << "3" << (alt | Qt::Key_1) << ""
                                                          << "Quil01" << 0 << true;
    QTest::newRow("Alt+2 clicks 2") << 1 << "3" << (alt | Qt::Key_2) << "Quil02"
                                    << "" << 0 << true;
    QTest::newRow("Alt+5 on the active notebook beeps") << 5 << "3" << (alt | Qt::Key_5) << ""
                                                        << "" << 1 << true;
    QTest::newRow("no caption answers: beep") << 1 << "3" << (alt | Qt::Key_X) << ""
                                              << "" << 1 << true;
    // The minus key is consumed like a failed accelerator but without a beep. Alt+Space below is
    // not consumed at all.
    QTest::newRow("Alt+minus is silent") << 1 << "3" << (alt | Qt::Key_Minus) << ""
                                         << "" << 0 << true;
    QTest::newRow("Alt+Space is left to the system") << 1 << "3" << (alt | Qt::Key_Space) << ""
                                                     << "" << 0 << false;
    QTest::newRow("marked accelerator, case ignored")
        << 1 << "&Work" << (alt | Qt::Key_W) << "Quil03"
        << "" << 0 << true;
    // With "W&ork" the accelerator is "o", so Alt+W finds no answer and beeps, although the
    // caption starts with W.
    QTest::newRow("a mark moves the accelerator off the first character")
        << 1 << "W&ork" << (alt | Qt::Key_W) << ""
        << "" << 1 << true;
    QTest::newRow("Ctrl+Alt is no accelerator")
        << 1 << "&Work" << (Qt::ControlModifier | alt | Qt::Key_W) << ""
        << "" << 0 << false;
}

void TestCommands::altCharacter()
{
    QFETCH(int, activeNotebook);
    QFETCH(QString, caption3);
    QFETCH(QKeyCombination, keys);
    QFETCH(QString, clicked);
    QFETCH(QString, highlighted);
    QFETCH(int, beeps);
    QFETCH(bool, consumed);

    setActiveNotebook(activeNotebook);
    m_form->Quil[2]->setText(caption3);
    QWidget *list = control(QStringLiteral("FileListBox"));
    focus(list);
    KeyProbe probe(list);
    QTest::keyClick(list, keys.key(), keys.keyboardModifiers());

    QCOMPARE(m_ran.join(QLatin1Char(',')), clicked);
    // The fetched column hides the method of the same name, hence this.
    QCOMPARE(this->highlighted(), highlighted);
    QCOMPARE(keyboard()->inKeyboardMode(), !highlighted.isEmpty());
    QCOMPARE(m_services->beeps, beeps);
    QCOMPARE(probe.presses, consumed ? 0 : 1);
    // The highlight must also be visible: the highlighted button is drawn pressed.
    if (!highlighted.isEmpty())
        QVERIFY(control<MenuToolbar>(QStringLiteral("Toolbar"))
                    ->buttonFor(item(highlighted))
                    ->isDown());
}

void TestCommands::altOrF10AloneEntersKeyboardMode_data()
{
    QTest::addColumn<QList<QKeyCombination>>("pressed");
    QTest::addColumn<bool>("entered");

    QTest::newRow("Alt") << QList<QKeyCombination>{Qt::Key_Alt} << true;
    QTest::newRow("F10") << QList<QKeyCombination>{Qt::Key_F10} << true;
    // Alt+minus clicks nothing and makes no sound by itself, so the row tests only that a key
    // pressed in between stops a lone Alt from entering keyboard mode.
    QTest::newRow("Alt with a key between")
        << QList<QKeyCombination>{Qt::Key_Alt, Qt::AltModifier | Qt::Key_Minus} << false;
    QTest::newRow("Ctrl+Alt") << QList<QKeyCombination>{Qt::ControlModifier | Qt::Key_Alt} << false;
    QTest::newRow("Shift+F10") << QList<QKeyCombination>{Qt::ShiftModifier | Qt::Key_F10} << false;
}

void TestCommands::altOrF10AloneEntersKeyboardMode()
{
    QFETCH(QList<QKeyCombination>, pressed);
    QFETCH(bool, entered);

    QWidget *list = control(QStringLiteral("FileListBox"));
    focus(list);
    // Pressed in order, released in reverse, as fingers do.
    for (QKeyCombination keys : pressed)
        QTest::keyPress(list, keys.key(), keys.keyboardModifiers());
    // For Alt followed by Alt+minus this releases minus first and Alt last, so the final event is
    // the release of Alt, just as in the row for Alt alone.
    for (auto keys = pressed.crbegin(); keys != pressed.crend(); ++keys)
        QTest::keyRelease(list, keys->key(), keys->keyboardModifiers());

    QCOMPARE(keyboard()->inKeyboardMode(), entered);
    // The first button is highlighted even though it is the active notebook's.
    QCOMPARE(highlighted(), entered ? QStringLiteral("Quil01") : QString());
    QVERIFY(m_ran.isEmpty());
}

void TestCommands::keyboardMode_data()
{
    QTest::addColumn<QList<QKeyCombination>>("keys");
    QTest::addColumn<QString>("highlighted");
    QTest::addColumn<QString>("clicked");
    QTest::addColumn<int>("beeps");

    using Keys = QList<QKeyCombination>;
    // Notebook 5 is active; keyboard mode starts on "1".
    QTest::newRow("Right") << Keys{Qt::Key_Right} << "Quil02"
                           << "" << 0;
    QTest::newRow("Left wraps to the end") << Keys{Qt::Key_Left} << "Quil10"
                                           << "" << 0;
    // Ten steps over ten buttons: nine lead from 1 to 10 and the tenth wraps round to 1.
    QTest::newRow("Right wraps to the start") << Keys(10, Qt::Key_Right) << "Quil01"
                                              << "" << 0;
    QTest::newRow("End, Home") << Keys{Qt::Key_End} << "Quil10"
                               << "" << 0;
    // The two steps to the right move the highlight to 3 first, so that Home has something to
    // undo.
    QTest::newRow("Home") << Keys{Qt::Key_Right, Qt::Key_Right, Qt::Key_Home} << "Quil01"
                          << "" << 0;
    QTest::newRow("Tab") << Keys{Qt::Key_Tab} << "Quil02"
                         << "" << 0;
    // Qt reports Shift+Tab as Key_Backtab with Shift held, so the row sends that key and not
    // Key_Tab.
    QTest::newRow("Shift+Tab") << Keys{Qt::ShiftModifier | Qt::Key_Backtab} << "Quil10"
                               << "" << 0;
    QTest::newRow("Up and Down do nothing at the top") << Keys{Qt::Key_Down, Qt::Key_Up} << "Quil01"
                                                       << "" << 0;
    QTest::newRow("Enter clicks") << Keys{Qt::Key_Right, Qt::Key_Return} << ""
                                  << "Quil02" << 0;
    // Four steps lead from 1 to 5, the active notebook, whose action is disabled. Enter clicks
    // nothing there, does not beep and stays in keyboard mode.
    QTest::newRow("Enter on the active notebook does nothing")
        << Keys(4, Qt::Key_Right) + Keys{Qt::Key_Return} << "Quil05"
        << "" << 0;
    QTest::newRow("Esc leaves") << Keys{Qt::Key_Escape} << ""
                                << "" << 0;
    QTest::newRow("Alt leaves") << Keys{Qt::Key_Alt} << ""
                                << "" << 0;
    QTest::newRow("F10 leaves") << Keys{Qt::Key_F10} << ""
                                << "" << 0;
    // Both 1 and 10 answer, and the search goes on from the highlighted button, so it moves from 1
    // to 10 instead of staying put.
    QTest::newRow("typed character moves onward among several") << Keys{Qt::Key_1} << "Quil10"
                                                                << "" << 0;
    // A disabled button that is the only answer gets highlighted here, whereas Alt+5 from outside
    // keyboard mode beeps.
    QTest::newRow("typed character of the active notebook highlights it")
        << Keys{Qt::Key_5} << "Quil05"
        << "" << 0;
    QTest::newRow("typed character with one answer clicks") << Keys{Qt::Key_2} << ""
                                                            << "Quil02" << 0;
    QTest::newRow("typed character without answer beeps") << Keys{Qt::Key_Z} << "Quil01"
                                                          << "" << 1;
    QTest::newRow("a lone Ctrl keeps keyboard mode") << Keys{Qt::Key_Control} << "Quil01"
                                                     << "" << 0;
    QTest::newRow("a shortcut ends keyboard mode and runs")
        << Keys{Qt::ControlModifier | Qt::Key_F3} << ""
        << "Quil03" << 0;
}

void TestCommands::keyboardMode()
{
    QFETCH(QList<QKeyCombination>, keys);
    QFETCH(QString, highlighted);
    QFETCH(QString, clicked);
    QFETCH(int, beeps);

    // Notebook 5 is active so that 1 and 10 are both enabled, which the rows for the typed
    // character 1 and for wrapping rely on.
    setActiveNotebook(5);
    QWidget *list = control(QStringLiteral("FileListBox"));
    focus(list);
    QTest::keyClick(list, Qt::Key_Alt);
    QVERIFY(keyboard()->inKeyboardMode());
    // Attached only after keyboard mode has begun, so the Alt that started it is not counted.
    KeyProbe probe(list);
    for (QKeyCombination k : keys)
        QTest::keyClick(ShortcutDispatch::keyTarget(), k.key(), k.keyboardModifiers());

    QCOMPARE(this->highlighted(), highlighted);
    QCOMPARE(keyboard()->inKeyboardMode(), !highlighted.isEmpty());
    QCOMPARE(m_ran.join(QLatin1Char(',')), clicked);
    QCOMPARE(m_services->beeps, beeps);
    // Keyboard mode keeps its keys from the focused control.
    QCOMPARE(probe.presses, 0);
    // At most one button may be down. With nothing highlighted the expected name is empty, matches
    // no button, and so requires each of them to be up.
    for (QToolButton *button : control<MenuToolbar>(QStringLiteral("Toolbar"))->buttons())
        QCOMPARE(button->isDown(), button->defaultAction()->objectName() == highlighted);
}

void TestCommands::keyboardModeAtSideDockUsesUpDown()
{
    auto *toolbar = control<MenuToolbar>(QStringLiteral("Toolbar"));
    // Docking at the side turns the toolbar vertical. The layout is run at once so that the keys
    // meet the finished arrangement.
    control<Dock>(QStringLiteral("DockLeft"))->takeToolbar(toolbar);
    m_form->FormLayout->activate();
    QCOMPARE(toolbar->orientation(), Qt::Vertical);
    QWidget *list = control(QStringLiteral("FileListBox"));
    focus(list);
    QTest::keyClick(list, Qt::Key_F10);
    QCOMPARE(highlighted(), QStringLiteral("Quil01"));
    QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(highlighted(), QStringLiteral("Quil02"));
    // Left and Right have no effect on a vertical toolbar, the mirror of Up and Down at the top
    // dock.
    QTest::keyClick(list, Qt::Key_Right);
    QCOMPARE(highlighted(), QStringLiteral("Quil02"));
    // The first Up goes from 2 to 1 and the second wraps round to 10.
    QTest::keyClick(list, Qt::Key_Up);
    QTest::keyClick(list, Qt::Key_Up);
    QCOMPARE(highlighted(), QStringLiteral("Quil10"));
}

void TestCommands::keyboardModeEndsOnMouseClick()
{
    QWidget *list = control(QStringLiteral("FileListBox"));
    focus(list);
    QTest::keyClick(list, Qt::Key_Alt);
    QVERIFY(keyboard()->inKeyboardMode());
    // The click lands in the note list, outside the toolbar, and must still end keyboard mode and
    // release the highlighted button.
    QTest::mouseClick(control<FileListView>(QStringLiteral("FileListBox"))->viewport(),
                      Qt::LeftButton);
    QVERIFY(!keyboard()->inKeyboardMode());
    for (QToolButton *button : control<MenuToolbar>(QStringLiteral("Toolbar"))->buttons())
        QVERIFY(!button->isDown());
}

void TestCommands::noKeyboardAccessWhileToolbarHidden()
{
    setState(QStringLiteral("toolbarHidden"));
    QWidget *list = control(QStringLiteral("FileListBox"));
    focus(list);
    QTest::keyClick(list, Qt::Key_Alt);
    QTest::keyClick(list, Qt::Key_F10);
    QVERIFY(!keyboard()->inKeyboardMode());
    // With the toolbar shown, Alt+2 would click notebook 2 and Alt+X would beep, as altCharacter
    // checks. Hidden, it must do neither.
    QTest::keyClick(list, Qt::Key_2, Qt::AltModifier);
    QTest::keyClick(list, Qt::Key_X, Qt::AltModifier);
    QVERIFY(m_ran.isEmpty());
    QCOMPARE(m_services->beeps, 0);
}

// Supplies main() and the application object and runs the slots. The moc include after it is
// needed because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestCommands)
#include "tst_commands.moc"
