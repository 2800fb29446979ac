#include "formfixture.h"
#include "keyprobe.h"
#include "widgets/menutoolbar.h"
#include "widgets/shortcutdispatch.h"
#include "widgets/toolbarkeyboard.h"

#include <QApplication>

using namespace Qt::StringLiterals;

// Where the keys go after a handler hid or disabled the control that had them, and the
// toolbar's keyboard rules with captions that carry their own access keys: what a user at the
// keyboard meets.
class TestFocus : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init();
    void cleanup();

    void focusLeavesWhatAHandlerHides_data();
    void focusLeavesWhatAHandlerHides();
    void altCharacterNeverTypesOnSettingsPage();

    void captionsWithAmpersands_data();
    void captionsWithAmpersands();
    void disabledHighlightedButtonIsDrawn();

private:
    TForm1 &form() const { return *m_f->form; }
    void openNote();
    void keys(QKeyCombination combination);
    QWidget *named(const QString &name) const;

    std::unique_ptr<NotesFixture> m_f;
    QStringList m_ran;
};

void TestFocus::init()
{
    m_f = std::make_unique<NotesFixture>();
    m_ran.clear();
    for (QAction *item : form().findChildren<QAction *>()) {
        if (!item->objectName().isEmpty())
            connect(item, &QAction::triggered, this, [this, item] { m_ran << item->objectName(); });
    }
}

void TestFocus::cleanup()
{
    m_f.reset();
}

void TestFocus::openNote()
{
    m_f->write(u"01/note.txt"_s, "text");
    form().FileListBox->relist();
    m_f->click(u"note"_s);
    QVERIFY(form().Memo->isEnabled());
}

// A key as the window system delivers it: to whatever control has the focus.
void TestFocus::keys(QKeyCombination combination)
{
    QWidget *target = ShortcutDispatch::keyTarget();
    QVERIFY(target);
    QTest::keyClick(target, combination.key(), combination.keyboardModifiers());
}

QWidget *TestFocus::named(const QString &name) const
{
    return name == u"Form1"_s ? m_f->form.get() : m_f->control<QWidget>(qPrintable(name));
}

void TestFocus::focusLeavesWhatAHandlerHides_data()
{
    QTest::addColumn<bool>("noteOpen");
    QTest::addColumn<QString>("focusBefore");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("focusAfter");

    // The focus goes to the editor if it is enabled, else to the visible list, else to the
    // window itself.
    QTest::newRow("Ctrl+B, no note") << false << u"FileListBox"_s << u"Ctrl+B"_s << u"Form1"_s;
    QTest::newRow("Ctrl+B, note open") << true << u"FileListBox"_s << u"Ctrl+B"_s << u"Memo"_s;
    QTest::newRow("X of the side panel")
        << false << u"FileListBox"_s << u"BrowserClose"_s << u"Form1"_s;
    QTest::newRow("View Browser") << false << u"FileListBox"_s << u"ViewBrowser"_s << u"Form1"_s;
    QTest::newRow("Ctrl+T, no note") << false << u"FileListBox"_s << u"Ctrl+T"_s << u"TagList"_s;
    QTest::newRow("Ctrl+T, note open") << true << u"FileListBox"_s << u"Ctrl+T"_s << u"Memo"_s;
    QTest::newRow("Ctrl+F from the tag list")
        << false << u"TagList"_s << u"Ctrl+F"_s << u"FileListBox"_s;
    QTest::newRow("notebook switch from the tag list")
        << true << u"TagList"_s << u"Ctrl+F2"_s << u"FileListBox"_s;
    QTest::newRow("notebook switch from the editor")
        << true << u"Memo"_s << u"Ctrl+F2"_s << u"FileListBox"_s;
    QTest::newRow("X of the settings page, title box")
        << false << u"TitleText"_s << u"SettingsClose2"_s << u"FileListBox"_s;
    QTest::newRow("X of the settings page, caption box")
        << true << u"Quil05Text"_s << u"SettingsClose2"_s << u"Memo"_s;
    QTest::newRow("Cancel of the new-note bar")
        << false << u"NewName"_s << u"NewCancel"_s << u"FileListBox"_s;
    QTest::newRow("Cancel of the new-note bar, note open")
        << true << u"NewName"_s << u"NewCancel"_s << u"Memo"_s;
}

