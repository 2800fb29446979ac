/*
 * Drives the real main window through actions, mouse clicks and keys, then checks what the side
 * panel, tag tree, note, clipboard and error list hold. A test first calls start, which writes its
 * tag files to disk and then starts the window through the fixture. After that the helpers build
 * on each other: showTags makes the list visible, pick clicks a file in it to load the tree, and
 * clickTag selects a tag there. The checks poll with the QTRY macros where focus or layout settles
 * only once events have run. The data functions feed their rows to the test of the same name, and
 * each row gets a fresh fixture.
 */
#include "app/form1.h"
#include "core/bytetext.h"
#include "formfixture.h"
#include "notes/filelistview.h"
#include "notes/linepieces.h"
#include "notes/noteeditor.h"
#include "tags/tagoutlinemodel.h"
#include "tags/tagtree.h"
#include "widgets/panel.h"
#include "widgets/shortcutdispatch.h"
#include "widgets/splitter.h"

#include <QAction>
#include <QClipboard>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>

#include <linux/capability.h>
#include <memory>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Takes away root's power to open any file while it lives, so that a file's mode bits
// decide again whether it can be read. Only the effective set shrinks, so it comes back.
class WithoutFileOverride
{
public:
    // Saves the current capability sets, then installs a copy without the two file-access
    // overrides. The sets belong to a thread, so the guard affects only code that runs on the
    // thread that made it.
    WithoutFileOverride()
    {
        // The 0 is the process id and means the calling thread. Version 3 of the interface
        // transfers two data structures, which is why the arrays here have two elements.
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        if (syscall(SYS_capget, &header, m_saved) != 0)
            qFatal("capget failed");
        __user_cap_data_struct reduced[2] = {m_saved[0], m_saved[1]};
        // Both capabilities have numbers below 32 and so lie in the first element: bits 1 and 2, a
        // mask of 0x6. The permitted set stays as it was, and that is what lets the destructor
        // raise them again.
        reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        if (syscall(SYS_capset, &header, reduced) != 0)
            qFatal("capset failed");
    }
    // Puts the saved sets back at the end of the scope, so the guard belongs in the smallest block
    // that needs it.
    ~WithoutFileOverride()
    {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        syscall(SYS_capset, &header, m_saved);
    }
    // A copy would restore the sets when it died, which could be while the first guard is still
    // meant to hold.
    WithoutFileOverride(const WithoutFileOverride &) = delete;
    WithoutFileOverride &operator=(const WithoutFileOverride &) = delete;

private:
    __user_cap_data_struct m_saved[2]{};
};

// The top-level tags of the tree, "+" marking one that has children.
QStringList topLevel(const TagTree *tree)
{
    QStringList texts;
    const QAbstractItemModel *model = tree->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, 0);
        // An outline of "Work", an indented "Meeting" and "Home" thus reads "Work+", "Home". One
        // comparison covers the order of the tags, their text and whether the children were
        // loaded, without expanding the tree.
        texts << index.data(TagOutlineModel::TagTextRole).toString() +
                     (model->hasChildren(index) ? QStringLiteral("+") : QString());
    }
    return texts;
}

} // namespace

// The side panel's two browsers, loading tag files from the tag-file list, and inserting
// tags into the open note, in the real main window.
class TestTagBrowser : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void ctrlTAtStartShowsTagBrowserWhileEntryIsGreyed();
    void reenteringModeDoesNothing();
    void hiddenSidePanelChangesModeUnseen();
    void treeFillsBelowListHeightSetWhileHidden();

    void clickLoadsAndDownLoadsNext();
    void failedLoad_data();
    void failedLoad();
    void firstSelectedInListOrderIsLoaded();
    void missingFileDoesNothing();
    void notebookSwitchLeavesTagBrowserOutlineKept();

    void insertion_data();
    void insertion();
    void refusedInsertion_data();
    void refusedInsertion();
    void insertionIntoALargeNoteWaits();

    void splitterDrag_data();
    void splitterDrag();
    void escapeCancelsSplitterDrag();

