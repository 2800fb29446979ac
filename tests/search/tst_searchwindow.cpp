// The search window with the real main window: opening it from F3 and Ctrl+Shift+F, results
// filling while typing, and opening a result under every save rule.
#include "app/notefinder.h"
#include "core/folderwatcher.h"
#include "formfixture.h"
#include "notes/filelistview.h"
#include "notes/noteeditor.h"
#include "search/searchwindow.h"
#include "widgets/panel.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextBlock>
#include <QToolButton>
#include <QTreeView>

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
        for (int r = 0; r < m->listRows(); ++r)
            out << m->indexAt(r).data().toString();
        return out;
    }

    void activate(int row) const
    {
        auto *list = part<QTreeView>("SearchResults");
        list->setCurrentIndex(window()->results()->indexAt(row));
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
    void matchInALargeNoteWaitsForTheRest();
    void typingMoreCancels();
    void noteGoneBeforeOpen();
    void tagResults();
    void expandsToEveryLine();
    void changedBeforeExpanding();
    void resultsStayCurrent();
    void longNoteCounted();
    void options_data();
    void options();
    void badExpression();
    void choiceKeysKeepTyping();
    void findInOpenNote();
    void findStepInALargeNoteWaits_data();
    void findStepInALargeNoteWaits();
    void historyAndState();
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
    // The other choice is the notebook listed, not the tag files.
    QCOMPARE(f.part<QRadioButton>("SearchThisNotebook")->text(), QStringLiteral("this note&book"));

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
    const auto marks = f.window()->results()->indexAt(1).data(SearchResultModel::MarksRole);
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

// A match in a note too large to go in at once is selected once the rest is in: opening the
// result does not stop the window to force it in, and the selection is no edit of the note.
void TestSearchWindow::matchInALargeNoteWaitsForTheRest()
{
    SearchFixture f;
    QByteArray big = "first line\r\n";
    while (big.size() <= 2 * NoteEditor::LoadedAtOnce)
        big += "a line of a note that takes several slices to go in\r\n";
    big += "the zanzibarite at the end\r\n";
    f.write(QStringLiteral("03/big.txt"), big);
    const int line = int(big.count('\n')) - 1;
    f.w->SearchClick(3, false);
    QCOMPARE(f.search(QStringLiteral("zanzibarite")).size(), 2);

    f.activate(1);
    QCOMPARE(f.w->CurrentFile->caption(), QStringLiteral("big"));
    QVERIFY(f.w->Memo->isLoading());
    QVERIFY(!f.w->MemoSave->isEnabled());

    QTRY_VERIFY_WITH_TIMEOUT(!f.w->Memo->isLoading(), 30000);
    const QTextCursor cursor = f.w->Memo->textCursor();
    QCOMPARE(cursor.selectedText(), QStringLiteral("zanzibarite"));
    QCOMPARE(f.w->Memo->note()->place(cursor.selectionStart()), (NotePlace{line, 4}));
    QVERIFY(!f.w->MemoSave->isEnabled());
    QCOMPARE(f.w->focusWidget(), static_cast<QWidget *>(f.w->Memo));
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

// A note with more matching lines than a search keeps: the row says how many, Right expands it
// to every one of them, read again from the note, and each opens at its own place.
void TestSearchWindow::expandsToEveryLine()
{
    SearchFixture f;
    QByteArray text;
    for (int i = 0; i < 40; ++i)
        text += i % 2 ? QByteArray("plain line\r\n")
                      : QByteArray("match number " + QByteArray::number(i) + "\r\n");
    f.write(QStringLiteral("03/many.txt"), text);
    f.w->SearchClick(3, false);
    QCOMPARE(f.search(QStringLiteral("match")).size(), 1 + NoteSearch::TextHits::KeptLines);
    QCOMPARE(f.rows().value(0), QStringLiteral("03  many  (20 lines)"));
    auto *list = f.part<QTreeView>("SearchResults");
    const QModelIndex note = f.window()->results()->index(0, 0);
    QVERIFY(!list->isExpanded(note));
    list->setFocus();
    list->setCurrentIndex(note);
    QTest::keyClick(list, Qt::Key_Right);
    QVERIFY(list->isExpanded(note));
    QCOMPARE(f.window()->results()->rowCount(note), 20);
    const QStringList rows = f.rows();
    QCOMPARE(rows.size(), 21);
    QCOMPARE(rows.last(), QStringLiteral("      39: match number 38"));
    QVERIFY(!rows.first().contains(QLatin1String("changed")));

    f.activate(20); // the 20th match, line 39
    QCOMPARE(f.w->CurrentFile->caption(), QStringLiteral("many"));
    const QTextCursor cursor = f.w->Memo->textCursor();
    QCOMPARE(cursor.selectedText(), QStringLiteral("match"));
    QCOMPARE(cursor.block().blockNumber(), 38);
}

// A note changed or gone between the search and a look at its lines says so and offers to
// search again; searching again shows it as it is.
void TestSearchWindow::changedBeforeExpanding()
{
    SearchFixture f;
    f.write(QStringLiteral("03/a.txt"), "x\nx\nx\nx\nx\n");
    f.write(QStringLiteral("03/b.txt"), "x\nx\nx\nx\n");
    f.w->SearchClick(3, false);
    QCOMPARE(f.search(QStringLiteral("x")).size(), 2 * (1 + NoteSearch::TextHits::KeptLines));
    f.write(QStringLiteral("03/a.txt"), "y\nx\n");
    QVERIFY(QFile::remove(f.path(QStringLiteral("03/b.txt"))));
    SearchResultModel *m = f.window()->results();
    auto *list = f.part<QTreeView>("SearchResults");
    auto *again = f.part<QPushButton>("SearchAgain");
    QVERIFY(again->isHidden());

    list->expand(m->index(0, 0));
    QCOMPARE(m->index(0, 0).data().toString(),
             QStringLiteral("03  a  (1 line)  changed since the search"));
    QCOMPARE(m->rowCount(m->index(0, 0)), 1);
    QCOMPARE(m->index(0, 0, m->index(0, 0)).data().toString(), QStringLiteral("      2: x"));
    QCOMPARE(f.part<QLabel>("SearchStatus")->text(),
             QStringLiteral("\"a\" changed after the search; its lines are found again."));
    QVERIFY(!again->isHidden());

    list->expand(m->index(1, 0));
    QCOMPARE(m->index(1, 0).data().toString(), QStringLiteral("03  b  (4 lines)  gone"));
    QCOMPARE(m->rowCount(m->index(1, 0)), 0);

    QTest::mouseClick(again, Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([&] { return !f.window()->searching(); }, 10000));
    QCOMPARE(f.rows(), (QStringList{"03  a  (1 line)", "      2: x"}));
    QVERIFY(again->isHidden());
    QVERIFY(f.services.errors.isEmpty());
}

// While the window shows results, notes that change, appear or go in the folders searched
// have their results redone: a changed one shows its new lines (every one of them when it
// was expanded) and says so, a gone one says so, a new one takes its place in the list, and
// searching again is offered. Other folders, and a closed window, are left alone.
void TestSearchWindow::resultsStayCurrent()
{
    SearchFixture f;
    f.write(QStringLiteral("03/a.txt"), "needle\n");
    f.write(QStringLiteral("03/b.txt"), "needle\nneedle\n");
    f.write(QStringLiteral("03/d.txt"), "nothing");
    f.write(QStringLiteral("03/many.txt"), QByteArray("needle\n").repeated(4));
    f.w->SearchClick(3, false);
    QCOMPARE(f.search(QStringLiteral("needle")),
             (QStringList{"03  a  (1 line)", "      1: needle", "03  b  (2 lines)",
                          "      1: needle", "      2: needle", "03  many  (4 lines)",
                          "      1: needle", "      2: needle", "      3: needle"}));
    SearchResultModel *m = f.window()->results();
    auto *list = f.part<QTreeView>("SearchResults");
    list->expand(m->index(2, 0));
    QTRY_COMPARE(m->rowCount(m->index(2, 0)), 4);
    auto *again = f.part<QPushButton>("SearchAgain");
    QVERIFY(again->isHidden());

    QVERIFY(QFile::remove(f.path(QStringLiteral("03/a.txt"))));
    f.write(QStringLiteral("03/b.txt"), "x\nneedle\n");
    f.write(QStringLiteral("03/c.txt"), "a needle now");
    f.write(QStringLiteral("03/many.txt"), QByteArray("needle\n").repeated(5));
    f.write(QStringLiteral("04/elsewhere.txt"), "needle");
    const QStringList current = {
        "03  a  (1 line)  gone", "03  b  (1 line)  changed since the search",
        "      2: needle",       "03  c  (1 line)",
        "      1: a needle now", "03  many  (5 lines)  changed since the search",
        "      1: needle",       "      2: needle",
        "      3: needle",       "      4: needle",
        "      5: needle"};
    QTRY_COMPARE_WITH_TIMEOUT(f.rows(), current, 10000);
    QVERIFY(!again->isHidden());
    const QString status = f.part<QLabel>("SearchStatus")->text();
    QVERIFY2(status.contains(QLatin1String("after the search")), qPrintable(status));

    // A note that stops matching stays, marked, without its lines.
    f.write(QStringLiteral("03/c.txt"), "no more");
    QTRY_COMPARE_WITH_TIMEOUT(f.rows().value(3), QStringLiteral("03  c  changed since the search"),
                              10000);
    QCOMPARE(f.rows().size(), current.size() - 1);

    QTest::mouseClick(again, Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([&] { return !f.window()->searching(); }, 10000));
    QCOMPARE(f.rows().value(0), QStringLiteral("03  b  (1 line)"));
    QVERIFY(again->isHidden());

    // Closed, it watches nothing.
    auto *watcher = f.window()->findChild<FolderWatcher *>();
    QVERIFY(watcher);
    QCOMPARE(watcher->folders().size(), 1);
    QTest::keyClick(f.part<QLineEdit>("SearchText"), Qt::Key_Escape);
    QVERIFY(!f.window()->isVisible());
    QVERIFY(watcher->folders().isEmpty());
    const QStringList before = f.rows();
    f.write(QStringLiteral("03/b.txt"), "needle\nneedle\nneedle\n");
    QTest::qWait(3 * FolderWatcher::MaxDelayMs);
    QCOMPARE(f.rows(), before);
    QVERIFY(f.services.errors.isEmpty());
}

// A note longer than the search's pieces is listed with its first lines and then counted: the
// row ends with the full count, and expanding it shows every line, not marked changed.
void TestSearchWindow::longNoteCounted()
{
    SearchFixture f;
    f.write(QStringLiteral("03/long.txt"), QByteArray("needle\nhay\n").repeated(50));
    NoteSearch::Search::setPieceSize(16);
    f.w->SearchClick(3, false);
    const QStringList rows = f.search(QStringLiteral("needle"));
    NoteSearch::Search::setPieceSize(256 * 1024);
    QCOMPARE(rows.value(0), QStringLiteral("03  long  (50 lines)"));
    SearchResultModel *m = f.window()->results();
    f.part<QTreeView>("SearchResults")->expand(m->index(0, 0));
    QTRY_COMPARE(m->rowCount(m->index(0, 0)), 50);
    QCOMPARE(m->index(0, 0).data().toString(), QStringLiteral("03  long  (50 lines)"));
    QCOMPARE(f.rows().last(), QStringLiteral("      99: needle"));
}

void TestSearchWindow::options_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("rows");
    QTest::newRow("match case") << "SearchMatchCase"
                                << "NEEDLE"
                                << QStringList{"02  Beta  (1 line)", "      2: NEEDLE two"};
    QTest::newRow("whole words") << "SearchWholeWords"
                                 << "needle"
                                 << QStringList{"01  Alpha  (1 line)", "      2: the Needle here",
                                                "02  Beta  (2 lines)", "      2: NEEDLE two",
                                                "      3: needle three"};
    QTest::newRow("expression") << "SearchExpression"
                                << "ne+dle\\s+t[wh]"
                                << QStringList{"02  Beta  (2 lines)", "      2: NEEDLE two",
                                               "      3: needle three"};
}

// Each option on its own over all notebooks and the tag files ("needlework" is no whole word).
void TestSearchWindow::options()
{
    QFETCH(QString, box);
    QFETCH(QString, query);
    QFETCH(QStringList, rows);
    SearchFixture f;
    f.write(QStringLiteral("Tags/work.txt"), "needlework\n");
    f.w->SearchClick(1, true);
    f.part<QCheckBox>(qPrintable(box))->setChecked(true);
    QCOMPARE(f.search(query), rows);
    QCOMPARE(f.window()->options(),
             (MatchOptions{box == "SearchMatchCase", box == "SearchWholeWords",
                           box == "SearchExpression"}));
}

// What is wrong with an expression shows in the window: no box, no results, no search.
void TestSearchWindow::badExpression()
{
    SearchFixture f;
    f.w->SearchClick(1, true);
    f.part<QCheckBox>("SearchExpression")->setChecked(true);
    QVERIFY(f.search(QStringLiteral("need(le")).isEmpty());
    QCOMPARE(f.part<QLabel>("SearchStatus")->text(),
             QStringLiteral("Expression: missing closing parenthesis at character 8"));
    QVERIFY(f.services.errors.isEmpty());
    QTest::keyClick(f.part<QLineEdit>("SearchText"), Qt::Key_ParenRight);
    QVERIFY(QTest::qWaitFor([&] { return !f.window()->searching(); }, 10000));
    QCOMPARE(f.window()->results()->noteCount(), 2);
}

// Ctrl+Shift+F in the editor searches the open note for the word at the caret; its matches are
// marked while the window is open, F3 and Shift+F3 go round them and say when they wrapped.
// Alt and a choice's underlined letter sets the choice and leaves the caret in the query box,
// so that typing goes on where it was.
void TestSearchWindow::choiceKeysKeepTyping()
{
    SearchFixture f;
    f.w->SearchClick(1, false);
    QVERIFY(QTest::qWaitForWindowActive(f.window()));
    auto *box = f.part<QLineEdit>("SearchText");
    box->clear();
    QTest::keyClicks(box, QStringLiteral("need"));
    QTRY_VERIFY(box->hasFocus());
    const struct
    {
        Qt::Key key;
        const char *choice;
    } keys[] = {{Qt::Key_W, "SearchWholeWords"},
                {Qt::Key_C, "SearchMatchCase"},
                {Qt::Key_X, "SearchExpression"},
                {Qt::Key_L, "SearchAllNotebooks"},
                {Qt::Key_B, "SearchThisNotebook"}};
    for (const auto &k : keys) {
        auto *choice = f.part<QAbstractButton>(k.choice);
        const bool was = choice->isChecked();
        QTest::keyClick(f.window(), k.key, Qt::AltModifier);
        QTRY_VERIFY2(choice->isChecked() != was, k.choice);
        QTRY_VERIFY2(box->hasFocus(), k.choice);
    }
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("le"));
    QCOMPARE(box->text(), QStringLiteral("needle"));
    QVERIFY(f.part<QCheckBox>("SearchWholeWords")->isChecked());
    QVERIFY(f.part<QRadioButton>("SearchThisNotebook")->isChecked());
}

