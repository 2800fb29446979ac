/*
 * Drives the real main window over a throwaway notes folder and checks that its widgets and the
 * files on disk agree. Most tests make their own FormFixture, write the files they need, then let
 * start() bring up the form, so the window finds those files in place. They trigger actions or
 * call the form directly and compare button states, listings, captions and geometry. Errors,
 * messages and the answers to questions go through the fixture's services object instead of real
 * boxes, which lets a test count them. The error text tests need no window.
 */
#include "core/failure.h"
#include "formfixture.h"
#include "notes/filelistview.h"
#include "notes/noteeditor.h"
#include "testfiles.h"
#include "widgets/errorbox.h"
#include "widgets/menutoolbar.h"
#include "widgets/panel.h"
#include "widgets/splitter.h"

#include <QAction>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QToolButton>

// Qt Test runs each private slot as a separate test, and a slot ending in _data fills the table of
// rows for the slot it is named after. The static helpers stay outside the slots section so that
// they are not run as tests.
class TestMainWindow : public QObject
{
    Q_OBJECT

    static QStringList captions(const FileListView *list)
    {
        QStringList result;
        for (const Listing::Entry &e : list->entries())
            result << e.caption();
        return result;
    }
    static QList<int> disabledNotebooks(const TForm1 &form)
    {
        // The active notebook is the one whose button is disabled, so a window in order yields
        // exactly one number. Quil counts from zero and the result from one, to match the folder
        // names: Quil[2] disabled gives {3}, folder 03.
        QList<int> result;
        for (int n = 0; n < Form1Ui::NotebookCount; ++n) {
            if (!form.Quil[n]->isEnabled())
                result << n + 1;
        }
        return result;
    }

private slots:
    void firstStartInEmptyFolder()
    {
        FormFixture f;
        TForm1 &form = f.start();
        for (const char *name : {"01", "02", "05", "10", "Tags"})
            QVERIFY2(QFileInfo(f.path(QLatin1String(name))).isDir(), name);
        QCOMPARE(disabledNotebooks(form), QList<int>{1});
        QCOMPARE(form.FileListBox->directory(), f.path(QStringLiteral("01/")));
        QVERIFY(form.FileListBox->entries().isEmpty());
        QCOMPARE(form.TagList->directory(), f.path(QStringLiteral("Tags/")));
        QCOMPARE(form.windowTitle(), QStringLiteral("Quillane"));
        // The design size is the outer frame's, whatever frame the window system draws.
        QCOMPARE(form.frameGeometry(), QRect(211, 168, 600, 400));
        // Focus arrives through the event loop once the window is active, so this check retries
        // instead of looking once.
        QTRY_COMPARE(QApplication::focusWidget(), form.FileListBox);
        QVERIFY(!form.Memo->isEnabled());
        QVERIFY(!form.MemoSave->isEnabled());
        QVERIFY(!form.SaveFile->isEnabled());
        QVERIFY(!form.DeleteFile->isEnabled());
        // The SC action keeps its own enabled state: it stays on while its DeleteFile counterpart
        // is off.
        QVERIFY(form.DeleteFileSC->isEnabled());
        QVERIFY(!form.ShowTags->isEnabled());
        QVERIFY(form.ShowTagsSC->isEnabled());
        QCOMPARE(form.CurrentFile->caption(), QString());
        QCOMPARE(form.FileHeader->caption(), QStringLiteral(" File Browser ..."));
        QCOMPARE(form.MemoHeader->caption(), QStringLiteral(" Filename : (none)"));
        QVERIFY(f.services.errors.isEmpty());
    }

    // The window's edges: toolbar and spacer across the top, the one-pixel side docks at
    // the borders, the side panel and its splitter left, the editor in the rest.
    void edgeLayout()
    {
        FormFixture f;
        TForm1 &form = f.start();
        // The toolbar's height depends on style and font, so it is measured and the other
        // positions are worked out from it.
        const int top = form.DockTop->height();
        QVERIFY(top > 0);
        QCOMPARE(form.Toolbar->parentWidget(), form.DockTop);
        QCOMPARE(form.TopBreak->geometry(), QRect(0, top, form.width(), 4));
        QCOMPARE(form.DockLeft->geometry(), QRect(0, top + 4, 1, form.height() - top - 4));
        QCOMPARE(form.SidePanel->geometry().left(), 1);
        QCOMPARE(form.SidePanel->width(), 177);
        QCOMPARE(form.Splitter1->geometry().left(), 178);
        // The columns add up from the left: a 1 pixel dock, the 177 pixel panel up to 178, then
        // the splitter up to 181. The last pixel on the right is left to the other dock, hence the
        // extra 1 taken off the width.
        QCOMPARE(form.MemoPanel->geometry(),
                 QRect(181, top + 4, form.width() - 181 - 1, form.height() - top - 4));

        form.SidePanel->hide();
        form.Splitter1->hide();
        // With panel and splitter hidden the editor moves up against the 1 pixel dock. The layout
        // is redone by a later event, so the position is retried.
        QTRY_COMPARE(form.MemoPanel->geometry().left(), 1);
        form.SidePanel->show();
        form.Splitter1->show();
        QTRY_COMPARE(form.MemoPanel->geometry().left(), 181);
        QCOMPARE(form.Splitter1->geometry().left(), 178);
    }

