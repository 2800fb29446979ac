/*
 * Drives a real TagTree in a shown window and checks the outline it builds from tag files, how it
 * reacts to clicks, edits and focus, and the text it gives for insertion. Each test gets a new
 * temporary folder, window and tree from init, and cleanup deletes them, so no expansion,
 * selection or edit carries over. Most tests write bytes to disk, load them, act through the
 * mouse, the keyboard or the selection model, and then compare a dump of the model or the selected
 * tag encoded back to bytes. Indexes from tagAt are plain QModelIndex values and must not be kept
 * across a load.
 */
#include "core/bytetext.h"
#include "core/failure.h"
#include "tags/longtooltip.h"
#include "tags/tagoutlinemodel.h"
#include "tags/tagtree.h"
#include "testfiles.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QStyleHints>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>

// The tag tree as the user meets it: loading tag files, selecting, editing in place,
// and what the selected tag gives for insertion.
class TestTagTree : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void startsDisabledAndEmpty();
    void loadShowsCollapsedOutlineWithNothingSelected();
    void reloadUndoesExpansionSelectionAndEdits();
    void secondLoad_data();
    void secondLoad();
    void inPlaceEditChangesTreeButNotFile();
    void unchangedEditKeepsTheFileBytes();
    void rightClickKeepsTheSelection();
    void doubleClickAsksForInsertion();
    void selectionHiddenWithoutFocus();
    void toolTipOnlyForCutOffText();
    void longTagShownShortenedInsertedWhole_data();
    void longTagShownShortenedInsertedWhole();

private:
    QString toolTipAt(const QModelIndex &index);
    QString writeFile(const QString &name, const QByteArray &bytes);
    QModelIndex tagAt(const QList<int> &rows) const;
    void clickTag(const QModelIndex &index, Qt::MouseButton button = Qt::LeftButton);

    // Made in init and deleted in cleanup; deleting it also removes the files a test wrote.
    QTemporaryDir *m_dir = nullptr;
    QWidget *m_window = nullptr;
    TagTree *m_tree = nullptr;
    // Gives the focus somewhere to go, so that a test can take it away from the tree.
    QLineEdit *m_other = nullptr;
};

namespace {

// "depth:bytes" per tag in tree order, the bytes being what insertion would put in a note.
QByteArrayList dump(const QAbstractItemModel *model, const QModelIndex &parent = {}, int depth = 0)
{
    // Walks depth first, each tag before its children, so the list has the order of the rows in a
    // fully expanded tree.
    QByteArrayList lines;
    for (int row = 0; row < model->rowCount(parent); ++row) {
        const QModelIndex index = model->index(row, 0, parent);
        // TagTextRole is read instead of the display text, which may be shortened or show a
        // replacement character where the file has a stray byte.
        lines.append(QByteArray::number(depth) + ':' +
                     ByteText::encode(index.data(TagOutlineModel::TagTextRole).toString()));
        lines += dump(model, index, depth + 1);
    }
    return lines;
}

// Collects the expanded tags at any depth. The recursion also goes below collapsed tags, so an
// empty result means that nothing is expanded out of sight either.
QModelIndexList expandedTags(const QTreeView *tree, const QModelIndex &parent = {})
{
    QModelIndexList expanded;
    const QAbstractItemModel *model = tree->model();
    for (int row = 0; row < model->rowCount(parent); ++row) {
        const QModelIndex index = model->index(row, 0, parent);
        if (tree->isExpanded(index))
            expanded.append(index);
        expanded += expandedTags(tree, index);
    }
    return expanded;
}

// Gives the message of the Failure that loadFile throws, or a null string when the load succeeds,
// so one QCOMPARE covers both outcomes. Any other exception passes through.
QString loadError(TagTree *tree, const QString &path)
{
    try {
        tree->loadFile(path);
    } catch (const Failure &failure) {
        return failure.message();
    }
    return {};
}

// Client at depth 2 is followed by Home at depth 0, so the sample also covers a step back of two
// levels at once.
const QByteArray Nested = "Work\r\n\tMeeting\r\n\tCall\r\n\t\tClient\r\nHome\r\n\tShopping\r\n";
const QByteArrayList NestedDump = {"0:Work",   "1:Meeting", "1:Call",
                                   "2:Client", "0:Home",    "1:Shopping"};

} // namespace