private:
    TForm1 &start(const QMap<QString, QByteArray> &tagFiles);
    TForm1 &form() const { return *m_f->form; }
    void showTags();
    void pick(const QString &caption, Qt::KeyboardModifiers modifiers = {});
    QModelIndex tag(const QList<int> &rows) const;
    void clickTag(const QModelIndex &index);
    void openNote(const QString &text);

    // Lives from init to cleanup, so form() and the helpers may be called only inside a test,
    // after start.
    std::unique_ptr<FormFixture> m_f;
};

// Qt Test runs init and cleanup around each data row as well, so no window or file carries over
// from one row to the next. When the check here fails, the test function is not run.
void TestTagBrowser::init()
{
    m_f = std::make_unique<FormFixture>();
    QVERIFY(m_f->base.isValid());
}

// Destroys the fixture now instead of leaving it to the next init, so the old one is gone before a
// new one is built.
void TestTagBrowser::cleanup()
{
    m_f.reset();
}

// The map's keys are captions without folder or extension: "a" becomes Tags/a.txt. The files are
// written before the window starts, so it finds them when it first lists the folder.
TForm1 &TestTagBrowser::start(const QMap<QString, QByteArray> &tagFiles)
{
    for (auto it = tagFiles.begin(); it != tagFiles.end(); ++it)
        m_f->write(QStringLiteral("Tags/") + it.key() + QStringLiteral(".txt"), it.value());
    return m_f->start();
}

// Uses the shortcut's action, as the menu entry ShowTags is greyed at start and triggering a
// disabled action has no effect. A failed check returns only from this helper; the calling test
// goes on, but is marked as failed.
void TestTagBrowser::showTags()
{
    form().ShowTagsSC->trigger();
    QVERIFY(form().TagList->isVisible());
}

// Clicks the middle of the row whose caption matches. Going through the mouse instead of setting
// the selection lets modifiers work as for a user: Ctrl adds the entry to the selection.
void TestTagBrowser::pick(const QString &caption, Qt::KeyboardModifiers modifiers)
{
    FileListView *list = form().TagList;
    const QList<Listing::Entry> &entries = list->entries();
    for (int row = 0; row < entries.size(); ++row) {
        if (entries[row].caption() == caption) {
            const QRect rect = list->visualRect(list->model()->index(row, 0));
            QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers, rect.center());
            return;
        }
    }
    // Reached only when no row matched, since the loop returns right after its click.
    QFAIL(qPrintable(QStringLiteral("no tag file %1 in the list").arg(caption)));
}

// Follows a path of row numbers down from the root: {0, 0, 0} is the first child of the first
// child of the first tag, and an empty list gives the invalid root index. Ask again after a
// reload, as an index from before it may no longer be valid.
QModelIndex TestTagBrowser::tag(const QList<int> &rows) const
{
    QModelIndex index;
    for (int row : rows) {
        index = form().Tags->model()->index(row, 0, index);
        // An invalid index also stands for the root, so going on would silently look up the next
        // row among the top-level tags. The QFAIL macro cannot be used here because it returns no
        // value.
        if (!index.isValid())
            qFatal("no such tag");
    }
    return index;
}

void TestTagBrowser::clickTag(const QModelIndex &index)
{
    TagTree *tree = form().Tags;
    // A tag under a collapsed parent has no visual rectangle and the click would miss it. The loop
    // starts at the parent, so the clicked tag itself is not expanded.
    for (QModelIndex up = index.parent(); up.isValid(); up = up.parent())
        tree->expand(up);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(index).center());
    QVERIFY(tree->selectionModel()->isSelected(index));
}

// What opening a note from the list leaves behind, as far as insertion cares.
void TestTagBrowser::openNote(const QString &text)
{
    form().CurrentFile->setCaption(QStringLiteral("note"));
    form().Memo->setEnabled(true);
    form().Memo->setPlainText(text);
}

// --- modes ------------------------------------------------------------------------------

