#pragma once

#include "core/folderwatcher.h"
#include "notes/notefollower.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

#include <functional>
#include <memory>

class Form1Ui;
class NoteSaving;
class QLabel;
class QTimer;
class QWidget;

// The window beside other programs (a sync engine, git, another editor): chooses the folders
// to watch, brings the lists, the open note and the tag tree in step with what those programs
// did, and tells the user what became of the open note.
class LiveNotes : public QObject
{
    Q_OBJECT
public:
    // What only the window can do: its handlers' error funnel and the state it keeps on its
    // controls.
    struct Window
    {
        QWidget *widget = nullptr; // parent of the messages
        std::function<void(const std::function<void()> &)> runHandler;
        std::function<void(const QString &name)> showNote;
        std::function<void(const QString &header)> showNoNote;
        std::function<void(bool)> setSaveItems;
    };

    // How long a note's file may be missing before it counts as deleted: git and some editors
    // delete a file and create it anew a moment later.
    static constexpr int GoneGraceMs = 250;

    LiveNotes(Form1Ui &ui, NoteSaving &saving, Window window);
    ~LiveNotes() override;

    FolderWatcher *watcher() const { return m_watcher.get(); }

    // The folders another program may change under us: the listed notebook, the tag folder
    // and the open note's folder.
    void watchFolders();
    // Another program changed the watched folders: the lists show it, the open note follows
    // its file (renamed, changed, deleted) and the tag tree its tag file.
    void FolderChange(const FolderWatcher::Changes &changes);
    // Takes in what other programs did up to now, before the open note is written: a rename
    // is followed and a change merged, so the write neither recreates an old name nor asks
    // about replacing a change.
    void catchUp();

private:
    QString openNotePath() const;
    bool noteOpen() const;
    // Brings the open note in step with its file, following a rename within its folder.
    // `waitForInput`: a change to take in may wait for input held while a large note goes in.
    void followOpenNote(const QList<QPair<QString, QString>> &renames, bool waitIfGone,
                        bool waitForInput = true);
    // The Save items and the word to the user for how a change made elsewhere went in.
    void tellFollowed(const NoteFollower::Result &result);
    void followRename(const QString &from, const QString &to);
    // The open note's file is gone: with no edits the note closes, with edits they are
    // written back under its name.
    void openNoteGone();
    void showNotice(const QString &text);

    Form1Ui &m_ui;
    NoteSaving &m_saving;
    Window m_window;
    std::unique_ptr<FolderWatcher> m_watcher;
    NoteFollower m_follower;
    // A short word that does not ask for an answer (a change from elsewhere merged).
    QLabel *m_notice = nullptr;
    QTimer *m_noticeTimer = nullptr;
};