// Runs once before the first test, so QStandardPaths already points to Qt's test locations when
// the first tree is made.
void TestTagTree::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
}

void TestTagTree::init()
{
    m_dir = new QTemporaryDir;
    QVERIFY(m_dir->isValid());
    m_window = new QWidget;
    auto *layout = new QHBoxLayout(m_window);
    m_tree = new TagTree;
    m_other = new QLineEdit;
    // Adding the widgets to the layout makes them children of m_window, which is why cleanup
    // deletes only the window.
    layout->addWidget(m_tree);
    layout->addWidget(m_other);
    m_window->resize(400, 300);
    m_window->show();
    m_window->activateWindow();
    // Keyboard focus needs an active window; without this wait the focus checks and typed keys
    // could come too early.
    QVERIFY(QTest::qWaitForWindowActive(m_window));
}

void TestTagTree::cleanup()
{
    // A tooltip is a window of its own, so it is hidden here rather than left for the next test to
    // find.
    QToolTip::hideText();
    delete m_window;
    delete m_dir;
}

QString TestTagTree::writeFile(const QString &name, const QByteArray &bytes)
{
    const QString path = m_dir->filePath(name);
    // The leading :: is needed because the member of the same name hides the function from
    // testfiles.h. A failure ends the program, since QVERIFY cannot be used in a function that
    // returns a value.
    if (!::writeFile(path, bytes))
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// Follows one row number per level from the top: in Nested, {0, 1} is Work and then Call. An empty
// list gives the invalid root index. Each row on the way must exist, because after an invalid
// index the next row would be counted from the top level again.
QModelIndex TestTagTree::tagAt(const QList<int> &rows) const
{
    QModelIndex index;
    for (int row : rows)
        index = m_tree->model()->index(row, 0, index);
    return index;
}

void TestTagTree::clickTag(const QModelIndex &index, Qt::MouseButton button)
{
    // visualRect is in viewport coordinates, so the click goes to the viewport. The tag must not
    // lie under a collapsed parent, where its rectangle is empty.
    QTest::mouseClick(m_tree->viewport(), button, {}, m_tree->visualRect(index).center());
}

// Since a new tree is disabled, the tests that use the mouse or the focus enable it first.
void TestTagTree::startsDisabledAndEmpty()
{
    TagTree fresh;
    QVERIFY(!fresh.isEnabled());
    QCOMPARE(fresh.model()->rowCount(), 0);
    QVERIFY(!fresh.hasSelection());
    QCOMPARE(fresh.selectedTagText(), QString());
}

void TestTagTree::loadShowsCollapsedOutlineWithNothingSelected()
{
    m_tree->setEnabled(true);
    m_tree->loadFile(writeFile("Work.txt", Nested));

    QCOMPARE(dump(m_tree->model()), NestedDump);
    QVERIFY(expandedTags(m_tree).isEmpty());
    QVERIFY(!m_tree->hasSelection());
    QCOMPARE(m_tree->selectedTagText(), QString());
    // Fails if a load turns painting off and does not turn it on again.
    QVERIFY(m_tree->updatesEnabled());
}

void TestTagTree::reloadUndoesExpansionSelectionAndEdits()
{
    m_tree->setEnabled(true);
    const QString path = writeFile("Work.txt", Nested);
    m_tree->loadFile(path);
    m_tree->expandAll();
    const QModelIndex call = tagAt({0, 1});
    m_tree->model()->setData(call, "Phone");
    m_tree->selectionModel()->select(call, QItemSelectionModel::ClearAndSelect);
    // Shows that the edit and the selection took hold; otherwise the checks after the reload could
    // pass without anything having been undone.
    QCOMPARE(m_tree->selectedTagText(), QStringLiteral("Phone"));

    m_tree->loadFile(path);

    QCOMPARE(dump(m_tree->model()), NestedDump);
    QVERIFY(expandedTags(m_tree).isEmpty());
    QVERIFY(!m_tree->hasSelection());
}

void TestTagTree::secondLoad_data()
{
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArrayList>("outline");
    QTest::addColumn<QString>("error"); // "%1" stands for the path

    // The outline of First.txt, which secondLoad loads before the file named in the row. It is
    // expected again wherever the second file cannot be opened.
    const QByteArrayList first = {"0:A", "1:B"};
    for (const bool enabled : {false, true}) {
        const QByteArray state = enabled ? "enabled, " : "disabled, ";
        QTest::newRow(state + "valid file replaces")
            << enabled << "Valid.txt" << QByteArrayList{"0:X", "0:Y"} << QString();
        // Y has two tabs right after X at level 0, where level 1 is the deepest possible. The load
        // stops there: X stays, and neither Y nor the valid Z after it appears.
        QTest::newRow(state + "level error replaces with prefix")
            << enabled << "Bad.txt" << QByteArrayList{"0:X"}
            << QStringLiteral("Invalid level (2) for item \"Y\"");
        QTest::newRow(state + "empty file empties")
            << enabled << "Empty.txt" << QByteArrayList{} << QString();
        QTest::newRow(state + "missing file keeps the first")
            << enabled << "Gone.txt" << first << QStringLiteral("Cannot open file %1");
        // A folder has a path that exists but cannot be opened as a file, so it must end like the
        // missing file.
        QTest::newRow(state + "folder keeps the first")
            << enabled << "Folder.txt" << first << QStringLiteral("Cannot open file %1");
    }
}

void TestTagTree::secondLoad()
{
    QFETCH(bool, enabled);
    QFETCH(QString, name);
    QFETCH(QByteArrayList, outline);
    QFETCH(QString, error);

    writeFile("Valid.txt", "X\r\nY\r\n");
    writeFile("Bad.txt", "X\r\n\t\tY\r\nZ\r\n");
    writeFile("Empty.txt", "");
    QVERIFY(QDir(m_dir->path()).mkdir("Folder.txt"));
    m_tree->setEnabled(enabled);
    m_tree->loadFile(writeFile("First.txt", "A\n\tB"));
    // Leaves A expanded and B selected, so that a kept tree and a freshly loaded one can be told
    // apart below.
    m_tree->expandAll();
    m_tree->selectionModel()->select(tagAt({0, 0}), QItemSelectionModel::ClearAndSelect);

    const QString path = m_dir->filePath(name);
    // arg is called only when the text has a place for the path, because QString::arg prints a
    // warning when there is none.
    QCOMPARE(loadError(m_tree, path), error.contains("%1") ? error.arg(path) : error);

    QCOMPARE(dump(m_tree->model()), outline);
    QCOMPARE(m_tree->isEnabled(), enabled);
    QVERIFY(m_tree->updatesEnabled());
    // A load that failed to open changes nothing; any other load starts from scratch.
    const bool kept = outline == QByteArrayList{"0:A", "1:B"};
    // The flag is read off the expected outline, which works because the rows that replace the
    // tree expect a different one.
    QCOMPARE(m_tree->hasSelection(), kept);
    QCOMPARE(expandedTags(m_tree).isEmpty(), !kept);
}

void TestTagTree::inPlaceEditChangesTreeButNotFile()
{
    m_tree->setEnabled(true);
    const QString path = writeFile("Work.txt", Nested);
    m_tree->loadFile(path);
    const QModelIndex home = tagAt({1});

    clickTag(home);
    QCOMPARE(m_tree->selectedTagText(), QStringLiteral("Home"));
    // Waits until the next click can no longer count as the second half of a double click. The
    // check after it shows that one click on an unselected tag opens no editor.
    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50);
    QVERIFY(m_tree->findChildren<QLineEdit *>().isEmpty());
    clickTag(home); // the second click on the selected tag starts the edit
    QLineEdit *editor = nullptr;
    // The view opens the editor only after a delay, so the search is repeated until one is found
    // and visible.
    QTRY_VERIFY((editor = m_tree->findChild<QLineEdit *>()) && editor->isVisible());
    QCOMPARE(editor->text(), QStringLiteral("Home"));
    editor->selectAll();
    QTest::keyClicks(editor, "Garden  ");
    QTest::keyClick(editor, Qt::Key_Return);

    // The view commits the text through the event loop after Return, hence the repeated
    // comparison. The two trailing spaces must survive.
    QTRY_COMPARE(m_tree->selectedTagText(), QStringLiteral("Garden  "));
    QCOMPARE(tagAt({1}).data().toString(), QStringLiteral("Garden  "));
    QCOMPARE(readFile(path), Nested);

    m_tree->loadFile(path);
    QCOMPARE(dump(m_tree->model()), NestedDump);
}