void TestTagBrowser::ctrlTAtStartShowsTagBrowserWhileEntryIsGreyed()
{
    TForm1 &w = start({{QStringLiteral("Work"), "Work"}, {QStringLiteral("Home"), "Home"}});
    // The menu entry and the shortcut have separate actions, ShowTags and ShowTagsSC, so Ctrl+T
    // can work while the entry is greyed.
    QVERIFY(!w.ShowTags->isEnabled());
    w.FileListBox->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), w.FileListBox);
    QTest::keyClick(ShortcutDispatch::keyTarget(), Qt::Key_T, Qt::ControlModifier);

    QVERIFY(w.TagPanel->isVisible());
    QVERIFY(!w.FileListBox->isVisible());
    QVERIFY(w.ShowTags->isChecked());
    QVERIFY(!w.ShowBrowser->isChecked());
    QVERIFY(!w.ShowTags->isEnabled());
    QVERIFY(!w.DeleteFile->isEnabled());
    QVERIFY(!w.DeleteFileSC->isEnabled());
    QCOMPARE(w.FileHeader->caption(), QStringLiteral(" Tag Browser ..."));
    QCOMPARE(w.TagList->entries().size(), 2);
    // Entering the mode loads nothing: the tree stays empty and disabled until a tag file is
    // picked.
    QVERIFY(!w.Tags->isEnabled());
    QCOMPARE(w.Tags->model()->rowCount(), 0);
    // The tree fills what the list and the splitter leave of the panel.
    const int below = w.TagList->height() + 3;
    // 129 is the list's height at start and 3 that of the splitter, so the tree begins at 132.
    QCOMPARE(w.TagList->height(), 129);
    QTRY_COMPARE(w.Tags->geometry(),
                 QRect(0, below, w.TagPanel->width(), w.TagPanel->height() - below));

    // Back to the note list; the delete commands come back with it.
    QWidget *focus = QApplication::focusWidget() ? QApplication::focusWidget() : &w;
    QTest::keyClick(focus, Qt::Key_F, Qt::ControlModifier);
    QVERIFY(w.FileListBox->isVisible());
    QVERIFY(!w.TagPanel->isVisible());
    QVERIFY(w.ShowBrowser->isChecked());
    QVERIFY(!w.ShowTags->isChecked());
    QVERIFY(w.DeleteFile->isEnabled());
    QVERIFY(w.DeleteFileSC->isEnabled());
    QCOMPARE(w.FileHeader->caption(), QStringLiteral(" File Browser ..."));
    QVERIFY(m_f->services.errors.isEmpty());
}

void TestTagBrowser::reenteringModeDoesNothing()
{
    TForm1 &w = start({});
    // Start-up leaves "Delete File?" greyed in file-browser mode; asking for that mode again
    // must not enable it.
    QVERIFY(!w.DeleteFile->isEnabled());
    w.ShowBrowserSC->trigger();
    // The shortcut's action and the menu entry are both tried, as they are separate ways into the
    // same mode.
    w.ShowBrowser->trigger();
    QVERIFY(!w.DeleteFile->isEnabled());
    QVERIFY(w.ShowBrowser->isChecked());

    showTags();
    // Entering the mode sets the header's caption, so a marker that survives shows that the second
    // request was dropped before it changed anything.
    w.FileHeader->setCaption(QStringLiteral("untouched"));
    w.ShowTagsSC->trigger();
    QCOMPARE(w.FileHeader->caption(), QStringLiteral("untouched"));
    QVERIFY(w.ShowTags->isChecked());
    QVERIFY(!w.ShowBrowser->isChecked());
}

void TestTagBrowser::hiddenSidePanelChangesModeUnseen()
{
    TForm1 &w = start({});
    // This action toggles the side panel: the first trigger hides it and the second, further down,
    // brings it back with the mode chosen in the meantime.
    w.ViewBrowserSC->trigger();
    QVERIFY(w.SidePanel->isHidden());

    w.ShowTagsSC->trigger();
    QVERIFY(w.SidePanel->isHidden());
    QVERIFY(w.ShowTags->isChecked());
    QCOMPARE(w.FileHeader->caption(), QStringLiteral(" Tag Browser ..."));

    w.ViewBrowserSC->trigger();
    QVERIFY(w.TagPanel->isVisible());
    QVERIFY(!w.FileListBox->isVisible());
    const int below = w.TagList->height() + 3;
    QTRY_COMPARE(w.Tags->geometry(),
                 QRect(0, below, w.TagPanel->width(), w.TagPanel->height() - below));
}

