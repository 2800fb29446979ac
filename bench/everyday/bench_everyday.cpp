// The everyday paths of the real window with 100,000 notes in the active notebook: the save
// on a focus loss, a notebook switch, opening a small note. Each runs once with an 8 MB note
// open and once with a tiny one, against the least any listing must do (reading the folder's
// names and sorting them case-insensitively) measured in the same rounds. A path that writes
// the open note is also shown against that baseline plus the codec's own write of the note,
// so that only a path that writes may grow with the note's size.
#include "app/form1.h"
#include "core/notecodec.h"
#include "directoryread.h"
#include "fakeservices.h"
#include "notes/filelistview.h"
#include "notes/noteeditor.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <cstdio>
#include <dirent.h>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

double timeMs(const std::function<void()> &work)
{
    QElapsedTimer t;
    t.start();
    work();
    return t.nsecsElapsed() / 1e6;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

QByteArray noteBytes(qsizetype size)
{
    const QByteArray line = "The quick brown fox jumps over the lazy dog, again and again.\r\n";
    QByteArray bytes;
    bytes.reserve(size + line.size());
    while (bytes.size() < size)
        bytes += line;
    return bytes;
}

// What the user sees after each path: the list laid out and the window painted.
void settle(TForm1 &form)
{
    form.FileListBox->doItemsLayout();
    form.repaint();
}

// Selects path's entry without opening it, as the arrow keys do.
void selectNote(TForm1 &form, const QString &path)
{
    FileListView *list = form.FileListBox;
    int row = 0;
    while (row < list->entries().size() && list->pathAt(row) != path)
        ++row;
    if (row == list->entries().size())
        qFatal("%s is not listed", qPrintable(path));
    list->selectionModel()->setCurrentIndex(list->model()->index(row, 0),
                                            QItemSelectionModel::ClearAndSelect);
}

// Opens the selected entry: the list picks it when the arrow key comes up (FileListBoxClick).
void openSelected(TForm1 &form, const QString &path)
{
    QTest::keyRelease(form.FileListBox, Qt::Key_Down);
    settle(form);
    if (form.Memo->origin().path != path)
        qFatal("picking %s opened %s", qPrintable(path), qPrintable(form.Memo->origin().path));
}

void openNote(TForm1 &form, const QString &path)
{
    selectNote(form, path);
    openSelected(form, path);
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + QStringLiteral("/.config")));
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(home.path()));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    FakeServices services;
    QTemporaryDir base;
    QDir::setCurrent(base.path());
    const QString notebook = base.path() + QStringLiteral("/01/");
    QDir().mkpath(notebook);
    for (int i = 0; i < 100000; ++i)
        writeFile(notebook +
                      QStringLiteral("%1Note %2.txt").arg(QLatin1String(i % 2 ? "a" : "B")).arg(i),
                  {});
    const QString big = notebook + QStringLiteral("big.txt");
    const QString tiny = notebook + QStringLiteral("tiny.txt");
    const QString small = notebook + QStringLiteral("small.txt");
    writeFile(big, noteBytes(8'000'000));
    writeFile(tiny, noteBytes(100));
    writeFile(small, noteBytes(2000));

    TForm1 form;
    form.resize(800, 600);
    form.show();
    QApplication::setActiveWindow(&form);
    (void)QTest::qWaitForWindowActive(&form);
    if (form.FileListBox->directory() != notebook)
        qFatal("the first notebook is not the active one");

    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    std::map<std::string, std::vector<double>> t;
    // Rounds interleave the baseline with every path so that a busy moment hits all alike.
    for (int round = 0; round < runs; ++round) {
        for (const QString &open : {big, tiny}) {
            const std::string size = open == big ? "8 MB" : "tiny";
            const QString text = NoteCodec::read(open).text;
            t["baseline"].push_back(timeMs([&] { (void)readAndSortNames(notebook); }));
            t["write " + size].push_back(timeMs([&] { NoteCodec::write(open, text); }));

            openNote(form, open);
            form.Memo->setFocus(Qt::MouseFocusReason);
            t["save " + size].push_back(timeMs([&] {
                form.FileListBox->setFocus(Qt::TabFocusReason); // MemoExit
                settle(form);
            }));

            selectNote(form, small);
            t["open " + size].push_back(timeMs([&] { openSelected(form, small); }));

            openNote(form, open);
            t["away " + size].push_back(timeMs([&] {
                form.QuilClick(2);
                settle(form);
            }));
            t["back"].push_back(timeMs([&] {
                form.QuilClick(1);
                settle(form);
            }));
        }
    }

    const double baseline = median(t["baseline"]);
    std::printf("%-44s %10s %8s\n", "everyday path, 100,000 notes", "ms", "ratio");
    std::printf("%-44s %10.1f %8s\n", "baseline: read + sort the names", baseline, "1.00x");
    auto row = [&](const char *label, const std::string &key, double against) {
        const double ms = median(t[key]);
        std::printf("%-44s %10.1f %7.2fx\n", label, ms, ms / against);
    };
    for (const std::string size : {"8 MB", "tiny"}) {
        const double write = median(t["write " + size]);
        std::printf("with a %s note open (its codec write: %.1f ms)\n", size.c_str(), write);
        row("  focus-loss save (re-list + write)", "save " + size, baseline + write);
        row("  open a small note", "open " + size, baseline);
        row("  switch to another notebook (writes it)", "away " + size, baseline + write);
    }
    row("switch back into the 100,000-note notebook", "back", baseline);
    if (!services.errors.isEmpty() || !services.messages.isEmpty())
        std::printf("unexpected boxes: %s\n",
                    qPrintable((services.errors + services.messages).join(QLatin1Char('|'))));
    return 0;
}
