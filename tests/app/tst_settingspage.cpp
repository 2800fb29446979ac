/*
 * Drives the settings page inside a real main window. Each test starts its own form in a fixture,
 * acts on it through click handlers, keys, mouse events or direct changes to its controls, and
 * compares what the controls then hold or draw. An appearance row is one index from 0 to 6, shared
 * by the AppearanceAreas table, the Colour and Font swatches, the Preview panels and the list from
 * styledControls(), so those must stay in the same order. The choosers take their answers from
 * queues in the fixture's services, filled before the click that opens them, and the services
 * record what was offered. Geometry and focus may settle only once events are handled, which is
 * why many checks retry.
 */
#include "app/form1.h"
#include "formfixture.h"
#include "notes/filelistview.h"
#include "settings/appearance.h"
#include "settings/swatches.h"
#include "widgets/commanditems.h"
#include "widgets/menutoolbar.h"
#include "widgets/panel.h"
#include "widgets/splitter.h"

#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QTreeWidget>

using namespace Qt::StringLiterals;
using Appearance::toQColor;

Q_DECLARE_METATYPE(TFont)

namespace {

// The palette entry each row's styled control fills its background with: the toolbar and
// the headers are panels, the rest are views that paint their viewport.
QPalette::ColorRole backgroundRole(int row)
{
    return row < 3 ? QPalette::Button : QPalette::Base;
}

// Must split the rows at the same place as backgroundRole: row 2 is read through ButtonText, row 3
// through Text. A mismatch would read a palette entry that the row's control does not draw with.
QPalette::ColorRole textRole(int row)
{
    return row < 3 ? QPalette::ButtonText : QPalette::Text;
}

// Starts from the main window font and changes name, height, style and colour, so a control that
// missed the new font shows up in a comparison. A negative height is a size in pixels: -17 here
// becomes a 17 pixel font on the control.
TFont sampleFont(int height, TColor colour)
{
    TFont font = TFont::mainWindowFont();
    font.setName(u"DejaVu Serif"_s);
    font.setHeight(height);
    font.setStyle(TFont::fsItalic);
    font.setColor(colour);
    return font;
}

// What a control shows at a spot where no text is drawn.
QColor drawnAt(QWidget *control, QPoint spot)
{
    // The grab renders the control together with its children, so the spot must avoid those too.
    // The spot is counted in image pixels, which match the control's own coordinates at a device
    // pixel ratio of 1.
    return control->grab().toImage().pixelColor(spot);
}

// The viewport leaves out the frame and the scroll bars, so a spot measured back from its lower
// right corner lands on the view's own background and not on its border.
QWidget *paintedArea(QWidget *control)
{
    if (auto *view = qobject_cast<QAbstractScrollArea *>(control))
        return view->viewport();
    return control;
}

// Records, in order, which of the watched controls got a new colour or font.
class ChangeLog : public QObject
{
public:
    QStringList events;
    // The log does not own the controls. Qt drops an event filter when either side is destroyed,
    // so a log may go before the form it watches.
    void watch(QWidget *w) { w->installEventFilter(this); }

protected:
    // Entries are built from object names, so the watched controls need names that differ, or two
    // of them would merge into one in the log.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const char *kind = event->type() == QEvent::FontChange      ? "font"
                           : event->type() == QEvent::PaletteChange ? "palette"
                                                                    : nullptr;
        if (kind) {
            const QString entry = watched->objectName() + QLatin1Char(' ') + QLatin1String(kind);
            // Setting one property can deliver the same event several times, so repeats in a row
            // count once. Palette, font, palette on one control still gives three entries, which
            // the order test relies on.
            if (events.isEmpty() || events.last() != entry)
                events.append(entry);
        }
        // Returning false lets the control handle the event itself; swallowing it would stop the
        // very restyling being recorded.
        return false;
    }
};

} // namespace

// The settings page: showing and leaving it, the title and caption boxes, the seven
// appearance rows with their choosers, and the two reset buttons.
class TestSettingsPage : public QObject
{
    Q_OBJECT

private slots:
    // QtTest pairs a slot with the one of the same name ending in _data and runs it once for each
    // row added there, so the two names must be changed together.
    void layout_data();
    void layout();
    void exitLabelShowsWholeText();
    void tabOrder();
    void scrollsWhenWindowIsSmall();
    void showAndLeave();
    void escapeLeavesLikeTheX_data();
    void escapeLeavesLikeTheX();
    void leaveWithSideBrowserOff();
    void leaveWithToolbarAtSide();
    void titleFollowsEveryKeystroke();
    void buttonCaptions_data();
    void buttonCaptions();
    void applyOrderAndPreviewCopies();
    void chooseColour_data();
    void chooseColour();
    void chosenColoursAreDrawn();
    void chooseFont_data();
    void chooseFont();
    void largerToolbarFontGrowsTheDock();
    void disabledTextStaysGrey();
    void resetColours();
    void resetFonts();
    void swatchesOpenChoosersPreviewsDoNot();
};

