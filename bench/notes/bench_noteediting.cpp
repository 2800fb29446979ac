// Opening an 8 MB note from the list and saving it on a focus loss, in the real window,
// against the note codec's own read and write of the same file in the same run: the ratios
// show what the editor and the window add. Also one keystroke into the opened note, and the
// same for a note that is one long line, where the editor's layout of that line dominates.
#include "app/form1.h"
#include "core/notecodec.h"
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
#include <functional>
#include <vector>

static double medianMs(int runs, const std::function<void()> &prepare,
                       const std::function<void()> &work)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        prepare();
        QElapsedTimer t;
        t.start();
        work();
        times.push_back(t.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

static QByteArray noteBytes(qsizetype size, bool lines)
{
    const QByteArray line =
        lines ? "The quick brown fox jumps over the lazy dog, again and again.\r\n"
              : "The quick brown fox jumps over the lazy dog, again and again. ";
    QByteArray bytes;
    bytes.reserve(size + line.size());
    while (bytes.size() < size)
        bytes += line;
    return bytes;
}

static void clickEntry(TForm1 &form, int row)
{
    FileListView *list = form.FileListBox;
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualRect(list->model()->index(row, 0)).center());
    form.Memo->repaint(); // the text shown, not only loaded
}

static void benchNote(TForm1 &form, const QString &base, int notebook, const char *label,
                      qsizetype size, bool lines, int runs)
{
    // The switch writes and closes whatever the previous case left open.
    form.Quil[notebook - 1]->trigger();
    const QString path =
        base + QStringLiteral("/%1/note.txt").arg(notebook, 2, 10, QLatin1Char('0'));
    const QByteArray bytes = noteBytes(size, lines);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write the note");
    f.close();
    form.FileListBox->relist();
    NoteEditor *editor = form.Memo;
    auto closeNote = [&] { editor->clearSilently(); };

    const double read = medianMs(
        runs, [] {}, [&] { (void)NoteCodec::read(path); });
    const QString text = NoteCodec::read(path).text;
    const double write = medianMs(
        runs, [] {}, [&] { NoteCodec::write(path, text); });
    // Opened after the baseline's writes, which the window would take for another program's.
    const double open = medianMs(runs, closeNote, [&] { clickEntry(form, 0); });
    const double reopen = medianMs(
        runs, [] {}, [&] { clickEntry(form, 0); });
    const double save = medianMs(
        runs, [&] { editor->setFocus(Qt::MouseFocusReason); },
        [&] { form.FileListBox->setFocus(Qt::TabFocusReason); });
    const double key = medianMs(
        runs,
        [&] {
            editor->setFocus(Qt::MouseFocusReason);
            editor->moveCursor(QTextCursor::Start);
        },
        [&] {
            QTest::keyClick(editor, Qt::Key_X);
            editor->repaint();
        });
    std::printf("%s (%.1f MB):\n", label, bytes.size() / 1e6);
    std::printf("  NoteCodec::read            %9.1f ms\n", read);
    std::printf("  click to text shown        %9.1f ms  (%.1fx read)\n", open, open / read);
    std::printf("  click on the open note     %9.1f ms  (%.1fx read)\n", reopen, reopen / read);
    std::printf("  NoteCodec::write           %9.1f ms\n", write);
    std::printf("  focus-loss save, unchanged %9.1f ms  (%.1fx write)\n", save, save / write);
    std::printf("  one keystroke at the start %9.1f ms\n", key);
    std::fflush(stdout);
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    FakeServices services;
    QTemporaryDir base;
    QDir::setCurrent(base.path());
    TForm1 form;
    form.resize(800, 600);
    form.show();
    QApplication::setActiveWindow(&form);
    (void)QTest::qWaitForWindowActive(&form);
    benchNote(form, base.path(), 2, "8 MB note of short lines", 8'000'000, true, 5);
    // One long line costs the editor its whole layout on every change; megabytes of it take
    // tens of seconds per keystroke, so the size here only shows the trend.
    benchNote(form, base.path(), 3, "1 MB note of one line", 1'000'000, false, 3);
    if (!services.errors.isEmpty() || !services.messages.isEmpty())
        std::printf("unexpected boxes: %s\n",
                    qPrintable((services.errors + services.messages).join(QLatin1Char('|'))));
    return 0;
}