    void notebookSwitch()
    {
        FormFixture f;
        // Written in the order b, A and expected back as A, b, so the list must sort by name.
        // Captions leave out the suffix.
        f.write(QStringLiteral("03/b.txt"), "b");
        f.write(QStringLiteral("03/A.txt"), "a");
        TForm1 &form = f.start();
        // Leave the window in the states a switch must undo: side panel hidden, tag browser.
        form.ViewBrowser->setChecked(false);
        form.SidePanel->hide();
        form.Splitter1->hide();
        form.FileListBox->hide();
        form.TagPanel->show();
        form.ShowBrowser->setChecked(false);
        form.ShowTags->setChecked(true);
        form.ShowTags->setEnabled(true);

        form.Quil[2]->trigger();

        QCOMPARE(disabledNotebooks(form), QList<int>{3});
        QCOMPARE(form.FileListBox->directory(), f.path(QStringLiteral("03/")));
        QCOMPARE(captions(form.FileListBox), (QStringList{"A", "b"}));
        QVERIFY(form.ViewBrowser->isChecked());
        QVERIFY(!form.SidePanel->isHidden());
        QVERIFY(!form.Splitter1->isHidden());
        QVERIFY(!form.FileListBox->isHidden());
        QVERIFY(form.TagPanel->isHidden());
        QVERIFY(form.ShowBrowser->isChecked());
        QVERIFY(!form.ShowTags->isChecked());
        QVERIFY(!form.ShowTags->isEnabled());
        QVERIFY(!form.ShowTagsSC->isEnabled());
        QVERIFY(!form.DeleteFile->isEnabled());
        QVERIFY(form.DeleteFileSC->isEnabled());
        QVERIFY(!form.Memo->isEnabled());
        QCOMPARE(form.CurrentFile->caption(), QString());

        // The active notebook's button is disabled: its click does nothing.
        form.Quil[2]->trigger();
        QCOMPARE(disabledNotebooks(form), QList<int>{3});
    }

    // A file named like a notebook: no message, the button becomes active, the list stays
    // on the notes it showed.
    void fileWhereNotebookFolderShouldBe()
    {
        FormFixture f;
        f.write(QStringLiteral("05"), "not a folder");
        f.write(QStringLiteral("01/one.txt"), "1");
        TForm1 &form = f.start();
        form.Quil[4]->trigger();
        QCOMPARE(disabledNotebooks(form), QList<int>{5});
        // Here the active button and the list disagree on purpose: button 5 is disabled while the
        // list still shows folder 01.
        QCOMPARE(form.FileListBox->directory(), f.path(QStringLiteral("01/")));
        QCOMPARE(captions(form.FileListBox), QStringList{"one"});
        QVERIFY(f.services.errors.isEmpty());
    }

    // Restored button states are applied as found: the highest disabled notebook is listed,
    // none disabled keeps notebook 1 from creation, and the next switch repairs the set.
    void restoredActiveNotebooks_data()
    {
        QTest::addColumn<QList<int>>("disabled");
        QTest::addColumn<QString>("listed");
        QTest::newRow("notebook 5") << QList<int>{5} << "05/";
        QTest::newRow("3 and 7") << QList<int>{3, 7} << "07/";
        QTest::newRow("none") << QList<int>{} << "01/";
    }
    void restoredActiveNotebooks()
    {
        QFETCH(QList<int>, disabled);
        QFETCH(QString, listed);
        FormFixture f;
        // create() is used instead of start() because the button states must be set before show(),
        // which is when the form chooses the notebook to list.
        TForm1 &form = f.create();
        for (int n = 1; n <= 10; ++n)
            form.Quil[n - 1]->setEnabled(!disabled.contains(n));
        form.show();
        QCOMPARE(form.FileListBox->directory(), f.path(listed));
        QCOMPARE(disabledNotebooks(form), disabled);

        // Starting from {3, 7}, the result {2} shows that a switch enables all the other buttons,
        // not just the one that was listed.
        form.Quil[1]->trigger();
        QCOMPARE(disabledNotebooks(form), QList<int>{2});
    }