void TestSettingsPage::layout_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry"); // within the scrolled page, or its own parent
    QTest::addColumn<QString>("text");

    QTest::newRow("close X") << u"SettingsClose2"_s << QRect(2, 2, 20, 20) << u"X"_s;
    QTest::newRow("title") << u"TitleText"_s << QRect(4, 32, 257, 21) << u"Quillane"_s;
    QTest::newRow("button group") << u"TBGroup"_s << QRect(4, 59, 147, 263)
                                  << u" Toolbar Buttons "_s;
    // The first and tenth captions pin the whole column: boxes 24 pixels apart from 18 put the
    // tenth at 18 + 9 * 24 = 234.
    QTest::newRow("first caption") << u"Quil01Text"_s << QRect(8, 18, 130, 21) << u"1"_s;
    QTest::newRow("tenth caption") << u"Quil10Text"_s << QRect(8, 234, 130, 21) << u"10"_s;
    QTest::newRow("colour group") << u"ColourGroup"_s << QRect(160, 59, 177, 192)
                                  << u" Colour / Font Options "_s;
    // The swatch rows are 24 pixels apart as well, so row 5 lies at 18 + 5 * 24 = 138 and row 6 at
    // 18 + 6 * 24 = 162, the tops expected for the tag display preview and the text font below.
    QTest::newRow("toolbar colour") << u"ColourToolbar"_s << QRect(8, 18, 21, 21) << u"C"_s;
    QTest::newRow("text font") << u"FontText"_s << QRect(35, 162, 21, 21) << u"F"_s;
    QTest::newRow("tag display preview")
        << u"PreviewTags"_s << QRect(62, 138, 108, 21) << u" Tag Display"_s;
    QTest::newRow("reset group") << u"ResetGroup"_s << QRect(160, 258, 177, 48)
                                 << u" Default Settings "_s;
    QTest::newRow("all colours") << u"ResetColours"_s << QRect(8, 18, 77, 21) << u"All Colours"_s;
    QTest::newRow("all fonts") << u"ResetFonts"_s << QRect(92, 18, 76, 21) << u"All Fonts"_s;
    QTest::newRow("bevel") << u"Bevel1"_s << QRect(160, 319, 177, 2) << QString();
    QTest::newRow("OK") << u"SettingsClose"_s << QRect(281, 328, 55, 21) << u"OK"_s;
}

void TestSettingsPage::layout()
{
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);

    FormFixture f;
    TForm1 &form = f.start();
    form.SettingsClick();
    QWidget *w = form.findChild<QWidget *>(name);
    QVERIFY(w);
    QTRY_COMPARE(w->geometry(), geometry);
    // Stays empty when the control is of none of the kinds tried below, so such a control passes
    // only where the row expects no text, as the bevel does.
    QString shown;
    if (auto *p = qobject_cast<Panel *>(w))
        shown = p->caption();
    else if (auto *e = qobject_cast<QLineEdit *>(w))
        shown = e->text();
    else if (auto *b = qobject_cast<QAbstractButton *>(w))
        shown = b->text();
    else if (auto *g = qobject_cast<QGroupBox *>(w))
        shown = g->title();
    else if (auto *l = qobject_cast<QLabel *>(w))
        shown = l->text();
    QCOMPARE(shown, text);
}

void TestSettingsPage::exitLabelShowsWholeText()
{
    FormFixture f;
    TForm1 &form = f.start();
    form.SettingsClick();
    QLabel *label = form.SetOKLabel;
    QCOMPARE(label->text(), u"Exit Settings Dialog  :"_s);
    QTRY_VERIFY(label->isVisible());
    QCOMPARE(label->font(), Appearance::toQFont(TFont::mainWindowFont()));
    QVERIFY(label->width() >= label->sizeHint().width());
    QVERIFY(label->width() >= 104);
    // The right edge is held while the width may grow, so a wider font pushes the label's left
    // edge outwards. QRect::right() is the last column inside, hence the -1: 176 + 104 - 1 = 279,
    // just short of the OK button at 281.
    QCOMPARE(label->geometry().right(), 176 + 104 - 1);
    QCOMPARE(label->geometry().top(), 332);
    QVERIFY(label->geometry().right() < form.SettingsClose->geometry().left());
}

