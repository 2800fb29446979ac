#pragma once

#include "app/form1.h"
#include "fakeservices.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// A main window started in a fresh base folder of its own, with the desktop replaced by
// FakeServices and the configuration folders redirected by Qt's test mode into a home of the
// fixture's own: the window reads and writes the settings file, and one test's settings must
// not become the next test's start-up.
struct FormFixture
{
    QTemporaryDir base;
    QTemporaryDir home;
    QByteArray oldHome = qgetenv("HOME");
    FakeServices services;
    std::unique_ptr<TForm1> form;

    FormFixture()
    {
        qputenv("HOME", QFile::encodeName(home.path()));
        QStandardPaths::setTestModeEnabled(true);
    }
    ~FormFixture()
    {
        form.reset();
        QDir::setCurrent(QDir::tempPath());
        qputenv("HOME", oldHome);
    }

    QString path(const QString &relative) const { return base.filePath(relative); }

    void write(const QString &relative, const QByteArray &bytes) const
    {
        QDir().mkpath(QFileInfo(path(relative)).absolutePath());
        QFile f(path(relative));
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            qFatal("cannot write fixture file %s", qPrintable(relative));
    }

    QByteArray read(const QString &relative) const
    {
        QFile f(path(relative));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Creates the window (as the program's entry does) without showing it.
    TForm1 &create()
    {
        QDir::setCurrent(base.path());
        form = std::make_unique<TForm1>();
        return *form;
    }

    // Creates and shows it, as at start-up, and waits until it is active.
    TForm1 &start()
    {
        create();
        form->show();
        QApplication::setActiveWindow(form.get());
        if (!QTest::qWaitForWindowActive(form.get()))
            qWarning("main window did not become active");
        return *form;
    }

    template <typename T> T *control(const char *name) const
    {
        T *w = form->findChild<T *>(QLatin1String(name));
        if (!w)
            qFatal("no control named %s", name);
        return w;
    }
};
