/*
 * Moves the main window's toolbar between four docks with synthetic mouse and key events, and
 * checks which dock holds it, how its buttons lie and where the panels and top spacer end up.
 * init() builds a new form for a case, and createForm() looks up the toolbar and attaches a spy to
 * dockChanged, so change counts start at zero. Most tests move the toolbar with dragTo(), which
 * combines emptyToolbarSpace() and edgePoint(), and then call the verify helpers. Dock and drag
 * state is compared right after an event, while geometry that depends on a layout pass is mostly
 * awaited with the QTRY macros. cleanup() ends a leftover drag, destroys the form and checks for
 * errors and a stray cursor.
 */
#include "app/form1.h"
#include "formfixture.h"
#include "widgets/alignlayout.h"
#include "widgets/dockdrag.h"
#include "widgets/menutoolbar.h"
#include "widgets/panel.h"
#include "widgets/services.h"
#include "widgets/splitter.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <memory>

namespace {

// Gives the arrow both when no override cursor is set and when the override is itself an arrow. A
// comparison with the arrow therefore only shows that the no-entry shape is absent; that the
// override is really gone is checked with overrideCursor() == nullptr.
Qt::CursorShape overrideShape()
{
    const QCursor *cursor = QApplication::overrideCursor();
    return cursor ? cursor->shape() : Qt::ArrowCursor;
}

} // namespace

// The toolbar's four docks, the live drag between them and the top spacer that follows
// the toolbar, driven through the window system like a user's mouse.
class TestDocking : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void startsAtTheTopWithTheSpacerUnderIt();
    void dragIntoEachDock_data();
    void dragIntoEachDock();
    void sidePanelKeepsItsPlaceBesideTheLeftDock();
    void backToTheTopBringsTheSpacerBack();
    void oneDragPastSeveralEdges();
    void escapeEndsTheMoveInTheNewDock();
    void noDockTaken_data();
    void noDockTaken();
    void ctrlHeldTakesNoDock();
    void whereThePressLands_data();
    void whereThePressLands();
    void clickOnAButtonRunsIt();
    void doubleClickDoesNothing();
    void tooShortDockWraps_data();
    void tooShortDockWraps();
    void settingsPagePlacesTheSpacer_data();
    void settingsPagePlacesTheSpacer();
    void biggerFontGrowsTheDock_data();
    void biggerFontGrowsTheDock();
    void everyStartIsAtTheTop();

private:
    QWindow *window() const { return m_form->windowHandle(); }
    // Searches only the form's direct children, so a dock has to be parented to the form itself to
    // be found. An unknown name gives null.
    Dock *dockNamed(const QString &name) const
    {
        return m_form->findChild<Dock *>(name, Qt::FindDirectChildrenOnly);
    }
    QPoint emptyToolbarSpace() const;
    // A point near the dock: just inside the window's border, or just outside it.
    QPoint edgePoint(const QString &dock, bool outside = false) const;
    void dragTo(const QString &dock, bool outside = false);
    void verifySpacerUnderToolbar() const;
    void verifySpacerGone() const;
    void verifyEveryButtonShown() const;
    void createForm();

    // A docking handler must never raise an error box: cleanup() reads the fixture's services.
    std::unique_ptr<FormFixture> m_fixture;
    // Borrowed: the fixture owns the form, so this is set to null wherever the fixture's form is
    // reset.
    TForm1 *m_form = nullptr;
    // Lives inside the form and has to be looked up again for each new one, which createForm()
    // does.
    MenuToolbar *m_toolbar = nullptr;
    // Records the dockChanged signals of the current form's toolbar; their count tells how many
    // times a gesture really switched docks.
    std::unique_ptr<QSignalSpy> m_changes;
};

// Test mode redirects the standard paths to separate test locations, so a run does not touch the
// user's own files there.
void TestDocking::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
}

// Also called by everyStartIsAtTheTop() to start a second window on the same fixture, so it must
// refresh every pointer that belongs to the form.
void TestDocking::createForm()
{
    m_form = &m_fixture->create();
    m_form->show();
    // The tests send their events to the native window and also press keys, so it has to be on
    // screen and active before the first one.
    QVERIFY(QTest::qWaitForWindowExposed(m_form));
    m_form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_form));
    m_toolbar = m_form->findChild<MenuToolbar *>(QStringLiteral("Toolbar"));
    QVERIFY(m_toolbar);
    // The spy is attached after the window is shown, so a signal sent while the toolbar first
    // settles is not counted.
    m_changes = std::make_unique<QSignalSpy>(m_toolbar, &MenuToolbar::dockChanged);
}

