/*
 * Checks how an open note and its changed file are brought together, and how file names left by
 * sync engines are understood. The decide rows give the last common text, the editor's text,
 * whether it was edited and the file's text, and expect an outcome plus the text the note ends up
 * with. Another test merges bytes that are not UTF-8. The name tests tie the two halves together:
 * a caption made by TextMerge for the other side's text must be recognised by SyncNames as a
 * conflict copy.
 */
#include "core/bytetext.h"
#include "core/syncnames.h"
#include "core/textmerge.h"

#include <QTest>

// Lets QTest carry the enum in a data column and QFETCH take it out again. The macro has to stand
// outside any namespace and before the first use of the type as a column.
Q_DECLARE_METATYPE(TextMerge::Outcome)

// What becomes of the open note when its file changed under it, and the names sync engines
// leave in a shared folder.
class TestTextMerge : public QObject
{
    Q_OBJECT

private slots:
    void decide_data();
    void decide();
    void mergeKeepsBytesThatAreNotUtf8();
    void otherSideNameIsRecognised();
    void listed_data();
    void listed();
    void conflictCopies_data();
    void conflictCopies();
};

void TestTextMerge::decide_data()
{
    using O = TextMerge::Outcome;
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("ours");
    // Passed separately because it can't be told from the texts: in the row "edits undone" it is
    // true although ours equals base.
    QTest::addColumn<bool>("edited");
    QTest::addColumn<QString>("theirs");
    QTest::addColumn<O>("outcome");
    QTest::addColumn<QString>("text");

    const QString base = QStringLiteral("one\ntwo\nthree\nfour\nfive\n");
    // Both sides moved away from base but arrived at the same text. That is settled before any
    // merge, so the outcome is InStep and not Merged.
    QTest::newRow("file holds the editor's text")
        << base << base + QStringLiteral("six\n") << true << base + QStringLiteral("six\n")
        << O::InStep << base + QStringLiteral("six\n");
    QTest::newRow("no edits: the file's text") << base << base << false << QStringLiteral("other\n")
                                               << O::Reloaded << QStringLiteral("other\n");
    // An empty file is a valid new text. The editor is emptied too, and the old text is not kept
    // as if nothing had been read.
    QTest::newRow("no edits, file emptied")
        << base << base << false << QString() << O::Reloaded << QString();
    // When theirs equals base the file has nothing new to offer, so the editor's text stands and
    // no merge is reported.
    QTest::newRow("file back at base: edits stay")
        << base << QStringLiteral("one\nTWO\nthree\nfour\nfive\n") << true << base << O::Kept
        << QStringLiteral("one\nTWO\nthree\nfour\nfive\n");
    // The edited flag alone does not protect the editor's text: with ours equal to base there is
    // nothing to lose, and the file's shorter text wins.
    QTest::newRow("edits undone: the file's text")
        << base << base << true << QStringLiteral("one\n") << O::Reloaded
        << QStringLiteral("one\n");
    // Line two changed here and line five there. The untouched lines between them keep the changes
    // apart, so both go into the result.
    QTest::newRow("different lines merge")
        << base << QStringLiteral("one\nTWO\nthree\nfour\nfive\n") << true
        << QStringLiteral("one\ntwo\nthree\nfour\nFIVE\n") << O::Merged
        << QStringLiteral("one\nTWO\nthree\nfour\nFIVE\n");
    QTest::newRow("both add at different ends")
        << base << QStringLiteral("zero\n") + base << true << base + QStringLiteral("six\n")
        << O::Merged << QStringLiteral("zero\n") + base + QStringLiteral("six\n");
    // TWO is on both sides and must appear once and cause no conflict. FIVE comes from the file
    // alone, which makes the outcome Merged.
    QTest::newRow("the same change on both sides")
        << base << QStringLiteral("one\nTWO\nthree\nfour\nfive\n") << true
        << QStringLiteral("one\nTWO\nthree\nfour\nFIVE\n") << O::Merged
        << QStringLiteral("one\nTWO\nthree\nfour\nFIVE\n");
    // On a conflict the returned text is the editor's, whole and without conflict marks. The
    // file's version is not part of it, so a caller has to keep that text elsewhere.
    QTest::newRow("same line changed both ways")
        << base << QStringLiteral("one\nmine\nthree\nfour\nfive\n") << true
        << QStringLiteral("one\ntheirs\nthree\nfour\nfive\n") << O::Conflict
        << QStringLiteral("one\nmine\nthree\nfour\nfive\n");
    // A deletion counts as a change of the line, so it collides with an edit of the same line and
    // does not silently win or lose.
    QTest::newRow("line deleted there, changed here")
        << base << QStringLiteral("one\ntwo\nTHREE\nfour\nfive\n") << true
        << QStringLiteral("one\ntwo\nfour\nfive\n") << O::Conflict
        << QStringLiteral("one\ntwo\nTHREE\nfour\nfive\n");
    // With an empty base both texts are insertions at the same place. Neither order is right, so
    // this is a conflict, unlike the row with additions at opposite ends.
    QTest::newRow("new note filled on both sides")
        << QString() << QStringLiteral("typed here") << true << QStringLiteral("written there")
        << O::Conflict << QStringLiteral("typed here");
    // The change from "e" to "E" is in the last line, which has no line break in any of the three
    // texts. The merge must not add one.
    QTest::newRow("no final line break kept")
        << QStringLiteral("a\nb\nc\nd\ne") << QStringLiteral("A\nb\nc\nd\ne") << true
        << QStringLiteral("a\nb\nc\nd\nE") << O::Merged << QStringLiteral("A\nb\nc\nd\nE");
}