void TestSettingsPage::tabOrder()
{
    FormFixture f;
    TForm1 &form = f.start();
    form.SettingsClick();
    form.TitleText->setFocus();
    // The walk below sends its keys to whatever has the focus, so it must not begin before the
    // title box really has it.
    QTRY_COMPARE(QApplication::focusWidget(), form.TitleText);

    QStringList visited{form.TitleText->objectName()};
    // One full round: 10 captions, 7 rows of 2 swatches, 2 reset buttons, the OK button and the
    // title box again make 10 + 14 + 2 + 1 + 1 = 28 steps. A control added to the tab order
    // changes this count as well as the expected list.
    for (int i = 0; i < 28; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited << QApplication::focusWidget()->objectName();
    }
    QStringList expected{u"TitleText"_s};
    // Pads the number to two digits, so the names run from Quil01Text to Quil10Text.
    for (int n = 1; n <= 10; ++n)
        expected << u"Quil%1Text"_s.arg(n, 2, 10, QLatin1Char('0'));
    // The swatches, row by row, so colours and fonts can be chosen without a mouse.
    for (const AppearanceArea &area : AppearanceAreas)
        expected << u"Colour"_s + QLatin1String(area.name) << u"Font"_s + QLatin1String(area.name);
    expected << u"ResetColours"_s << u"ResetFonts"_s << u"SettingsClose"_s << u"TitleText"_s;
    QCOMPARE(visited, expected);
    // Tabbing into the title box leaves its text unselected, unlike the caption boxes.
    QVERIFY(!form.TitleText->hasSelectedText());
    QTest::keyClick(form.TitleText, Qt::Key_Tab);
    QVERIFY(form.QuilText[0]->hasSelectedText());
}