void TestDocking::init()
{
    // Each case gets a settings file of its own: the window saves one when it closes.
    m_fixture = std::make_unique<FormFixture>();
    createForm();
}

void TestDocking::cleanup()
{
    // A test that failed mid-drag must not leave the grab or the cursor behind.
    if (m_toolbar && m_toolbar->isDragging())
        QTest::mouseRelease(window(), Qt::LeftButton, {}, QPoint(1, 1));
    // The leftover drag is ended first because window() needs a living form. The spy then goes
    // before the toolbar it watches.
    m_changes.reset();
    m_fixture->form.reset();
    m_form = nullptr;
    // The errors are copied before the fixture goes and compared only after the teardown, since a
    // failing QCOMPARE returns at once and would skip whatever follows it.
    const QStringList errors = m_fixture->services.errors;
    m_fixture.reset();
    QCOMPARE(errors, QStringList());
    QCOMPARE(QApplication::overrideCursor(), nullptr);
}

// The space after the last button belongs to the toolbar; it is where a user grabs it.
QPoint TestDocking::emptyToolbarSpace() const
{
    // The spot lies at the far end of the toolbar's long side, 3 pixels in from the last one. In a
    // toolbar 592 wide, right() is 591 and x becomes 588. It depends on the current orientation,
    // so it must be computed again after a dock change. The result is in form coordinates, which
    // the window's mouse events use.
    const QRect r = m_toolbar->rect();
    const QPoint inside = m_toolbar->orientation() == Qt::Horizontal
                              ? QPoint(r.right() - 3, r.height() / 2)
                              : QPoint(r.width() / 2, r.bottom() - 3);
    return m_toolbar->mapTo(m_form, inside);
}

QPoint TestDocking::edgePoint(const QString &dock, bool outside) const
{
    const QRect r = m_form->rect();
    // A positive offset points into the window, a negative one out of it. The left and top edges
    // add it, the right and bottom ones subtract it, so one value serves all four. The outside
    // point is half the reach away, near enough for the dock still to be taken.
    const int in = outside ? -DockDrag::Reach / 2 : 4;
    if (dock == QLatin1String("DockLeft"))
        return {r.left() + in, r.height() / 2};
    if (dock == QLatin1String("DockRight"))
        return {r.right() - in, r.height() / 2};
    if (dock == QLatin1String("DockBottom"))
        return {r.width() / 2, r.bottom() - in};
    // Any name other than the three above is treated as the top edge.
    return {r.width() / 2, r.top() + in};
}

// Makes a complete gesture but does not check its result; callers compare dock() themselves.
void TestDocking::dragTo(const QString &dock, bool outside)
{
    QTest::mousePress(window(), Qt::LeftButton, {}, emptyToolbarSpace());
    // The stop in the middle takes no dock, so the pointer comes to the target edge from neutral
    // ground.
    QTest::mouseMove(window(), m_form->rect().center());
    QTest::mouseMove(window(), edgePoint(dock, outside));
    // Released exactly where the last move ended, so the release brings no new position with it.
    QTest::mouseRelease(window(), Qt::LeftButton, {}, edgePoint(dock, outside));
}

// Checks the stack at the top of the window: dock, spacer, panel, with no gap. With a dock 24
// high, bottom() is 23, so the spacer starts at 24, ends at 27, and MemoPanel starts at 28.
void TestDocking::verifySpacerUnderToolbar() const
{
    auto *spacer = m_form->findChild<Panel *>(QStringLiteral("TopBreak"));
    Dock *top = dockNamed(QStringLiteral("DockTop"));
    // The rest is compared only after this wait, because the spacer may be shown again by a later
    // layout pass.
    QTRY_VERIFY(spacer->isVisible());
    QVERIFY(spacer->isEnabled());
    QCOMPARE(m_form->FormLayout->align(spacer), AlignLayout::Top);
    QCOMPARE(top->y(), 0);
    QTRY_COMPARE(spacer->y(), top->geometry().bottom() + 1);
    QCOMPARE(spacer->height(), 4);
    QCOMPARE(spacer->width(), m_form->width());
    QTRY_COMPARE(m_form->MemoPanel->y(), spacer->geometry().bottom() + 1);
}