void TestTextMerge::decide()
{
    QFETCH(QString, base);
    QFETCH(QString, ours);
    QFETCH(bool, edited);
    QFETCH(QString, theirs);
    QFETCH(TextMerge::Outcome, outcome);
    QFETCH(QString, text);
    const TextMerge::Decision decision = TextMerge::decide(base, ours, edited, theirs);
    QCOMPARE(decision.outcome, outcome);
    QCOMPARE(decision.text, text);
}

void TestTextMerge::mergeKeepsBytesThatAreNotUtf8()
{
    // A Windows-1252 note: "café" as E9, which is no UTF-8. The merge works on the file's
    // bytes, so the byte comes back as it was.
    const QString base = ByteText::decode("caf\xE9\nline\nend\n");
    const QString ours = ByteText::decode("caf\xE9 au lait\nline\nend\n");
    const QString theirs = ByteText::decode("caf\xE9\nline\nend \xA7\n");
    const TextMerge::Merged merged = TextMerge::merge(base, ours, theirs);
    // Ours changes the first line and theirs the last, with "line" unchanged between them, so the
    // merge has no conflict to report.
    QVERIFY(merged.clean);
    QCOMPARE(ByteText::encode(merged.text), QByteArray("caf\xE9 au lait\nline\nend \xA7\n"));
}

void TestTextMerge::otherSideNameIsRecognised()
{
    // Five seconds past noon shows that hours, minutes and seconds are padded to two digits each:
    // 120005.
    const QDateTime when(QDate(2026, 12, 16), QTime(12, 0, 5));
    const QString first = TextMerge::otherSideCaption(QStringLiteral("plan"), when);
    const QString third = TextMerge::otherSideCaption(QStringLiteral("plan"), when, 3);
    QCOMPARE(first, QStringLiteral("plan (changed elsewhere 2026-12-16 120005)"));
    QCOMPARE(third, QStringLiteral("plan (changed elsewhere 2026-12-16 120005 3)"));
    // The format is written in one place and read in another. Changing the caption without
    // changing the recogniser, or leaving out the form with a number, fails here.
    for (const QString &name : {first, third}) {
        const SyncNames::ConflictCopy copy = SyncNames::conflictCopy(name);
        QCOMPARE(copy.engine, QStringLiteral("Quillane"));
        QCOMPARE(copy.original, QStringLiteral("plan"));
    }
}