void TestSettingsPage::scrollsWhenWindowIsSmall()
{
    FormFixture f;
    TForm1 &form = f.start();
    form.SettingsClick();
    // The page fills the window except for one column at either side, and takes its full height
    // because the top dock is empty while the page is shown.
    QTRY_COMPARE(form.SettingsPanel->geometry(), form.rect().adjusted(1, 0, -1, 0));
    QTRY_VERIFY(!form.ScrollBox->horizontalScrollBar()->isVisible());
    QTRY_VERIFY(!form.ScrollBox->verticalScrollBar()->isVisible());
    // The header spans the whole page, its close button at the right end.
    QTRY_COMPARE(form.SettingsHeader->width(), form.ScrollBox->viewport()->width());
    // The button is 20 pixels wide, so x 20 is the first column past it. Mapped into the header,
    // that leaves a margin of two pixels at the right end.
    QCOMPARE(form.SettingsClose2->mapTo(form.SettingsHeader, QPoint(20, 0)).x(),
             form.SettingsHeader->width() - 2);

    // Too small both ways: the OK button alone reaches to x 281 + 55 = 336 and y 328 + 21 = 349 on
    // the page, so both scroll bars are needed.
    form.resize(300, 200);
    QTRY_VERIFY(form.ScrollBox->horizontalScrollBar()->isVisible());
    QTRY_VERIFY(form.ScrollBox->verticalScrollBar()->isVisible());
    // Tabbing to a box out of view scrolls it into view.
    form.QuilText[9]->setFocus();
    QTest::keyClick(form.QuilText[9], Qt::Key_Tab);
    QWidget *swatch = form.Colour[0];
    QTRY_COMPARE(QApplication::focusWidget(), swatch);
    const QRect visible = form.ScrollBox->viewport()->rect();
    // The swatch is mapped into viewport coordinates and must lie inside as a whole; a swatch
    // scrolled only partly into view fails.
    QTRY_VERIFY(visible.contains(
        QRect(swatch->mapTo(form.ScrollBox->viewport(), QPoint(0, 0)), swatch->size())));
    // And on to the buttons below the swatches.
    for (int i = 0; i < 14; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    // From the first colour swatch, 13 steps cross the remaining swatches and the fourteenth lands
    // on the first reset button.
    QTRY_COMPARE(QApplication::focusWidget(), form.ResetColours);
    QTRY_VERIFY(
        visible.contains(QRect(form.ResetColours->mapTo(form.ScrollBox->viewport(), QPoint(0, 0)),
                               form.ResetColours->size())));
}

void TestSettingsPage::showAndLeave()
{
    FormFixture f;
    TForm1 &form = f.start();
    const QRect memo = form.MemoPanel->geometry();
    const QRect topBreak = form.TopBreak->geometry();

    // The second round opens the page while it is already open. That must change nothing, and one
    // leave afterwards must still bring back the panels as they were before the first.
    for (int time = 1; time <= 2; ++time) {
        form.SettingsClick();
        // The casts give the list one element type, since the members are pointers to different
        // widget classes.
        for (QWidget *w :
             {static_cast<QWidget *>(form.TopBreak), static_cast<QWidget *>(form.Toolbar),
              static_cast<QWidget *>(form.Splitter1), static_cast<QWidget *>(form.SidePanel),
              static_cast<QWidget *>(form.MemoPanel)})
            QVERIFY2(w->isHidden(), qPrintable(w->objectName()));
        QVERIFY(form.SettingsPanel->isVisible());
        // The empty top dock has no thickness: the page starts at the window's top.
        QTRY_COMPARE(form.SettingsPanel->geometry().top(), 0);
    }

    form.SettingsCloseClick();
    QVERIFY(form.SettingsPanel->isHidden());
    for (QWidget *w :
         {static_cast<QWidget *>(form.Toolbar), static_cast<QWidget *>(form.Splitter1),
          static_cast<QWidget *>(form.SidePanel), static_cast<QWidget *>(form.MemoPanel),
          static_cast<QWidget *>(form.TopBreak)})
        QVERIFY2(w->isVisible(), qPrintable(w->objectName()));
    QVERIFY(form.TopBreak->isEnabled());
    // The spacer must return to its old place under the toolbar. Docked layouts depend on the
    // order in which controls are shown again, so visibility alone would not prove this.
    QTRY_COMPARE(form.TopBreak->geometry(), topBreak);
    QCOMPARE(form.TopBreak->geometry().top(), form.DockTop->height());
    QTRY_COMPARE(form.MemoPanel->geometry(), memo);
    QVERIFY(f.services.errors.isEmpty());
}

// Covers the different kinds of control that can hold the focus on the page, as each handles keys
// in its own way and could keep Escape to itself.
void TestSettingsPage::escapeLeavesLikeTheX_data()
{
    QTest::addColumn<QString>("focus");
    QTest::newRow("title box") << u"TitleText"_s;
    QTest::newRow("caption box") << u"Quil05Text"_s;
    QTest::newRow("colour swatch") << u"ColourText"_s;
    QTest::newRow("reset button") << u"ResetFonts"_s;
    QTest::newRow("OK button") << u"SettingsClose"_s;
}

void TestSettingsPage::escapeLeavesLikeTheX()
{
    QFETCH(QString, focus);
    FormFixture f;
    TForm1 &form = f.start();
    const QString title = form.TitleText->text();
    form.SettingsClick();
    auto *target = form.findChild<QWidget *>(focus);
    QVERIFY(target);
    target->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), target);
    QTest::keyClick(target, Qt::Key_Escape);

    QVERIFY(form.SettingsPanel->isHidden());
    for (QWidget *w : {static_cast<QWidget *>(form.Toolbar), static_cast<QWidget *>(form.SidePanel),
                       static_cast<QWidget *>(form.MemoPanel)})
        QVERIFY2(w->isVisible(), qPrintable(w->objectName()));
    // Nothing is undone on leaving, and the keys go on to a control that is shown.
    QCOMPARE(form.TitleText->text(), title);
    // Hiding the page also hides the control that had the focus. If the focus were left there or
    // nowhere, typing after Escape would go astray.
    QVERIFY(QApplication::focusWidget() && QApplication::focusWidget()->isVisible());
    QVERIFY(f.services.errors.isEmpty());
}

void TestSettingsPage::leaveWithSideBrowserOff()
{
    FormFixture f;
    TForm1 &form = f.start();
    // The browser is off when its menu item is unchecked and its panel hidden; the test sets both
    // itself. Leaving the page must then show the splitter again but not the panel.
    form.ViewBrowser->setChecked(false);
    form.SidePanel->hide();
    form.SettingsClick();
    form.SettingsCloseClick();
    QVERIFY(form.SidePanel->isHidden());
    QVERIFY(form.Splitter1->isVisible());
    // The splitter sits at the left edge of the editor, right of the one-pixel left dock.
    QTRY_COMPARE(form.Splitter1->geometry().left(), 1);
    QCOMPARE(form.MemoPanel->geometry().left(), form.Splitter1->geometry().right() + 1);
}

