// The file layer against real files and a real kernel: what counts as a regular file, reads
// that stop at a limit whatever the file's size said, writes the kernel cuts short, and
// calls a signal interrupts.
#include "core/fileio.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <chrono>
#include <csignal>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>

Q_DECLARE_METATYPE(FileIo::Outcome)
Q_DECLARE_METATYPE(FileIo::Extent)

namespace {

const QByteArray NoteBytes = QByteArrayLiteral("one\r\ntwo\0tail");

extern "C" void ignoreSignal(int) {}

} // namespace

class TestFileIo : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    QByteArray pathOf(const QString &name) const
    {
        return QFile::encodeName(name.startsWith(QLatin1Char('/')) ? name : m_dir.filePath(name));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QFile note(m_dir.filePath(QStringLiteral("note.txt")));
        QVERIFY(note.open(QIODevice::WriteOnly));
        QCOMPARE(note.write(NoteBytes), NoteBytes.size());
        note.close();
        QFile empty(m_dir.filePath(QStringLiteral("empty.txt")));
        QVERIFY(empty.open(QIODevice::WriteOnly));
        QVERIFY(QDir(m_dir.path()).mkdir(QStringLiteral("folder.txt")));
        QCOMPARE(::mkfifo(pathOf(QStringLiteral("fifo.txt")).constData(), 0600), 0);
    }

    void readRegularFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<FileIo::Extent>("extent");
        QTest::addColumn<FileIo::Outcome>("outcome");
        QTest::addColumn<int>("error");
        QTest::addColumn<QByteArray>("bytes");
        using FileIo::Extent;
        using FileIo::Outcome;
        const QString note = QStringLiteral("note.txt");
        const qint64 size = NoteBytes.size();
        const qint64 none = FileIo::NoLimit;
        QTest::newRow("whole, NUL included")
            << note << none << Extent::ToEnd << Outcome::Ok << 0 << NoteBytes;
        QTest::newRow("empty") << QStringLiteral("empty.txt") << none << Extent::ToEnd
                               << Outcome::Ok << 0 << QByteArray();
        QTest::newRow("size at the limit")
            << note << size << Extent::ToEnd << Outcome::Ok << 0 << NoteBytes;
        QTest::newRow("size at the limit, as opened")
            << note << size << Extent::AsOpened << Outcome::Ok << 0 << NoteBytes;
        QTest::newRow("one byte past the limit")
            << note << size - 1 << Extent::ToEnd << Outcome::TooLarge << 0 << QByteArray();
        QTest::newRow("one byte past the limit, as opened")
            << note << size - 1 << Extent::AsOpened << Outcome::TooLarge << 0 << QByteArray();
        QTest::newRow("missing") << QStringLiteral("missing.txt") << none << Extent::ToEnd
                                 << Outcome::CannotOpen << ENOENT << QByteArray();
        QTest::newRow("folder") << QStringLiteral("folder.txt") << none << Extent::ToEnd
                                << Outcome::NotRegular << 0 << QByteArray();
        // Must be refused at once, not wait for a writer that never comes.
        QTest::newRow("FIFO") << QStringLiteral("fifo.txt") << none << Extent::ToEnd
                              << Outcome::NotRegular << 0 << QByteArray();
        // Endless: a limit must not be what stops it.
        QTest::newRow("device") << QStringLiteral("/dev/zero") << qint64(16) << Extent::ToEnd
                                << Outcome::NotRegular << 0 << QByteArray();
    }
    void readRegularFile()
    {
        QFETCH(QString, name);
        QFETCH(qint64, limit);
        QFETCH(FileIo::Extent, extent);
        QFETCH(FileIo::Outcome, outcome);
        QFETCH(int, error);
        QFETCH(QByteArray, bytes);
        const FileIo::FileContent content = FileIo::readRegularFile(pathOf(name), limit, extent);
        QCOMPARE(content.outcome, outcome);
        QCOMPARE(bool(content), outcome == FileIo::Outcome::Ok);
        if (error != 0)
            QCOMPARE(content.error, error);
        QCOMPARE(content.bytes, bytes);
    }

    // Files under /proc say they are empty and are not: a read to the end must not trust the
    // size found at opening, and a limit must stop it all the same.
    void readPastTheSizeAtOpening()
    {
        const QByteArray status = QByteArrayLiteral("/proc/self/status");
        struct stat st;
        if (::stat(status.constData(), &st) != 0 || st.st_size != 0)
            QSKIP("no /proc file that says it is empty");
        const FileIo::FileContent whole = FileIo::readRegularFile(status);
        QCOMPARE(whole.outcome, FileIo::Outcome::Ok);
        QVERIFY2(whole.bytes.startsWith("Name:") && whole.bytes.endsWith('\n'),
                 whole.bytes.constData());
        QVERIFY(whole.bytes.size() > 64);

        const FileIo::FileContent limited = FileIo::readRegularFile(status, 64);
        QCOMPARE(limited.outcome, FileIo::Outcome::TooLarge);
        QVERIFY(limited.bytes.isEmpty());

        const FileIo::FileContent asOpened =
            FileIo::readRegularFile(status, FileIo::NoLimit, FileIo::Extent::AsOpened);
        QCOMPARE(asOpened.outcome, FileIo::Outcome::Ok);
        QVERIFY(asOpened.bytes.isEmpty());
    }

    // With the file size limit of `prlimit --fsize` the kernel writes what fits and returns the
    // short count; the next write fails with EFBIG. Done in a child, which alone gets the limit.
    void writeAllChecksEveryCount_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("fits exactly") << 8192 << 0;
        QTest::newRow("one byte too many") << 8193 << 1;
        QTest::newRow("far too many") << 100000 << 1;
    }
    void writeAllChecksEveryCount()
    {
        QFETCH(int, size);
        QFETCH(int, exitCode);
        const QByteArray path = pathOf(QStringLiteral("written-%1").arg(size));
        const QByteArray bytes(size, 'x');
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            // Only system calls from here: this is a copy of a process that may have threads.
            ::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{8192, 8192};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
                ::_exit(3);
            const FileIo::Fd fd(::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600));
            if (!fd)
                ::_exit(4);
            ::_exit(FileIo::writeAll(fd.get(), bytes) ? 0 : errno == EFBIG ? 1 : 2);
        }
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), exitCode);
        QCOMPARE(QFileInfo(QFile::decodeName(path)).size(), qint64(std::min(size, 8192)));
    }

    void retryOnEintrRetriesOnlyInterruptions()
    {
        // A handler without SA_RESTART: a blocking read is interrupted, not restarted.
        struct sigaction action = {};
        struct sigaction previous = {};
        action.sa_handler = ignoreSignal;
        sigemptyset(&action.sa_mask);
        QCOMPARE(::sigaction(SIGUSR1, &action, &previous), 0);
        const auto restore = qScopeGuard([&] { ::sigaction(SIGUSR1, &previous, nullptr); });
        int ends[2];
        QCOMPARE(::pipe2(ends, O_CLOEXEC), 0);
        const FileIo::Fd readEnd(ends[0]);
        const FileIo::Fd writeEnd(ends[1]);

        std::atomic<int> calls{0};
        const pthread_t reader = ::pthread_self();
        std::thread interrupter([&] {
            // Interrupts the read until it has been tried again, then gives it its byte.
            for (int i = 0; i < 500 && calls.load() < 2; ++i) {
                ::pthread_kill(reader, SIGUSR1);
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            const char byte = 'x';
            [[maybe_unused]] const ssize_t n = ::write(writeEnd.get(), &byte, 1);
        });
        char byte = 0;
        const ssize_t n = FileIo::retryOnEintr([&] {
            calls.fetch_add(1);
            return ::read(readEnd.get(), &byte, 1);
        });
        interrupter.join();
        QCOMPARE(n, ssize_t(1));
        QCOMPARE(byte, 'x');
        QVERIFY2(calls.load() >= 2, "the read was never interrupted");

        // Any other failure comes back at once, not retried for good.
        char none;
        QCOMPARE(FileIo::retryOnEintr([&] { return ::read(-1, &none, 1); }), ssize_t(-1));
        QCOMPARE(errno, EBADF);
    }

    // A descriptor is closed exactly once, by its last owner: a second close could close a
    // descriptor another thread has just been given the same number for.
    void descriptorClosedByItsLastOwner()
    {
        auto isOpen = [](int fd) { return ::fcntl(fd, F_GETFD) >= 0; };
        FileIo::Fd first(::open("/dev/null", O_RDONLY | O_CLOEXEC));
        FileIo::Fd second(::open("/dev/null", O_RDONLY | O_CLOEXEC));
        QVERIFY(first && second);
        const int moved = first.get();
        const int replaced = second.get();
        second = std::move(first);
        QVERIFY(!first);
        QCOMPARE(second.get(), moved);
        QVERIFY(!isOpen(replaced));
        QVERIFY(isOpen(moved));
        {
            const FileIo::Fd last(std::move(second));
            QVERIFY(!second);
        }
        QVERIFY(!isOpen(moved));

        const int released = FileIo::Fd(::open("/dev/null", O_RDONLY | O_CLOEXEC)).release();
        QVERIFY(isOpen(released));
        QVERIFY(FileIo::Fd(released).close());
        QVERIFY(!isOpen(released));
    }
};

QTEST_GUILESS_MAIN(TestFileIo)
#include "tst_fileio.moc"