// Applies when the toolbar is in any dock but the top one, as it also expects the top dock to have
// collapsed to nothing.
void TestDocking::verifySpacerGone() const
{
    auto *spacer = m_form->findChild<Panel *>(QStringLiteral("TopBreak"));
    // isHidden() is true only for a widget that was itself hidden, so a spacer that is merely
    // inside an invisible parent does not pass.
    QTRY_VERIFY(spacer->isHidden());
    QVERIFY(!spacer->isEnabled());
    // Without an alignment the spacer has no part in the form's layout, so it cannot reserve a
    // strip above the panels.
    QCOMPARE(m_form->FormLayout->align(spacer), AlignLayout::None);
    QTRY_COMPARE(dockNamed(QStringLiteral("DockTop"))->height(), 0);
}

// Checks that no button is lost or cut off after the toolbar was moved, wrapped or given another
// font. contains() asks for the whole rectangle, so a button that sticks out by one pixel fails.
void TestDocking::verifyEveryButtonShown() const
{
    const QList<QToolButton *> buttons = m_toolbar->buttons();
    QCOMPARE(buttons.size(), 10);
    for (const QToolButton *button : buttons) {
        QVERIFY(button->isVisible());
        QVERIFY2(m_toolbar->rect().contains(button->geometry()),
                 qPrintable(button->text() + QLatin1String(" lies outside the toolbar")));
    }
}

void TestDocking::startsAtTheTopWithTheSpacerUnderIt()
{
    QCOMPARE(m_toolbar->dock(), dockNamed(QStringLiteral("DockTop")));
    QCOMPARE(m_toolbar->orientation(), Qt::Horizontal);
    QCOMPARE(m_toolbar->geometry(), m_toolbar->dock()->rect());
    QCOMPARE(dockNamed(QStringLiteral("DockBottom"))->height(), 0);
    // An empty side dock keeps a width of one pixel, unlike an empty top or bottom dock, which has
    // no height. This pixel is why the side panel starts at x 1 while the toolbar is at the top.
    QCOMPARE(dockNamed(QStringLiteral("DockLeft"))->width(), 1);
    QCOMPARE(dockNamed(QStringLiteral("DockRight"))->width(), 1);
    verifySpacerUnderToolbar();
}

// The top has no row because the toolbar starts there, and the test expects exactly one change of
// dock.
void TestDocking::dragIntoEachDock_data()
{
    QTest::addColumn<QString>("dock");
    QTest::addColumn<Qt::Orientation>("orientation");
    QTest::addColumn<bool>("outside");
    QTest::newRow("left") << "DockLeft" << Qt::Vertical << false;
    QTest::newRow("right") << "DockRight" << Qt::Vertical << false;
    QTest::newRow("bottom") << "DockBottom" << Qt::Horizontal << false;
    QTest::newRow("left, pointer outside the window") << "DockLeft" << Qt::Vertical << true;
    QTest::newRow("bottom, pointer outside the window") << "DockBottom" << Qt::Horizontal << true;
}

