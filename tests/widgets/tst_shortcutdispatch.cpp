/*
 * Checks which action a key press runs when several widgets offer shortcuts, and whether the press
 * still reaches the focused widget. For each test, init builds the same window and fills its menus
 * and toolbar through entry, whose actions write their names to m_ran when they run. A test
 * focuses a widget, sends a key, and then reads m_ran and usually the count of a KeyProbe on that
 * widget. Several key combinations in init are shared between menus and toolbar, so changing one
 * there changes what the rows of dispatchRules_data prove.
 */
#include "keyprobe.h"
#include "widgets/commanditems.h"
#include "widgets/shortcutdispatch.h"

#include <QAction>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QShortcut>
#include <QSignalSpy>
#include <QTest>

// The dispatch rules on a window of its own: a focused edit inside a panel, each with a
// context menu, and a toolbar of items.
class TestShortcutDispatch : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void dispatchRules_data();
    void dispatchRules();
    void claimedKeyBeatsApplicationShortcuts();
    void otherWindowIsLeftAlone();

private:
    QAction *entry(QWidget *owner, const char *name, QKeySequence keys, bool enabled = true,
                   bool visible = true);
    QMenu *submenu(QMenu *owner, const char *name, bool enabled);

    QWidget *m_window = nullptr;
    QWidget *m_outer = nullptr;
    QLineEdit *m_inner = nullptr;
    QWidget *m_toolbar = nullptr;
    ShortcutDispatch *m_dispatch = nullptr;
    // Object names of the actions that ran, in the order they ran.
    QStringList m_ran;
};

// The name is both the visible text and the object name that m_ran records, so it should be unique
// within the window. The owner is the parent of the action and deletes it.
QAction *TestShortcutDispatch::entry(QWidget *owner, const char *name, QKeySequence keys,
                                     bool enabled, bool visible)
{
    auto *action = new QAction(QString::fromLatin1(name), owner);
    action->setObjectName(QString::fromLatin1(name));
    setCommandShortcut(action, keys);
    action->setEnabled(enabled);
    addCommandItem(owner, action, visible);
    connect(action, &QAction::triggered, this, [this, action] { m_ran << action->objectName(); });
    return action;
}

QMenu *TestShortcutDispatch::submenu(QMenu *owner, const char *name, bool enabled)
{
    auto *menu = new QMenu(QString::fromLatin1(name), owner);
    // Only the submenu's own action is disabled. Its entries stay enabled, so s1 can be blocked by
    // its parent "off" alone.
    menu->menuAction()->setEnabled(enabled);
    addCommandItem(owner, menu->menuAction(), true);
    return menu;
}

void TestShortcutDispatch::init()
{
    // The same test object serves all rows, so names from the previous one must go.
    m_ran.clear();
    m_window = new QWidget;
    m_window->resize(300, 200);
    m_outer = new QWidget(m_window);
    m_outer->setFocusPolicy(Qt::StrongFocus);
    m_outer->setGeometry(0, 0, 300, 150);
    m_inner = new QLineEdit(m_outer);
    m_toolbar = new QWidget(m_window);
    m_toolbar->setGeometry(0, 150, 300, 50);

    auto *innerMenu = new QMenu(m_window);
    entry(innerMenu, "b1", QKeySequence(Qt::CTRL | Qt::Key_K));
    entry(submenu(innerMenu, "off", false), "s1", QKeySequence(Qt::CTRL | Qt::Key_L));
    // Ctrl+M is on this disabled entry and on the enabled t5 of the toolbar: with the inner edit
    // focused nothing runs, with the outer panel focused t5 does.
    entry(submenu(innerMenu, "on", true), "s2", QKeySequence(Qt::CTRL | Qt::Key_M), false);
    entry(innerMenu, "b2", QKeySequence(Qt::CTRL | Qt::Key_J), true, false);
    // Ctrl+W is on s3, two submenus down, and on b3 after it. The nested entry comes first in
    // order and must win.
    QMenu *deep = submenu(submenu(innerMenu, "nest", true), "deeper", true);
    entry(deep, "s3", QKeySequence(Qt::CTRL | Qt::Key_W));
    entry(innerMenu, "b3", QKeySequence(Qt::CTRL | Qt::Key_W));
    setContextMenu(m_inner, innerMenu);

    auto *outerMenu = new QMenu(m_window);
    entry(outerMenu, "a1", QKeySequence(Qt::CTRL | Qt::Key_K));
    entry(outerMenu, "a2", QKeySequence(Qt::CTRL | Qt::Key_P));
    entry(outerMenu, "a3", QKeySequence(Qt::CTRL | Qt::Key_Q), false);
    setContextMenu(m_outer, outerMenu);

    entry(m_toolbar, "t1", QKeySequence(Qt::CTRL | Qt::Key_P));
    entry(m_toolbar, "t2", QKeySequence(Qt::CTRL | Qt::Key_R), true, false);
    // The disabled t3 comes before the enabled t4 with the same keys, which shows that the search
    // does not move on to a later match.
    entry(m_toolbar, "t3", QKeySequence(Qt::CTRL | Qt::Key_U), false);
    entry(m_toolbar, "t4", QKeySequence(Qt::CTRL | Qt::Key_U));
    entry(m_toolbar, "t5", QKeySequence(Qt::CTRL | Qt::Key_M));
    entry(m_toolbar, "t6", QKeySequence(Qt::Key_Delete));

    m_dispatch = new ShortcutDispatch(m_window, m_toolbar, m_window);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowActive(m_window));
}