// Every handler that hides or disables the control with the focus moves the focus to a control
// the user can see, so that no key reaches a hidden control.
void TestFocus::focusLeavesWhatAHandlerHides()
{
    QFETCH(bool, noteOpen);
    QFETCH(QString, focusBefore);
    QFETCH(QString, action);
    QFETCH(QString, focusAfter);

    if (noteOpen)
        openNote();
    m_f->write(u"01/other.txt"_s, "other");
    form().FileListBox->relist();
    if (focusBefore == u"TagList"_s)
        form().ShowTagsSC->trigger();
    if (focusBefore == u"TitleText"_s || focusBefore == u"Quil05Text"_s)
        form().SettingsSC->trigger();
    if (focusBefore == u"NewName"_s)
        form().NewFileSC->trigger();
    QWidget *before = named(focusBefore);
    before->setFocus(Qt::OtherFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), before);

    if (action.startsWith(u"Ctrl+"_s)) {
        const QKeySequence sequence(action);
        keys(sequence[0]);
    } else if (auto *button = form().findChild<QAbstractButton *>(action)) {
        QTest::mouseClick(button, Qt::LeftButton);
    } else {
        m_f->control<QAction>(qPrintable(action))->trigger();
    }

    QWidget *focus = QApplication::focusWidget();
    QVERIFY(focus);
    QCOMPARE(focus->objectName(), focusAfter);
    QVERIFY(focus->isVisible());
    QVERIFY(focus->isEnabled());

    // What the user then types reaches no hidden control: no note opens from a hidden list,
    // nothing is asked about a note to trash, the title and captions stay as they were.
    const QString title = form().windowTitle();
    const QString caption = form().Quil[4]->text();
    const QString path = form().FileListBox->selectedItem();
    if (focusAfter == u"Form1"_s) {
        keys(Qt::Key_Down);
        keys(Qt::Key_Delete);
    }
    if (focusAfter != u"Memo"_s)
        QTest::keyClicks(QApplication::focusWidget(), u"abc"_s);
    QCOMPARE(form().windowTitle(), title);
    QCOMPARE(form().Quil[4]->text(), caption);
    QCOMPARE(form().FileListBox->selectedItem(), path);
    QVERIFY(m_f->services.messages.isEmpty());
}

// With the toolbar hidden by the settings page an Alt combination still is a menu key: it
// types nothing into the box that has the focus.
void TestFocus::altCharacterNeverTypesOnSettingsPage()
{
    form().SettingsSC->trigger();
    form().TitleText->setFocus(Qt::OtherFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), form().TitleText);
    m_ran.clear();
    keys(Qt::AltModifier | Qt::Key_2);
    keys(Qt::AltModifier | Qt::Key_X);
    QCOMPARE(form().TitleText->text(), u"Quillane"_s);
    QCOMPARE(form().windowTitle(), u"Quillane"_s);
    // The shortcuts of the window still work there.
    keys(Qt::ControlModifier | Qt::Key_B);
    QCOMPARE(m_ran, QStringList{u"ViewBrowserSC"_s});
}

void TestFocus::captionsWithAmpersands_data()
{
    QTest::addColumn<QKeyCombination>("key");
    QTest::addColumn<QString>("clicked");
    QTest::addColumn<QString>("highlighted");

    // Captions "&Work", "&Wiki", "W&x" on buttons 1 to 3; notebook 5 is active.
    QTest::newRow("Alt+X: the only one, clicked")
        << (Qt::AltModifier | Qt::Key_X) << u"Quil03"_s << QString();
    QTest::newRow("Alt+W: two answer, the first highlighted")
        << (Qt::AltModifier | Qt::Key_W) << QString() << u"Quil01"_s;
    QTest::newRow("Alt+I: no caption answers to it")
        << (Qt::AltModifier | Qt::Key_I) << QString() << QString();
}

// Only the toolbar's rules decide what Alt+character does; Qt's own access keys of the buttons
// would take the key first.
void TestFocus::captionsWithAmpersands()
{
    QFETCH(QKeyCombination, key);
    QFETCH(QString, clicked);
    QFETCH(QString, highlighted);

    form().Quil[4]->trigger();
    form().QuilText[0]->setText(u"&Work"_s);
    form().QuilText[1]->setText(u"&Wiki"_s);
    form().QuilText[2]->setText(u"W&x"_s);
    form().FileListBox->setFocus(Qt::OtherFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), form().FileListBox);
    m_ran.clear();

    keys(key);
    auto *keyboard = form().findChild<ToolbarKeyboard *>();
    QCOMPARE(m_ran.join(u','), clicked);
    QCOMPARE(keyboard->inKeyboardMode(), !highlighted.isEmpty());
    QCOMPARE(keyboard->highlighted() ? keyboard->highlighted()->objectName() : QString(),
             highlighted);
    // Keyboard mode over, the next key is an ordinary one again.
    if (highlighted.isEmpty()) {
        KeyProbe probe(form().FileListBox);
        keys(Qt::Key_Down);
        QCOMPARE(probe.presses, 1);
    }
}

// Alt at start highlights the active notebook's greyed button, which must show it.
void TestFocus::disabledHighlightedButtonIsDrawn()
{
    MenuToolbar *toolbar = form().Toolbar;
    QToolButton *first = toolbar->buttonFor(form().Quil[0]);
    QVERIFY(!first->isEnabled());
    const QImage plain = first->grab().toImage();
    form().FileListBox->setFocus(Qt::OtherFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), form().FileListBox);
    keys(Qt::Key_Alt);
    auto *keyboard = form().findChild<ToolbarKeyboard *>();
    QVERIFY(keyboard->inKeyboardMode());
    QCOMPARE(keyboard->highlighted(), form().Quil[0]);
    QVERIFY(toolbar->isHighlighted(form().Quil[0]));
    QVERIFY(first->grab().toImage() != plain);
    keys(Qt::Key_Escape);
    QVERIFY(!toolbar->isHighlighted(form().Quil[0]));
    QCOMPARE(first->grab().toImage(), plain);
}

QTEST_MAIN(TestFocus)
#include "tst_focus.moc"
