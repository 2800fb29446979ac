// Searching ten notebooks of 10,000 generated notes each (about 200 MB, warm cache) for a rare
// and a common word and two expressions, against GNU grep -rilF (-rilP for an expression)
// and ripgrep -il -F (-il -e) over the same folders in the same rounds; then, in the real
// search window, the time from the last keystroke to the first result shown and to the full
// list, and from the key that expands a note of 10,000 matching lines to the lines drawn; then
// the memory a search adds for 10,000 and for 100,000 notes.
//   bench_search [--data DIR] [--rounds N] [--only engine|window|memory]
//                [--text-from TREE --rare WORD]
// DIR keeps the notes between runs (created when missing). With --text-from, the notes are
// not generated but made of the text files under TREE (/usr/share/doc, say: text that no one
// here wrote), and WORD is the rare word searched for.
#include "core/notesearch.h"
#include "search/searchwindow.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QTreeView>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>
#include <sys/resource.h>
#include <vector>

namespace {

constexpr int Notebooks = 10;
constexpr int NotesPerNotebook = 10000;
QString RareWord = QStringLiteral("quokka");
const QString CommonWord = QStringLiteral("the");

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double timeMs(const std::function<void()> &work)
{
    QElapsedTimer t;
    t.start();
    work();
    return double(t.nsecsElapsed()) / 1e6;
}

// Notes of 200 bytes to 3.8 KB (2 KB on average) made of English-like lines, some with CR LF and
// some with LF, a few words with non-ASCII letters; the rare word in about 30 notes' texts and 3
// names.
void generate(const QString &base)
{
    std::mt19937 random(21);
    static const char *const words[] = {
        "the",    "of",      "and",   "to",     "in",     "note",   "meeting", "project", "call",
        "budget", "review",  "draft", "plan",   "garden", "recipe", "travel",  "book",    "idea",
        "Größe",  "café",    "naïve", "Ärger",  "señor",  "über",   "list",    "week",    "monday",
        "friday", "invoice", "tax",   "doctor", "school", "car",    "house",   "kitchen", "paint",
        "window", "door",    "green", "blue",   "seven",  "twelve", "hundred", "morning", "night"};
    const int wordCount = int(std::size(words));
    std::uniform_int_distribution<int> pick(0, wordCount - 1);
    std::uniform_int_distribution<int> lineWords(4, 14);
    std::uniform_int_distribution<int> noteSize(200, 3800);
    std::uniform_int_distribution<int> rare(0, 3333);
    for (int n = 1; n <= Notebooks; ++n) {
        const QString folder = base + QStringLiteral("/%1").arg(n, 2, 10, QLatin1Char('0'));
        QDir().mkpath(folder);
        for (int i = 0; i < NotesPerNotebook; ++i) {
            const int size = noteSize(random);
            const QByteArray lineEnd = i % 3 ? "\r\n" : "\n";
            QByteArray text;
            while (text.size() < size) {
                const int count = lineWords(random);
                for (int w = 0; w < count; ++w) {
                    text += words[pick(random)];
                    text += w + 1 < count ? " " : "";
                }
                if (rare(random) == 0)
                    text += " Quokka";
                text += lineEnd;
            }
            QString name = QStringLiteral("%1 %2 %3")
                               .arg(QString::fromUtf8(words[pick(random)]),
                                    QString::fromUtf8(words[pick(random)]))
                               .arg(i);
            if (i % 3333 == 1)
                name += QStringLiteral(" quokka");
            QFile f(folder + QLatin1Char('/') + name + QStringLiteral(".txt"));
            if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size())
                qFatal("cannot write notes into %s", qPrintable(folder));
        }
    }
    QFile(base + QStringLiteral("/complete")).open(QIODevice::WriteOnly);
}

