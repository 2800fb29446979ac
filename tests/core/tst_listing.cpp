/*
 * Checks how a folder's files become a sorted list of captions, and how the numbered notebook
 * folders are set up. The caption, mask and sort tests work on strings alone; listsFolder then
 * runs the same rules together over real files in a temporary folder. Qt Test calls a test slot
 * once per row of the table built by the slot of the same name with _data added. The tests share
 * no state, so none depends on another having run.
 */
#include "core/folders.h"
#include "core/listing.h"
#include "testfiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestListing : public QObject
{
    Q_OBJECT

    static void touch(const QString &path) { QVERIFY(writeFile(path, QByteArray())); }

private slots:
    void captions_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("caption");
        QTest::newRow("plain") << "note.txt"
                               << "note";
        QTest::newRow("inner dot") << "a.b.txt"
                                   << "a.b";
        // The leading dot counts as the start of the extension, so nothing is left for the
        // caption.
        QTest::newRow("only extension") << ".txt"
                                        << "";
        QTest::newRow("upper-case extension") << "c.TXT"
                                              << "c";
        QTest::newRow("no extension") << "README"
                                      << "README";
    }
    void captions()
    {
        QFETCH(QString, file);
        QFETCH(QString, caption);
        QCOMPARE(Listing::captionOf(file), caption);
    }

    void masks_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<bool>("match");
        QTest::newRow("txt") << "a.txt"
                             << "*.txt" << true;
        QTest::newRow("case") << "A.TxT"
                              << "*.txt" << true;
        // The pattern has to cover the whole name: ".txt" in the middle is not enough.
        QTest::newRow("longer extension") << "a.txt.bak"
                                          << "*.txt" << false;
        QTest::newRow("extension only") << ".txt"
                                        << "*.txt" << true;
        QTest::newRow("question mark") << "ab.txt"
                                       << "a?.txt" << true;
        // "*.*" stands for every name, so its dot is not required; splitMask relies on this for a
        // blank mask.
        QTest::newRow("star dot star without dot") << "README"
                                                   << "*.*" << true;
        QTest::newRow("non-ASCII case") << "ÄRGER.TXT"
                                        << "ärger.txt" << true;
    }
    void masks()
    {
        QFETCH(QString, name);
        QFETCH(QString, pattern);
        QFETCH(bool, match);
        QCOMPARE(Listing::matches(name, pattern), match);
    }

    void blankMaskMeansEverything()
    {
        QCOMPARE(Listing::splitMask(QStringLiteral("  ")), QStringList{QStringLiteral("*.*")});
        // Masks are separated by semicolons, and the spaces around each are dropped.
        QCOMPARE(Listing::splitMask(QStringLiteral(" *.txt ; *.md")),
                 (QStringList{QStringLiteral("*.txt"), QStringLiteral("*.md")}));
    }

    // Order ignores case; hidden files are listed; folders and other extensions are not;
    // a link to a file counts as a file, a dangling one does not.
    // The order compares captions in upper case: "_" (after "Z") sorts after letters, which
    // a lower-case or locale comparison would not do.
    void order_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("captions");
        QTest::newRow("underscore after letters")
            << QStringList{"_x.txt", "b.txt", "Z.txt", "a.txt"} << QStringList{"a", "b", "Z", "_x"};
        // "b" and "B" compare equal, so the sort must be stable to leave "b" first, as it was
        // given.
        QTest::newRow("equal in upper case keep their order")
            << QStringList{"b.txt", "B.txt", "a.txt", "A.txt"} << QStringList{"a", "A", "b", "B"};
        // "a.txt" and "a.c" tie on the caption "a", which sorts before the longer "a.b".
        QTest::newRow("extension not compared")
            << QStringList{"a.b.txt", "a.txt", "a.c"} << QStringList{"a", "a", "a.b"};
        // In upper case, "Ä" (U+00C4) comes after "Z" (U+005A); the two "Ä" names are then settled
        // by "P" before "R".
        QTest::newRow("non-ASCII by character code")
            << QStringList{"ärger.txt", "Zebra.txt", "Äpfel.txt", "apfel.txt"}
            << QStringList{"apfel", "Zebra", "Äpfel", "ärger"};
        // "ß" becomes "SS", so STRASSA sorts before STRAST. Mapped character by character, "ß"
        // would stay U+00DF and sort after "S".
        QTest::newRow("full upper-case mapping")
            << QStringList{"strast.txt", "straßa.txt"} << QStringList{"straßa", "strast"};
    }
    void order()
    {
        QFETCH(QStringList, names);
        QFETCH(QStringList, captions);
        QList<Listing::Entry> entries;
        for (const QString &n : names)
            entries.append({n, Listing::captionLengthOf(n)});
        Listing::sortEntries(entries);
        QStringList sorted;
        for (const Listing::Entry &e : entries)
            sorted << e.caption();
        QCOMPARE(sorted, captions);
    }

    void listsFolder()
    {
        QTemporaryDir dir;
        const QString d = dir.path() + QLatin1Char('/');
        for (const char *name : {"b.txt", "A.txt", "c.TXT", ".hidden.txt", "a.b.txt", "x.md"})
            touch(d + QLatin1String(name));
        // The name matches the mask, so only its being a folder can keep it out of the list.
        QVERIFY(QDir(d).mkdir(QStringLiteral("folder.txt")));
        QVERIFY(QFile::link(d + QStringLiteral("b.txt"), d + QStringLiteral("link.txt")));
        // Nothing named "gone" is ever created, so this link has no target.
        QVERIFY(QFile::link(d + QStringLiteral("gone"), d + QStringLiteral("dangling.txt")));

        QStringList captions, names;
        for (const Listing::Entry &e : Listing::listFolder(d, QStringLiteral("*.txt"))) {
            captions << e.caption();
            names << e.name;
        }
        // "." (U+002E) sorts before letters, which puts ".hidden" first.
        QCOMPARE(captions, (QStringList{".hidden", "A", "a.b", "b", "c", "link"}));
        // Index 4 is the caption "c": the entry keeps the name as spelled on disk, although the
        // mask was in lower case.
        QCOMPARE(names.at(4), QStringLiteral("c.TXT"));
    }

    void missingFolderListsNothing()
    {
        QVERIFY(Listing::listFolder(QStringLiteral("/nonexistent/"), QStringLiteral("*.txt"))
                    .isEmpty());
    }

    // Existing folders and their notes stay; a file where a folder should be stays a file
    // and nothing is reported.
    void ensureFolders()
    {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("03")));
        touch(dir.filePath(QStringLiteral("03/keep.txt")));
        // An empty file takes the name of notebook 5, so no folder can be made there.
        touch(dir.filePath(QStringLiteral("05")));

        Folders::ensureFolders(dir.path());

        for (int n = 1; n <= 10; ++n) {
            const QFileInfo info(Folders::notebookPath(dir.path(), n));
            QCOMPARE(info.isDir(), n != 5);
        }
        QVERIFY(QFileInfo(dir.filePath(QStringLiteral("05"))).isFile());
        QVERIFY(QFileInfo(dir.filePath(QStringLiteral("Tags"))).isDir());
        QVERIFY(QFileInfo::exists(dir.filePath(QStringLiteral("03/keep.txt"))));
        // A root that already ends in a slash gets no second one.
        QCOMPARE(Folders::notebookPath(QStringLiteral("/"), 10), QStringLiteral("/10"));
    }
};

// Runs without a display. The moc output is included below the class because Q_OBJECT is used in a
// .cpp file and that output needs the full class definition.
QTEST_GUILESS_MAIN(TestListing)
#include "tst_listing.moc"