void TestTagBrowser::treeFillsBelowListHeightSetWhileHidden()
{
    TForm1 &w = start({});
    showTags();
    w.ShowBrowserSC->trigger();
    // As the settings restore does: the list gets its stored height while it is hidden.
    w.TagList->resize(w.TagList->width(), 60);
    w.ShowTagsSC->trigger();
    // The list's 60 and the splitter's 3 put the top of the tree at 63. Without a new layout on
    // entering the mode, both would keep their places for the old height of 129.
    QTRY_COMPARE(w.Splitter2->geometry().top(), 60);
    QTRY_COMPARE(w.Tags->geometry(), QRect(0, 63, w.TagPanel->width(), w.TagPanel->height() - 63));
}

// --- loading ----------------------------------------------------------------------------

void TestTagBrowser::clickLoadsAndDownLoadsNext()
{
    // The third file ends its first line with CR LF. The later comparison with "Third+" shows that
    // the carriage return does not become part of the tag.
    TForm1 &w = start({{QStringLiteral("a"), "Work\n\tMeeting\nHome"},
                       {QStringLiteral("b"), "Other"},
                       {QStringLiteral("c"), "Third\r\n\tChild"}});
    showTags();
    pick(QStringLiteral("a"));
    QVERIFY(w.Tags->isEnabled());
    QCOMPARE(topLevel(w.Tags), (QStringList{"Work+", "Home"}));
    // Loading leaves the focus where the click put it.
    QCOMPARE(QApplication::focusWidget(), w.TagList);

    pick(QStringLiteral("b"));
    QCOMPARE(topLevel(w.Tags), QStringList{"Other"});

    // No click this time: moving the selection from b to c with the keyboard is enough to load c.
    QTest::keyClick(w.TagList, Qt::Key_Down);
    QCOMPARE(topLevel(w.Tags), QStringList{"Third+"});
    QCOMPARE(QApplication::focusWidget(), w.TagList);
    QVERIFY(m_f->services.errors.isEmpty());
}

void TestTagBrowser::failedLoad_data()
{
    QTest::addColumn<bool>("loadedBefore");
    QTest::addColumn<QByteArray>("bad");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QString>("error");

    // An empty value selects the unreadable case in failedLoad, so a row with a truly empty file
    // cannot be expressed in this table.
    const QByteArray unreadable; // stands for a file that cannot be opened
    // Ink is at level 1 and Nib at level 3, which skips level 2. Loading stops there: Pen with its
    // child remains and Paper is never added, hence "Pen+" as the only top-level tag, even after a
    // good file.
    const QByteArray levelError = "Pen\n\tInk\n\t\t\tNib\nPaper";
    QTest::newRow("level error in a disabled tree")
        << false << levelError << QStringList{"Pen+"}
        << QStringLiteral("Invalid level (3) for item \"Nib\"");
    QTest::newRow("level error after a good file")
        << true << levelError << QStringList{"Pen+"}
        << QStringLiteral("Invalid level (3) for item \"Nib\"");
    // A file that cannot be opened leaves the tree as it was: empty in this row, still "Good" in
    // the next. The %1 is replaced by the file's path in the test.
    QTest::newRow("unreadable file in a disabled tree")
        << false << unreadable << QStringList{} << QStringLiteral("Cannot open file %1.");
    QTest::newRow("unreadable file after a good file")
        << true << unreadable << QStringList{"Good"} << QStringLiteral("Cannot open file %1.");
}

