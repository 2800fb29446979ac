#include "app/form1.h"
#include "formfixture.h"
#include "notes/filelistview.h"
#include "settings/swatches.h"
#include "widgets/focusmarkstyle.h"
#include "widgets/menutoolbar.h"
#include "widgets/panel.h"

#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QScopeGuard>
#include <QToolButton>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

QAccessibleInterface *interfaceOf(QObject *object)
{
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(object);
    if (!iface)
        qFatal("no accessible interface for %s", qPrintable(object->objectName()));
    return iface;
}

// The colour the list paints at the middle of an entry.
QColor paintedAt(FileListView *list, int row)
{
    const QRect r = list->visualRect(list->model()->index(row, 0));
    const QImage image = list->viewport()->grab().toImage();
    return image.pixelColor(r.left() + 2 * r.width() / 3, r.center().y());
}

int distance(const QColor &a, const QColor &b)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
           std::abs(a.blue() - b.blue());
}

} // namespace

class TestAccessibility : public QObject
{
    Q_OBJECT

private slots:
    void rolesAndNames_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("role");
        QTest::addColumn<QString>("name");
        QTest::newRow("window") << u"Form1"_s << int(QAccessible::Window) << u"Quillane"_s;
        QTest::newRow("toolbar") << u"Toolbar"_s << int(QAccessible::ToolBar) << u"Notebooks"_s;
        QTest::newRow("note list") << u"FileListBox"_s << int(QAccessible::List) << u"Notes"_s;
        QTest::newRow("tag files") << u"TagList"_s << int(QAccessible::List) << u"Tag files"_s;
        QTest::newRow("tag tree") << u"Tags"_s << int(QAccessible::Tree) << u"Tags"_s;
        QTest::newRow("editor") << u"Memo"_s << int(QAccessible::EditableText) << u"Note text"_s;
        QTest::newRow("name box") << u"NewName"_s << int(QAccessible::EditableText)
                                  << u"New note name"_s;
        QTest::newRow("left header")
            << u"FileHeader"_s << int(QAccessible::Pane) << u"File Browser ..."_s;
        QTest::newRow("right header")
            << u"MemoHeader"_s << int(QAccessible::Pane) << u"Filename : (none)"_s;
        QTest::newRow("side panel") << u"SidePanel"_s << int(QAccessible::Pane) << QString();
        QTest::newRow("caption box 5")
            << u"Quil05Text"_s << int(QAccessible::EditableText) << u"Caption of button 5"_s;
        QTest::newRow("title box")
            << u"TitleText"_s << int(QAccessible::EditableText) << u"Titlebar Text"_s;
        QTest::newRow("colour swatch")
            << u"ColourToolbar"_s << int(QAccessible::Button) << u"Toolbar colour"_s;
        QTest::newRow("font swatch")
            << u"FontText"_s << int(QAccessible::Button) << u"Text Window font"_s;
        QTest::newRow("preview") << u"PreviewTags"_s << int(QAccessible::Pane) << u"Tag Display"_s;
    }
    void rolesAndNames()
    {
        QFETCH(QString, control);
        QFETCH(int, role);
        QFETCH(QString, name);
        FormFixture f;
        TForm1 &w = f.create();
        QObject *object = control == u"Form1"_s ? &w : w.findChild<QObject *>(control);
        QVERIFY(object);
        QAccessibleInterface *iface = interfaceOf(object);
        QCOMPARE(int(iface->role()), role);
        QCOMPARE(iface->text(QAccessible::Name), name);
    }

    // Every control the keyboard can reach, in the ordinary view, the new-note bar and the
    // settings page, has a name, and no two share one within a view.
    void everyFocusableControlIsNamed()
    {
        NotesFixture f;
        auto check = [&f](const char *view) {
            QStringList names;
            for (QWidget *widget : f.w->findChildren<QWidget *>()) {
                if (!(widget->focusPolicy() & Qt::TabFocus) || !widget->isVisibleTo(f.w) ||
                    widget->isWindow())
                    continue;
                const QString name = interfaceOf(widget)->text(QAccessible::Name);
                if (name.isEmpty())
                    qWarning("%s: %s has no accessible name", view,
                             qPrintable(widget->objectName()));
                QVERIFY(!name.isEmpty());
                names << name;
            }
            QVERIFY(!names.isEmpty());
            QCOMPARE(QSet<QString>(names.begin(), names.end()).size(), names.size());
        };
        check("main view");
        f.w->NewFileClick();
        check("new-note bar");
        f.w->NewCancelClick();
        f.w->SettingsClick();
        check("settings page");
    }

    // The header names the open note (the screen reader hears of the change through the
    // desktop's bridge: see atspi_check.py).
    void headerNamesTheOpenNote()
    {
        NotesFixture f;
        f.write(u"01/shopping.txt"_s, "milk");
        f.w->FileListBox->relist();
        f.click(u"shopping"_s);
        QCOMPARE(interfaceOf(f.w->MemoHeader)->text(QAccessible::Name), u"Filename : shopping"_s);
    }

    // Qt calls the current entry focused; once the focus has left the list no entry may
    // claim it, and the focus mark is back where it was when the focus returns.
    void noListEntryKeepsTheFocusWhenTheListLosesIt()
    {
        NotesFixture f;
        f.write(u"01/a.txt"_s, "a");
        f.write(u"01/b.txt"_s, "b");
        f.w->FileListBox->relist();
        f.click(u"b"_s);
        FileListView *list = f.w->FileListBox;
        // Without a desktop bridge Qt does not hear of re-lists, so each look starts afresh.
        auto focusedEntries = [list] {
            QAccessibleInterface *iface = interfaceOf(list);
            int focused = 0;
            for (int i = 0; i < iface->childCount(); ++i)
                focused += iface->child(i)->state().focused ? 1 : 0;
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(iface));
            return focused;
        };
        QTRY_VERIFY(list->hasFocus());
        QCOMPARE(focusedEntries(), 1);
        f.w->Memo->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(!list->hasFocus());
        QCOMPARE(focusedEntries(), 0);
        QCOMPARE(list->focusMark().row(), 1);
        // Leaving the editor saves and re-lists: the mark goes to the first entry, and
        // still no entry claims the focus until the list has it.
        list->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(list->hasFocus());
        QCOMPARE(list->currentIndex().row(), 0);
        QCOMPARE(focusedEntries(), 1);
        f.w->Memo->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(!list->hasFocus());
        list->relist();
        QCOMPARE(focusedEntries(), 0);
        QCOMPARE(list->focusMark().row(), 0);
        // Keyboard navigation starts from the mark when the focus comes back.
        list->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(list->hasFocus());
        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(list->currentIndex().row(), 1);
    }

    // The selection of a list without the focus is drawn in the inactive colours.
    void unfocusedListShowsInactiveSelection()
    {
        NotesFixture f;
        f.write(u"01/a.txt"_s, "a");
        f.w->FileListBox->relist();
        f.click(u"a"_s);
        FileListView *list = f.w->FileListBox;
        QTRY_VERIFY(list->hasFocus());
        const QColor focused = paintedAt(list, 0);
        QVERIFY2(distance(focused, list->palette().color(QPalette::Active, QPalette::Highlight)) <
                     12,
                 qPrintable(focused.name()));
        f.w->Memo->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(!list->hasFocus());
        const QColor unfocused = paintedAt(list, 0);
        QVERIFY2(distance(unfocused, focused) > 60, qPrintable(unfocused.name()));
        QVERIFY2(distance(unfocused, list->palette().color(QPalette::Base)) > 30,
                 "the selection vanished");
    }

    // Colours and fonts without a mouse: each swatch is a Tab stop after the caption boxes,
    // row by row, and Space or Enter opens its chooser.
    void swatchesWorkFromTheKeyboard_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("space") << int(Qt::Key_Space);
        QTest::newRow("return") << int(Qt::Key_Return);
        QTest::newRow("enter") << int(Qt::Key_Enter);
    }
    void swatchesWorkFromTheKeyboard()
    {
        QFETCH(int, key);
        NotesFixture f;
        f.w->SettingsClick();
        f.w->QuilText[9]->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(f.w->QuilText[9]->hasFocus());
        QStringList order;
        for (int i = 0; i < 15; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            order << QApplication::focusWidget()->objectName();
        }
        QCOMPARE(order.mid(0, 3),
                 (QStringList{u"ColourToolbar"_s, u"FontToolbar"_s, u"ColourLeft"_s}));
        QCOMPARE(order.at(13), u"FontText"_s);
        QCOMPARE(order.at(14), u"ResetColours"_s);

        auto *colour = f.control<ColourSwatch>("ColourLeft");
        colour->setFocus(Qt::TabFocusReason);
        f.services.colourAnswers = {TColor(0x0000FF)};
        QTest::keyClick(colour, Qt::Key(key));
        QCOMPARE(f.services.coloursOffered.size(), 1);
        QCOMPARE(colour->colour(), TColor(0x0000FF));
        // What the fill shows, a screen reader reads.
        QCOMPARE(interfaceOf(colour)->text(QAccessible::Description), u"#ff0000"_s);

        auto *font = f.control<FontSwatch>("FontTags");
        font->setFocus(Qt::TabFocusReason);
        QCOMPARE(interfaceOf(font)->text(QAccessible::Description), u"MS Sans Serif, 8 pt"_s);
        QTest::keyClick(font, Qt::Key(key));
        QCOMPARE(f.services.fontsOffered.size(), 1);
        // Other keys, and Space with a modifier, do not open it.
        QTest::keyClick(font, Qt::Key_A);
        QTest::keyClick(font, Qt::Key_Space, Qt::ControlModifier);
        QCOMPARE(f.services.fontsOffered.size(), 1);
    }

    // Docking without a mouse: in the toolbar's keyboard mode Ctrl+arrow moves it to that
    // edge, and the mode and its highlight stay.
    void toolbarDocksFromTheKeyboard()
    {
        NotesFixture f;
        auto *toolbar = f.control<MenuToolbar>("Toolbar");
        QSignalSpy changes(toolbar, &MenuToolbar::dockChanged);
        QWidget *focus = f.w->FileListBox;
        focus->setFocus();
        QTest::keyClick(focus, Qt::Key_F10);
        QVERIFY(toolbar->buttons().front()->isDown());
        QTest::keyClick(focus, Qt::Key_Left, Qt::ControlModifier);
        QCOMPARE(toolbar->dock()->objectName(), u"DockLeft"_s);
        QTest::keyClick(focus, Qt::Key_Down, Qt::ControlModifier);
        QCOMPARE(toolbar->dock()->objectName(), u"DockBottom"_s);
        // Towards the edge it is at already: nothing moves, nothing else happens.
        QTest::keyClick(focus, Qt::Key_Down, Qt::ControlModifier);
        QCOMPARE(toolbar->dock()->objectName(), u"DockBottom"_s);
        QCOMPARE(changes.size(), 2);
        QVERIFY(toolbar->buttons().front()->isDown());
        QTest::keyClick(focus, Qt::Key_Up, Qt::ControlModifier);
        QCOMPARE(toolbar->dock()->objectName(), u"DockTop"_s);
        QTRY_VERIFY(f.w->TopBreak->isVisible());
        QTest::keyClick(focus, Qt::Key_Escape);
        QVERIFY(!toolbar->buttons().front()->isDown());
        QCOMPARE(f.services.errors, QStringList());
    }

    // A screen reader can press a swatch too.
    void swatchPressActionOpensTheChooser()
    {
        NotesFixture f;
        f.w->SettingsClick();
        QAccessibleActionInterface *action =
            interfaceOf(f.control<ColourSwatch>("ColourText"))->actionInterface();
        QVERIFY(action);
        QVERIFY(action->actionNames().contains(QAccessibleActionInterface::pressAction()));
        action->doAction(QAccessibleActionInterface::pressAction());
        QTRY_COMPARE(f.services.coloursOffered.size(), 1);
    }

    // The keyboard focus shows on every kind of control that takes it, however it got there
    // (Fusion draws its faint mark only after a Tab), in a light and in a dark palette: the
    // control drawn with the focus differs from the same control without it in enough
    // pixels, each of which stands out from what was there before (contrast 3:1 or more).
    void focusMarkShows_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("control");
        for (const bool dark : {false, true}) {
            const char *palette = dark ? "dark" : "light";
            for (const char *control : {"FileListBox", "empty FileListBox", "Tags", "NewOK",
                                        "ResetColours", "ColourText", "FontTags"})
                QTest::newRow(qPrintable(
                    QStringLiteral("%1, %2").arg(QLatin1String(control), QLatin1String(palette))))
                    << dark << QString::fromLatin1(control);
        }
    }
    void focusMarkShows()
    {
        QFETCH(bool, dark);
        QFETCH(QString, control);
        const QPalette original = QApplication::palette();
        auto restore = qScopeGuard([&] { QApplication::setPalette(original); });
        if (dark) {
            QPalette palette(QColor(0x35, 0x35, 0x35), QColor(0x20, 0x20, 0x20));
            palette.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
            palette.setColor(QPalette::Text, QColor(0xe0, 0xe0, 0xe0));
            palette.setColor(QPalette::WindowText, QColor(0xe0, 0xe0, 0xe0));
            palette.setColor(QPalette::ButtonText, QColor(0xe0, 0xe0, 0xe0));
            palette.setColor(QPalette::Highlight, QColor(0x2a, 0x82, 0xda));
            QApplication::setPalette(palette);
        }
        NotesFixture f;
        const bool empty = control.startsWith(u"empty "_s);
        // Names as long as real ones: the entries are as wide as the longest.
        if (!empty) {
            f.write(u"01/a shopping list.txt"_s, "a");
            f.write(u"01/b.txt"_s, "b");
            f.write(u"Tags/t.txt"_s, "Work\r\n\tMeeting\r\nHome");
        }
        f.w->FileListBox->relist();
        QWidget *target = nullptr;
        if (control.endsWith(u"FileListBox"_s)) {
            target = f.w->FileListBox;
            if (!empty) // the mark on an entry that is not selected, as after a save
                f.w->FileListBox->setCurrentIndex(f.w->FileListBox->model()->index(0, 0));
        } else if (control == u"Tags"_s) {
            f.click(u"a shopping list"_s);
            f.w->ShowTagsClick();
            f.w->TagList->pickPath(f.path(u"Tags/t.txt"_s));
            target = f.w->Tags;
        } else if (control == u"NewOK"_s) {
            f.w->NewFileClick();
            QTest::keyClicks(f.w->NewName, u"x"_s);
            target = f.w->NewOK;
        } else {
            f.w->SettingsClick();
            target = f.w->findChild<QWidget *>(control);
        }
        QVERIFY(target && target->isVisible() && target->isEnabled());
        // Away from the control, then onto it the way the program moves the focus.
        QWidget *elsewhere = target == f.w->NewOK ? static_cast<QWidget *>(f.w->NewName)
                             : f.w->SettingsPanel->isVisible() ? f.w->TitleText
                             : target == f.w->FileListBox ? static_cast<QWidget *>(f.w->TagList)
                                                          : f.w->FileListBox;
        if (!elsewhere->isVisible() || !elsewhere->isEnabled())
            elsewhere = f.w;
        elsewhere->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(!target->hasFocus());
        QTest::qWait(20);
        const QImage without = target->grab().toImage();
        target->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(target->hasFocus());
        QTest::qWait(20);
        const QImage with = target->grab().toImage();
        QCOMPARE(with.size(), without.size());
        int marked = 0;
        for (int y = 0; y < with.height(); ++y) {
            for (int x = 0; x < with.width(); ++x) {
                if (FocusMarkStyle::contrast(with.pixelColor(x, y), without.pixelColor(x, y)) >=
                    3.0)
                    ++marked;
            }
        }
        // At least a line along the shorter side of the control or the entry.
        const int needed = std::min(target->width(), target->height()) / 2;
        QVERIFY2(
            marked >= needed,
            qPrintable(
                QStringLiteral("%1 strongly changed pixels, %2 needed").arg(marked).arg(needed)));
    }

    // In a dark palette the tree's connecting lines and boxes must still show.
    void tagTreeLinesShowInADarkPalette()
    {
        NotesFixture f;
        f.write(u"Tags/t.txt"_s, "Work\r\n\tMeeting\r\n\tCall\r\nHome\r\n\tShop");
        TagTree *tree = f.w->Tags;
        QPalette dark = tree->palette();
        for (auto group : {QPalette::Active, QPalette::Inactive}) {
            dark.setColor(group, QPalette::Base, QColor(0x20, 0x20, 0x20));
            dark.setColor(group, QPalette::Window, QColor(0x20, 0x20, 0x20));
            dark.setColor(group, QPalette::Text, QColor(0xE0, 0xE0, 0xE0));
            dark.setColor(group, QPalette::Dark, QColor(0x10, 0x10, 0x10));
        }
        tree->setPalette(dark);
        tree->setEnabled(true);
        tree->resize(200, 200);
        tree->loadFile(f.path(u"Tags/t.txt"_s));
        tree->expandAll();
        const QImage image = tree->viewport()->grab().toImage();
        // The indentation column left of the children holds the lines and boxes.
        int light = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < tree->indentation(); ++x)
                light += image.pixelColor(x, y).lightness() > 0x80 ? 1 : 0;
        }
        QVERIFY2(light > 20, qPrintable(QString::number(light)));
    }
};

QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