// Notes made of every text file under `tree` (gzip files uncompressed; a file holding a NUL is
// not text), dealt round the ten notebooks in the order of their paths and named after them.
void importText(const QString &tree, const QString &base)
{
    QStringList paths;
    QDirIterator it(tree, QDir::Files | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext())
        paths << it.next();
    paths.sort();
    for (int n = 1; n <= Notebooks; ++n)
        QDir().mkpath(base + QStringLiteral("/%1").arg(n, 2, 10, QLatin1Char('0')));
    int made = 0;
    qint64 bytes = 0;
    for (const QString &path : paths) {
        QByteArray text;
        QString name = path.mid(tree.size() + 1);
        if (name.endsWith(QLatin1String(".gz"))) {
            QProcess gzip;
            gzip.start(QStringLiteral("gzip"), {QStringLiteral("-dc"), path});
            if (!gzip.waitForFinished(-1) || gzip.exitCode() != 0)
                continue;
            text = gzip.readAllStandardOutput();
            name.chop(3);
        } else {
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly))
                continue;
            text = f.readAll();
        }
        if (text.isEmpty() || text.contains('\0'))
            continue;
        name.replace(QLatin1Char('/'), QStringLiteral(" - "));
        const QString folder =
            base + QStringLiteral("/%1/").arg(made % Notebooks + 1, 2, 10, QLatin1Char('0'));
        QFile f(folder + name.left(200) + QStringLiteral(".txt"));
        if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size())
            qFatal("cannot write notes into %s", qPrintable(folder));
        ++made;
        bytes += text.size();
    }
    std::printf("%d notes, %.1f MB, from %s\n", made, double(bytes) / 1e6, qPrintable(tree));
    QFile(base + QStringLiteral("/complete")).open(QIODevice::WriteOnly);
}

QStringList notebookFolders(const QString &base, int count = Notebooks)
{
    QStringList folders;
    for (int n = 1; n <= count; ++n)
        folders << base + QStringLiteral("/%1").arg(n, 2, 10, QLatin1Char('0'));
    return folders;
}

// Runs a program with its output thrown away; false when it cannot start.
bool run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8")); // Unicode case, like ours
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    return process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit;
}

// The engine alone: every result collected, as the window's list receives them. `listedMs`
// gets the wall time until every matching note was listed (the counts of long notes come
// after it), to within a tenth of a millisecond.
QList<NoteSearch::NoteHit> engineSearch(const QStringList &folders, const QString &word,
                                        QThreadPool &pool, MatchOptions options = {},
                                        double *listedMs = nullptr)
{
    QElapsedTimer t;
    t.start();
    NoteSearch::Search search(
        folders, word, [] {}, options);
    search.start(pool);
    if (listedMs) {
        while (!search.listed())
            QThread::usleep(100);
        *listedMs = double(t.nsecsElapsed()) / 1e6;
    }
    pool.waitForDone();
    return search.takeResults();
}

struct Sample
{
    double wallMs = 0;
    double cpuMs = 0;
};
enum Whose
{
    Self = RUSAGE_SELF,
    Children = RUSAGE_CHILDREN
};

