// Long lines in notes and tag files, in the real window: opening a note that is one long
// line, a keystroke into such a line, and an 8 MB ordinary note, each against the same bytes
// with a line break every 80 characters (or the codec's read) measured in the same run; and
// a tag file whose one line is 1 MB (tag files are read up to 1 MiB) against the same bytes as
// 80-character tags.
//   bench_longlines                  every case
//   bench_longlines solid spaced     only the named ones (solid, spaced, ordinary, tags)
//   bench_longlines --solid-bytes N  the one-line note of N bytes instead of 2 MB
#include "app/form1.h"
#include "core/notecodec.h"
#include "fakeservices.h"
#include "notes/filelistview.h"
#include "notes/noteeditor.h"
#include "repeatedtext.h"
#include "tags/longtooltip.h"
#include "tags/tagtree.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHelpEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QToolButton>
#include <QToolTip>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

double medianMs(int runs, const std::function<void()> &prepare, const std::function<void()> &work)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        prepare();
        QElapsedTimer t;
        t.start();
        work();
        times.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// size bytes of words, or of one letter with no break opportunity at all.
QByteArray lineBytes(qsizetype size, bool spaces)
{
    const QByteArray unit =
        spaces ? "The quick brown fox jumps over the lazy dog, again. " : QByteArray(64, 'w');
    QByteArray bytes;
    bytes.reserve(size + unit.size());
    while (bytes.size() < size)
        bytes += unit;
    bytes.truncate(size);
    return bytes;
}

// The same characters with a line break after every 80 of them.
QByteArray brokenEvery80(const QByteArray &line)
{
    QByteArray bytes;
    bytes.reserve(line.size() + line.size() / 40);
    for (qsizetype at = 0; at < line.size(); at += 80) {
        bytes += line.mid(at, 80);
        bytes += "\r\n";
    }
    return bytes;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

class Window
{
public:
    explicit Window(const QString &base) : m_base(base)
    {
        m_form.resize(800, 600);
        m_form.show();
        QApplication::setActiveWindow(&m_form);
        (void)QTest::qWaitForWindowActive(&m_form);
    }

    NoteEditor *editor() const { return m_form.Memo; }

    // Puts bytes as the only note of notebook and shows that notebook.
    QString place(int notebook, const QByteArray &bytes)
    {
        m_form.Quil[notebook - 1]->trigger();
        const QString path =
            m_base + QStringLiteral("/%1/note.txt").arg(notebook, 2, 10, QLatin1Char('0'));
        writeFile(path, bytes);
        m_form.FileListBox->relist();
        return path;
    }

    // From the click on the list entry until the text is painted, or until the whole of a
    // large note is in the editor (see NoteEditor::loadText).
    double openMs(int runs, bool whole = false)
    {
        return medianMs(
            runs, [&] { editor()->clearSilently(); },
            [&] {
                FileListView *list = m_form.FileListBox;
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                                  list->visualRect(list->model()->index(0, 0)).center());
                editor()->repaint();
                QElapsedTimer turn;
                turn.start();
                while (whole && editor()->isLoading()) {
                    QApplication::processEvents();
                    m_longestTurnMs = std::max(m_longestTurnMs, double(turn.nsecsElapsed()) / 1e6);
                    turn.start();
                }
            });
    }

    // The longest the event loop waited while a large note went in.
    double m_longestTurnMs = 0;

    // One key typed at position (a fraction of the document) until painted.
    double keyMs(int runs, double where)
    {
        return medianMs(
            runs,
            [&] {
                editor()->finishLoading();
                editor()->setFocus(Qt::MouseFocusReason);
                QTextCursor cursor = editor()->textCursor();
                cursor.setPosition(int(where * (editor()->document()->characterCount() - 1)));
                editor()->setTextCursor(cursor);
                editor()->ensureCursorVisible();
                editor()->repaint();
            },
            [&] {
                QTest::keyClick(editor(), Qt::Key_X);
                editor()->repaint();
            });
    }

private:
    QString m_base;
    TForm1 m_form;
};

void row(const char *what, double ms, const char *ratioTo, double baseMs, const char *target)
{
    std::printf("  %-36s %9.1f ms", what, ms);
    if (ratioTo)
        std::printf("  %6.1fx %s", ms / baseMs, ratioTo);
    if (target)
        std::printf("  (target %s)", target);
    std::printf("\n");
    std::fflush(stdout);
}

