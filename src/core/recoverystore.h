#pragma once

#include "core/fileio.h"

#include <QByteArray>
#include <QList>
#include <QString>

// Copies of note text that has not been written yet, kept in a folder of the program's own
// (under Folders::statePath()) so that typed text outlives a crash, a kill or a power cut.
// Each running program keeps at most one copy, in a file of its own beside a lock file it
// holds for its whole life; a copy whose program is gone is given back at the next start.
class RecoveryStore
{
public:
    // A copy: the note it belongs to and the bytes its file would hold.
    struct Copy
    {
        QString notePath; // the note's file, absolute
        QString notebook; // the notebook folder's name ("01" .. "10")
        QString name;     // the note name, as the note list shows it
        QByteArray bytes;
    };

    // What became of one copy left by an earlier run.
    struct Recovered
    {
        QString name;
        QString notebook;
        QString placedAt; // the new note file; empty when the copy could not be placed
        QString keptAt;   // the copy, when it stays in the store
    };

    // The store in folder (created on the first write, private to the user).
    explicit RecoveryStore(QString folder);
    ~RecoveryStore();
    RecoveryStore(const RecoveryStore &) = delete;
    RecoveryStore &operator=(const RecoveryStore &) = delete;

    // The folder under the state folder where the copies live.
    static QString defaultFolder();

    // Replaces this program's copy: the old copy or the new one survives, whatever happens.
    // False when the store cannot be written (folder not writable, disk full); the note's own
    // saves do not depend on it. Not for concurrent calls.
    bool write(const Copy &copy);
    // Removes this program's copy, if any.
    void remove();

    // The copy's file format, apart from the file handling.
    static QByteArray encode(const Copy &copy);
    // False for anything not written by encode() in full (a foreign or damaged file).
    static bool decode(const QByteArray &file, Copy *copy);

    // Gives back every copy in folder whose program is no longer running. A copy that equals
    // its note on disk is removed quietly; any other becomes a new note "name (recovered).txt"
    // beside its note (never replacing a file), or, when that notebook folder is gone, in the
    // notebook of the same name under fallbackBase. Files that are not copies are left alone.
    static QList<Recovered> recoverLeftovers(const QString &folder, const QString &fallbackBase);

    // The message that tells the user which notes were given back and where.
    static QString describe(const QList<Recovered> &recovered);

    // Creates a new file in folder named after name, "(recovered)" and ".txt", with the next
    // free number when that name is taken, holding bytes. Returns its path; empty on failure.
    static QString placeBeside(const QString &folder, const QString &name, const QByteArray &bytes);

private:
    bool claim();

    QString m_folder;
    QString m_copyPath;
    QString m_lockPath;
    FileIo::Fd m_lock;
    bool m_written = false;
};
