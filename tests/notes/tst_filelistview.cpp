#include "fakeservices.h"
#include "notes/filelistview.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// The list as a user meets it: a real folder, real clicks and keys, the desktop faked.
class TestFileListView : public QObject
{
    Q_OBJECT

    struct Fixture
    {
        QTemporaryDir dir;
        FakeServices services;
        FileListView list;
        QSignalSpy picked{&list, &FileListView::picked};

        explicit Fixture(const QStringList &files, bool multi = false)
        {
            for (const QString &name : files)
                write(name, name.toUtf8());
            list.setMultiSelect(multi);
            list.resize(300, 200);
            list.show();
            list.setDirectory(dir.path());
            QVERIFY(QTest::qWaitForWindowExposed(&list));
        }
        QString path(const QString &name) const { return dir.filePath(name); }
        void write(const QString &name, const QByteArray &bytes) const
        {
            QFile f(path(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        }
        QPoint centreOf(int row) const
        {
            return list.visualRect(list.model()->index(row, 0)).center();
        }
        void click(int row, Qt::MouseButton button = Qt::LeftButton,
                   Qt::KeyboardModifiers mods = {})
        {
            QTest::mouseClick(list.viewport(), button, mods, centreOf(row));
        }
        QStringList captions() const
        {
            QStringList result;
            for (const Listing::Entry &e : list.entries())
                result << e.caption();
            return result;
        }
    };

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void relistLeavesNothingSelectedAndFocusMarkOnFirst()
    {
        Fixture f({"b.txt", "a.txt"});
        f.click(1);
        f.list.relist();
        QVERIFY(f.list.selectionModel()->selectedIndexes().isEmpty());
        QCOMPARE(f.list.focusMark().row(), 0);
        QCOMPARE(f.picked.count(), 1);
    }

    // Entries share one size, which must fit the widest caption, not the first or last one,
    // also after the font grows.
    void noCaptionIsCutShort()
    {
        Fixture f({"a.txt", "A rather long note name, longer than the rest.txt", "b.txt"});
        auto fits = [&f] {
            const QString caption = f.list.entries().at(1).caption();
            return f.list.visualRect(f.list.model()->index(1, 0)).width() >
                   QFontMetrics(f.list.font()).horizontalAdvance(caption);
        };
        QTRY_VERIFY(fits());
        QFont bigger = f.list.font();
        bigger.setPixelSize(30);
        f.list.setFont(bigger);
        QTRY_VERIFY(fits());
    }

    // A save re-lists the list inside the very press that moves the focus to it; that press
    // must still land on the entry under the pointer, also in a list laid out in batches.
    void pressRightAfterRelistFindsItsEntry()
    {
        QStringList names;
        for (int i = 0; i < 3000; ++i)
            names << QStringLiteral("n%1.txt").arg(i, 4, 10, QLatin1Char('0'));
        Fixture f(names);
        const QPoint second = f.centreOf(1);
        f.list.relist();
        QTest::mouseClick(f.list.viewport(), Qt::LeftButton, {}, second);
        QCOMPARE(f.picked.count(), 1);
        QCOMPARE(f.list.selectedItem(), f.path(QStringLiteral("n0001.txt")));
    }

    void missingFolderChangesNothing()
    {
        Fixture f({"a.txt"});
        const QString before = f.list.directory();
        f.list.setDirectory(f.path(QStringLiteral("gone")));
        QCOMPARE(f.list.directory(), before);
        QCOMPARE(f.captions(), QStringList{"a"});
    }

    // Left click picks; a click on empty space clears the selection but keeps the last
    // pick; a right click selects without picking; Down picks on release, also on the last
    // entry; other navigation keys pick nothing.
    void selectedItemSemantics()
    {
        Fixture f({"a.txt", "b.txt"});
        f.click(0);
        QCOMPARE(f.picked.count(), 1);
        QCOMPARE(f.list.selectedItem(), f.path(QStringLiteral("a.txt")));

        QTest::mouseClick(f.list.viewport(), Qt::LeftButton, {}, QPoint(290, 190));
        QVERIFY(f.list.selectionModel()->selectedIndexes().isEmpty());
        QCOMPARE(f.picked.count(), 1);
        QCOMPARE(f.list.selectedItem(), f.path(QStringLiteral("a.txt")));

        f.click(1, Qt::RightButton);
        QCOMPARE(f.list.selectedPaths(), QStringList{f.path(QStringLiteral("b.txt"))});
        QCOMPARE(f.picked.count(), 1);

        QTest::keyClick(&f.list, Qt::Key_Up);
        QCOMPARE(f.picked.count(), 2);
        QCOMPARE(f.list.selectedItem(), f.path(QStringLiteral("a.txt")));
        QTest::keyClick(&f.list, Qt::Key_End);
        QCOMPARE(f.picked.count(), 2);
        QTest::keyClick(&f.list, Qt::Key_Down); // already on the last entry
        QCOMPARE(f.picked.count(), 3);
        QCOMPARE(f.list.selectedItem(), f.path(QStringLiteral("b.txt")));
    }

    void multiSelectPicksFirstInListOrder()
    {
        Fixture f({"a.txt", "b.txt", "c.txt"}, true);
        f.click(2);
        f.click(0, Qt::LeftButton, Qt::ControlModifier);
        QCOMPARE(f.list.selectedItem(), f.path(QStringLiteral("a.txt")));
        QCOMPARE(f.list.selectedCaption(), QStringLiteral("a"));
    }

    void deleteGoesToTrashOnlyWhenConfirmed()
    {
        Fixture f({"a.txt", "b.txt"});
        f.click(0);
        f.services.answers = {false};
        f.list.deleteSelected();
        QVERIFY(QFile::exists(f.path(QStringLiteral("a.txt"))));
        f.click(0);
        f.services.answers = {true};
        f.list.deleteSelected();
        QCOMPARE(f.services.trashed, QStringList{f.path(QStringLiteral("a.txt"))});
        QVERIFY(!QFile::exists(f.path(QStringLiteral("a.txt"))));
        QCOMPARE(f.captions(), QStringList{"b"});

        // Nothing selected: no question, nothing deleted.
        const auto asked = f.services.messages.size();
        f.list.deleteSelected();
        QCOMPARE(f.services.messages.size(), asked);
    }

    void shiftDeleteAsksPerFileAndDeletesForGood()
    {
        Fixture f({"a.txt"});
        f.click(0);
        f.services.answers = {true};
        QTest::keyClick(&f.list, Qt::Key_Delete, Qt::ShiftModifier);
        QCOMPARE(f.services.messages,
                 QStringList{"Confirm|Are you sure you want to permanently delete file\n  \"a\"?"});
        QVERIFY(!QFile::exists(f.path(QStringLiteral("a.txt"))));
        QVERIFY(f.services.trashed.isEmpty());
        QVERIFY(f.captions().isEmpty());
    }

    void keys()
    {
        Fixture f({"a.txt", "b.txt"});
        f.click(0);
        QTest::keyClick(&f.list, Qt::Key_F2);
        QCOMPARE(f.services.messages, QStringList{"Warning|It's ReadOnly"});
        QTest::keyClick(&f.list, Qt::Key_Return);
        QCOMPARE(f.services.opened, QStringList{f.path(QStringLiteral("a.txt"))});
        f.services.openSucceeds = false;
        QTest::keyClick(&f.list, Qt::Key_O, Qt::ControlModifier);
        QCOMPARE(f.services.messages.last(), QStringLiteral("Error|ERROR - Can't Open file a.txt"));

        // Ctrl+A in a single-selection list ends on the last entry, without a pick.
        const int picks = f.picked.count();
        QTest::keyClick(&f.list, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(f.list.selectedCaption(), QStringLiteral("b"));
        QCOMPARE(f.picked.count(), picks);

        // F5 re-reads the folder; Backspace and Esc leave it where it is.
        f.write(QStringLiteral("c.txt"), "c");
        QTest::keyClick(&f.list, Qt::Key_Backspace);
        QTest::keyClick(&f.list, Qt::Key_Escape);
        QCOMPARE(f.captions(), (QStringList{"a", "b"}));
        QTest::keyClick(&f.list, Qt::Key_F5);
        QCOMPARE(f.captions(), (QStringList{"a", "b", "c"}));
        QCOMPARE(f.list.directory(), f.dir.path() + QLatin1Char('/'));
    }

    // Copy here, paste in another list; the clipboard carries what file managers read.
    void copyAndCutBetweenLists()
    {
        Fixture from({"a.txt", "b.txt"});
        Fixture to({"b.txt"});
        to.write(QStringLiteral("b.txt"), "older b");
        from.click(0);
        QTest::keyClick(&from.list, Qt::Key_C, Qt::ControlModifier);
        const QMimeData *data = QApplication::clipboard()->mimeData();
        QVERIFY(data && data->hasUrls());
        QCOMPARE(data->data(QStringLiteral("x-special/gnome-copied-files")),
                 "copy\n" + QUrl::fromLocalFile(from.path(QStringLiteral("a.txt"))).toEncoded());
        QTest::keyClick(&to.list, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(to.captions(), (QStringList{"a", "b"}));
        QVERIFY(QFile::exists(from.path(QStringLiteral("a.txt"))));

        // Cutting b moves it; the name is taken there already, and a No keeps that file.
        from.click(1);
        QTest::keyClick(&from.list, Qt::Key_X, Qt::ControlModifier);
        to.services.answers = {false};
        QTest::keyClick(&to.list, Qt::Key_V, Qt::ControlModifier);
        QFile kept(to.path(QStringLiteral("b.txt")));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("older b"));
        QVERIFY(QFile::exists(from.path(QStringLiteral("b.txt"))));
        to.services.answers = {true};
        QTest::keyClick(&to.list, Qt::Key_V, Qt::ControlModifier);
        QVERIFY(!QFile::exists(from.path(QStringLiteral("b.txt"))));
        kept.close();
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("b.txt"));

        // An empty file list on the clipboard only warns.
        auto *empty = new QMimeData;
        empty->setData(QStringLiteral("x-special/gnome-copied-files"), "copy");
        QApplication::clipboard()->setMimeData(empty);
        QTest::keyClick(&to.list, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(to.services.messages.last(), QStringLiteral("Warning|No file(s) selected"));
    }
};

QTEST_MAIN(TestFileListView)
#include "tst_filelistview.moc"
