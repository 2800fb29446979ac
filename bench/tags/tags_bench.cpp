// Prints how long reading and loading a large tag file takes, as ratios against baselines
// measured in the same run: a plain read and line split of the same bytes for the reader,
// and the reader plus one tree item per tag for the tree.

#include "core/tagoutline.h"
#include "tags/tagtree.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTreeWidgetItem>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

namespace {

constexpr int LineCount = 200000;
constexpr int RoundCount = 21;

// An outline of nested levels 0..3 (or all top-level, the most the view must lay out) with CR LF
// ends, mostly ASCII with some UTF-8 and some stray 8-bit bytes, as tag files gathered over years
// look.
QByteArray makeTagFile(bool flat)
{
    QByteArray bytes;
    bytes.reserve(LineCount * 40);
    int depth = 0;
    for (int i = 0; i < LineCount; ++i) {
        bytes.append(QByteArray(depth, '\t'));
        bytes.append("Tag number ");
        bytes.append(QByteArray::number(i));
        if (i % 17 == 0)
            bytes.append(" caf\xC3\xA9");
        if (i % 97 == 0)
            bytes.append(" na\xEFve");
        bytes.append(" with some words  \r\n");
        depth = (flat || i % 7 == 6) ? 0 : std::min(depth + 1, 3);
    }
    return bytes;
}

// Each round times every step once, so a busy machine slows all of them alike; the figures
// are the medians over the rounds.
class Rounds
{
public:
    void add(const char *name, std::function<void()> step) { m_steps.push_back({name, step, {}}); }
    void run()
    {
        for (int round = 0; round < RoundCount; ++round) {
            for (Step &step : m_steps) {
                QElapsedTimer timer;
                timer.start();
                step.run();
                step.times.push_back(timer.nsecsElapsed() / 1e6);
            }
        }
    }
    double median(const char *name) const
    {
        for (const Step &step : m_steps) {
            if (std::strcmp(step.name, name) == 0) {
                std::vector<double> times = step.times;
                std::sort(times.begin(), times.end());
                return times[times.size() / 2];
            }
        }
        qFatal("no step %s", name);
    }

private:
    struct Step
    {
        const char *name;
        std::function<void()> run;
        std::vector<double> times;
    };
    std::vector<Step> m_steps;
};

QByteArray readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot open %s", qPrintable(path));
    return file.readAll();
}

// The least any reader must do: one copy per line. (QByteArray::split is no fair baseline:
// it measured several times slower than this loop.)
QList<QByteArray> splitLines(const QByteArray &bytes)
{
    QList<QByteArray> lines;
    const char *p = bytes.constData();
    const char *end = p + bytes.size();
    while (p < end) {
        const char *lineEnd = static_cast<const char *>(std::memchr(p, '\n', size_t(end - p)));
        if (!lineEnd)
            lineEnd = end;
        lines.append(QByteArray(p, lineEnd - p));
        p = lineEnd + 1;
    }
    return lines;
}

// Counts the paints of a widget, to show the load itself paints nothing.
class PaintCounter : public QObject
{
public:
    int paints = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QString path = dir.filePath("Big.txt");
    const QString flatPath = dir.filePath("Flat.txt");
    for (const bool flat : {false, true}) {
        QFile file(flat ? flatPath : path);
        const QByteArray bytes = makeTagFile(flat);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(file.fileName()));
    }
    std::printf("tag file: %d lines, %lld bytes, medians of %d interleaved rounds\n", LineCount,
                static_cast<long long>(QFile(path).size()), RoundCount);

    TagTree tree;
    tree.resize(300, 600);
    tree.setEnabled(true);
    tree.show();
    PaintCounter counter;
    tree.viewport()->installEventFilter(&counter);
    app.processEvents();
    int paintsDuringLoad = 0;
    int paintsAfterLoad = 0;
    int nestedTopLevel = 0;

    qsizetype sink = 0;
    Rounds rounds;
    rounds.add("split", [&] { sink += splitLines(readAll(path)).size(); });
    rounds.add("parse", [&] {
        const TagOutline outline = TagFile::parse(TagFile::read(path));
        if (outline.hasError())
            qFatal("unexpected level error");
        sink += outline.tags.size();
    });
    // One QTreeWidgetItem per tag, hung under its parent: what building the tree item by
    // item would cost at the least, without any view attached.
    rounds.add("items", [&] {
        const TagOutline outline = TagFile::parse(TagFile::read(path));
        QList<QTreeWidgetItem *> path;
        QList<QTreeWidgetItem *> top;
        for (const OutlineTag &tag : outline.tags) {
            auto *item = new QTreeWidgetItem(QStringList{tag.text});
            path.resize(tag.depth);
            if (path.isEmpty())
                top.append(item);
            else
                path.last()->addChild(item);
            path.append(item);
        }
        sink += top.size();
        qDeleteAll(top);
    });
    rounds.add("load", [&] {
        counter.paints = 0;
        tree.loadFile(path);
        paintsDuringLoad = counter.paints;
        while (counter.paints == paintsDuringLoad)
            app.processEvents();
        paintsAfterLoad = counter.paints - paintsDuringLoad;
        nestedTopLevel = tree.model()->rowCount();
    });
    int flatTopLevel = 0;
    rounds.add("flat", [&] {
        counter.paints = 0;
        tree.loadFile(flatPath);
        while (counter.paints == 0)
            app.processEvents();
        flatTopLevel = tree.model()->rowCount();
    });
    rounds.run();

    const double split = rounds.median("split");
    const double parse = rounds.median("parse");
    const double items = rounds.median("items");
    const double load = rounds.median("load");
    std::printf("read + line split (baseline):   %8.1f ms\n", split);
    std::printf("read + parse into outline:      %8.1f ms  ratio %.2f (target <= 2)\n", parse,
                parse / split);
    std::printf("parse + one tree item per tag:  %8.1f ms  ratio %.2f to read + split\n", items,
                items / split);
    std::printf("TagTree load until painted:     %8.1f ms  ratio %.2f to parse, %.2f to "
                "parse + items\n",
                load, load / parse, load / items);
    std::printf("TagTree load, all top-level:   %8.1f ms  ratio %.2f to the nested load "
                "(%d top-level rows)\n",
                rounds.median("flat"), rounds.median("flat") / load, flatTopLevel);
    std::printf("paints during load: %d, after it: %d; top-level tags shown: %d\n",
                paintsDuringLoad, paintsAfterLoad, nestedTopLevel);
    return sink > 0 ? 0 : 1;
}
