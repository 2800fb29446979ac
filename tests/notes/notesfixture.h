#pragma once

#include "app/panel.h"
#include "formfixture.h"
#include "tags/tagtree.h"
#include "notes/filelistview.h"
#include "notes/noteeditor.h"

#include <QAction>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>

// A started main window with helpers that act on it the way a user does: clicking a note in
// the list, typing into the editor, moving the focus away.
struct NotesFixture : FormFixture
{
    TForm1 *w = nullptr;

    NotesFixture() { w = &start(); }

    NoteEditor *editor() const { return w->noteEditor(); }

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

// Makes a file immutable (chattr +i), which stops even root from replacing it; undone when
// the guard goes.
class Immutable
{
public:
    explicit Immutable(QString path) : m_path(std::move(path))
    {
        m_active = QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), m_path}) == 0;
    }
    ~Immutable()
    {
        if (m_active)
            QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), m_path});
    }
    Immutable(const Immutable &) = delete;
    Immutable &operator=(const Immutable &) = delete;
    bool active() const { return m_active; }

private:
    QString m_path;
    bool m_active = false;
};

#define REQUIRE_IMMUTABLE(guard)                                                                   \
    if (!(guard).active())                                                                         \
    QSKIP("chattr +i does not work on this file system")
