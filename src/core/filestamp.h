#pragma once

#include <QString>

struct stat;

// What a file looked like on disk when we last read or wrote it, so that a later save can
// tell whether another program has changed it since, at the cost of one stat() and without
// reading the file again.
//
// A file counts as unchanged only while it is the same inode on the same device with the
// same size, modification time and status-change time (both to the nanosecond). Replacing
// the file (editors and our own saves write a new file and rename it) changes the inode; an
// in-place rewrite changes the modification time; restoring the old modification time
// afterwards (touch -r, rsync -t, unpacking an archive) still moves the status-change time,
// which no program can set. A chmod or a new hard link also moves it, so those report a
// change too: a false alarm costs a question, a missed change costs the other program's text.
// The times come from the kernel's coarse clock (a few milliseconds on ext4), so a rewrite of
// the same size within that tick of our own stat is the one change this cannot see.
class FileStamp
{
public:
    // The null stamp: the state of a file that does not exist (or cannot be examined).
    FileStamp() = default;

    // The file at path as it is now, following symbolic links; null when there is none.
    static FileStamp of(const QString &path);
    // From a stat() or fstat() result, for readers that already have one.
    static FileStamp fromStat(const struct stat &st);

    bool isNull() const { return m_size < 0; }

    friend bool operator==(const FileStamp &, const FileStamp &) = default;

private:
    quint64 m_device = 0;
    quint64 m_inode = 0;
    qint64 m_size = -1;
    qint64 m_modifiedNs = 0;
    qint64 m_statusChangedNs = 0;
};

// True when the file at path is no longer the one the stamp was taken of: replaced,
// rewritten, truncated, re-timed or deleted. A null stamp matches a missing file only.
bool changedSince(const QString &path, const FileStamp &stamp);
