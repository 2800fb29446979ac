#include "core/fspath.h"
#include "fakeservices.h"
#include "notes/filelistview.h"
#include "testfiles.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QStyledItemDelegate>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
            QVERIFY(writeFile(path(name), bytes));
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

    void noCaptionIsCutShort_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::newRow("long name in the middle")
            << QStringList{"a.txt", "A rather long note name, longer than the rest.txt", "b.txt"};
        QTest::newRow("one short word") << QStringList{"a.txt", "shopping.txt", "todo.txt"};
        QTest::newRow("wide letters, fewer of them")
            << QStringList{"iiiiiiiiiiii.txt", "WMWMWMWM.txt", "x.txt"};
    }

    // Entries share one size, which must hold every caption whole as the item delegate draws
    // it (icon, margins and text), also after the font grows.
    void noCaptionIsCutShort()
    {
        QFETCH(QStringList, files);
        Fixture f(files);
        auto allFit = [&f] {
            QStyledItemDelegate natural;
            QStyleOptionViewItem option;
            option.initFrom(&f.list);
            option.font = f.list.font();
            option.fontMetrics = QFontMetrics(option.font);
            option.decorationSize = f.list.iconSize();
            option.decorationPosition = QStyleOptionViewItem::Left;
            option.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
            for (int row = 0; row < f.list.model()->rowCount(); ++row) {
                const QModelIndex index = f.list.model()->index(row, 0);
                if (f.list.visualRect(index).width() < natural.sizeHint(option, index).width())
                    return false;
            }
            return true;
        };
        QTRY_VERIFY(allFit());
        QFont bigger = f.list.font();
        bigger.setPixelSize(30);
        f.list.setFont(bigger);
        QTRY_VERIFY(allFit());
    }

    // With nothing selected, an arrow key that cannot move on from the focus mark selects the
    // entry carrying it, so the only note of a folder opens from the keyboard; one that can
    // move on still does.
    void arrowSelectsTheFocusMarkedEntryFirst_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("picked");
        QTest::newRow("only entry, Down")
            << QStringList{"only.txt"} << int(Qt::Key_Down) << "only.txt";
        QTest::newRow("only entry, Up") << QStringList{"only.txt"} << int(Qt::Key_Up) << "only.txt";
        QTest::newRow("first of two, Up")
            << QStringList{"a.txt", "b.txt"} << int(Qt::Key_Up) << "a.txt";
        QTest::newRow("first of two, Down moves on")
            << QStringList{"a.txt", "b.txt"} << int(Qt::Key_Down) << "b.txt";
    }

    void arrowSelectsTheFocusMarkedEntryFirst()
    {
        QFETCH(QStringList, files);
        QFETCH(int, key);
        QFETCH(QString, picked);
        Fixture f(files);
        QVERIFY(f.list.selectionModel()->selectedIndexes().isEmpty());
        QTest::keyClick(&f.list, Qt::Key(key));
        QCOMPARE(f.picked.count(), 1);
        QCOMPARE(f.list.selectedItem(), f.path(picked));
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

    // Another program's burst, given to the list by the names it touched, leaves the list
    // exactly as a fresh listing of the folder would be (captions equal in upper case may sit
    // in either order), and the user's selection where it was. A large list looks at a burst on
    // a worker thread.
    void namedChangesEqualAFreshListing_data()
    {
        QTest::addColumn<int>("notes");
        QTest::addColumn<int>("changes");
        QTest::addColumn<uint>("seed");
        for (uint seed : {1u, 2u, 3u, 4u})
            QTest::addRow("small list, seed %u", seed) << 40 << 60 << seed;
        QTest::newRow("burst into a large list") << int(FileListView::ReadInBackgroundFrom)
                                                 << int(FileListView::UpdateInBackgroundFrom) << 5u;
    }
    void namedChangesEqualAFreshListing()
    {
        QFETCH(int, notes);
        QFETCH(int, changes);
        QFETCH(uint, seed);
        QStringList names;
        for (int i = 0; i < notes; ++i)
            names << QStringLiteral("n%1.txt").arg(i);
        Fixture f(names);
        QTemporaryDir outside;
        f.click(1);
        const QStringList picked = f.list.selectedPaths();
        QCOMPARE(picked.size(), 1);

        // Raw bytes, so that names which are not UTF-8 are made as another program makes them.
        const QByteArray folder = QFile::encodeName(f.list.directory());
        const QByteArray elsewhere = QFile::encodeName(outside.path()) + '/';
        const QList<QByteArray> pool = {"a.txt",
                                        "A.TXT",
                                        "b.txt",
                                        "plan.txt",
                                        "Plan.txt",
                                        ".hidden.txt",
                                        ".syncthing.plan.txt.tmp",
                                        "~plan.txt",
                                        ".~lock.plan.txt#",
                                        "plan.md",
                                        "plan.sync-conflict-20261216-120000-ABCDEFG.txt",
                                        "plan (conflicted copy 2026-12-16).txt",
                                        "caf\xe9.txt",
                                        "\xff\xfe.txt",
                                        "x\x80y.TXT",
                                        "\xc3\x9f.txt",
                                        "SS.txt",
                                        "n3.txt",
                                        "n7.txt",
                                        ".txt",
                                        "dir.txt"};
        auto at = [](const QByteArray &dir, const QByteArray &name) {
            return QByteArray(dir + name);
        };
        // A write may meet a folder made under the same name: it fails there, as it would for
        // the other program.
        auto write = [](const QByteArray &path, const QByteArray &bytes) {
            const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd >= 0) {
                QCOMPARE(::write(fd, bytes.constData(), size_t(bytes.size())), bytes.size());
                ::close(fd);
            }
        };
        QSet<QString> touched;
        auto touch = [&](const QByteArray &name) { touched.insert(FsPath::fromNative(name)); };
        QRandomGenerator random(seed);
        for (int i = 0; i < changes; ++i) {
            const QByteArray name = random.bounded(4) == 0
                                        ? QByteArray("burst ") + QByteArray::number(i) + ".txt"
                                        : pool.at(random.bounded(int(pool.size())));
            const QByteArray other = pool.at(random.bounded(int(pool.size())));
            switch (random.bounded(6)) {
            case 0: // created or written
                write(at(folder, name), name);
                break;
            case 1:
                ::unlink(at(folder, name).constData());
                break;
            case 2: // renamed within the folder
                if (::rename(at(folder, name).constData(), at(folder, other).constData()) == 0)
                    touch(other);
                break;
            case 3: // moved in from elsewhere
                write(at(elsewhere, name), "in");
                ::rename(at(elsewhere, name).constData(), at(folder, name).constData());
                break;
            case 4: // moved out
                ::rename(at(folder, name).constData(), at(elsewhere, name).constData());
                break;
            default: // a folder under a note's name
                ::unlink(at(folder, name).constData());
                ::mkdir(at(folder, name).constData(), 0755);
                break;
            }
            touch(name);
        }
        f.list.updateNames(touched);
        QCOMPARE(f.list.isReadingInBackground(),
                 notes >= FileListView::ReadInBackgroundFrom &&
                     touched.size() >= FileListView::UpdateInBackgroundFrom);
        QTRY_VERIFY(!f.list.isReadingInBackground());

        FileListView fresh;
        fresh.setDirectory(f.list.directory());
        auto sortedNames = [](const QList<Listing::Entry> &entries) {
            QStringList result;
            for (const Listing::Entry &e : entries)
                result << e.name;
            result.sort();
            return result;
        };
        QCOMPARE(sortedNames(f.list.entries()), sortedNames(fresh.entries()));
        QList<Listing::Entry> resorted = f.list.entries();
        Listing::sortEntries(resorted);
        for (qsizetype i = 0; i < resorted.size(); ++i)
            QCOMPARE(f.list.entries().at(i).name, resorted.at(i).name);
        QCOMPARE(f.list.selectedPaths(), picked);
        QCOMPARE(f.list.focusMark().data().toString(), QStringLiteral("n1"));
        // Names Qt cannot spell back would stop the temporary folders from being removed.
        for (const QByteArray &dir : {folder, elsewhere}) {
            for (const QByteArray &name : pool) {
                ::unlink(at(dir, name).constData());
                ::rmdir(at(dir, name).constData());
            }
        }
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
        // The program starts in the note's folder, not wherever Quillane was started.
        QCOMPARE(QDir(f.services.openedIn.value(0)), QDir(f.dir.path()));
        QCOMPARE(f.services.messages.size(), 1);
        // A desktop with no program for ".txt" says so only after the opener has started.
        f.services.openFindsNoProgram = true;
        QTest::keyClick(&f.list, Qt::Key_Return);
        QCOMPARE(f.services.messages.last(), QStringLiteral("Error|ERROR - Can't Open file a.txt"));
        f.services.openFindsNoProgram = false;
        f.services.openSucceeds = false;
        f.services.messages.clear();
        QTest::keyClick(&f.list, Qt::Key_O, Qt::ControlModifier);
        QCOMPARE(f.services.messages, QStringList{"Error|ERROR - Can't Open file a.txt"});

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
        QCOMPARE(readFile(to.path(QStringLiteral("b.txt"))), QByteArray("older b"));
        QVERIFY(QFile::exists(from.path(QStringLiteral("b.txt"))));
        to.services.answers = {true};
        QTest::keyClick(&to.list, Qt::Key_V, Qt::ControlModifier);
        QVERIFY(!QFile::exists(from.path(QStringLiteral("b.txt"))));
        QCOMPARE(readFile(to.path(QStringLiteral("b.txt"))), QByteArray("b.txt"));

        // Copied and pasted in its own folder, a file is copied beside itself under a new
        // name; cut and pasted there, it stays as it is.
        to.click(0);
        QTest::keyClick(&to.list, Qt::Key_C, Qt::ControlModifier);
        QTest::keyClick(&to.list, Qt::Key_V, Qt::ControlModifier);
        QTest::keyClick(&to.list, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(to.captions(), (QStringList{"a", "a (copy 2)", "a (copy)", "b"}));
        QCOMPARE(readFile(to.path(QStringLiteral("a (copy 2).txt"))), QByteArray("a.txt"));
        to.click(3);
        QTest::keyClick(&to.list, Qt::Key_X, Qt::ControlModifier);
        const qsizetype boxes = to.services.messages.size();
        QTest::keyClick(&to.list, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(to.captions(), (QStringList{"a", "a (copy 2)", "a (copy)", "b"}));
        QCOMPARE(to.services.messages.size(), boxes);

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