void TestDocking::dragIntoEachDock()
{
    QFETCH(QString, dock);
    QFETCH(Qt::Orientation, orientation);
    QFETCH(bool, outside);
    Dock *target = dockNamed(dock);

    dragTo(dock, outside);

    QCOMPARE(m_toolbar->dock(), target);
    QVERIFY(!m_toolbar->isDragging());
    // The toolbar stays a child of the window and must not end as a floating one.
    QVERIFY(!m_toolbar->isWindow());
    // One change for the whole gesture: neither the stop in the middle nor the release counts as
    // another.
    QCOMPARE(m_changes->count(), 1);
    QCOMPARE(m_toolbar->orientation(), orientation);
    QTRY_COMPARE(m_toolbar->geometry(), target->rect());
    verifySpacerGone();

    // The dock is the outermost control at its edge and spans that edge.
    const QRect client = m_form->rect();
    const QRect dockRect = target->geometry();
    if (orientation == Qt::Vertical) {
        QCOMPARE(dockRect.height(), client.height());
        // A left dock is compared by its left edge and a right dock by its right edge; each must
        // touch the window's border on that side.
        QCOMPARE(dock == QLatin1String("DockLeft") ? dockRect.left() : dockRect.right(),
                 dock == QLatin1String("DockLeft") ? client.left() : client.right());
    } else {
        QCOMPARE(dockRect.width(), client.width());
        QCOMPARE(dockRect.bottom(), client.bottom());
    }

    // The buttons "1" to "10" in toolbar order: a column at a side, a row at the bottom.
    const QList<QToolButton *> buttons = m_toolbar->buttons();
    verifyEveryButtonShown();
    for (int i = 0; i < buttons.size(); ++i) {
        QCOMPARE(buttons[i]->text(), QString::number(i + 1));
        if (i == 0)
            continue;
        // QRect's bottom() and right() are the last pixels inside, so the strict comparisons below
        // allow buttons to touch but not to overlap. After a button at y 0 with height 22,
        // bottom() is 21 and the next may start at 22.
        const QRect prev = buttons[i - 1]->geometry();
        const QRect cur = buttons[i]->geometry();
        if (orientation == Qt::Vertical) {
            QCOMPARE(cur.x(), prev.x());
            QVERIFY(cur.top() > prev.bottom());
        } else {
            QCOMPARE(cur.y(), prev.y());
            QVERIFY(cur.left() > prev.right());
        }
    }
    if (orientation == Qt::Vertical) {
        // As wide as one button, so the buttons stand in a single column.
        QCOMPARE(target->width(), buttons.first()->width());
        // Captions stay horizontal: a button is wider than tall only if not rotated, and
        // "10" needs more width than height at any font.
        QVERIFY(buttons.last()->sizeHint().width() >= buttons.last()->sizeHint().height());
    }

    // The panels begin at the window's top border: the empty top dock and no spacer.
    QTRY_COMPARE(m_form->SidePanel->y(), 0);
    QCOMPARE(m_form->MemoPanel->y(), 0);
    // The neighbouring panel must meet the dock without a gap or overlap. A left dock 24 wide has
    // right() at 23, so the side panel starts at x 24.
    if (dock == QLatin1String("DockLeft"))
        QCOMPARE(m_form->SidePanel->x(), dockRect.right() + 1);
    if (dock == QLatin1String("DockRight"))
        QCOMPARE(m_form->MemoPanel->geometry().right(), dockRect.left() - 1);
    if (dock == QLatin1String("DockBottom"))
        QCOMPARE(m_form->MemoPanel->geometry().bottom(), dockRect.top() - 1);
}

void TestDocking::sidePanelKeepsItsPlaceBesideTheLeftDock()
{
    dragTo(QStringLiteral("DockLeft"));
    Dock *left = dockNamed(QStringLiteral("DockLeft"));
    QCOMPARE(m_toolbar->dock(), left);
    m_form->SidePanel->hide();
    // With the side panel hidden, the splitter closes up to the dock. Showing the panel again must
    // put it between the two and not outside the dock at the window's edge.
    QTRY_COMPARE(m_form->Splitter1->x(), left->geometry().right() + 1);
    m_form->SidePanel->show();
    QTRY_COMPARE(m_form->SidePanel->x(), left->geometry().right() + 1);
    QCOMPARE(left->x(), 0);
    QCOMPARE(m_form->Splitter1->x(), m_form->SidePanel->geometry().right() + 1);
}

void TestDocking::backToTheTopBringsTheSpacerBack()
{
    dragTo(QStringLiteral("DockLeft"));
    QCOMPARE(m_toolbar->dock(), dockNamed(QStringLiteral("DockLeft")));
    verifySpacerGone();

    dragTo(QStringLiteral("DockTop"));
    QCOMPARE(m_toolbar->dock(), dockNamed(QStringLiteral("DockTop")));
    // One change for going left and one for coming back.
    QCOMPARE(m_changes->count(), 2);
    QTRY_COMPARE(dockNamed(QStringLiteral("DockLeft"))->width(), 1);
    verifySpacerUnderToolbar();
    // Only the empty left dock's single pixel is left beside the panel.
    QCOMPARE(m_form->SidePanel->x(), 1);
}

