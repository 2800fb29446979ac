#pragma once

#include "app/form1.h"
#include "fakeservices.h"
#include "notes/filelistview.h"
#include "notes/noteeditor.h"
#include "scopedenv.h"
#include "tags/tagtree.h"
#include "testfiles.h"
#include "widgets/panel.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <memory>

// A main window started in a fresh base folder of its own, with the desktop replaced by
// FakeServices and the configuration folders redirected by Qt's test mode into a home of the
// fixture's own: the window reads and writes the settings file, and one test's settings must
// not become the next test's start-up.
struct FormFixture
{
    QTemporaryDir base;
    QTemporaryDir home;
    ScopedEnv homeEnv{"HOME", QFile::encodeName(home.path())};
    // The recovery store too: a copy left by one test must not be given back in the next.
    ScopedEnv stateEnv{"XDG_STATE_HOME", QFile::encodeName(home.filePath(QStringLiteral("state")))};
    FakeServices services;
    std::unique_ptr<TForm1> form;

    FormFixture() { QStandardPaths::setTestModeEnabled(true); }
    ~FormFixture()
    {
        form.reset();
        QDir::setCurrent(QDir::tempPath());
    }

    QString path(const QString &relative) const { return base.filePath(relative); }

    void write(const QString &relative, const QByteArray &bytes) const
    {
        QDir().mkpath(QFileInfo(path(relative)).absolutePath());
        if (!writeFile(path(relative), bytes))
            qFatal("cannot write fixture file %s", qPrintable(relative));
    }

    QByteArray read(const QString &relative) const { return readFile(path(relative)); }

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

// A started main window with helpers that act on it the way a user does: clicking a note in
// the list, typing into the editor, moving the focus away.
struct NotesFixture : FormFixture
{
    TForm1 *w = nullptr;

    NotesFixture() { w = &start(); }

    NoteEditor *editor() const { return w->Memo; }

    int rowOf(const QString &caption) const
    {
        const auto &entries = w->FileListBox->entries();
        for (int row = 0; row < entries.size(); ++row) {
            if (entries.at(row).caption() == caption)
                return row;
        }
        qFatal("no entry %s", qPrintable(caption));
    }

    // A left click on the entry, through the window system: the list takes the focus first.
    void click(const QString &caption) const
    {
        FileListView *list = w->FileListBox;
        const QRect r = list->visualRect(list->model()->index(rowOf(caption), 0));
        QSignalSpy picks(list, &FileListView::picked);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
        if (picks.size() != 1)
            qFatal("the click on %s picked nothing", qPrintable(caption));
    }

    // Selects an entry without picking it, as a right click does.
    void select(const QString &caption) const
    {
        FileListView *list = w->FileListBox;
        list->selectionModel()->setCurrentIndex(list->model()->index(rowOf(caption), 0),
                                                QItemSelectionModel::ClearAndSelect);
    }

    // Puts the caret at the end of the editor and types there.
    void type(const QString &keys) const
    {
        w->Memo->setFocus(Qt::MouseFocusReason);
        w->Memo->moveCursor(QTextCursor::End);
        for (const QChar c : keys) {
            if (c == QLatin1Char('\n'))
                QTest::keyClick(w->Memo, Qt::Key_Return);
            else
                QTest::keyClicks(w->Memo, QString(c));
        }
    }

    void leaveEditor() const { w->FileListBox->setFocus(Qt::TabFocusReason); }

    bool saveItemsEnabled() const
    {
        if (w->SaveFile->isEnabled() != w->MemoSave->isEnabled())
            qFatal("the two Save items disagree");
        return w->MemoSave->isEnabled();
    }

    QStringList listed() const
    {
        QStringList result;
        for (const Listing::Entry &e : w->FileListBox->entries())
            result << e.caption();
        return result;
    }
};
