// The search window with the real main window: opening it from F3 and Ctrl+Shift+F, results
// filling while typing, and opening a result under every save rule.
#include "formfixture.h"
#include "notes/filelistview.h"
#include "notes/noteeditor.h"
#include "search/searchwindow.h"
#include "widgets/panel.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QRadioButton>
#include <QTextBlock>
#include <QToolButton>

namespace {

struct SearchFixture : FormFixture
{
    TForm1 *w = nullptr;

    SearchFixture()
    {
        write(QStringLiteral("01/Alpha.txt"), "first line\r\nthe Needle here\r\n");
        write(QStringLiteral("01/Gamma.txt"), "gamma");
        write(QStringLiteral("02/Beta.txt"), "x\nNEEDLE two\nneedle three");
        write(QStringLiteral("02/other.txt"), "nothing");
        write(QStringLiteral("Tags/Needle tags.txt"), "Work\n\tneedlework\n");
        w = &start();
    }

    SearchWindow *window() const
    {
        SearchWindow *s = w->searchWindow();
        if (!s)
            qFatal("no search window");
        return s;
    }
    template <typename T> T *part(const char *name) const
    {
        T *c = window()->findChild<T *>(QLatin1String(name));
        if (!c)
            qFatal("no %s in the search window", name);
        return c;
    }

    void open(const QString &relative) const
    {
        if (!w->FileListBox->pickPath(path(relative)))
            qFatal("cannot open %s", qPrintable(relative));
    }

    // Types the query and waits for the search to end.
    QStringList search(const QString &query) const
    {
        auto *box = part<QLineEdit>("SearchText");
        box->clear();
        QTest::keyClicks(box, query);
        if (!QTest::qWaitFor([this] { return !window()->searching(); }, 10000))
            qFatal("the search does not end");
        return rows();
    }

    QStringList rows() const
    {
        QStringList out;
        const SearchResultModel *m = window()->results();
        for (int r = 0; r < m->rowCount(); ++r)
            out << m->index(r).data().toString();
        return out;
    }

    void activate(int row) const
    {
        auto *list = part<QListView>("SearchResults");
        list->setCurrentIndex(list->model()->index(row, 0));
        QTest::keyClick(list, Qt::Key_Return);
    }

    int activeNotebook() const
    {
        for (int n = 1; n <= Form1Ui::NotebookCount; ++n) {
            if (!w->Quil[n - 1]->isEnabled())
                return n;
        }
        return 0;
    }
};

} // namespace

class TestSearchWindow : public QObject
{
    Q_OBJECT
private slots:
    void opensOnTheRightFolders();
    void resultsInListOrder();
    void openWritesTheOpenNoteFirst_data();
    void openWritesTheOpenNoteFirst();
    void opensTheMatchPicked_data();
    void opensTheMatchPicked();
    void typingMoreCancels();
    void noteGoneBeforeOpen();
    void tagResults();
};

void TestSearchWindow::opensOnTheRightFolders()
{
    SearchFixture f;
    QVERIFY(!f.w->searchWindow());
    f.w->QuilClick(2);
    QTest::keyClick(f.w->FileListBox, Qt::Key_F3);
    QVERIFY(f.window()->isVisible());
    QVERIFY(f.window()->isWindow());
    QVERIFY(f.w->findChildren<SearchWindow *>().isEmpty()); // not a control of the window
    QVERIFY(f.services.opened.isEmpty()); // the file manager no longer stands in for it
    QVERIFY(f.part<QRadioButton>("SearchThisNotebook")->isChecked());
    QCOMPARE(f.search(QStringLiteral("needle")).value(0), QStringLiteral("02  Beta  (2 lines)"));
    QVERIFY(!f.rows().join(QLatin1Char('|')).contains(QLatin1String("Alpha")));

    // Ctrl+Shift+F anywhere in the main window: all ten notebooks, same query.
    f.w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f.w));
    QTest::keyClick(f.w->FileListBox, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(f.part<QRadioButton>("SearchAllNotebooks")->isChecked());
    QVERIFY(QTest::qWaitFor([&] { return !f.window()->searching(); }));
    QCOMPARE(f.rows().value(0), QStringLiteral("01  Alpha  (1 line)"));

    // F3 in the tag-file list: the tag folder.
    f.w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f.w));
    QTest::keyClick(f.w->TagList, Qt::Key_F3);
    QCOMPARE(f.part<QRadioButton>("SearchThisNotebook")->text(), QStringLiteral("tag files"));
    QVERIFY(f.part<QRadioButton>("SearchThisNotebook")->isChecked());
    QCOMPARE(f.search(QStringLiteral("needle")),
             (QStringList{"Tags  Needle tags  (1 line)", "      2: needlework"}));
}