void TestDocking::oneDragPastSeveralEdges()
{
    const QRect r = m_form->rect();
    QTest::mousePress(window(), Qt::LeftButton, {}, emptyToolbarSpace());
    // Moving inside the dock it is in changes nothing.
    QTest::mouseMove(window(), QPoint(r.width() / 3, 5));
    QCOMPARE(m_changes->count(), 0);
    // Past the left, bottom and right edges; each time the toolbar has just been
    // reparented, so these moves only arrive if the gesture kept the mouse.
    QTest::mouseMove(window(), edgePoint(QStringLiteral("DockLeft")));
    // A second move along the same edge, 30 pixels lower, finds the toolbar already in that dock,
    // so the count below stays at one.
    QTest::mouseMove(window(), edgePoint(QStringLiteral("DockLeft")) + QPoint(0, 30));
    QCOMPARE(m_toolbar->dock(), dockNamed(QStringLiteral("DockLeft")));
    QCOMPARE(m_changes->count(), 1);
    QTest::mouseMove(window(), r.center());
    QTest::mouseMove(window(), edgePoint(QStringLiteral("DockBottom")));
    QCOMPARE(m_toolbar->dock(), dockNamed(QStringLiteral("DockBottom")));
    // Goes straight from the bottom to the right edge, without a stop in the middle, to show that
    // one dock can be left directly for another.
    QTest::mouseMove(window(), edgePoint(QStringLiteral("DockRight")));
    QCOMPARE(m_toolbar->dock(), dockNamed(QStringLiteral("DockRight")));
    QVERIFY(m_toolbar->isDragging());
    QTest::mouseRelease(window(), Qt::LeftButton, {}, edgePoint(QStringLiteral("DockRight")));
    QVERIFY(!m_toolbar->isDragging());
    // Left, bottom and right: docks are taken during the drag, not just at the release, so those
    // passed on the way count too.
    QCOMPARE(m_changes->count(), 3);
    verifySpacerGone();
    // The docks the toolbar only passed through must shrink back to their empty size.
    QTRY_COMPARE(dockNamed(QStringLiteral("DockBottom"))->height(), 0);
    QCOMPARE(dockNamed(QStringLiteral("DockLeft"))->width(), 1);

    // After the release the pointer no longer moves the toolbar.
    QTest::mouseMove(window(), edgePoint(QStringLiteral("DockLeft")));
    QCOMPARE(m_toolbar->dock(), dockNamed(QStringLiteral("DockRight")));
}

void TestDocking::escapeEndsTheMoveInTheNewDock()
{
    QTest::mousePress(window(), Qt::LeftButton, {}, emptyToolbarSpace());
    QTest::mouseMove(window(), m_form->rect().center());
    QTest::mouseMove(window(), edgePoint(QStringLiteral("DockLeft")));
    QCOMPARE(m_toolbar->dock(), dockNamed(QStringLiteral("DockLeft")));

    // Escape ends the gesture but does not undo it: the toolbar stays at the left and does not
    // return to the top, where the drag began.
    QTest::keyClick(window(), Qt::Key_Escape);
    QVERIFY(!m_toolbar->isDragging());
    QCOMPARE(m_toolbar->dock(), dockNamed(QStringLiteral("DockLeft")));

    // The button is still held, but the move is over.
    QTest::mouseMove(window(), edgePoint(QStringLiteral("DockBottom")));
    QTest::mouseRelease(window(), Qt::LeftButton, {}, edgePoint(QStringLiteral("DockBottom")));
    QCOMPARE(m_toolbar->dock(), dockNamed(QStringLiteral("DockLeft")));
    QCOMPARE(m_changes->count(), 1);
    verifySpacerGone();
}

void TestDocking::noDockTaken_data()
{
    QTest::addColumn<QString>("where");
    QTest::newRow("middle of the window") << "middle";
    QTest::newRow("far outside the window") << "far";
    QTest::newRow("just beyond the reach of the left dock") << "beyond";
}

void TestDocking::noDockTaken()
{
    QFETCH(QString, where);
    const QRect r = m_form->rect();
    // All three points are out of every dock's range. The last is one pixel farther from the left
    // border than the reach, so it pins the limit itself.
    const QPoint away = where == QLatin1String("middle") ? r.center()
                        : where == QLatin1String("far")
                            ? r.bottomRight() + QPoint(600, 400)
                            : QPoint(r.left() - DockDrag::Reach - 1, r.height() / 2);
    QTest::mousePress(window(), Qt::LeftButton, {}, emptyToolbarSpace());
    // The press alone does not bring up the no-entry shape; that needs a position where no dock
    // can be taken.
    QCOMPARE(overrideShape(), Qt::ArrowCursor);
    QTest::mouseMove(window(), away);
    QCOMPARE(m_toolbar->dock(), dockNamed(QStringLiteral("DockTop")));
    QCOMPARE(overrideShape(), Qt::ForbiddenCursor);
    // Away from all docks the toolbar still belongs to the form and does not become a window of
    // its own.
    QCOMPARE(m_toolbar->window(), m_form);

    // Coming near a dock again takes it and the no-entry shape goes.
    QTest::mouseMove(window(), edgePoint(QStringLiteral("DockLeft")));
    QCOMPARE(m_toolbar->dock(), dockNamed(QStringLiteral("DockLeft")));
    QCOMPARE(overrideShape(), Qt::ArrowCursor);

    // Leaving again does not give the left dock back. The toolbar keeps the last dock it took, and
    // a release out there only ends the drag and removes the override cursor.
    QTest::mouseMove(window(), away);
    QTest::mouseRelease(window(), Qt::LeftButton, {}, away);
    QCOMPARE(m_toolbar->dock(), dockNamed(QStringLiteral("DockLeft")));
    QCOMPARE(QApplication::overrideCursor(), nullptr);
    QCOMPARE(m_changes->count(), 1);
}

