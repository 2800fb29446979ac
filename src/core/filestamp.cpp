/*
 * Reduces a stat result to the fields that tell one state of a file from another; changedSince
 * takes a fresh stamp and compares all of them.
 */
#include "core/filestamp.h"

#include "core/fspath.h"

#include <sys/stat.h>

FileStamp FileStamp::of(const QString &path)
{
    struct stat st;
    if (::stat(FsPath::native(path).constData(), &st) != 0)
        return {};
    return fromStat(st);
}

FileStamp FileStamp::fromStat(const struct stat &st)
{
    constexpr qint64 NsPerSecond = 1'000'000'000;
    FileStamp stamp;
    stamp.m_device = st.st_dev;
    stamp.m_inode = st.st_ino;
    stamp.m_size = st.st_size;
    // Seconds and nanoseconds become one count: 5 s and 20 ns give 5'000'000'020.
    stamp.m_modifiedNs = qint64(st.st_mtim.tv_sec) * NsPerSecond + st.st_mtim.tv_nsec;
    stamp.m_statusChangedNs = qint64(st.st_ctim.tv_sec) * NsPerSecond + st.st_ctim.tv_nsec;
    return stamp;
}

bool changedSince(const QString &path, const FileStamp &stamp)
{
    return FileStamp::of(path) != stamp;
}