void TestSearchWindow::findInOpenNote()
{
    SearchFixture f;
    f.w->QuilClick(2);
    f.open(QStringLiteral("02/Beta.txt"));
    f.w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f.w));
    f.w->Memo->setFocus();
    QTextCursor caret(f.w->Memo->document()->findBlockByNumber(1));
    caret.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, 2); // in "NEEDLE"
    f.w->Memo->setTextCursor(caret);
    QTest::keyClick(f.w->Memo, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(f.part<QRadioButton>("SearchThisNote")->isChecked());
    QCOMPARE(f.window()->query(), QStringLiteral("NEEDLE"));
    QCOMPARE(f.rows(), (QStringList{"Note  Beta  (2 lines)", "      2: NEEDLE two",
                                    "      3: needle three"}));
    NoteFinder *finder = f.w->noteFinder();
    QCOMPARE(finder->markCount(), 2);

    // Unsaved edits count: a third match typed in is found and marked.
    f.w->Memo->moveCursor(QTextCursor::End);
    f.w->Memo->insertPlainText(QStringLiteral(" Needle"));
    QTRY_COMPARE(finder->markCount(), 3);
    QTRY_COMPARE(f.window()->results()->lineCount(), 2); // still two lines, one with two
    QCOMPARE(f.rows().value(0), QStringLiteral("Note  Beta  (2 lines)"));

    const auto selected = [&] {
        const QTextCursor c = f.w->Memo->textCursor();
        return f.w->Memo->note()->place(c.selectionStart());
    };
    auto *status = f.part<QLabel>("SearchStatus");
    f.w->Memo->setTextCursor(QTextCursor(f.w->Memo->document())); // at the start
    QTest::keyClick(f.w->Memo, Qt::Key_F3);
    QCOMPARE(selected(), (NotePlace{1, 0}));
    QCOMPARE(status->text(), QStringLiteral("Match 1 of 3"));
    QTest::keyClick(f.w->Memo, Qt::Key_F3);
    QTest::keyClick(f.w->Memo, Qt::Key_F3);
    QCOMPARE(selected(), (NotePlace{2, 13}));
    QTest::keyClick(f.w->Memo, Qt::Key_F3);
    QCOMPARE(selected(), (NotePlace{1, 0}));
    QCOMPARE(status->text(), QStringLiteral("Wrapped to the start of the note"));
    QTest::keyClick(f.w->Memo, Qt::Key_F3, Qt::ShiftModifier);
    QCOMPARE(selected(), (NotePlace{2, 13}));
    QCOMPARE(status->text(), QStringLiteral("Wrapped to the end of the note"));
    QCOMPARE(f.w->Memo->textCursor().selectedText(), QStringLiteral("Needle"));

    // A result of the note selects its match in the editor, without reading the file.
    f.activate(2);
    QCOMPARE(selected(), (NotePlace{2, 0}));
    QCOMPARE(f.w->focusWidget(), static_cast<QWidget *>(f.w->Memo));

    // Closed, the window marks nothing; F3 still goes on with its query.
    f.window()->close();
    QCOMPARE(finder->markCount(), 0);
    QTest::keyClick(f.w->Memo, Qt::Key_F3);
    QCOMPARE(selected(), (NotePlace{2, 13}));
    QVERIFY(f.services.errors.isEmpty());
}