void TestDocking::ctrlHeldTakesNoDock()
{
    const QPoint left = edgePoint(QStringLiteral("DockLeft"));
    QTest::mousePress(window(), Qt::LeftButton, {}, emptyToolbarSpace());
    QTest::keyPress(window(), Qt::Key_Control);
    // The general mouseEvent() is used because mouseMove() has no parameter for modifiers, and
    // this move has to carry Ctrl. The pointer is where the left dock would normally be taken, so
    // only the key can prevent it.
    QTest::mouseEvent(QTest::MouseMove, window(), Qt::NoButton, Qt::ControlModifier, left);
    QCOMPARE(m_toolbar->dock(), dockNamed(QStringLiteral("DockTop")));
    QCOMPARE(overrideShape(), Qt::ForbiddenCursor);
    // Letting go of Ctrl over the left edge takes the dock without another move.
    QTest::keyRelease(window(), Qt::Key_Control);
    QCOMPARE(m_toolbar->dock(), dockNamed(QStringLiteral("DockLeft")));
    QCOMPARE(overrideShape(), Qt::ArrowCursor);
    QTest::mouseRelease(window(), Qt::LeftButton, {}, left);
    QCOMPARE(m_changes->count(), 1);
}

void TestDocking::whereThePressLands_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("moves");
    QTest::newRow("empty space") << "" << true;
    // A trailing "s" stands for the separator after the named button: "Quil02s" is cut to "Quil02"
    // to find the action, and the press then lands just beyond that button.
    QTest::newRow("separator") << "Quil02s" << true;
    QTest::newRow("enabled button") << "Quil02" << false;
    QTest::newRow("disabled button") << "Quil01" << false;
}

void TestDocking::whereThePressLands()
{
    QFETCH(QString, target);
    QFETCH(bool, moves);
    QPoint press = emptyToolbarSpace();
    if (!target.isEmpty()) {
        const bool separator = target.endsWith(QLatin1Char('s'));
        auto *item = m_form->findChild<QAction *>(separator ? target.chopped(1) : target);
        QToolButton *button = m_toolbar->buttonFor(item);
        QVERIFY(button);
        // Guards the data rows: the disabled case proves something only if that button really is
        // disabled, and the others only if theirs are enabled.
        QCOMPARE(button->isEnabled(), target != QLatin1String("Quil01"));
        // The separator lies right after its button.
        const QPoint inToolbar = separator
                                     ? QPoint(button->geometry().right() + 3, button->height() / 2)
                                     : button->geometry().center();
        // Makes sure that 3 pixels past the button's right edge is no longer the button, or the
        // separator row would silently test a button press.
        QVERIFY(!separator || m_toolbar->childAt(inToolbar) != button);
        press = m_toolbar->mapTo(m_form, inToolbar);
    }
    QSignalSpy clicked(m_form->Quil[1], &QAction::triggered);

    QTest::mousePress(window(), Qt::LeftButton, {}, press);
    // The drag begins with the press itself, before any move. A press on a button does not start
    // one, even if the button is disabled.
    QCOMPARE(m_toolbar->isDragging(), moves);
    // The same path as in dragTo(), written out so that the press point can vary and the state can
    // be checked in between.
    QTest::mouseMove(window(), m_form->rect().center());
    QTest::mouseMove(window(), edgePoint(QStringLiteral("DockLeft")));
    QTest::mouseRelease(window(), Qt::LeftButton, {}, edgePoint(QStringLiteral("DockLeft")));

    QCOMPARE(m_toolbar->dock(),
             dockNamed(moves ? QStringLiteral("DockLeft") : QStringLiteral("DockTop")));
    QCOMPARE(m_changes->count(), moves ? 1 : 0);
    // Released away from the button: no click either.
    QCOMPARE(clicked.count(), 0);
}