void TestShortcutDispatch::cleanup()
{
    // The panel, edit, menus and toolbar all descend from the window, so this deletes them with
    // their actions.
    delete m_window;
    m_window = nullptr;
}

void TestShortcutDispatch::dispatchRules_data()
{
    // An empty "ran" has two meanings, told apart by "consumed": true means a disabled menu item
    // swallowed the key, false means the focused widget received it.
    QTest::addColumn<QString>("focus");
    QTest::addColumn<QKeyCombination>("keys");
    QTest::addColumn<QString>("ran");
    QTest::addColumn<bool>("consumed");

    const auto ctrl = [](Qt::Key key) { return QKeyCombination(Qt::ControlModifier, key); };
    QTest::newRow("own menu") << "inner" << ctrl(Qt::Key_K) << "b1" << true;
    QTest::newRow("parent's menu when the child is focused")
        << "outer" << ctrl(Qt::Key_K) << "a1" << true;
    QTest::newRow("disabled submenu swallows") << "inner" << ctrl(Qt::Key_L) << "" << true;
    QTest::newRow("disabled entry in a submenu swallows, toolbar not asked")
        << "inner" << ctrl(Qt::Key_M) << "" << true;
    QTest::newRow("toolbar when no menu claims") << "outer" << ctrl(Qt::Key_M) << "t5" << true;
    QTest::newRow("hidden entry") << "inner" << ctrl(Qt::Key_J) << "b2" << true;
    QTest::newRow("first in entry order, at depth") << "inner" << ctrl(Qt::Key_W) << "s3" << true;
    QTest::newRow("parent's menu before the toolbar") << "inner" << ctrl(Qt::Key_P) << "a2" << true;
    QTest::newRow("disabled menu entry swallows") << "inner" << ctrl(Qt::Key_Q) << "" << true;
    QTest::newRow("hidden toolbar item") << "inner" << ctrl(Qt::Key_R) << "t2" << true;
    QTest::newRow("disabled toolbar item lets the key through, later twin not run")
        << "inner" << ctrl(Qt::Key_U) << "" << false;
    QTest::newRow("no item") << "inner" << ctrl(Qt::Key_Z) << "" << false;
    QTest::newRow("modifiers must match exactly")
        << "inner" << QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_K) << ""
        << false;
    // The press carries the keypad flag while t6 is set to plain Delete, so this flag is left out
    // of the match, unlike Shift and Alt.
    QTest::newRow("plain key, keypad")
        << "inner" << QKeyCombination(Qt::KeypadModifier, Qt::Key_Delete) << "t6" << true;
    QTest::newRow("Alt is part of the combination")
        << "inner" << QKeyCombination(Qt::AltModifier, Qt::Key_Delete) << "" << false;
}

void TestShortcutDispatch::dispatchRules()
{
    QFETCH(QString, focus);
    QFETCH(QKeyCombination, keys);
    QFETCH(QString, ran);
    QFETCH(bool, consumed);

    QWidget *target = focus == QLatin1String("inner") ? static_cast<QWidget *>(m_inner) : m_outer;
    target->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), target);
    // keyClick also presses the modifier keys themselves, which the probe does not count, so an
    // unclaimed combination gives exactly 1.
    KeyProbe probe(target);
    QTest::keyClick(target, keys.key(), keys.keyboardModifiers());
    // Joining all names exposes a key that ran two actions, for example as "s3,b3".
    QCOMPARE(m_ran.join(QLatin1Char(',')), ran);
    QCOMPARE(probe.presses, consumed ? 0 : 1);
}

void TestShortcutDispatch::claimedKeyBeatsApplicationShortcuts()
{
    // Shortcuts registered with Qt (a library's, a dialog's) never see a key that a command
    // claims; they still get the keys nobody claims.
    auto *claimed = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_K), m_window);
    auto *free = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_G), m_window);
    QSignalSpy claimedSpy(claimed, &QShortcut::activated);
    QSignalSpy freeSpy(free, &QShortcut::activated);
    m_inner->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), m_inner);

    // Ctrl+K belongs to b1 in the menu of the focused edit, while no command has Ctrl+G, so only
    // the second press may reach its QShortcut.
    QTest::keyClick(m_inner, Qt::Key_K, Qt::ControlModifier);
    QTest::keyClick(m_inner, Qt::Key_G, Qt::ControlModifier);
    QCOMPARE(m_ran, QStringList{QStringLiteral("b1")});
    QCOMPARE(claimedSpy.count(), 0);
    QCOMPARE(freeSpy.count(), 1);
}

void TestShortcutDispatch::otherWindowIsLeftAlone()
{
    // Keys of another top-level window of the program are not the window's commands.
    QWidget other;
    auto *edit = new QLineEdit(&other);
    other.show();
    QApplication::setActiveWindow(&other);
    QVERIFY(QTest::qWaitForWindowActive(&other));
    edit->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), edit);
    KeyProbe probe(edit);
    // Ctrl+R would run t2 if the focus were in the main window; here the press must arrive at the
    // edit untouched.
    QTest::keyClick(edit, Qt::Key_R, Qt::ControlModifier);
    QVERIFY(m_ran.isEmpty());
    QCOMPARE(probe.presses, 1);
}

QTEST_MAIN(TestShortcutDispatch)
#include "tst_shortcutdispatch.moc"