void TestSettingsPage::leaveWithToolbarAtSide()
{
    FormFixture f;
    TForm1 &form = f.start();
    form.DockLeft->takeToolbar(form.Toolbar);
    form.SettingsClick();
    form.SettingsCloseClick();
    QVERIFY(form.Toolbar->isVisible());
    // With the toolbar at the side, the spacer is hidden, disabled and taken out of the alignment,
    // so it holds no room above the panels.
    QVERIFY(form.TopBreak->isHidden());
    QVERIFY(!form.TopBreak->isEnabled());
    QCOMPARE(form.FormLayout->align(form.TopBreak), AlignLayout::None);
    // Nothing above the panels: the empty top dock and no spacer.
    QTRY_COMPARE(form.MemoPanel->geometry().top(), 0);

    // Back at the top, the spacer returns directly under the toolbar.
    form.DockTop->takeToolbar(form.Toolbar);
    // The spacer is checked only after another round through the page, as it was after the first
    // move.
    form.SettingsClick();
    form.SettingsCloseClick();
    QVERIFY(form.TopBreak->isVisible());
    QCOMPARE(form.FormLayout->align(form.TopBreak), AlignLayout::Top);
    QTRY_COMPARE(form.TopBreak->geometry().top(), form.DockTop->height());
    // The spacer is 4 pixels high, so the editor starts that far below the dock.
    QTRY_COMPARE(form.MemoPanel->geometry().top(), form.DockTop->height() + 4);
}

void TestSettingsPage::titleFollowsEveryKeystroke()
{
    FormFixture f;
    TForm1 &form = f.start();
    form.SettingsClick();
    form.TitleText->setFocus();
    // Moves the cursor to the end without selecting, so Backspace takes one letter: Quillane
    // becomes Quillan, and typing e! then gives Quillane!
    form.TitleText->end(false);
    QTest::keyClick(form.TitleText, Qt::Key_Backspace);
    QCOMPARE(form.windowTitle(), u"Quillan"_s);
    QTest::keyClicks(form.TitleText, u"e!"_s);
    QCOMPARE(form.windowTitle(), u"Quillane!"_s);
    form.TitleText->selectAll();
    QTest::keyClick(form.TitleText, Qt::Key_Delete);
    QCOMPARE(form.windowTitle(), QString());

    // A restored text is a change like any other.
    form.TitleText->setText(u"My notes"_s);
    // QLineEdit reports setText through textChanged but not through textEdited, so a title that
    // followed only the user's edits would miss this.
    QCOMPARE(form.windowTitle(), u"My notes"_s);
}

// These are captions that a tool button could alter: text taken from an action's icon text loses
// its ampersand and trailing dots, and an empty caption could be replaced by a default.
void TestSettingsPage::buttonCaptions_data()
{
    QTest::addColumn<QString>("caption");
    QTest::newRow("empty") << QString();
    QTest::newRow("access key") << u"Wo&rk"_s;
    QTest::newRow("dots kept") << u"Ideas..."_s;
}

void TestSettingsPage::buttonCaptions()
{
    QFETCH(QString, caption);

    FormFixture f;
    TForm1 &form = f.start();
    // Index 4 is the fifth button, which stands for Ctrl+F5 and folder 05. Both must stay as they
    // are while the caption changes, and the neighbour at index 3 must keep its 4.
    form.QuilText[4]->setText(caption);
    QCOMPARE(form.Quil[4]->text(), caption);
    QCOMPARE(form.Toolbar->buttonFor(form.Quil[4])->text(), caption);
    QCOMPARE(form.Quil[3]->text(), u"4"_s);
    QCOMPARE(commandShortcut(form.Quil[4]), QKeySequence(Qt::CTRL | Qt::Key_F5));

    // The button still opens its own notebook.
    form.Quil[4]->trigger();
    QCOMPARE(form.FileListBox->directory(), f.path(u"05/"_s));
    // The button of the open notebook is disabled, so this shows that the trigger really switched
    // to it.
    QVERIFY(!form.Quil[4]->isEnabled());
}