void TestDocking::clickOnAButtonRunsIt()
{
    QToolButton *button = m_toolbar->buttonFor(m_form->Quil[2]);
    QSignalSpy clicked(m_form->Quil[2], &QAction::triggered);
    // The click goes to the window, not to the button, so it passes the same choice between
    // dragging and clicking as the presses above. The button's position is in toolbar coordinates
    // and has to be mapped to the form.
    QTest::mouseClick(window(), Qt::LeftButton, {},
                      m_toolbar->mapTo(m_form, button->geometry().center()));
    QCOMPARE(clicked.count(), 1);
    QVERIFY(!m_toolbar->isDragging());
    QCOMPARE(m_toolbar->dock(), dockNamed(QStringLiteral("DockTop")));
}

void TestDocking::doubleClickDoesNothing()
{
    const QRect before = m_toolbar->geometry();
    // A double click contains full presses and releases at the very spot where a drag starts, so
    // this also shows that a release without a move leaves dock and geometry alone.
    QTest::mouseDClick(window(), Qt::LeftButton, {}, emptyToolbarSpace());
    QVERIFY(!m_toolbar->isDragging());
    QVERIFY(!m_toolbar->isWindow());
    QCOMPARE(m_toolbar->dock(), dockNamed(QStringLiteral("DockTop")));
    QCOMPARE(m_toolbar->geometry(), before);
    QCOMPARE(m_changes->count(), 0);
    // A later move of the pointer is an ordinary hover, not a drag.
    QTest::mouseMove(window(), edgePoint(QStringLiteral("DockLeft")));
    QCOMPARE(m_toolbar->dock(), dockNamed(QStringLiteral("DockTop")));
}

void TestDocking::tooShortDockWraps_data()
{
    QTest::addColumn<QString>("dock");
    QTest::addColumn<QSize>("windowSize");
    // Ten buttons do not fit in one row at a width of 160, nor in one column at a height of 120.
    // Only the dimension along the dock is made too small.
    QTest::newRow("top, narrow window") << "DockTop" << QSize(160, 300);
    QTest::newRow("bottom, narrow window") << "DockBottom" << QSize(160, 300);
    QTest::newRow("left, low window") << "DockLeft" << QSize(592, 120);
}

void TestDocking::tooShortDockWraps()
{
    QFETCH(QString, dock);
    QFETCH(QSize, windowSize);
    if (dock != QLatin1String("DockTop"))
        dragTo(dock);
    Dock *target = dockNamed(dock);
    QCOMPARE(m_toolbar->dock(), target);
    // Measured while everything still fits on one line; taken after the resize it would already
    // include the wrapping.
    const int oneLine = target->thickness();
    const QList<QToolButton *> buttons = m_toolbar->buttons();
    QCOMPARE(buttons.first()->geometry().topLeft(), QPoint(0, 0));

    m_form->resize(windowSize);
    QTRY_COMPARE(m_form->size(), windowSize);
    // At least one more line: a dock 24 thick must grow to 48 or more.
    QTRY_VERIFY(target->thickness() >= 2 * oneLine);
    QTRY_COMPARE(m_toolbar->geometry(), target->rect());
    verifyEveryButtonShown();
    // The last button starts a later row or column than the first.
    const QRect last = buttons.last()->geometry();
    if (target->orientation() == Qt::Horizontal)
        QVERIFY(last.top() >= buttons.first()->geometry().bottom());
    else
        QVERIFY(last.left() >= buttons.first()->geometry().right());
    if (dock == QLatin1String("DockTop"))
        verifySpacerUnderToolbar();
    else
        verifySpacerGone();

    // Room again: back to one line.
    m_form->resize(592, 366);
    // The dock must also give the extra lines back, so its thickness has to follow the current
    // length and not the largest one it has needed.
    QTRY_COMPARE(target->thickness(), oneLine);
    verifyEveryButtonShown();
}

void TestDocking::settingsPagePlacesTheSpacer_data()
{
    QTest::addColumn<QString>("dock");
    QTest::newRow("top") << "DockTop";
    QTest::newRow("bottom") << "DockBottom";
    QTest::newRow("left") << "DockLeft";
}

