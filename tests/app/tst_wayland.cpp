// The program on a Wayland compositor (weston's headless backend, run by wayland.sh): the
// everyday flow, docking by drag and the settings page with its choosers, driven by Qt
// Test's own events since the compositor takes no input from outside.
#include "app/form1.h"
#include "formfixture.h"
#include "settings/choosers.h"
#include "settings/swatches.h"
#include "widgets/menutoolbar.h"

#include <QGuiApplication>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

// Answers the next modal dialog with Cancel, as a user pressing Esc would.
void cancelNextDialog()
{
    QTimer::singleShot(200, [] {
        if (QWidget *dialog = QApplication::activeModalWidget())
            QTest::keyClick(dialog, Qt::Key_Escape);
    });
}

} // namespace

class TestWayland : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        // The point of this test: not a fallback to X11 or offscreen.
        QCOMPARE(QGuiApplication::platformName(), u"wayland"_s);
    }

    void createTypeSaveAndClose()
    {
        NotesFixture f;
        QVERIFY(QTest::qWaitForWindowExposed(f.w));
        f.w->NewFileClick();
        QTRY_VERIFY(f.w->NewName->isVisible());
        QTest::keyClicks(f.w->NewName, u"wayland note"_s);
        f.w->NewOKClick();
        QVERIFY(QFile::exists(f.path(u"01/wayland note.txt"_s)));
        QTRY_VERIFY(f.w->Memo->isEnabled());
        f.type(u"typed on Wayland\nsecond line"_s);
        QVERIFY(f.saveItemsEnabled());
        QTest::keyClick(f.w->Memo, Qt::Key_S, Qt::ControlModifier);
        QTRY_VERIFY(!f.saveItemsEnabled());
        QCOMPARE(f.read(u"01/wayland note.txt"_s), "typed on Wayland\r\nsecond line");
        // Typed after the save and still unsaved when the window closes.
        f.type(u"!"_s);
        QVERIFY(f.w->close());
        QCOMPARE(f.read(u"01/wayland note.txt"_s), "typed on Wayland\r\nsecond line!");
        QCOMPARE(f.services.errors, QStringList());
    }

    // Wayland tells a client nothing of the pointer outside its own surfaces; a drag inside
    // the window still moves the toolbar between docks and leaves no grab behind.
    void dockByDrag()
    {
        NotesFixture f;
        QVERIFY(QTest::qWaitForWindowExposed(f.w));
        auto *toolbar = f.control<MenuToolbar>("Toolbar");
        QWindow *window = f.w->windowHandle();
        const QRect r = toolbar->rect();
        const QPoint grab = toolbar->mapTo(f.w, QPoint(r.right() - 3, r.height() / 2));
        const QPoint left(4, f.w->height() / 2);
        QTest::mousePress(window, Qt::LeftButton, {}, grab);
        QTest::mouseMove(window, f.w->rect().center());
        QTest::mouseMove(window, left);
        QTest::mouseRelease(window, Qt::LeftButton, {}, left);
        QTRY_COMPARE(toolbar->dock()->objectName(), u"DockLeft"_s);
        QVERIFY(!toolbar->isDragging());
        QCOMPARE(QApplication::overrideCursor(), nullptr);
        QCOMPARE(f.services.errors, QStringList());
    }

    // The settings page and the real choosers open and close on Wayland.
    void settingsPageAndChoosers()
    {
        NotesFixture f;
        f.w->SettingsClick();
        QTRY_VERIFY(f.w->SettingsPanel->isVisible());
        TColor colour = 0x123456;
        cancelNextDialog();
        QVERIFY(!runColourChooser(f.w, colour));
        QCOMPARE(colour, TColor(0x123456));
        FontChooser fonts(TFont::mainWindowFont(), f.w);
        cancelNextDialog();
        QCOMPARE(fonts.exec(), int(QDialog::Rejected));
        f.w->SettingsCloseClick();
        QTRY_VERIFY(f.w->MemoPanel->isVisible());
        QCOMPARE(f.services.errors, QStringList());
    }
};

QTEST_MAIN(TestWayland)
#include "tst_wayland.moc"