void TestTagBrowser::failedLoad()
{
    QFETCH(bool, loadedBefore);
    QFETCH(QByteArray, bad);
    QFETCH(QStringList, shown);
    QFETCH(QString, error);

    // The unreadable file gets some content, so it is the opening that fails and not an empty
    // outline that is shown.
    TForm1 &w = start({{QStringLiteral("bad"), bad.isEmpty() ? QByteArray("never read") : bad},
                       {QStringLiteral("good"), "Good"}});
    const QString badPath = m_f->path(QStringLiteral("Tags/bad.txt"));
    showTags();
    if (loadedBefore)
        pick(QStringLiteral("good"));

    if (bad.isEmpty()) {
        // Clearing the mode bits does not stop root, so the guard goes with it. The click has to
        // happen inside the block, because the guard's end brings the override back.
        QVERIFY(QFile::setPermissions(badPath, {}));
        WithoutFileOverride noOverride;
        pick(QStringLiteral("bad"));
    } else {
        pick(QStringLiteral("bad"));
    }

    // The replacement changes nothing in the rows for level errors, whose message has no %1.
    // Comparing the whole list also shows that the error was reported exactly once.
    QCOMPARE(m_f->services.errors, QStringList{error.replace(QStringLiteral("%1"), badPath)});
    // A failed load leaves the enabled state alone: the tree is enabled only if the good file was
    // loaded before.
    QCOMPARE(w.Tags->isEnabled(), loadedBefore);
    QCOMPARE(topLevel(w.Tags), shown);
}

void TestTagBrowser::firstSelectedInListOrderIsLoaded()
{
    TForm1 &w = start({{QStringLiteral("a"), "First\n\tChild"},
                       {QStringLiteral("b"), "Middle"},
                       {QStringLiteral("c"), "Last"}});
    showTags();
    pick(QStringLiteral("a"));
    // The expanded tag serves as a marker, because the top-level texts alone would look the same
    // whether or not a was loaded again.
    w.Tags->expand(tag({0}));

    // Adding c to the selection loads a again, not the entry clicked last: the reload
    // collapses what was expanded.
    pick(QStringLiteral("c"), Qt::ControlModifier);
    QCOMPARE(w.TagList->selectedPaths().size(), 2);
    QCOMPARE(topLevel(w.Tags), QStringList{"First+"});
    QVERIFY(!w.Tags->isExpanded(tag({0})));
}

void TestTagBrowser::missingFileDoesNothing()
{
    TForm1 &w = start({{QStringLiteral("a"), "Kept\n\tChild"}, {QStringLiteral("gone"), "Gone"}});
    showTags();
    pick(QStringLiteral("a"));
    // Clicking the child also expands its parent, which gives the test both an expansion and a
    // selection that a reload would lose.
    clickTag(tag({0, 0}));
    // Removed only after the list was filled, so its entry is still there to click.
    QVERIFY(QFile::remove(m_f->path(QStringLiteral("Tags/gone.txt"))));

    pick(QStringLiteral("gone"));
    QVERIFY(m_f->services.errors.isEmpty());
    QCOMPARE(topLevel(w.Tags), QStringList{"Kept+"});
    QVERIFY(w.Tags->isExpanded(tag({0})));
    QVERIFY(w.Tags->selectionModel()->isSelected(tag({0, 0})));
}

void TestTagBrowser::notebookSwitchLeavesTagBrowserOutlineKept()
{
    TForm1 &w = start({{QStringLiteral("a"), "Kept\n\tChild"}});
    showTags();
    pick(QStringLiteral("a"));

    w.Quil[2]->trigger();
    QVERIFY(w.FileListBox->isVisible());
    QVERIFY(!w.TagPanel->isVisible());
    QVERIFY(w.ShowBrowser->isChecked());
    QVERIFY(!w.ShowTags->isChecked());
    // Ctrl+T is off until a note is opened again.
    QTest::keyClick(ShortcutDispatch::keyTarget(), Qt::Key_T, Qt::ControlModifier);
    QVERIFY(!w.TagPanel->isVisible());

    // As opening a note does.
    w.ShowTags->setEnabled(true);
    w.ShowTagsSC->setEnabled(true);
    QTest::keyClick(ShortcutDispatch::keyTarget(), Qt::Key_T, Qt::ControlModifier);
    QVERIFY(w.TagPanel->isVisible());
    QVERIFY(w.Tags->isEnabled());
    // Nothing was picked after the switch, so this is the outline from before it, kept while the
    // panel was hidden.
    QCOMPARE(topLevel(w.Tags), QStringList{"Kept+"});
    QVERIFY(m_f->services.errors.isEmpty());
}