void TestSettingsPage::applyOrderAndPreviewCopies()
{
    FormFixture f;
    TForm1 &form = f.start();
    // Values as a restore leaves them in the swatches, each row different.
    for (int row = 0; row < AppearanceAreaCount; ++row) {
        // The swatches are filled directly, without the click handlers, so the controls are
        // restyled only by the FormActivate call below. The values differ by row: row 2 gets red
        // 60, a height of -14 and a text colour with blue 45.
        form.Colour[row]->setColour(TColors::rgb(30 * row, 200, 7));
        form.Font[row]->setStoredFont(sampleFont(-12 - row, TColors::rgb(0, 0, 20 * row + 5)));
    }
    const auto styled = form.styledControls();
    ChangeLog log;
    for (int row = 0; row < AppearanceAreaCount; ++row)
        log.watch(styled[row]);
    for (int row = 0; row < AppearanceAreaCount; ++row)
        log.watch(form.Preview[row]);

    // The log is attached by now and the swatches are filled, so what it records comes from this
    // one call.
    form.FormActivate();

    // Four passes in order: the controls' backgrounds, the controls' fonts, then the same two for
    // the previews. A font brings its text colour along, which is a palette change after the font
    // change, so the passes give 7 + 14 + 7 + 14 = 42 entries.
    QStringList expected;
    for (int row = 0; row < AppearanceAreaCount; ++row)
        expected << styled[row]->objectName() + u" palette"_s;
    for (int row = 0; row < AppearanceAreaCount; ++row)
        expected << styled[row]->objectName() + u" font"_s
                 << styled[row]->objectName() + u" palette"_s;
    for (int row = 0; row < AppearanceAreaCount; ++row)
        expected << form.Preview[row]->objectName() + u" palette"_s;
    for (int row = 0; row < AppearanceAreaCount; ++row)
        expected << form.Preview[row]->objectName() + u" font"_s
                 << form.Preview[row]->objectName() + u" palette"_s;
    QCOMPARE(log.events, expected);

    for (int row = 0; row < AppearanceAreaCount; ++row) {
        const QColor colour(30 * row, 200, 7);
        const QColor text(0, 0, 20 * row + 5);
        QCOMPARE(styled[row]->palette().color(backgroundRole(row)), colour);
        // Asks for the Active group by name, because a disabled control draws with a text colour
        // of its own.
        QCOMPARE(styled[row]->palette().color(QPalette::Active, textRole(row)), text);
        QCOMPARE(styled[row]->font().pixelSize(), 12 + row);
        QCOMPARE(styled[row]->font().family(), u"DejaVu Serif"_s);
        QVERIFY(styled[row]->font().italic());
        QCOMPARE(form.Preview[row]->palette().color(QPalette::Button), colour);
        QCOMPARE(form.Preview[row]->palette().color(QPalette::Active, QPalette::ButtonText), text);
        QCOMPARE(form.Preview[row]->font(), styled[row]->font());
    }
}

void TestSettingsPage::chooseColour_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("confirm");
    // Row 0 fills its background through the Button role; rows 3 and 6, the first and last of the
    // views, through Base. Row 6 also makes the check on the next row wrap round to row 0.
    for (int row : {0, 3, 6}) {
        const char *area = AppearanceAreas[row].name;
        QTest::addRow("%s confirmed", area) << row << true;
        QTest::addRow("%s cancelled", area) << row << false;
    }
}

void TestSettingsPage::chooseColour()
{
    QFETCH(int, row);
    QFETCH(bool, confirm);

    FormFixture f;
    TForm1 &form = f.start();
    const TColor chosen = TColors::rgb(12, 34, 56);
    // The answer must be queued before the click, which opens the chooser and applies the result
    // before it returns. An empty optional stands for a cancelled chooser.
    f.services.colourAnswers = {confirm ? std::optional(chosen) : std::nullopt};
    form.ColourClick(row);

    // The chooser opens at the row's colour, a system colour as such.
    QCOMPARE(f.services.coloursOffered, QList<TColor>{AppearanceAreas[row].defaultColour});
    const TColor expected = confirm ? chosen : AppearanceAreas[row].defaultColour;
    QCOMPARE(form.Colour[row]->colour(), expected);
    QCOMPARE(form.Preview[row]->palette().color(QPalette::Button), toQColor(expected));
    QCOMPARE(form.styledControls()[row]->palette().color(backgroundRole(row)), toQColor(expected));
    // No other row moves.
    const int other = (row + 1) % AppearanceAreaCount;
    QCOMPARE(form.Colour[other]->colour(), AppearanceAreas[other].defaultColour);
}

void TestSettingsPage::chosenColoursAreDrawn()
{
    FormFixture f;
    TForm1 &form = f.start();
    const auto styled = form.styledControls();
    for (int row = 0; row < AppearanceAreaCount; ++row) {
        // The green part tells the rows apart, 20 for row 0, 110 for row 3 and 200 for row 6, so
        // an area drawn in another row's colour is noticed.
        f.services.colourAnswers = {TColors::rgb(250, 20 + 30 * row, 9)};
        form.ColourClick(row);
    }
    // Each area where no text is drawn: the toolbar through an idle button, the headers
    // inside their bevels, the views in their empty lower right corner.
    QToolButton *button = form.Toolbar->buttonFor(form.Quil[2]);
    QCOMPARE(drawnAt(button, QPoint(2, 2)), QColor(250, 20, 9));
    // Three pixels in from the right end, at the toolbar's own background; the check before it
    // reads the same colour through a button.
    QCOMPARE(drawnAt(form.Toolbar, QPoint(form.Toolbar->width() - 3, 3)), QColor(250, 20, 9));
    QCOMPARE(drawnAt(form.FileHeader, QPoint(3, 3)), QColor(250, 50, 9));
    QCOMPARE(drawnAt(form.MemoHeader, QPoint(3, 3)), QColor(250, 80, 9));
    // The tag views are hidden until the tag browser is shown.
    form.FileListBox->hide();
    form.TagPanel->show();
    // Rows 4 and 5 are the tag views just shown; row 6, the text window, is on screen already and
    // goes through the same check.
    for (int row = 4; row < AppearanceAreaCount; ++row) {
        QWidget *area = paintedArea(styled[row]);
        QTRY_VERIFY(area->isVisible());
        QCOMPARE(drawnAt(area, QPoint(area->width() - 4, area->height() - 4)),
                 QColor(250, 20 + 30 * row, 9));
    }
    form.TagPanel->hide();
    form.FileListBox->show();
    QWidget *list = paintedArea(form.FileListBox);
    QTRY_VERIFY(list->isVisible());
    // The file list is row 3, so its green is 20 + 3 * 30 = 110. It is checked last because it was
    // hidden to make room for the tag views.
    QCOMPARE(drawnAt(list, QPoint(list->width() - 4, list->height() - 4)), QColor(250, 110, 9));
}

