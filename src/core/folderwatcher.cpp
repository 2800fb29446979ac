/*
 * Collects inotify events for a set of folders and reports them in batches. Input on the
 * descriptor leads to readEvents, which sorts it into m_pending and restarts the quiet timer; when
 * that fires, deliver emits the batch and begins an empty one. flush takes the same two steps
 * without waiting. m_folderOf ties the kernel's watch descriptors to folder paths, and an event
 * whose descriptor it lacks is dropped. Without an inotify descriptor, setFolders and flush do
 * nothing.
 */
#include "core/folderwatcher.h"

#include "core/fspath.h"

#include <QSocketNotifier>

#include <cerrno>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

// Everything that changes which notes a folder holds or what one of them says; IN_MODIFY
// as well as IN_CLOSE_WRITE so that a program that keeps a note open while it writes is seen.
constexpr uint32_t FolderMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY |
                                IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF |
                                IN_ONLYDIR | IN_EXCL_UNLINK;

} // namespace

FolderWatcher::FolderWatcher(QObject *parent) : QObject(parent)
{
    m_fd = FileIo::Fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (m_fd) {
        m_notifier = new QSocketNotifier(m_fd.get(), QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, &FolderWatcher::readEvents);
    }
    m_quiet.setSingleShot(true);
    connect(&m_quiet, &QTimer::timeout, this, &FolderWatcher::deliver);
}

FolderWatcher::~FolderWatcher() = default;

QStringList FolderWatcher::folders() const
{
    return m_folderOf.values();
}

bool FolderWatcher::isWatching(const QString &folder) const
{
    for (const QString &watched : m_folderOf) {
        if (watched == folder)
            return true;
    }
    return false;
}

void FolderWatcher::setFolders(const QStringList &wanted)
{
    if (!m_fd)
        return;
    for (auto it = m_folderOf.begin(); it != m_folderOf.end();) {
        // The kernel answers a removed watch with IN_IGNORED; as the entry is erased here,
        // readEvents finds no folder for that event and reports nothing.
        if (!wanted.contains(it.value())) {
            ::inotify_rm_watch(m_fd.get(), it.key());
            it = m_folderOf.erase(it);
        } else {
            ++it;
        }
    }
    for (const QString &folder : wanted) {
        if (folder.isEmpty() || isWatching(folder))
            continue;
        const int wd =
            ::inotify_add_watch(m_fd.get(), FsPath::native(folder).constData(), FolderMask);
        // The same folder under two spellings shares one watch: the first spelling reports.
        if (wd >= 0 && !m_folderOf.contains(wd))
            m_folderOf.insert(wd, folder);
    }
}

void FolderWatcher::readEvents()
{
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
        // The descriptor is non-blocking, so read fails once the queue is drained instead of
        // hanging; flush depends on this when nothing is waiting.
        const ssize_t got = ::read(m_fd.get(), buffer, sizeof buffer);
        if (got <= 0)
            break;
        for (ssize_t at = 0; at < got;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
            at += ssize_t(sizeof(inotify_event) + event->len);
            // An overflow event has the watch descriptor -1, so it must be handled before the
            // lookup below would discard it.
            if (event->mask & IN_Q_OVERFLOW) {
                m_pending.overflowed = true;
                continue;
            }
            const auto folder = m_folderOf.constFind(event->wd);
            if (folder == m_folderOf.cend())
                continue;
            m_pending.folders.insert(*folder);
            if (event->mask & IN_IGNORED) {
                // The folder itself went away; setFolders watches it again once it is back.
                m_pending.unnamed.insert(*folder);
                m_folderOf.erase(folder);
                continue;
            }
            if (event->len == 0) {
                m_pending.unnamed.insert(*folder);
                continue;
            }
            // The kernel pads the name with null bytes and counts them in len, hence the length up
            // to the first null.
            const QString name =
                FsPath::fromNative(QByteArrayView(event->name, qstrlen(event->name)));
            m_pending.names[*folder].insert(name);
            if (!(event->mask & (IN_MOVED_FROM | IN_MOVED_TO)))
                continue;
            const QString path = *folder + name;
            if (event->mask & IN_MOVED_FROM) {
                // Both halves of a rename carry the same cookie. If the old place is not watched,
                // take() gives an empty string and the file counts only as a changed name.
                m_movedFrom.insert(event->cookie, path);
            } else if (const QString from = m_movedFrom.take(event->cookie); !from.isEmpty()) {
                m_pending.renames.append({from, path});
            }
        }
    }
    if (m_pending.isEmpty())
        return;
    if (!m_quiet.isActive()) {
        m_firstPending.start();
        const bool burstGoesOn = m_sinceReport.isValid() && m_sinceReport.elapsed() < BurstGapMs;
        m_longestWait = burstGoesOn ? BurstMaxDelayMs : MaxDelayMs;
        m_quiet.start(QuietMs);
    } else {
        // Each new change restarts the quiet wait, but never past the limit: with a limit of 150
        // ms, a change 140 ms after the first waits 10 ms, not 30.
        const qint64 left = m_longestWait - m_firstPending.elapsed();
        m_quiet.start(int(std::clamp<qint64>(left, 0, QuietMs)));
    }
}

void FolderWatcher::flush()
{
    if (!m_fd)
        return;
    readEvents();
    if (!m_pending.isEmpty())
        deliver();
}

void FolderWatcher::deliver()
{
    m_quiet.stop();
    // A rename whose second half has not come is a move out of the watched folders.
    m_movedFrom.clear();
    // The batch is detached before the signal, so a slot that calls flush() starts from an empty
    // one and cannot report these changes twice.
    Changes changes = std::move(m_pending);
    m_pending = {};
    if (!changes.isEmpty()) {
        emit changed(changes);
        m_sinceReport.start();
    }
}