void TestSearchWindow::resultsInListOrder()
{
    SearchFixture f;
    // More notes than one batch, so results arrive out of order and are merged into place.
    for (int i = 0; i < 300; ++i)
        f.write(QStringLiteral("01/n%1.txt").arg(i, 3, 10, QLatin1Char('0')), "needle");
    f.w->SearchClick(1, true);
    const QStringList rows = f.search(QStringLiteral("NEEDLE"));
    QCOMPARE(rows.size(), 2 + 300 * 2 + 3);
    QCOMPARE(rows.mid(0, 2), (QStringList{"01  Alpha  (1 line)", "      2: the Needle here"}));
    QCOMPARE(rows.at(2), QStringLiteral("01  n000  (1 line)"));
    QCOMPARE(rows.at(2 + 299 * 2), QStringLiteral("01  n299  (1 line)"));
    QCOMPARE(rows.mid(602),
             (QStringList{"02  Beta  (2 lines)", "      2: NEEDLE two", "      3: needle three"}));
    QCOMPARE(f.part<QLabel>("SearchStatus")->text(), QStringLiteral("302 notes, 303 lines"));
    const auto marks = f.window()->results()->index(1).data(SearchResultModel::MarksRole);
    QCOMPARE(marks.value<QList<int>>(), (QList<int>{13, 6})); // "Needle" after "      2: the "
}

// Opening a result while the open note has unsaved changes: in another notebook the switch
// writes it, in the same one the pick does; then the match is selected in the focused editor.
void TestSearchWindow::openWritesTheOpenNoteFirst_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("notebook");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("line");
    QTest::newRow("other notebook") << 4 << 2 << "Beta" << 2;
    QTest::newRow("same notebook") << 1 << 1 << "Alpha" << 1;
}

void TestSearchWindow::openWritesTheOpenNoteFirst()
{
    QFETCH(int, row);
    QFETCH(int, notebook);
    QFETCH(QString, caption);
    QFETCH(int, line);
    SearchFixture f;
    f.open(QStringLiteral("01/Gamma.txt"));
    f.w->Memo->moveCursor(QTextCursor::End);
    f.w->Memo->insertPlainText(QStringLiteral(" edited"));
    QVERIFY(f.w->MemoSave->isEnabled());
    f.w->SearchClick(1, true);
    QCOMPARE(f.search(QStringLiteral("needle")).size(), 5);

    f.activate(row);
    QCOMPARE(f.read(QStringLiteral("01/Gamma.txt")), QByteArray("gamma edited"));
    QCOMPARE(f.activeNotebook(), notebook);
    QCOMPARE(f.w->CurrentFile->caption(), caption);
    QVERIFY(!f.w->MemoSave->isEnabled());
    const QTextCursor cursor = f.w->Memo->textCursor();
    QCOMPARE(cursor.selectedText(),
             line == 2 ? QStringLiteral("needle") : QStringLiteral("Needle"));
    QCOMPARE(cursor.block().blockNumber(), line);
    QCOMPARE(f.w->focusWidget(), static_cast<QWidget *>(f.w->Memo));
    QVERIFY(f.services.errors.isEmpty());
}

// The match picked is the one selected, whatever lies before it: a line long enough to be held
// in pieces, a cut inside the line itself, or a character the editor shows as its bytes.
void TestSearchWindow::opensTheMatchPicked_data()
{
    QTest::addColumn<QString>("middle"); // the note's second line
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("column");
    const auto longLine = [](int at) {
        QString line(50000, u'x');
        return line.replace(at, 11, QStringLiteral("zanzibarite"));
    };
    const QString separator(QChar::ParagraphSeparator);
    QTest::newRow("first line") << longLine(25000) << 0 << 0;
    QTest::newRow("line after a long one") << longLine(25000) << 2 << 0;
    for (const int at : {0, 100, 8188, 8192, 20000, 50000 - 11})
        QTest::addRow("long line, column %d", at) << longLine(at) << 1 << at;
    QTest::newRow("after a paragraph separator")
        << QStringLiteral("a") + separator + QStringLiteral("b zanzibarite") << 1 << 4;
    QTest::newRow("long line after a paragraph separator")
        << separator + longLine(30000) << 1 << 30001;
}