// The baseline and the long line live in notebooks of their own: switching writes the note
// typed into before, and no file is replaced while it is open.
void benchOneLine(Window &window, qsizetype bytes, bool spaces, int notebook)
{
    const QByteArray line = lineBytes(bytes, spaces);
    std::printf("%s, one line of %.1f MB:\n", spaces ? "words and spaces" : "no break opportunity",
                double(bytes) / 1e6);
    window.place(notebook, brokenEvery80(line));
    const double baseOpen = window.openMs(3);
    const double baseKey = window.keyMs(5, 0.5);
    row("open, line break every 80 (baseline)", baseOpen, nullptr, 0, nullptr);
    row("keystroke, line break every 80", baseKey, nullptr, 0, nullptr);
    window.place(notebook + 1, line);
    const double open = window.openMs(spaces ? 3 : 1);
    row("open the one-line note", open, "baseline", baseOpen, spaces ? nullptr : "1000 ms, 3x");
    row("keystroke in the middle of the line", window.keyMs(5, 0.5), "baseline", baseKey, "50 ms");
    row("keystroke at the end of the line", window.keyMs(5, 1.0), "baseline", baseKey, "50 ms");
}

void benchOrdinary(Window &window)
{
    std::printf("ordinary note of 8 MB, short lines:\n");
    const QString path = window.place(2, ordinaryLines(8'000'000));
    const double read = medianMs(
        5, [] {}, [&] { (void)NoteCodec::read(path); });
    row("NoteCodec::read (baseline)", read, nullptr, 0, nullptr);
    row("click to text shown", window.openMs(5), "read", read, "1000 ms");
    row("click to the whole note in", window.openMs(5, true), "read", read, nullptr);
    row("  meanwhile, longest event-loop turn", window.m_longestTurnMs, nullptr, 0, nullptr);
    for (const double where : {0.0, 0.5, 1.0}) {
        const QByteArray what = "keystroke at " + QByteArray::number(int(where * 100)) + " %";
        row(what.constData(), window.keyMs(5, where), nullptr, 0, "20 ms");
    }
}

// Counts paints, so a load is timed until the tree has shown its result.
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

void benchTags(const QString &base)
{
    std::printf("tag file with one 1 MB line:\n");
    const QByteArray line = lineBytes(1'000'000, false);
    const QString longPath = base + QStringLiteral("/long.txt");
    const QString brokenPath = base + QStringLiteral("/broken.txt");
    writeFile(longPath, line);
    writeFile(brokenPath, brokenEvery80(line));
    TagTree tree;
    tree.resize(300, 600);
    tree.setEnabled(true);
    tree.show();
    (void)QTest::qWaitForWindowExposed(&tree);
    PaintCounter counter;
    tree.viewport()->installEventFilter(&counter);
    auto loadMs = [&](const QString &path) {
        return medianMs(
            3, [&] { counter.paints = 0; },
            [&] {
                tree.loadFile(path);
                while (counter.paints == 0)
                    QApplication::processEvents();
            });
    };
    const double broken = loadMs(brokenPath);
    row("load 80-character tags (baseline)", broken, nullptr, 0, nullptr);
    const double whole = loadMs(longPath);
    row("load the one-line file until painted", whole, "baseline", broken, "1000 ms");
    const QModelIndex first = tree.model()->index(0, 0);
    tree.setCurrentIndex(first);
    qsizetype tipHolds = 0;
    const double tip = medianMs(
        3,
        [] {
            QToolTip::hideText();
            LongToolTip::hideText();
        },
        [&] {
            const QPoint at = tree.visualRect(first).center();
            QHelpEvent help(QEvent::ToolTip, at, tree.viewport()->mapToGlobal(at));
            QApplication::sendEvent(tree.viewport(), &help);
            QApplication::processEvents();
            tipHolds = LongToolTip::shownText().size();
        });
    row("tooltip on the long tag, shown", tip, nullptr, 0, "1000 ms");
    std::printf("  text the tooltip holds: %lld characters\n", static_cast<long long>(tipHolds));
    const qsizetype inserted = tree.selectedTagText().size();
    std::printf("  tag text handed out for insertion: %lld characters\n",
                static_cast<long long>(inserted));
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QStringList wanted;
    qsizetype solidBytes = 2'000'000;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg == QStringLiteral("--solid-bytes") && i + 1 < argc)
            solidBytes = QByteArray(argv[++i]).toLongLong();
        else
            wanted.append(arg);
    }
    auto want = [&](const char *name) {
        return wanted.isEmpty() || wanted.contains(QLatin1String(name));
    };
    FakeServices services;
    QTemporaryDir base;
    QDir::setCurrent(base.path());
    {
        Window window(base.path());
        if (want("solid"))
            benchOneLine(window, solidBytes, false, 3);
        if (want("spaced"))
            benchOneLine(window, 200'000, true, 5);
        if (want("ordinary"))
            benchOrdinary(window);
    }
    if (want("tags"))
        benchTags(base.path());
    if (!services.errors.isEmpty() || !services.messages.isEmpty())
        std::printf("unexpected boxes: %s\n",
                    qPrintable((services.errors + services.messages).join(QLatin1Char('|'))));
    return 0;
}
