#pragma once

#include "core/fileio.h"

#include <QByteArray>
#include <QList>
#include <QString>

// Copies of note text that has not been written yet, kept in a folder of the program's own
// (under Folders::statePath()) so that typed text outlives a crash, a kill or a power cut.
// Each running program keeps at most one copy, in a file of its own beside a lock file it
// holds for its whole life; a copy whose program is gone is given back at the next start.
//
// Nothing in the store is trusted: the store folder and the folder holding it are used only
// when they are real folders (not links) of the user's, closed to everybody else; every file
// in them is opened through the folder's descriptor without following links, created new and
// private, and read only when it is a regular file of the user's no larger than a note can be.
// A copy names its note, but a note is given back only into the notebook of that number under
// the current base folder, whatever path the copy holds.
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

    // The store in folder (created on the first write, private to the user, as is the folder
    // holding it when that is created too).
    explicit RecoveryStore(QString folder);
    ~RecoveryStore();
    RecoveryStore(const RecoveryStore &) = delete;
    RecoveryStore &operator=(const RecoveryStore &) = delete;

    // The folder under the state folder where the copies live.
    static QString defaultFolder();

    // Replaces this program's copy: the old copy or the new one survives, whatever happens.
    // False when the store cannot be written (folder not writable or not safe, disk full); the
    // note's own saves do not depend on it. Not for concurrent calls.
    bool write(const Copy &copy);
    // Why the store's folder is not used, once that has been found; empty otherwise.
    QString refusal() const { return m_refusal; }
    // Removes this program's copy, if any.
    void remove();

    // The copy's file format, apart from the file handling.
    static QByteArray encode(const Copy &copy);
    // False for anything not written by encode() in full (a foreign or damaged file).
    static bool decode(const QByteArray &file, Copy *copy);

    // Gives back every copy in folder whose program is no longer running. A copy that equals
    // its note in base's notebook of the copy's number is removed quietly; any other becomes a
    // new note "name (recovered).txt" in that notebook (never replacing a file, and only once:
    // a recovery cut short by a kill and run again finds the note it already made). Files that
    // are not copies are left alone. `refusal`, when given, receives why the folder is not
    // used, if it is not.
    static QList<Recovered> recoverLeftovers(const QString &folder, const QString &base,
                                             QString *refusal = nullptr);

    // The message that tells the user which notes were given back and where, and why the
    // store is not used when it is not.
    static QString describe(const QList<Recovered> &recovered, const QString &refusal = {});

    // Creates a new note in folder named after name, "(recovered)" and ".txt", with the next
    // free number when that name is taken, holding bytes, with the mode a new note gets there.
    // A note of such a name already holding exactly bytes is taken as the one made before.
    // `id` names the temporary file, so that one left by an interrupted run is found again.
    // Returns its path; empty on failure.
    static QString placeBeside(const QString &folder, const QString &name, const QByteArray &bytes,
                               const QString &id = QStringLiteral("copy"));

private:
    bool claim();

    QString m_folder;
    QString m_id;
    FileIo::Fd m_folderFd;
    FileIo::Fd m_lock;
    QString m_refusal;
    bool m_written = false;
};