void TestSearchWindow::opensTheMatchPicked()
{
    QFETCH(QString, middle);
    QFETCH(int, line);
    QFETCH(int, column);
    SearchFixture f;
    f.write(QStringLiteral("03/zanzibar.txt"),
            "zanzibarite one\r\n" + middle.toUtf8() + "\r\nzanzibarite two");
    f.w->SearchClick(3, false);
    QCOMPARE(f.search(QStringLiteral("zanzibarite")).size(), 4);
    f.activate(1 + line);
    QCOMPARE(f.w->CurrentFile->caption(), QStringLiteral("zanzibar"));
    const QTextCursor cursor = f.w->Memo->textCursor();
    const NoteDocument *note = f.w->Memo->note();
    QCOMPARE(note->textBetween(cursor.selectionStart(), cursor.selectionEnd()),
             QStringLiteral("zanzibarite"));
    const NotePlace place = note->place(cursor.selectionStart());
    QCOMPARE(place.line, line);
    QCOMPARE(place.column, column);
    QVERIFY(f.services.errors.isEmpty());
}

// Each keystroke starts afresh: the results of "ne" (hundreds of notes) never mix into those
// of "nee" typed right after it.
void TestSearchWindow::typingMoreCancels()
{
    SearchFixture f;
    for (int i = 0; i < 1500; ++i)
        f.write(QStringLiteral("03/n%1.txt").arg(i), "one\ntwo\nnine\n");
    f.w->SearchClick(3, false);
    auto *box = f.part<QLineEdit>("SearchText");
    QTest::keyClicks(box, QStringLiteral("ne"));
    QVERIFY(f.window()->searching());
    QTest::keyClicks(box, QStringLiteral("e"));
    QVERIFY(QTest::qWaitFor([&] { return !f.window()->searching(); }, 10000));
    QVERIFY(f.rows().isEmpty());
    QCOMPARE(f.part<QLabel>("SearchStatus")->text(), QStringLiteral("Nothing found"));
    // Typing back to "ne" finds them all again.
    QTest::keyClick(box, Qt::Key_Backspace);
    QVERIFY(QTest::qWaitFor([&] { return !f.window()->searching(); }, 10000));
    QCOMPARE(f.window()->results()->noteCount(), 1500);
}

void TestSearchWindow::noteGoneBeforeOpen()
{
    SearchFixture f;
    f.open(QStringLiteral("01/Gamma.txt"));
    f.w->SearchClick(1, true);
    QCOMPARE(f.search(QStringLiteral("needle")).size(), 5);
    QVERIFY(QFile::remove(f.path(QStringLiteral("02/Beta.txt"))));
    f.activate(3);
    QCOMPARE(f.part<QLabel>("SearchStatus")->text(),
             QStringLiteral("\"Beta\" is gone: it was deleted or renamed after the search."));
    QCOMPARE(f.activeNotebook(), 1);
    QCOMPARE(f.w->CurrentFile->caption(), QStringLiteral("Gamma"));
    QVERIFY(f.services.errors.isEmpty());

    // The main window looks again itself: a note gone by the time it is asked opens nothing.
    f.w->SearchResultOpen(f.window()->results()->target(3));
    QCOMPARE(f.activeNotebook(), 1);
    QCOMPARE(f.w->CurrentFile->caption(), QStringLiteral("Gamma"));
}

// A tag file opens in the tag browser, which needs an open note.
void TestSearchWindow::tagResults()
{
    SearchFixture f;
    f.w->SearchClick(0, false);
    QCOMPARE(f.search(QStringLiteral("needlework")).size(), 2);
    f.activate(1);
    QCOMPARE(f.part<QLabel>("SearchStatus")->text(),
             QStringLiteral("Open a note first to browse its tags."));
    f.open(QStringLiteral("01/Alpha.txt"));
    f.activate(1);
    QVERIFY(f.w->ShowTags->isChecked());
    QCOMPARE(f.w->TagList->selectedItem(), f.path(QStringLiteral("Tags/Needle tags.txt")));
}

QTEST_MAIN(TestSearchWindow)
#include "tst_searchwindow.moc"