double cpuMs(Whose whose)
{
    rusage usage{};
    getrusage(whose, &usage);
    const auto ms = [](const timeval &t) {
        return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3;
    };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

Sample measure(Whose whose, const std::function<void()> &work)
{
    const double before = cpuMs(whose);
    const double wall = timeMs(work);
    return {wall, cpuMs(whose) - before};
}

qint64 statusKb(const char *field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    f.open(QIODevice::ReadOnly);
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// The peak resident memory a search adds: the peak is reset first (clear_refs 5).
qint64 addedPeakKb(const std::function<void()> &work)
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1)
        return -1;
    clear.close();
    const qint64 before = statusKb("VmRSS:");
    work();
    return statusKb("VmHWM:") - before;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QString data;
    int rounds = 5;
    QString only; // engine, window or memory: run just that part
    QString textFrom;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (qstrcmp(argv[i], "--text-from") == 0)
            textFrom = QString::fromLocal8Bit(argv[i + 1]);
        else if (qstrcmp(argv[i], "--rare") == 0)
            RareWord = QString::fromLocal8Bit(argv[i + 1]);
        else if (qstrcmp(argv[i], "--data") == 0)
            data = QString::fromLocal8Bit(argv[i + 1]);
        else if (qstrcmp(argv[i], "--only") == 0)
            only = QString::fromLocal8Bit(argv[i + 1]);
        else if (qstrcmp(argv[i], "--rounds") == 0)
            rounds = std::max(1, atoi(argv[i + 1]));
    }
    QTemporaryDir temporary;
    if (data.isEmpty())
        data = temporary.path();
    // The search window keeps its state under $XDG_STATE_HOME: not the state of whoever runs
    // the benchmark.
    QTemporaryDir state;
    qputenv("XDG_STATE_HOME", QFile::encodeName(state.path()));
    if (!QFile::exists(data + QStringLiteral("/complete"))) {
        if (!textFrom.isEmpty()) {
            importText(QDir(textFrom).absolutePath(), data);
        } else {
            std::printf("generating %d notes in %s ...\n", Notebooks * NotesPerNotebook,
                        qPrintable(data));
            std::fflush(stdout);
            generate(data);
        }
    }
    const QStringList folders = notebookFolders(data);
    const QString rg = QStandardPaths::findExecutable(QStringLiteral("rg"));
    QThreadPool pool;
    pool.setMaxThreadCount(QThread::idealThreadCount());
    std::printf("threads: %d; ripgrep: %s\n\n", pool.maxThreadCount(),
                rg.isEmpty() ? "missing, its rows skipped" : qPrintable(rg));

    const auto part = [&only](const char *name) {
        return only.isEmpty() || only == QLatin1String(name);
    };
    if (part("engine")) {
        // Wall time, and the processor time spent (all threads; grep's and rg's as children):
        // on a busy machine the second says more about the work each one does.
        // "search" is the whole search, every line counted; "listed" the wall time until
        // every matching note is listed, which is what grep -l and rg -l give.
        std::printf("%-16s %-6s %10s %10s %10s %8s %8s %10s %8s %9s\n", "query", "time", "grep ms",
                    "rg ms", "search ms", "/grep", "/rg", "listed ms", "/rg", "notes");
        // A word is searched as text (grep -F, rg -F); an expression as one (grep -E, rg).
        struct Case
        {
            QString query;
            bool expression;
        };
        const Case cases[] = {{RareWord, false},
                              {CommonWord, false},
                              {QStringLiteral("colou?r"), true},
                              {QStringLiteral("\\bpage\\s+fault"), true}};
        for (const Case &c : cases) {
            const QString &word = c.query;
            std::vector<double> wall[3], cpu[3], listed;
            qsizetype found = 0;
            for (int round = 0; round <= rounds; ++round) { // round 0 warms the cache, uncounted
                const Sample g = measure(Children, [&] {
                    run(QStringLiteral("grep"),
                        QStringList{c.expression ? "-rilP" : "-rilF", word} + folders);
                });
                const Sample r = rg.isEmpty() ? Sample{} : measure(Children, [&] {
                    run(rg, QStringList{"-il", "--no-messages"} +
                                (c.expression ? QStringList{"-e", word} : QStringList{"-F", word}) +
                                folders);
                });
                QList<NoteSearch::NoteHit> results;
                double listedMs = 0;
                const Sample e = measure(Self, [&] {
                    results =
                        engineSearch(folders, word, pool, {false, false, c.expression}, &listedMs);
                });
                found = results.size();
                if (round > 0) {
                    listed.push_back(listedMs);
                    for (const auto &[i, sample] : {std::pair(0, g), {1, r}, {2, e}}) {
                        wall[i].push_back(sample.wallMs);
                        cpu[i].push_back(sample.cpuMs);
                    }
                }
            }
            for (const auto &[label, values] : {std::pair("wall", wall), {"cpu", cpu}}) {
                const double g = median(values[0]), r = median(values[1]), e = median(values[2]);
                const bool isWall = values == wall;
                const double l = median(listed);
                std::printf(
                    "%-16s %-6s %10.1f %10s %10.1f %8.2f %8s %10s %8s %9lld\n", qPrintable(word),
                    label, g, rg.isEmpty() ? "-" : qPrintable(QString::number(r, 'f', 1)), e, e / g,
                    rg.isEmpty() ? "-" : qPrintable(QString::number(e / r, 'f', 2)),
                    isWall ? qPrintable(QString::number(l, 'f', 1)) : "",
                    isWall && !rg.isEmpty() ? qPrintable(QString::number(l / r, 'f', 2)) : "",
                    qlonglong(found));
            }
        }
    }

    // The window: type the word, the last key timed to the first result and to the full list.
    if (part("window")) {
        std::printf("\n%-7s %16s %16s %8s\n", "word", "first result ms", "full list ms", "rows");
        SearchWindow window;
        window.resize(700, 500);
        window.show();
        window.searchIn(data, {}, SearchWindow::AllNotebooks);
        auto *box = window.findChild<QLineEdit *>(QStringLiteral("SearchText"));
        for (const QString &word : {RareWord, CommonWord}) {
            std::vector<double> first, full;
            int rows = 0;
            for (int round = 0; round <= rounds; ++round) {
                box->clear();
                QTest::keyClicks(box, word.left(word.size() - 1));
                QElapsedTimer t;
                t.start();
                QTest::keyClick(box, word.back().toLatin1());
                while (window.resultRows() == 0)
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
                const double f = double(t.nsecsElapsed()) / 1e6;
                while (window.searching())
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
                const double all = double(t.nsecsElapsed()) / 1e6;
                rows = window.resultRows();
                if (round > 0) {
                    first.push_back(f);
                    full.push_back(all);
                }
            }
            std::printf("%-7s %16.1f %16.1f %8d\n", qPrintable(word), median(first), median(full),
                        rows);
        }
        window.close();

        // A note of 10,000 matching lines: from Right on its row to the lines drawn.
        QTemporaryDir base;
        QDir().mkpath(base.filePath(QStringLiteral("01")));
        QFile note(base.filePath(QStringLiteral("01/many.txt")));
        QByteArray text;
        for (int i = 0; i < 10000; ++i)
            text += "a line with the word needle in it, number " + QByteArray::number(i) + "\n";
        if (!note.open(QIODevice::WriteOnly) || note.write(text) != text.size())
            qFatal("cannot write %s", qPrintable(note.fileName()));
        note.close();
        SearchWindow one;
        one.resize(700, 500);
        one.show();
        one.searchIn(base.path(), 1, SearchWindow::ThisFolder);
        auto *oneBox = one.findChild<QLineEdit *>(QStringLiteral("SearchText"));
        auto *list = one.findChild<QTreeView *>(QStringLiteral("SearchResults"));
        std::vector<double> expand;
        int lines = 0;
        for (int round = 0; round <= rounds; ++round) {
            oneBox->setText(QString()); // a new search each round: nothing kept from the last
            QTest::keyClicks(oneBox, QStringLiteral("needle"));
            while (one.searching() || one.resultRows() == 0)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QCoreApplication::processEvents();
            const QModelIndex row = one.results()->index(0, 0);
            list->setFocus();
            list->setCurrentIndex(row);
            QElapsedTimer t;
            t.start();
            QTest::keyClick(list, Qt::Key_Right);
            list->viewport()->repaint(); // lays the rows out and draws those in sight
            const double ms = double(t.nsecsElapsed()) / 1e6;
            lines = one.results()->rowCount(row);
            if (round > 0)
                expand.push_back(ms);
        }
        std::printf("\n%-34s %10s %8s\n", "expand a note row", "shown ms", "lines");
        std::printf("%-34s %10.1f %8d\n", "10,000 matching lines", median(expand), lines);
    }

    // Memory: the rare word over one notebook and over all ten.
    if (part("memory")) {
        std::printf("\n%-22s %14s\n", "rare word, notes", "added peak KB");
        for (const int count : {1, Notebooks}) {
            const QStringList some = notebookFolders(data, count);
            const qint64 kb = addedPeakKb([&] { (void)engineSearch(some, RareWord, pool); });
            std::printf("%-22d %14lld\n", count * NotesPerNotebook, qlonglong(kb));
        }
    }
    return 0;
}