// F3 and Shift+F3 while a large note goes in wait their turn behind the keys typed before them:
// the window answers on, and the match selected, in the part
// shown or still to come, is the one they would have selected in the whole note.
void TestSearchWindow::findStepInALargeNoteWaits_data()
{
    QTest::addColumn<QString>("typed"); // at the note's start, before the key
    QTest::addColumn<bool>("forward");
    QTest::addColumn<int>("line"); // of the match selected; -1: the last line
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("status");
    QTest::newRow("F3 from the start") << "" << true << 1 << 0 << "Match 1 of 2";
    QTest::newRow("Shift+F3 wraps into the part to come")
        << "" << false << -1 << 4 << "Wrapped to the end of the note";
    QTest::newRow("typed, then F3: from after the keys")
        << "Zanzibarite " << true << 1 << 0 << "Match 2 of 3";
    QTest::newRow("typed, then Shift+F3: the match typed")
        << "Zanzibarite " << false << 0 << 0 << "Match 1 of 3";
}

void TestSearchWindow::findStepInALargeNoteWaits()
{
    QFETCH(QString, typed);
    QFETCH(bool, forward);
    QFETCH(int, line);
    QFETCH(int, column);
    QFETCH(QString, status);
    SearchFixture f;
    QByteArray big = "first line\r\nzanzibarite near the top\r\n";
    while (big.size() <= 2 * NoteEditor::LoadedAtOnce)
        big += "a line of a note that takes several slices to go in\r\n";
    big += "the zanzibarite at the end";
    f.write(QStringLiteral("03/big.txt"), big);
    if (line < 0)
        line = int(big.count('\n'));
    f.w->QuilClick(3);
    f.w->SearchClick(3, false);
    QCOMPARE(f.search(QStringLiteral("zanzibarite")).size(), 3);
    f.w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f.w));
    f.open(QStringLiteral("03/big.txt"));
    QVERIFY(f.w->Memo->isLoading());
    f.w->Memo->setFocus();
    QTest::keyClicks(f.w->Memo, typed);
    QTest::keyClick(f.w->Memo, Qt::Key_F3, forward ? Qt::NoModifier : Qt::ShiftModifier);
    QVERIFY(f.w->Memo->isLoading());

    QTRY_VERIFY_WITH_TIMEOUT(!f.w->Memo->isLoading(), 30000);
    const QTextCursor cursor = f.w->Memo->textCursor();
    QCOMPARE(cursor.selectedText().toLower(), QStringLiteral("zanzibarite"));
    QCOMPARE(f.w->Memo->note()->place(cursor.selectionStart()), (NotePlace{line, column}));
    QCOMPARE(f.part<QLabel>("SearchStatus")->text(), status);
    QCOMPARE(f.w->MemoSave->isEnabled(), !typed.isEmpty());
    QVERIFY(f.w->Memo->text().startsWith(typed + u"first line\n"));
    QVERIFY(f.services.errors.isEmpty());
}