void TestTagTree::unchangedEditKeepsTheFileBytes()
{
    m_tree->setEnabled(true);
    // Neither line is valid UTF-8: E9 and EF stand alone as they would in Latin-1, and E9 is
    // displayed as U+FFFD.
    m_tree->loadFile(writeFile("Bytes.txt", "Caf\xE9\r\nNa\xEFve"));
    const QModelIndex cafe = tagAt({0});
    QCOMPARE(cafe.data().toString(), QStringLiteral("Caf\uFFFD"));

    m_tree->setCurrentIndex(cafe);
    m_tree->edit(cafe);
    QLineEdit *editor = nullptr;
    QTRY_VERIFY((editor = m_tree->findChild<QLineEdit *>()) && editor->isVisible());
    const QPointer<QLineEdit> closing = editor; // the view deletes its editor once closed
    QTest::keyClick(editor, Qt::Key_Return);
    // Either the editor is deleted and the pointer has become null, or it is hidden and still
    // waits for its deletion.
    QTRY_VERIFY(!closing || !closing->isVisible());
    // Had closing the editor stored its text, the tag would now hold the replacement character
    // instead of the byte E9.
    QCOMPARE(ByteText::encode(m_tree->selectedTagText()), QByteArray("Caf\xE9"));

    // A real change takes the text as typed.
    const QModelIndex naive = tagAt({1});
    // The new text holds a real U+00EF, which differs from the displayed U+FFFD and is encoded as
    // the two bytes C3 AF, not as the single EF of the file.
    QVERIFY(m_tree->model()->setData(naive, QStringLiteral("Na\u00EFve")));
    m_tree->setCurrentIndex(naive);
    QCOMPARE(ByteText::encode(m_tree->selectedTagText()), QByteArray("Na\xC3\xAFve"));
}