// --- insertion --------------------------------------------------------------------------

void TestTagBrowser::insertion_data()
{
    QTest::addColumn<QByteArray>("file");
    // A path as tag() takes it. The two positions that follow count in the note "Hello world,
    // all", which is 16 characters long; equal values mean a caret without a selection.
    QTest::addColumn<QList<int>>("tagRows");
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("selectFrom");
    QTest::addColumn<int>("selectTo");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("clipboard");

    const QByteArray outline = "Work\n\tMeeting\n\t\tRoom 4\nHome";
    // Positions 6 to 11 cover "world", which the tag replaces.
    QTest::newRow("double click replaces the selection")
        << outline << QList<int>{0, 0} << "double click" << 6 << 11 << "Hello Meeting, all"
        << "Meeting";
    // The path leads to "Room 4" below Work and Meeting, and neither parent's text is inserted
    // with it.
    QTest::newRow("menu entry at the caret, child alone")
        << outline << QList<int>{0, 0, 0} << "InsertTag" << 5 << 5 << "HelloRoom 4 world, all"
        << "Room 4";
    QTest::newRow("Ctrl+I over the whole text")
        << outline << QList<int>{1} << "Ctrl+I" << 0 << 16 << "Home"
        << "Home";
    // Only tabs at the start of a line set the level; one further in belongs to the tag's text.
    QTest::newRow("tab and trailing blanks kept")
        << QByteArray("Call\tClient  ") << QList<int>{0} << "InsertTag" << 0 << 0
        << "Call\tClient  Hello world, all"
        << "Call\tClient  ";
    // The note gets the file's own bytes back; other programs get readable text.
    QTest::newRow("bytes that are not UTF-8")
        << QByteArray("Caf\xe9") << QList<int>{0} << "InsertTag" << 16 << 16
        << "Hello world, all" + ByteText::decode("Caf\xe9") << QString::fromUtf8("Caf\uFFFD");
    // QLineEdit holds 32767 characters unless told otherwise, so 40000 would be cut short if the
    // limit were left alone.
    const QByteArray longTag(40000, 'x');
    QTest::newRow("longer than a line edit's default limit")
        << longTag << QList<int>{0} << "InsertTag" << 0 << 16 << QString::fromLatin1(longTag)
        << QString::fromLatin1(longTag);
}

void TestTagBrowser::insertion()
{
    QFETCH(QByteArray, file);
    QFETCH(QList<int>, tagRows);
    QFETCH(QString, how);
    QFETCH(int, selectFrom);
    QFETCH(int, selectTo);
    QFETCH(QString, expected);
    QFETCH(QString, clipboard);

    TForm1 &w = start({{QStringLiteral("tags"), file}});
    openNote(QStringLiteral("Hello world, all"));
    // textCursor() returns a copy, so the selection takes effect only with the setTextCursor()
    // call below.
    QTextCursor cursor = w.Memo->textCursor();
    cursor.setPosition(selectFrom);
    cursor.setPosition(selectTo, QTextCursor::KeepAnchor);
    w.Memo->setTextCursor(cursor);
    showTags();
    pick(QStringLiteral("tags"));
    const QModelIndex chosen = tag(tagRows);
    clickTag(chosen);
    // Made after the note was filled, so that it counts only the changes the insertion makes.
    QSignalSpy edits(w.Memo, &QPlainTextEdit::textChanged);

    if (how == QLatin1String("double click")) {
        QTest::mouseDClick(w.Tags->viewport(), Qt::LeftButton, {},
                           w.Tags->visualRect(chosen).center());
    } else if (how == QLatin1String("Ctrl+I")) {
        // The shortcut depends on where the focus is, so the test waits until the click's focus
        // has reached the tree.
        QTRY_COMPARE(QApplication::focusWidget(), w.Tags);
        QTest::keyClick(ShortcutDispatch::keyTarget(), Qt::Key_I, Qt::ControlModifier);
    } else {
        w.InsertTag->trigger();
    }

    QVERIFY(m_f->services.errors.isEmpty());
    QCOMPARE(w.Memo->toPlainText(), expected);
    const QString inserted = chosen.data(TagOutlineModel::TagTextRole).toString();
    // The caret's offset in the note's text: a long tag is held in pieces, and the breaks
    // between them count as document positions.
    const QString beforeCaret =
        LinePieces::textBetween(w.Memo->document(), 0, w.Memo->textCursor().position());
    // The caret must stand right behind the tag, counted from the lower end of the old selection.
    // For "Meeting" over 6 to 11 that is 6 + 7 = 13.
    QCOMPARE(beforeCaret.size(), std::min(selectFrom, selectTo) + inserted.size());
    QVERIFY(!w.Memo->textCursor().hasSelection());
    QVERIFY(!edits.isEmpty());
    QCOMPARE(w.Insert->text(), inserted);
    QCOMPARE(QGuiApplication::clipboard()->text(), clipboard);
    QTRY_COMPARE(QApplication::focusWidget(), w.Memo);
    // The same tag stays selected for another insertion.
    QVERIFY(w.Tags->selectionModel()->isSelected(chosen));
}

