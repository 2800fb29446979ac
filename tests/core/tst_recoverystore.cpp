// The recovery store on its own: what a copy file must hold to count as one, and how copies
// left by earlier runs are given back without replacing anything.
#include "core/recoverystore.h"
#include "testfiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestRecoveryStore : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_store;
    QString m_base;

    void put(const QString &path, const QByteArray &bytes)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QVERIFY(writeFile(path, bytes));
    }

    QStringList storeFiles() const { return QDir(m_store).entryList(QDir::Files); }

    // A copy left by a program that is no longer running.
    void leave(const RecoveryStore::Copy &copy)
    {
        RecoveryStore store(m_store);
        QVERIFY(store.write(copy));
    }

private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        m_store = m_dir.filePath(
            QStringLiteral("store-%1").arg(QString::fromUtf8(QTest::currentDataTag())));
        m_base = m_dir.filePath(
            QStringLiteral("base-%1").arg(QString::fromUtf8(QTest::currentDataTag())));
        QDir(m_store).removeRecursively();
        QDir(m_base).removeRecursively();
        QDir().mkpath(m_base + QStringLiteral("/01"));
        QDir().mkpath(m_base + QStringLiteral("/02"));
    }

    void decodeRefuses_data()
    {
        const QByteArray good = RecoveryStore::encode(
            {QStringLiteral("/n/01/a.txt"), QStringLiteral("01"), QStringLiteral("a"), "text"});
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("as written") << good << true;
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("foreign") << QByteArray("[Settings]\nx=1\n") << false;
        QTest::newRow("text cut short") << good.chopped(1) << false;
        QTest::newRow("text grown") << good + "x" << false;
        QTest::newRow("header cut") << good.left(30) << false;
        QTest::newRow("relative path")
            << RecoveryStore::encode({QStringLiteral("n/01/a.txt"), QStringLiteral("01"),
                                      QStringLiteral("a"), "text"})
            << false;
        QTest::newRow("size not a number") << QByteArray(good).replace("size=4", "size=x") << false;
        QTest::newRow("field missing")
            << QByteArray(good).replace("notebook=01\n", QByteArray()) << false;
    }
    void decodeRefuses()
    {
        QFETCH(QByteArray, file);
        QFETCH(bool, accepted);
        RecoveryStore::Copy copy;
        QCOMPARE(RecoveryStore::decode(file, &copy), accepted);
        if (accepted) {
            QCOMPARE(copy.notePath, QStringLiteral("/n/01/a.txt"));
            QCOMPARE(copy.bytes, QByteArray("text"));
        }
    }

    void roundTripKeepsEveryByte()
    {
        QByteArray bytes;
        for (int i = 0; i < 256; ++i)
            bytes += char(i);
        bytes += "\n\nQUILLANE RECOVERY 1\n";
        const RecoveryStore::Copy copy{QStringLiteral("/n/01/new\nline %.txt"),
                                       QStringLiteral("01"), QStringLiteral("new\nline %"), bytes};
        RecoveryStore::Copy back;
        QVERIFY(RecoveryStore::decode(RecoveryStore::encode(copy), &back));
        QCOMPARE(back.notePath, copy.notePath);
        QCOMPARE(back.name, copy.name);
        QCOMPARE(back.bytes, bytes);
    }

    // What a start finds on disk decides what becomes of a copy.
    void recover_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("placedAs"); // relative to the base; empty: nothing placed
        QTest::newRow("note older") << "older"
                                    << "01/plan (recovered).txt";
        QTest::newRow("note equal") << "equal"
                                    << "";
        QTest::newRow("note gone") << "gone"
                                   << "01/plan (recovered).txt";
        QTest::newRow("name taken") << "taken"
                                    << "01/plan (recovered 3).txt";
        QTest::newRow("notebook gone") << "notebook gone"
                                       << "01/plan (recovered).txt";
    }
    void recover()
    {
        QFETCH(QString, situation);
        QFETCH(QString, placedAs);
        const QString note = m_base + QStringLiteral("/01/plan.txt");
        // The notebook of another base folder that is gone: the start's own notebook of that
        // number takes the note.
        const QString notePath = situation == QLatin1String("notebook gone")
                                     ? m_dir.filePath(QStringLiteral("gone/01/plan.txt"))
                                     : note;
        put(note, situation == QLatin1String("equal") ? "typed" : "old");
        if (situation == QLatin1String("gone"))
            QVERIFY(QFile::remove(note));
        if (situation == QLatin1String("taken")) {
            put(m_base + QStringLiteral("/01/plan (recovered).txt"), "first");
            put(m_base + QStringLiteral("/01/plan (recovered 2).txt"), "second");
        }
        leave({notePath, QStringLiteral("01"), QStringLiteral("plan"), "typed"});

        const auto results = RecoveryStore::recoverLeftovers(m_store, m_base);

        QCOMPARE(storeFiles(), QStringList()); // copy and lock both gone
        if (placedAs.isEmpty()) {
            QCOMPARE(results.size(), 0);
        } else {
            QCOMPARE(results.size(), 1);
            QCOMPARE(results[0].placedAt, m_base + QLatin1Char('/') + placedAs);
            QCOMPARE(results[0].name, QStringLiteral("plan"));
            QCOMPARE(readFile(results[0].placedAt), QByteArray("typed"));
            QVERIFY(results[0].keptAt.isEmpty());
            QVERIFY(RecoveryStore::describe(results).contains(results[0].placedAt));
        }
        if (situation != QLatin1String("gone"))
            QCOMPARE(readFile(note), situation == QLatin1String("equal") ? "typed" : "old");
        if (situation == QLatin1String("taken")) {
            QCOMPARE(readFile(m_base + QStringLiteral("/01/plan (recovered).txt")), "first");
            QCOMPARE(readFile(m_base + QStringLiteral("/01/plan (recovered 2).txt")), "second");
        }
        // No stray temporary is left beside the notes.
        for (const QString &name :
             QDir(m_base + QStringLiteral("/01")).entryList(QDir::Files | QDir::Hidden))
            QVERIFY2(name.endsWith(QLatin1String(".txt")), qPrintable(name));
    }

    // Nowhere to put it: the copy stays in the store and the message says where.
    void unplaceableCopyStays()
    {
        leave({m_dir.filePath(QStringLiteral("gone/elsewhere/plan.txt")),
               QStringLiteral("elsewhere"), QStringLiteral("plan"), "typed"});
        const QStringList before = storeFiles();
        const auto results = RecoveryStore::recoverLeftovers(m_store, m_base);
        QCOMPARE(results.size(), 1);
        QVERIFY(results[0].placedAt.isEmpty());
        QVERIFY(results[0].keptAt.startsWith(m_store));
        QCOMPARE(storeFiles(), before);
        QVERIFY(RecoveryStore::describe(results).contains(QStringLiteral("tried again")));
    }

    // A copy whose program still runs is that program's business.
    void liveCopyIsLeftAlone()
    {
        RecoveryStore live(m_store);
        QVERIFY(live.write({m_base + QStringLiteral("/01/plan.txt"), QStringLiteral("01"),
                            QStringLiteral("plan"), "typed"}));
        QCOMPARE(RecoveryStore::recoverLeftovers(m_store, m_base).size(), 0);
        QCOMPARE(storeFiles().size(), 2);
        QVERIFY(!QFile::exists(m_base + QStringLiteral("/01/plan (recovered).txt")));
        live.remove();
        QCOMPARE(storeFiles().size(), 1); // the lock, until the program ends
    }

    // Foreign or damaged files in the store: left alone, never given back, no crash.
    void foreignFilesAreLeftAlone()
    {
        put(m_store + QStringLiteral("/junk.copy"), "QUILLANE RECOVERY 1\npath=/x\n");
        put(m_store + QStringLiteral("/notes.txt"), "not a copy");
        put(m_store + QStringLiteral("/empty.copy"), QByteArray());
        QDir().mkpath(m_store + QStringLiteral("/folder.copy"));
        QCOMPARE(RecoveryStore::recoverLeftovers(m_store, m_base).size(), 0);
        QCOMPARE(readFile(m_store + QStringLiteral("/junk.copy")),
                 "QUILLANE RECOVERY 1\npath=/x\n");
        QVERIFY(QFile::exists(m_store + QStringLiteral("/notes.txt")));
        QVERIFY(QFile::exists(m_store + QStringLiteral("/empty.copy")));
    }

    void writeReplacesAndRemoveClears()
    {
        RecoveryStore store(m_store);
        store.remove(); // nothing written yet: nothing to do
        QVERIFY(store.write(
            {QStringLiteral("/n/01/a.txt"), QStringLiteral("01"), QStringLiteral("a"), "first"}));
        QVERIFY(store.write(
            {QStringLiteral("/n/01/a.txt"), QStringLiteral("01"), QStringLiteral("a"), "second"}));
        const QStringList copies = QDir(m_store).entryList({QStringLiteral("*.copy")});
        QCOMPARE(copies.size(), 1);
        RecoveryStore::Copy copy;
        QVERIFY(RecoveryStore::decode(readFile(m_store + QLatin1Char('/') + copies[0]), &copy));
        QCOMPARE(copy.bytes, QByteArray("second"));
        QCOMPARE(QFileInfo(m_store).permissions() & (QFile::ReadOther | QFile::ReadGroup),
                 QFile::Permissions());
        store.remove();
        QCOMPARE(QDir(m_store).entryList({QStringLiteral("*.copy")}), QStringList());
    }

    // The folder cannot be made (a file stands where it should be): writes fail, no crash.
    void unwritableStoreFailsQuietly()
    {
        put(m_store, "a file, not a folder");
        RecoveryStore store(m_store + QStringLiteral("/recovery"));
        QVERIFY(!store.write(
            {QStringLiteral("/n/01/a.txt"), QStringLiteral("01"), QStringLiteral("a"), "typed"}));
        store.remove();
        QCOMPARE(
            RecoveryStore::recoverLeftovers(m_store + QStringLiteral("/recovery"), m_base).size(),
            0);
    }
};

QTEST_GUILESS_MAIN(TestRecoveryStore)
#include "tst_recoverystore.moc"