void TestSettingsPage::chooseFont_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("confirm");
    QTest::addColumn<TColor>("textColour"); // of the swatch, preview and control afterwards

    const TColor red = TColors::rgb(255, 0, 0);
    QTest::newRow("toolbar confirmed, red turns black") << 0 << true << clBlack;
    // The main window font is in the window text colour, so the toolbar's black must be set even
    // when the chooser is cancelled; the headers and views keep the colour they had.
    QTest::newRow("toolbar cancelled still turns black") << 0 << false << clBlack;
    QTest::newRow("left header confirmed") << 1 << true << red;
    QTest::newRow("left header cancelled") << 1 << false << clWindowText;
    QTest::newRow("text window confirmed") << 6 << true << red;
    QTest::newRow("text window cancelled") << 6 << false << clWindowText;
}

void TestSettingsPage::chooseFont()
{
    QFETCH(int, row);
    QFETCH(bool, confirm);
    QFETCH(TColor, textColour);

    FormFixture f;
    TForm1 &form = f.start();
    const TFont chosen = sampleFont(-17, TColors::rgb(255, 0, 0));
    f.services.fontAnswers = {confirm ? std::optional(chosen) : std::nullopt};
    form.FontClick(row);

    QCOMPARE(f.services.fontsOffered, QList<TFont>{TFont::mainWindowFont()});
    // The colour is taken from the test row and not from the chosen font, since for the toolbar
    // the two differ: red is chosen and black is stored.
    TFont expected = confirm ? chosen : TFont::mainWindowFont();
    expected.setColor(textColour);
    QCOMPARE(form.Font[row]->storedFont(), expected);
    QWidget *styled = form.styledControls()[row];
    QCOMPARE(styled->font(), Appearance::toQFont(expected));
    QCOMPARE(styled->palette().color(QPalette::Active, textRole(row)), toQColor(textColour));
    QCOMPARE(form.Preview[row]->font(), Appearance::toQFont(expected));
    QCOMPARE(form.Preview[row]->palette().color(QPalette::Active, QPalette::ButtonText),
             toQColor(textColour));
}

void TestSettingsPage::largerToolbarFontGrowsTheDock()
{
    FormFixture f;
    TForm1 &form = f.start();
    const int before = form.DockTop->height();
    QToolButton *tenth = form.Toolbar->buttonFor(form.Quil[9]);
    f.services.fontAnswers = {sampleFont(-30, clBlack)};
    form.FontClick(0);

    QCOMPARE(tenth->font().pixelSize(), 30);
    // The dock takes its height from the buttons' new size, and the spacer below must move down
    // with it.
    QTRY_VERIFY(form.DockTop->height() > before);
    QTRY_COMPARE(form.TopBreak->geometry().top(), form.DockTop->height());
    // Every button is laid out at its new size, none left at the old one.
    for (QToolButton *b : form.Toolbar->buttons())
        QTRY_COMPARE(b->size(), b->sizeHint());
}

void TestSettingsPage::disabledTextStaysGrey()
{
    FormFixture f;
    TForm1 &form = f.start();
    f.services.fontAnswers = {sampleFont(-12, clBlack)};
    form.FontClick(0);
    // The active notebook's button is disabled; its caption must not look like the others.
    QToolButton *active = form.Toolbar->buttonFor(form.Quil[0]);
    QVERIFY(!active->isEnabled());
    const QPalette pal = active->palette();
    // A text colour set for all colour groups at once would make these two equal, and the open
    // notebook's button could no longer be told from the rest.
    QVERIFY(pal.color(QPalette::Disabled, QPalette::ButtonText) !=
            pal.color(QPalette::Active, QPalette::ButtonText));
}

