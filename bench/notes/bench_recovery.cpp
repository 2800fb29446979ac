// Keystroke latency with the recovery copies on, against the same typing with them off, in a
// 8 MB note and in a small one, in the real window. Keys come on a schedule (bursts longer
// than the longest wait for a copy, then pauses in which copies are taken), and a key's
// latency runs from the moment it was due to the moment the editor has shown it: time spent
// waiting for a slice of a copy being read counts. Runs alternate off and on.
#include "app/form1.h"
#include "core/recoverystore.h"
#include "fakeservices.h"
#include "notes/filelistview.h"
#include "notes/noteeditor.h"
#include "notes/recoverykeeper.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int Bursts = 2;
constexpr int KeysPerBurst = 25;
constexpr int KeyIntervalMs = 100; // 10 keys a second: a fast typist
constexpr int PauseMs = 1200;
constexpr int Rounds = 4; // off, on, off, on, ...: the machine drifts less between the two

void waitUntil(const QElapsedTimer &clock, qint64 dueNs)
{
    const qint64 left = dueNs - clock.nsecsElapsed();
    if (left <= 0)
        return;
    QEventLoop loop;
    QTimer::singleShot(int(left / 1'000'000), Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// Latencies in ms of one typing session at the start of the open note.
std::vector<double> typeSession(TForm1 &form)
{
    NoteEditor *editor = form.Memo;
    editor->setFocus(Qt::MouseFocusReason);
    editor->moveCursor(QTextCursor::Start);
    std::vector<double> latencies;
    QElapsedTimer clock;
    clock.start();
    qint64 due = 0;
    for (int burst = 0; burst < Bursts; ++burst) {
        for (int key = 0; key < KeysPerBurst; ++key) {
            waitUntil(clock, due);
            QTest::keyClick(editor, Qt::Key_X);
            editor->repaint();
            latencies.push_back((clock.nsecsElapsed() - due) / 1e6);
            due += KeyIntervalMs * 1'000'000LL;
        }
        due += PauseMs * 1'000'000LL;
    }
    waitUntil(clock, due);
    return latencies;
}

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size())))];
}

void openNote(TForm1 &form, const QString &caption)
{
    FileListView *list = form.FileListBox;
    const auto &entries = list->entries();
    for (int row = 0; row < entries.size(); ++row) {
        if (entries.at(row).caption() != caption)
            continue;
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualRect(list->model()->index(row, 0)).center());
        return;
    }
    qFatal("no note %s", qPrintable(caption));
}

void benchNote(TForm1 &form, const QString &caption, const char *label)
{
    openNote(form, caption);
    std::vector<double> off, on;
    for (int round = 0; round < Rounds; ++round) {
        for (const bool enabled : {false, true}) {
            form.recovery()->setEnabled(enabled);
            const std::vector<double> session = typeSession(form);
            // The pause after the last burst is long enough for a copy: make sure one was
            // made, or "on" measured nothing.
            const bool copied = !QDir(RecoveryStore::defaultFolder())
                                     .entryList({QStringLiteral("*.copy")})
                                     .isEmpty();
            if (copied != enabled)
                qFatal("copies %s while the store was %s", copied ? "made" : "missing",
                       enabled ? "on" : "off");
            (enabled ? on : off).insert((enabled ? on : off).end(), session.begin(), session.end());
            // Written, so the next session starts from a note without edits.
            form.SaveFile->trigger();
        }
    }
    const double offMedian = percentile(off, 0.5), onMedian = percentile(on, 0.5);
    const double off95 = percentile(off, 0.95), on95 = percentile(on, 0.95);
    const double offMax = percentile(off, 1.0), onMax = percentile(on, 1.0);
    std::printf("%s, %zu keys each:\n", label, on.size());
    std::printf("  median  off %7.2f ms  on %7.2f ms  (%.2fx)\n", offMedian, onMedian,
                onMedian / offMedian);
    std::printf("  95th    off %7.2f ms  on %7.2f ms  (%.2fx)\n", off95, on95, on95 / off95);
    std::printf("  slowest off %7.2f ms  on %7.2f ms  (%.2fx)\n", offMax, onMax, onMax / offMax);
    std::fflush(stdout);
}

void writeNote(const QString &path, qsizetype size)
{
    const QByteArray line = "The quick brown fox jumps over the lazy dog, again and again.\r\n";
    QByteArray bytes;
    bytes.reserve(size + line.size());
    while (bytes.size() < size)
        bytes += line;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

} // namespace

int main(int argc, char **argv)
{
    // A home of its own: no settings of the user's are read, no copies go to the real store.
    QTemporaryDir base;
    qputenv("HOME", QFile::encodeName(base.filePath(QStringLiteral("home"))));
    qputenv("XDG_STATE_HOME", QFile::encodeName(base.filePath(QStringLiteral("state"))));
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    FakeServices services;
    QDir::setCurrent(base.path());
    QDir().mkpath(base.filePath(QStringLiteral("01")));
    writeNote(base.filePath(QStringLiteral("01/big.txt")), 8'000'000);
    writeNote(base.filePath(QStringLiteral("01/small.txt")), 2'000);
    TForm1 form;
    form.resize(800, 600);
    form.show();
    QApplication::setActiveWindow(&form);
    (void)QTest::qWaitForWindowActive(&form);
    benchNote(form, QStringLiteral("small"), "Small note (2 KB)");
    benchNote(form, QStringLiteral("big"), "8 MB note of short lines");
    if (!services.errors.isEmpty() || !services.messages.isEmpty())
        std::printf("unexpected boxes: %s\n",
                    qPrintable((services.errors + services.messages).join(QLatin1Char('|'))));
    return 0;
}