    void newDialogFollowsOuterSize()
    {
        FormFixture f;
        TForm1 &form = f.start();
        // The bar is 370 by 62 and centred on the outer frame. With a frame of no thickness, 700
        // by 500 puts it at (165, 219), and 300 by 200 at (-35, 69): a window narrower than the
        // bar gives a negative x, which is not clamped.
        for (const QSize size : {QSize(700, 500), QSize(300, 200)}) {
            form.resize(size);
            QTRY_COMPARE(form.size(), size);
            const QRect outer = form.frameGeometry();
            QCOMPARE(form.NewDialog->pos(),
                     QPoint((outer.width() - 370) / 2, (outer.height() - 62) / 2));
        }
        QVERIFY(form.NewDialog->x() < 0);
    }

    void errorBoxText_data()
    {
        // The rows fit a rule that compares the last character with the full stop by character
        // code. Slash (47) lies above the full stop (46) and gets one added, as letters and digits
        // do; blank (32) and double quote (34) lie below it and are left alone. Empty text stays
        // empty.
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("letter") << "Cannot open file /a/b.txt"
                                << "Cannot open file /a/b.txt.";
        QTest::newRow("digit") << "Error 5"
                               << "Error 5.";
        QTest::newRow("full stop") << "Done."
                                   << "Done.";
        QTest::newRow("double quote") << "Invalid level (2) for item \"x\""
                                      << "Invalid level (2) for item \"x\"";
        QTest::newRow("blank") << "ends in blank "
                               << "ends in blank ";
        QTest::newRow("slash sorts after full stop") << "path/"
                                                     << "path/.";
        QTest::newRow("empty") << ""
                               << "";
    }
    void errorBoxText()
    {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        QCOMPARE(ErrorBox::format(message), shown);
    }

    // A failure ends the handler, keeps what it did before, and reaches the box once.
    void failureEndsHandler()
    {
        // Nothing hands this object to guard(), yet the error ends up in it, so it has to exist
        // before guard() is called.
        FakeServices services;
        int steps = 0;
        ErrorBox::guard(nullptr, [&] {
            ++steps;
            throw Failure(QStringLiteral("Cannot create file x"));
            ++steps;
        });
        QCOMPARE(steps, 1);
        QCOMPARE(services.errors, QStringList{"Cannot create file x."});
    }

    // Dropped files land in the tag folder under their own name, never in a notebook, and
    // an existing tag file is replaced only when the user agrees.
    void droppedFilesGoToTagFolder()
    {
        FormFixture f;
        QTemporaryDir outside;
        const QString source = outside.filePath(QStringLiteral("colours.txt"));
        QVERIFY(writeFile(source, "red\n"));
        TForm1 &form = f.start();
        // The mime data lives on the stack for one call, so dropFiles() has to finish with the
        // pointer before it returns.
        auto drop = [&] {
            QMimeData data;
            data.setUrls({QUrl::fromLocalFile(source)});
            form.dropFiles(&data);
        };
        drop();
        QCOMPARE(f.read(QStringLiteral("Tags/colours.txt")), QByteArray("red\n"));
        QVERIFY(!QFileInfo::exists(f.path(QStringLiteral("01/colours.txt"))));
        QCOMPARE(captions(form.TagList), QStringList{"colours"});

        // The tag file gets a different text first, so that its content afterwards tells whether
        // the drop replaced it.
        f.write(QStringLiteral("Tags/colours.txt"), "mine");
        f.services.answers = {false};
        drop();
        QCOMPARE(f.read(QStringLiteral("Tags/colours.txt")), QByteArray("mine"));
        f.services.answers = {true};
        drop();
        QCOMPARE(f.read(QStringLiteral("Tags/colours.txt")), QByteArray("red\n"));
        // Three drops but two questions: the first one found no file of that name and asked
        // nothing.
        QCOMPARE(f.services.messages.size(), 2);
    }
};

// The moc output is included below because the Q_OBJECT class is declared in this source file and
// not in a header.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