void TestTagBrowser::refusedInsertion_data()
{
    QTest::addColumn<bool>("noteOpen");
    QTest::addColumn<QList<int>>("tagRows");

    QTest::newRow("no tag selected") << true << QList<int>{};
    QTest::newRow("no note open") << false << QList<int>{0};
    // The file used by the test has a blank line between Work and Home, which becomes an empty tag
    // in row 1.
    QTest::newRow("empty tag") << true << QList<int>{1};
}

void TestTagBrowser::refusedInsertion()
{
    QFETCH(bool, noteOpen);
    QFETCH(QList<int>, tagRows);

    TForm1 &w = start({{QStringLiteral("tags"), "Work\n\nHome"}});
    if (noteOpen)
        openNote(QStringLiteral("Hello"));
    showTags();
    pick(QStringLiteral("tags"));
    if (!tagRows.isEmpty())
        clickTag(tag(tagRows));
    // Gives the focus a known place, so that the last check can show that a refused insertion does
    // not move it to the note.
    w.Tags->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), w.Tags);
    // A marker: a refused insertion must not replace what another program put on the clipboard.
    QGuiApplication::clipboard()->setText(QStringLiteral("from elsewhere"));
    QSignalSpy edits(w.Memo, &QPlainTextEdit::textChanged);

    // Tries the shortcut and the menu entry in turn; the checks below hold only if both were
    // refused.
    QTest::keyClick(ShortcutDispatch::keyTarget(), Qt::Key_I, Qt::ControlModifier);
    w.InsertTag->trigger();

    QVERIFY(m_f->services.errors.isEmpty());
    QVERIFY(edits.isEmpty());
    QCOMPARE(w.Memo->toPlainText(), noteOpen ? QStringLiteral("Hello") : QString());
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("from elsewhere"));
    QCOMPARE(w.Insert->text(), QString());
    QCOMPARE(QApplication::focusWidget(), w.Tags);
}

// A tag inserted while a note too large to go in at once still loads waits for the rest, and
// keys typed after it follow it there: the window never stops to force the rest in.
void TestTagBrowser::insertionIntoALargeNoteWaits()
{
    TForm1 &w = start({{QStringLiteral("tags"), "Work\n"}});
    QByteArray big;
    // Well above the amount that goes in at once, so the note is still loading when the tag is
    // inserted.
    while (big.size() <= 2 * NoteEditor::LoadedAtOnce)
        big += "a line of a note that takes several slices to go in\n";
    m_f->write(QStringLiteral("01/big.txt"), big);
    // The note was written after the window had started, so the list has to read the folder again
    // to offer it.
    w.FileListBox->relist();
    QVERIFY(w.FileListBox->pickPath(m_f->path(QStringLiteral("01/big.txt"))));
    QVERIFY(w.Memo->isLoading());
    showTags();
    pick(QStringLiteral("tags"));
    clickTag(tag({0}));

    w.InsertTag->trigger();
    QVERIFY(w.Memo->isLoading());
    // While loading, text() already gives the whole note, and the waiting tag is not in it yet.
    // The save command is enabled all the same, so the pending insertion counts as a change.
    QCOMPARE(w.Memo->text(), QString::fromLatin1(big));
    QVERIFY(w.MemoSave->isEnabled());
    QTRY_COMPARE(QApplication::focusWidget(), w.Memo);
    QTest::keyClicks(w.Memo, QStringLiteral("!"));

    QTRY_VERIFY_WITH_TIMEOUT(!w.Memo->isLoading(), 30000);
    // The caret was never moved from the start of the note, so the tag goes in front, followed by
    // the key typed while it waited.
    QCOMPARE(w.Memo->text(), QStringLiteral("Work!") + QString::fromLatin1(big));
    QVERIFY(m_f->services.errors.isEmpty());
}