void TestSettingsPage::resetColours()
{
    FormFixture f;
    TForm1 &form = f.start();
    for (int row = 0; row < AppearanceAreaCount; ++row) {
        // Each click uses up one answer, so the queue is filled again for each row. No row's
        // colour here equals its default, so a row missed by the reset keeps a colour that fails
        // below.
        f.services.colourAnswers = {TColors::rgb(1, 2, 3 + row)};
        form.ColourClick(row);
    }
    form.TitleText->setText(u"Kept"_s);
    form.QuilText[0]->setText(u"Kept too"_s);

    form.ResetColoursClick();
    const auto styled = form.styledControls();
    for (int row = 0; row < AppearanceAreaCount; ++row) {
        const TColor colour = AppearanceAreas[row].defaultColour;
        QCOMPARE(form.Colour[row]->colour(), colour);
        QCOMPARE(form.Preview[row]->palette().color(QPalette::Button), toQColor(colour));
        QCOMPARE(styled[row]->palette().color(backgroundRole(row)), toQColor(colour));
    }
    // The loop compares with the table of defaults; these two lines pin values in the table
    // itself, which the loop would follow if they were changed.
    QCOMPARE(form.Colour[0]->colour(), clBtnFace);
    QCOMPARE(form.Colour[3]->colour(), clWindow);
    // The reset covers colours only: the title and captions entered above must survive it.
    QCOMPARE(form.windowTitle(), u"Kept"_s);
    QCOMPARE(form.Quil[0]->text(), u"Kept too"_s);
}

void TestSettingsPage::resetFonts()
{
    FormFixture f;
    TForm1 &form = f.start();
    for (int row = 0; row < AppearanceAreaCount; ++row) {
        f.services.fontAnswers = {sampleFont(-20, TColors::rgb(0, 128, 0))};
        form.FontClick(row);
    }
    // Green was chosen for row 0 as well, but the toolbar's text is stored black. Checked here so
    // that the window text colour after the reset is seen to be a change.
    QCOMPARE(form.Font[0]->storedFont().color(), clBlack);

    form.ResetFontsClick();
    const auto styled = form.styledControls();
    const TFont main = TFont::mainWindowFont();
    for (int row = 0; row < AppearanceAreaCount; ++row) {
        QCOMPARE(form.Font[row]->storedFont(), main);
        QCOMPARE(form.Preview[row]->font(), Appearance::toQFont(main));
        QCOMPARE(styled[row]->font(), Appearance::toQFont(main));
        QCOMPARE(styled[row]->palette().color(QPalette::Active, textRole(row)),
                 toQColor(clWindowText));
    }
    // The toolbar is in the window text colour now, until its font is chosen again.
    QCOMPARE(form.Font[0]->storedFont().color(), clWindowText);
    form.FontClick(0); // cancelled: no answer queued
    // The reset stores the main font as it is, whereas a visit to the font chooser turns the
    // toolbar's text black even when cancelled.
    QCOMPARE(form.Font[0]->storedFont().color(), clBlack);
}

void TestSettingsPage::swatchesOpenChoosersPreviewsDoNot()
{
    FormFixture f;
    TForm1 &form = f.start();
    form.SettingsClick();
    QTRY_VERIFY(form.Preview[3]->isVisible());
    // Previews show the same colour and font as the swatches beside them but only display: a click
    // on one must open neither chooser.
    QTest::mouseClick(form.Preview[3], Qt::LeftButton);
    QVERIFY(f.services.coloursOffered.isEmpty());
    QVERIFY(f.services.fontsOffered.isEmpty());

    f.services.colourAnswers = {TColors::rgb(9, 9, 9)};
    QTest::mouseClick(form.Colour[3], Qt::LeftButton);
    QCOMPARE(f.services.coloursOffered.size(), 1);
    QCOMPARE(form.Colour[3]->colour(), TColors::rgb(9, 9, 9));
    // No font answer is queued, so this chooser is cancelled; the offer is recorded all the same.
    QTest::mouseClick(form.Font[5], Qt::LeftButton);
    QCOMPARE(f.services.fontsOffered.size(), 1);
    // A press that ends outside the swatch is no click.
    QTest::mousePress(form.Colour[4], Qt::LeftButton);
    // A swatch is 21 pixels square, so (40, 40) lies outside it. The count must stay at the 1 left
    // by the earlier click.
    QTest::mouseRelease(form.Colour[4], Qt::LeftButton, {}, QPoint(40, 40));
    QCOMPARE(f.services.coloursOffered.size(), 1);
}

// Supplies main() with a QApplication, which the widgets need. The include after it brings in the
// generated meta-object code, needed because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestSettingsPage)
#include "tst_settingspage.moc"