void TestTextMerge::listed_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("listed");
    QTest::newRow("note") << QStringLiteral("plan.txt") << true;
    // The name starts with a dot like a hidden file but is listed, so a test for a leading dot
    // alone would lose this note. The next row shows the dot hiding a name that has more before
    // the ending.
    QTest::newRow("the note with an empty name") << QStringLiteral(".txt") << true;
    QTest::newRow("hidden") << QStringLiteral(".plan.txt") << false;
    QTest::newRow("syncthing receiving") << QStringLiteral(".syncthing.plan.txt.tmp") << false;
    QTest::newRow("office lock") << QStringLiteral(".~lock.plan.txt#") << false;
    QTest::newRow("tilde temp") << QStringLiteral("~plan.txt") << false;
    QTest::newRow("office owner file") << QStringLiteral("~$plan.txt") << false;
    QTest::newRow("backup") << QStringLiteral("plan.txt~") << false;
    QTest::newRow("nextcloud partial") << QStringLiteral("plan.txt.part") << false;
    // A tilde hides a file at the start or the end of its name, not inside it.
    QTest::newRow("tilde inside") << QStringLiteral("a~b.txt") << true;
    QTest::newRow("conflict copy")
        << QStringLiteral("plan.sync-conflict-20261216-120000-ABCDEFG.txt") << true;
}

void TestTextMerge::listed()
{
    QFETCH(QString, name);
    QFETCH(bool, listed);
    QCOMPARE(SyncNames::isListed(name), listed);
}

void TestTextMerge::conflictCopies_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("original");
    QTest::newRow("syncthing") << QStringLiteral("plan.sync-conflict-20261216-120000-ABCDEFG")
                               << QStringLiteral("Syncthing") << QStringLiteral("plan");
    // The original name has a dot of its own. The caption must be split at the conflict mark,
    // since a split at the first dot would leave "v1".
    QTest::newRow("syncthing, dotted name")
        << QStringLiteral("v1.2 plan.sync-conflict-20261216-120000-ABCDEFG")
        << QStringLiteral("Syncthing") << QStringLiteral("v1.2 plan");
    QTest::newRow("nextcloud") << QStringLiteral("plan (conflicted copy 2026-12-16 120000)")
                               << QStringLiteral("Nextcloud") << QStringLiteral("plan");
    // The wording is the same as in the row above, and only the missing time of day tells the two
    // engines apart.
    QTest::newRow("dropbox, date only") << QStringLiteral("plan (conflicted copy 2026-12-16)")
                                        << QStringLiteral("Dropbox") << QStringLiteral("plan");
    QTest::newRow("dropbox, with owner")
        << QStringLiteral("plan (Ann's conflicted copy 2026-12-16)") << QStringLiteral("Dropbox")
        << QStringLiteral("plan");
    QTest::newRow("owncloud") << QStringLiteral("plan_conflict-20261216-120000")
                              << QStringLiteral("ownCloud") << QStringLiteral("plan");
    // Empty engine and original mean that the caption is no conflict copy.
    QTest::newRow("ordinary note") << QStringLiteral("plan") << QString() << QString();
    // The words alone are not enough: without the brackets and the date this is a note like any
    // other.
    QTest::newRow("note about conflicts")
        << QStringLiteral("conflicted copy") << QString() << QString();
    // Seven characters after the time are accepted in the rows above and three are not, so a note
    // that merely resembles the pattern keeps its own name.
    QTest::newRow("short device id")
        << QStringLiteral("plan.sync-conflict-20261216-120000-ABC") << QString() << QString();
}

void TestTextMerge::conflictCopies()
{
    QFETCH(QString, caption);
    QFETCH(QString, engine);
    QFETCH(QString, original);
    const SyncNames::ConflictCopy copy = SyncNames::conflictCopy(caption);
    QCOMPARE(copy.engine, engine);
    QCOMPARE(copy.original, original);
}

QTEST_GUILESS_MAIN(TestTextMerge)
#include "tst_textmerge.moc"