void TestTagTree::rightClickKeepsTheSelection()
{
    m_tree->setEnabled(true);
    // With this policy the widget emits customContextMenuRequested, which gives the spy something
    // to count.
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    QSignalSpy menu(m_tree, &QWidget::customContextMenuRequested);
    m_tree->loadFile(writeFile("Work.txt", Nested));

    clickTag(tagAt({0}));
    QCOMPARE(m_tree->selectedTagText(), QStringLiteral("Work"));
    // Through the window, as the platform delivers it, so the context menu event is raised.
    const QPoint home =
        m_tree->viewport()->mapTo(m_window, m_tree->visualRect(tagAt({1})).center());
    QTest::mouseClick(m_window->windowHandle(), Qt::RightButton, {}, home);

    QCOMPARE(m_tree->selectedTagText(), QStringLiteral("Work"));
    QCOMPARE(menu.count(), 1);
}

void TestTagTree::doubleClickAsksForInsertion()
{
    m_tree->setEnabled(true);
    QSignalSpy insert(m_tree, &TagTree::treeDoubleClicked);
    m_tree->loadFile(writeFile("Work.txt", Nested));

    const QPoint home = m_tree->visualRect(tagAt({1})).center();
    QTest::mouseDClick(m_tree->viewport(), Qt::LeftButton, {}, home);
    QCOMPARE(insert.count(), 1);
    QCOMPARE(m_tree->selectedTagText(), QStringLiteral("Home"));

    // Below the last tag: nothing is picked, the selected tag is the one asked for.
    const QPoint empty(home.x(), m_tree->viewport()->height() - 3);
    QVERIFY(!m_tree->indexAt(empty).isValid());
    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50);
    QTest::mouseDClick(m_tree->viewport(), Qt::LeftButton, {}, empty);
    QCOMPARE(insert.count(), 2);
    QCOMPARE(m_tree->selectedTagText(), QStringLiteral("Home"));

    // The right button over a tag must add no request, so the count stays at 2.
    QTest::mouseDClick(m_tree->viewport(), Qt::RightButton, {}, home);
    QCOMPARE(insert.count(), 2);
}