// Up and Down in the box walk the queries used; they, the options, the scope and the window's
// size outlive the window, in a state file of their own.
void TestSearchWindow::historyAndState()
{
    SearchFixture f;
    f.w->SearchClick(1, true);
    auto *box = f.part<QLineEdit>("SearchText");
    for (const QString &query : {QStringLiteral("gamma"), QStringLiteral("needle")}) {
        f.search(query);
        f.activate(0); // a query is kept once it was used
    }
    f.w->SearchClick(1, true);
    f.search(QStringLiteral("typed"));
    QTest::keyClick(box, Qt::Key_Up);
    QCOMPARE(box->text(), QStringLiteral("needle"));
    QTest::keyClick(box, Qt::Key_Up);
    QCOMPARE(box->text(), QStringLiteral("gamma"));
    QTest::keyClick(box, Qt::Key_Up); // the oldest stays
    QCOMPARE(box->text(), QStringLiteral("gamma"));
    QTest::keyClick(box, Qt::Key_Down);
    QTest::keyClick(box, Qt::Key_Down);
    QCOMPARE(box->text(), QStringLiteral("typed"));
    QVERIFY(QTest::qWaitFor([&] { return !f.window()->searching(); }, 10000));

    f.part<QCheckBox>("SearchWholeWords")->setChecked(true);
    f.window()->resize(720, 333);
    f.window()->close();
    const QString file =
        qEnvironmentVariable("XDG_STATE_HOME") + QStringLiteral("/quillane/search");
    QVERIFY(QFile::exists(file));
    const SearchState kept = SearchState::read(file);
    QCOMPARE(kept.queries, (QStringList{"gamma", "needle", "typed"}));

    // Fifty kept at most, the oldest dropped.
    SearchState many = kept;
    for (int i = 0; i < 60; ++i)
        many.remember(QStringLiteral("q%1").arg(i));
    QCOMPARE(many.queries.size(), SearchState::KeptQueries);
    QCOMPARE(many.queries.first(), QStringLiteral("q10"));
    // Queries with line breaks, "=" and "%" come back as they were.
    many.remember(QStringLiteral("a=b%20\nc"));
    QCOMPARE(SearchState::fromBytes(many.toBytes()).queries, many.queries);

    SearchWindow next;
    QCOMPARE(next.size(), QSize(720, 333));
    QCOMPARE(next.query(), QStringLiteral("typed"));
    QCOMPARE(next.options(), (MatchOptions{false, true, false}));
    QCOMPARE(next.findChild<QRadioButton *>(QStringLiteral("SearchAllNotebooks"))->isChecked(),
             true);
}

QTEST_MAIN(TestSearchWindow)
#include "tst_searchwindow.moc"
