// Re-listing a notebook of 10,000 and 100,000 notes, against the least any listing must do:
// read the names and sort them case-insensitively, in the same process and run.
#include "core/listing.h"
#include "directoryread.h"
#include "notes/filelistview.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <dirent.h>
#include <functional>
#include <vector>

static double medianMs(int runs, const std::function<void()> &work)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        work();
        times.push_back(t.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::printf("%-8s %12s %12s %12s %10s %10s\n", "notes", "baseline ms", "listing ms",
                "relist ms", "list/base", "view/base");
    for (const int count : {10000, 100000}) {
        QTemporaryDir dir;
        const QString folder = dir.path() + QLatin1Char('/');
        for (int i = 0; i < count; ++i) {
            // Mixed case so the order really has to fold case.
            QFile f(folder +
                    QStringLiteral("%1Note %2.txt").arg(QLatin1String(i % 2 ? "a" : "B")).arg(i));
            f.open(QIODevice::WriteOnly);
        }
        FileListView view;
        view.resize(400, 600);
        view.show();
        const int runs = 7;
        const double base = medianMs(runs, [&] { (void)readAndSortNames(folder); });
        const double listing =
            medianMs(runs, [&] { (void)Listing::listFolder(folder, QStringLiteral("*.txt")); });
        const double relist = medianMs(runs, [&] {
            view.setDirectory(folder);
            view.doItemsLayout(); // the layout a repaint would need
        });
        std::printf("%-8d %12.1f %12.1f %12.1f %10.2f %10.2f\n", count, base, listing, relist,
                    listing / base, relist / base);
    }
    return 0;
}