void TestTagTree::selectionHiddenWithoutFocus()
{
    m_tree->setEnabled(true);
    m_tree->loadFile(writeFile("Work.txt", Nested));
    const QModelIndex home = tagAt({1});
    m_tree->selectionModel()->select(home, QItemSelectionModel::ClearAndSelect);
    const QColor highlight = m_tree->palette().color(QPalette::Active, QPalette::Highlight);
    // Looks for a single pixel of the exact highlight colour across the full width of the row, so
    // the result does not depend on where the text or the selection starts.
    const auto rowShowsHighlight = [&] {
        const QRect row(0, m_tree->visualRect(home).top(), m_tree->viewport()->width(),
                        m_tree->visualRect(home).height());
        const QImage image = m_tree->viewport()->grab(row).toImage();
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y) == highlight)
                    return true;
        return false;
    };

    m_tree->setFocus();
    QTRY_VERIFY(m_tree->hasFocus());
    QVERIFY(rowShowsHighlight());

    m_other->setFocus();
    QTRY_VERIFY(m_other->hasFocus());
    QVERIFY(!rowShowsHighlight());
    // The selection itself must remain while it is not drawn, and it shows again once the focus
    // returns.
    QVERIFY(m_tree->hasSelection());

    m_tree->setFocus();
    QTRY_VERIFY(m_tree->hasFocus());
    QVERIFY(rowShowsHighlight());
}

// Gives the text of the tooltip for a tag, or a null string when none appears. The bracketed texts
// stand for states that should not occur and make the caller's comparison fail with a readable
// reason. The tooltip is left showing, which the long tag test builds on.
QString TestTagTree::toolTipAt(const QModelIndex &index)
{
    QToolTip::hideText();
    // QToolTip hides with a short delay, so an earlier tooltip could otherwise be taken for the
    // new one.
    if (!QTest::qWaitFor([] { return !QToolTip::isVisible(); }))
        return QStringLiteral("<earlier tooltip stayed>");
    const QPoint pos = m_tree->visualRect(index).center();
    // Sending the event directly avoids the hover delay and any dependence on the real mouse
    // pointer.
    QHelpEvent help(QEvent::ToolTip, pos, m_tree->viewport()->mapToGlobal(pos));
    QApplication::sendEvent(m_tree->viewport(), &help);
    if (LongToolTip::isShowing()) {
        if (QToolTip::isVisible())
            return QStringLiteral("<two tooltips>");
        return LongToolTip::shownText();
    }
    if (!QToolTip::isVisible())
        return QString();
    // What the user reads: the tooltip shows its text as rich text.
    QTextDocument shown;
    shown.setHtml(QToolTip::text());
    return shown.toPlainText();
}