// --- splitter ---------------------------------------------------------------------------

void TestTagBrowser::splitterDrag_data()
{
    // Heights below zero count from the bottom of the tag panel.
    QTest::addColumn<int>("wanted");
    QTest::addColumn<int>("expected");

    // The limit lies between this row and the next: a list of 31 px is kept, one of 30 px snaps to
    // 0.
    QTest::newRow("31 px stays") << 31 << 31;
    QTest::newRow("30 px collapses") << 30 << 0;
    QTest::newRow("to the top collapses") << 0 << 0;
    // 33 is the tree's least height of 30 plus the splitter's 3. In a panel of 400 the list may
    // grow to 367, and a wish for 368 or 399 ends at 367 too.
    QTest::newRow("30 px left for the tree") << -33 << -33;
    QTest::newRow("past that stops there") << -32 << -33;
    QTest::newRow("to the bottom stops there") << -1 << -33;
}

void TestTagBrowser::splitterDrag()
{
    QFETCH(int, wanted);
    QFETCH(int, expected);

    TForm1 &w = start({});
    showTags();
    const int panel = w.TagPanel->height();
    // The panel must have room for the starting height and the tree's minimum, or the rows would
    // not test the limits they name.
    QVERIFY(panel > 129 + 33);
    const auto resolve = [panel](int height) { return height < 0 ? panel + height : height; };

    const QPoint grip(w.Splitter2->width() / 2, 1);
    QTest::mousePress(w.Splitter2, Qt::LeftButton, {}, grip);
    // Positions are relative to the splitter, whose top starts at 129. A wanted height of 31 is
    // therefore a move of -98.
    QTest::mouseMove(w.Splitter2, grip + QPoint(0, resolve(wanted) - 129));
    QTest::mouseRelease(w.Splitter2, Qt::LeftButton, {}, grip + QPoint(0, resolve(wanted) - 129));

    const int height = resolve(expected);
    QCOMPARE(w.TagList->height(), height);
    QTRY_COMPARE(w.Splitter2->geometry().top(), height);
    QTRY_COMPARE(w.Tags->geometry().top(), height + 3);
    QCOMPARE(w.Tags->geometry().bottom(), w.TagPanel->rect().bottom());
}

void TestTagBrowser::escapeCancelsSplitterDrag()
{
    TForm1 &w = start({});
    showTags();
    const QRect tree = w.Tags->geometry();
    const QPoint grip(w.Splitter2->width() / 2, 1);
    QTest::mousePress(w.Splitter2, Qt::LeftButton, {}, grip);
    // A drag by -100 asks for a height of 29, which would collapse the list. The final 129 thus
    // shows that Escape cancelled it and that the later release did not apply it after all.
    QTest::mouseMove(w.Splitter2, grip + QPoint(0, -100));
    QTest::keyClick(w.Splitter2, Qt::Key_Escape);
    QTest::mouseRelease(w.Splitter2, Qt::LeftButton, {}, grip + QPoint(0, -100));

    QCOMPARE(w.TagList->height(), 129);
    QCOMPARE(w.Tags->geometry(), tree);
}

QTEST_MAIN(TestTagBrowser)
#include "tst_tagbrowser.moc"