void TestDocking::settingsPagePlacesTheSpacer()
{
    QFETCH(QString, dock);
    if (dock != QLatin1String("DockTop"))
        dragTo(dock);
    Dock *target = dockNamed(dock);
    QCOMPARE(m_toolbar->dock(), target);
    TForm1 &f = *m_form;

    // What the settings page does when it opens...
    f.TopBreak->hide();
    f.Toolbar->hide();
    f.Splitter1->hide();
    f.SidePanel->hide();
    f.MemoPanel->hide();
    f.SettingsPanel->show();
    // ...the toolbar keeps its dock, which shrinks to its empty thickness.
    QTRY_COMPARE(target->thickness(), target->emptyThickness());
    QCOMPARE(m_toolbar->dock(), target);

    // ...and when it closes.
    f.Toolbar->show();
    f.Splitter1->show();
    f.SettingsPanel->hide();
    f.MemoPanel->show();
    f.SidePanel->show();
    // The spacer was hidden above and is not shown again by any of these steps, so this call has
    // to restore it. The toolbar must be in place by then, because the result depends on its dock.
    f.applyTopSpacerRule();

    QTRY_COMPARE(m_toolbar->geometry(), target->rect());
    QVERIFY(target->thickness() > target->emptyThickness());
    if (dock == QLatin1String("DockTop")) {
        verifySpacerUnderToolbar();
    } else {
        verifySpacerGone();
        QTRY_COMPARE(f.MemoPanel->y(), 0);
    }
    // The rule only looks at where the toolbar is now: applied again, nothing moves.
    const QRect memo = f.MemoPanel->geometry();
    const bool spacerShown = f.TopBreak->isVisible();
    f.applyTopSpacerRule();
    // Lets pending layout work run first. Without it the comparisons could pass simply because a
    // change had not been carried out yet.
    QCoreApplication::processEvents();
    QCOMPARE(f.MemoPanel->geometry(), memo);
    QCOMPARE(f.TopBreak->isVisible(), spacerShown);
    // Hiding and showing the toolbar does not count as changing docks; only the drag that set up
    // the bottom or left case does.
    QCOMPARE(m_changes->count(), dock == QLatin1String("DockTop") ? 0 : 1);
}

void TestDocking::biggerFontGrowsTheDock_data()
{
    QTest::addColumn<QString>("dock");
    QTest::newRow("top") << "DockTop";
    QTest::newRow("left") << "DockLeft";
}

void TestDocking::biggerFontGrowsTheDock()
{
    QFETCH(QString, dock);
    if (dock != QLatin1String("DockTop"))
        dragTo(dock);
    Dock *target = dockNamed(dock);
    // Both sizes are taken before the font changes, as the baseline for the growth checked below.
    const int before = target->thickness();
    const int buttonLength = m_toolbar->buttons().last()->width();

    QFont font = m_toolbar->font();
    // QFontInfo gives the size really in use, while QFont's own pixelSize() is -1 for a font set
    // in points. A size of 13 becomes 39.
    font.setPixelSize(3 * QFontInfo(font).pixelSize());
    m_toolbar->setFont(font);

    QTRY_VERIFY(target->thickness() > before);
    QTRY_COMPARE(m_toolbar->geometry(), target->rect());
    QVERIFY(m_toolbar->buttons().last()->width() > buttonLength);
    // Buttons placed for the new size: in order, none overlapping, none outside.
    verifyEveryButtonShown();
    const QList<QToolButton *> buttons = m_toolbar->buttons();
    for (int i = 1; i < buttons.size(); ++i)
        QVERIFY(!buttons[i]->geometry().intersects(buttons[i - 1]->geometry()));
    if (dock == QLatin1String("DockTop"))
        verifySpacerUnderToolbar();
    else
        verifySpacerGone();
}

void TestDocking::everyStartIsAtTheTop()
{
    dragTo(QStringLiteral("DockRight"));
    QCOMPARE(m_toolbar->dock(), dockNamed(QStringLiteral("DockRight")));
    // Closing saves the settings, and the fixture is kept, so the second window starts with the
    // file the first one left. That is what shows the dock is not carried over.
    m_form->close();
    m_changes.reset();
    m_fixture->form.reset();
    m_form = nullptr;

    // Also replaces m_toolbar, which still points into the destroyed form until here.
    createForm();
    QCOMPARE(m_toolbar->dock(), dockNamed(QStringLiteral("DockTop")));
    verifySpacerUnderToolbar();
}

QTEST_MAIN(TestDocking)
#include "tst_docking.moc"
