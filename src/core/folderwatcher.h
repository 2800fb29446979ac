#pragma once

#include "core/fileio.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

class QSocketNotifier;

// Tells what other programs did in a few folders (a sync engine receiving notes, git checking
// out a branch, another editor saving), through inotify: the kernel wakes us only when
// something happens there, so an idle program takes no processor time. A burst of changes
// (a sync of thousands of files) arrives as one report once the folders have been quiet for
// a moment, or at the latest MaxDelayMs after its first change.
class FolderWatcher : public QObject
{
    Q_OBJECT
public:
    // One report. Folders are given as they were set: full paths ending in "/".
    struct Changes
    {
        QSet<QString> folders;                  // folders in which something changed
        QList<QPair<QString, QString>> renames; // full paths, old -> new, both in watched folders
        // By folder, the names of the files created, deleted, moved in or out, or written there:
        // a list brings just those in step instead of reading the whole folder again.
        QHash<QString, QSet<QString>> names;
        // Folders with a change the kernel named no file for (the folder itself moved, deleted
        // or changed): only reading them again tells what they hold.
        QSet<QString> unnamed;
        bool overflowed = false; // the kernel dropped events: take every folder as changed
        bool touches(const QString &folder) const { return overflowed || folders.contains(folder); }
        // Whether names holds everything that changed in the folder.
        bool named(const QString &folder) const { return !overflowed && !unnamed.contains(folder); }
        bool isEmpty() const { return folders.isEmpty() && !overflowed; }
    };

    static constexpr int QuietMs = 30;
    static constexpr int MaxDelayMs = 150;
    // A burst that goes on after a report (changes coming within BurstGapMs of it) is reported
    // again once it pauses, or at the latest BurstMaxDelayMs after its first change since: each
    // report has the window update its lists (a large one's again), and over a sync of
    // thousands of files that work would otherwise come back every MaxDelayMs.
    static constexpr int BurstGapMs = 1000;
    static constexpr int BurstMaxDelayMs = 2000;

    explicit FolderWatcher(QObject *parent = nullptr);
    ~FolderWatcher() override;

    // Watches exactly these folders (each ending in "/"); missing ones are skipped, and a
    // folder that comes back is watched again at the next call.
    void setFolders(const QStringList &folders);
    QStringList folders() const;
    bool isWatching(const QString &folder) const;

    // Reports what has happened so far at once, without waiting for the quiet moment: a save
    // must know of a rename or a change that landed just before it.
    void flush();

signals:
    void changed(const FolderWatcher::Changes &changes);

private:
    void readEvents();
    void deliver();

    FileIo::Fd m_fd;
    QSocketNotifier *m_notifier = nullptr;
    QHash<int, QString> m_folderOf; // watch descriptor -> folder
    Changes m_pending;
    // The first half of a rename, by the kernel's cookie, until its second half arrives.
    QHash<quint32, QString> m_movedFrom;
    QTimer m_quiet;
    QElapsedTimer m_firstPending;
    int m_longestWait = MaxDelayMs; // for the changes pending now
    QElapsedTimer m_sinceReport;    // from the end of the last report
};
