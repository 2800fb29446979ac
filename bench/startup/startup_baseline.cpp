// The least a window like ours can be: a ten-button toolbar, a list and a plain-text editor,
// with the list filled the way any note list must be (the folder's .txt names, read and
// sorted case-insensitively). The start-up driver compares the real program with this.
#include <QApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QListView>
#include <QPlainTextEdit>
#include <QStringListModel>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <dirent.h>

static QStringList noteNames(const QString &folder)
{
    QStringList names;
    DIR *dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return names;
    while (const dirent *d = ::readdir(dir)) {
        const QString name = QFile::decodeName(d->d_name);
        if (name.endsWith(QLatin1String(".txt"), Qt::CaseInsensitive))
            names.append(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    return names;
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Baseline"));
    auto *layout = new QVBoxLayout(&window);
    auto *toolbar = new QToolBar(&window);
    for (int n = 1; n <= 10; ++n)
        toolbar->addAction(QString::number(n));
    layout->addWidget(toolbar);
    auto *row = new QHBoxLayout;
    auto *list = new QListView(&window);
    auto *model = new QStringListModel(&window);
    model->setStringList(noteNames(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString()));
    list->setUniformItemSizes(true); // one line of text per name: no per-row measuring
    list->setModel(model);
    row->addWidget(list, 1);
    row->addWidget(new QPlainTextEdit(&window), 3);
    layout->addLayout(row);
    window.resize(600, 400);
    window.show();
    return app.exec();
}