void TestTagTree::toolTipOnlyForCutOffText()
{
    const QString longText = QString(60, QLatin1Char('x')) + QStringLiteral(" end");
    m_tree->setEnabled(true);
    m_tree->loadFile(writeFile("Long.txt", "Short\n" + longText.toLatin1() + "\n\tShort"));
    m_tree->expandAll();

    QCOMPARE(toolTipAt(tagAt({0})), QString());
    QCOMPARE(toolTipAt(tagAt({1})), longText);
    QCOMPARE(toolTipAt(tagAt({1, 0})), QString());

    // The same text is cut off once its depth pushes it past the edge.
    m_tree->model()->setData(tagAt({1, 0}), QString(longText).chopped(longText.size() / 2));
    // Asks for a window that ends 60 pixels to the right of the tag's left edge, while the tag now
    // holds 32 of the 64 characters.
    m_window->resize(m_tree->visualRect(tagAt({1, 0})).left() + 60, 300);
    // The layout follows the resize in its own time, and the tooltip depends on the width the
    // viewport has by then.
    QTRY_VERIFY(m_tree->viewport()->width() < 200);
    QVERIFY(!toolTipAt(tagAt({1, 0})).isEmpty());
}

// A pasted log or blob as a tag: the row shows its start, the tooltip the whole text (one too
// long for a plain tooltip in one that lays out only what it shows), and insertion gets
// every byte.
void TestTagTree::longTagShownShortenedInsertedWhole_data()
{
    // Each value becomes the first tag of the file, so it must hold no line break and must not
    // start with a tab.
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("longer than a row") << QByteArray("word ").repeated(600);
    // A piece of the long tooltip would end between the halves of a surrogate pair.
    QTest::newRow("longer than a plain tooltip") << QByteArray(LongToolTip::PieceLength - 1, 'w') +
                                                        "\xf0\x9f\x98\x80" +
                                                        QByteArray(100'000, 'w');
    // The row's cut would fall between the halves of a surrogate pair; a stray byte follows.
    QTest::newRow("emoji at the cut") << QByteArray(1023, 'x') + "\xf0\x9f\x98\x80\x81";
}

void TestTagTree::longTagShownShortenedInsertedWhole()
{
    QFETCH(QByteArray, bytes);
    m_tree->setEnabled(true);
    m_tree->loadFile(writeFile("Blob.txt", bytes + "\r\nnext"));
    const QModelIndex tag = tagAt({0});
    const QString whole = ByteText::displayable(ByteText::decode(bytes));
    const QString shown = tag.data(Qt::DisplayRole).toString();
    QVERIFY(shown.endsWith(QChar(0x2026)));
    // The extra one is the ellipsis, a single UTF-16 unit that follows the shortened text.
    QVERIFY(shown.size() <= TagOutlineModel::ShownLength + 1);
    // Without the ellipsis, the row must be an exact beginning of the whole text. A surrogate pair
    // cut in half would still pass here.
    QVERIFY(whole.startsWith(shown.chopped(1)));
    QCOMPARE(toolTipAt(tag), whole);
    if (LongToolTip::isShowing()) {
        // It holds the text as it is, not its pieces, and goes when the mouse leaves the tag.
        auto *tip = m_window->findChild<LongToolTip *>();
        QVERIFY(tip);
        QVERIFY(tip->document()->blockCount() > 1);
        // toRawText puts U+2029 between blocks; with those removed, the pieces must join to the
        // whole text without a gap.
        QCOMPARE(tip->document()->toRawText().remove(QChar::ParagraphSeparator), whole);
        const auto moveTo = [this](const QModelIndex &row) {
            const QPoint at = m_tree->visualRect(row).center();
            QMouseEvent move(QEvent::MouseMove, at, m_tree->viewport()->mapToGlobal(at),
                             Qt::NoButton, Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(m_tree->viewport(), &move);
        };
        // A move within the same tag must leave the tooltip up; only the move to the next row
        // closes it.
        moveTo(tag);
        QVERIFY(LongToolTip::isShowing());
        moveTo(tagAt({1}));
        QVERIFY(!LongToolTip::isShowing());
    }
    clickTag(tag);
    // Shortening concerns the display alone: even the stray byte 81 of the last row has to come
    // back.
    QCOMPARE(ByteText::encode(m_tree->selectedTagText()), bytes);
}

// The moc include that follows is needed because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestTagTree)
#include "tst_tagtree.moc"
