#include "notes/recoverykeeper.h"

#include "core/notecodec.h"
#include "notes/linepieces.h"
#include "notes/notedocument.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QThread>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// How long typing must pause before a copy is taken, and the longest a change waits for one
// while typing goes on.
constexpr int PauseMs = 700;
constexpr qint64 LongestWaitMs = 2000;
// A slice of reading the document: short enough that a key pressed meanwhile is not kept
// waiting noticeably.
constexpr qint64 SliceNs = 1'000'000;
// How much text an edit may make the reading go back over (some milliseconds' worth).
constexpr qsizetype RereadLimit = 512 * 1024;

} // namespace

// Encodes and writes copies on a thread of its own. Only the latest request counts: a copy
// that is already out of date when its turn comes is never written, and removing the copy
// after a save wins over an older write still waiting.
class RecoveryWriter
{
public:
    struct Job
    {
        bool remove = false;
        RecoveryStore::Copy copy; // bytes empty; made from text and tail on the thread
        QString text;
        QByteArray tail;
    };

    explicit RecoveryWriter(QString folder) : m_store(std::move(folder))
    {
        m_thread.setObjectName(QStringLiteral("recovery writer"));
        m_thread.start();
        m_context.moveToThread(&m_thread);
        // Encoding and writing a 20 MB copy takes the second CPU for a while; on a busy
        // machine the window's thread goes first. Linux keeps a nice value per thread, and
        // unlike an idle scheduling class this one still gets its turn.
        QMetaObject::invokeMethod(&m_context, [] { ::setpriority(PRIO_PROCESS, ::gettid(), 10); });
    }

    ~RecoveryWriter()
    {
        waitUntilIdle();
        m_thread.quit();
        m_thread.wait();
    }

    void post(Job job)
    {
        std::lock_guard lock(m_mutex);
        m_next = std::move(job);
        if (m_busy)
            return;
        m_busy = true;
        QMetaObject::invokeMethod(&m_context, [this] { run(); });
    }

    void waitUntilIdle()
    {
        std::unique_lock lock(m_mutex);
        m_idle.wait(lock, [this] { return !m_busy; });
    }

private:
    void run()
    {
        for (;;) {
            std::optional<Job> job;
            {
                std::lock_guard lock(m_mutex);
                if (!m_next) {
                    m_busy = false;
                    m_idle.notify_all();
                    return;
                }
                job.swap(m_next);
            }
            if (job->remove) {
                m_store.remove();
            } else {
                job->copy.bytes = NoteCodec::toBytes(job->text, job->tail);
                job->text.clear();
                // A store that cannot be written costs the protection, not the note: the
                // note's own saves go on as before.
                if (!m_store.write(job->copy) && !m_warned) {
                    m_warned = true;
                    if (!m_store.refusal().isEmpty())
                        qWarning("%s", qPrintable(m_store.refusal()));
                    else
                        qWarning("Quillane: cannot keep recovery copies in %s",
                                 qPrintable(RecoveryStore::defaultFolder()));
                }
            }
        }
    }

    RecoveryStore m_store; // used on the thread only
    QThread m_thread;
    QObject m_context; // lives in m_thread
    std::mutex m_mutex;
    std::condition_variable m_idle;
    std::optional<Job> m_next;
    bool m_busy = false;
    bool m_warned = false;
};

RecoveryKeeper::RecoveryKeeper(NoteDocument *openNote, NoteOfEditor note, QString storeFolder,
                               QObject *parent)
    : QObject(parent), m_openNote(openNote), m_note(std::move(note)),
      m_storeFolder(std::move(storeFolder))
{
    m_pause.setSingleShot(true);
    m_slicer.setSingleShot(true);
    m_slicer.setInterval(0);
    connect(&m_pause, &QTimer::timeout, this, [this] {
        // A note still going in holds only part of itself, and the input typed meanwhile
        // waits for the rest: the copy waits too.
        if (m_openNote->isLoading()) {
            m_pause.start(PauseMs);
            return;
        }
        stopSnapshot();
        m_pending = false;
        m_document = m_openNote->document();
        m_text.clear();
        m_text.reserve(m_document->characterCount());
        m_nextBlock = 0;
        m_cuts = false;
        m_watch = connect(m_document, &QTextDocument::contentsChange, this,
                          [this](int position, int, int) { documentChanged(position); });
        takeSlice();
    });
    connect(&m_slicer, &QTimer::timeout, this, [this] { takeSlice(); });
}

RecoveryKeeper::~RecoveryKeeper()
{
    stopSnapshot();
}

void RecoveryKeeper::setEnabled(bool enabled)
{
    m_enabled = enabled;
    if (!enabled) {
        m_pause.stop();
        stopSnapshot();
    }
}

void RecoveryKeeper::edited()
{
    if (!m_enabled)
        return;
    m_unsaved = true;
    if (!m_pending) {
        m_pending = true;
        m_firstUnsavedEdit.start();
    }
    const qint64 left = LongestWaitMs - m_firstUnsavedEdit.elapsed();
    // While a snapshot is being read, its own watch takes in this change.
    if (!m_document)
        m_pause.start(int(std::clamp<qint64>(left, 0, PauseMs)));
}

void RecoveryKeeper::settled()
{
    m_pause.stop();
    stopSnapshot();
    m_pending = false;
    if (!m_unsaved)
        return;
    m_unsaved = false;
    if (m_writer)
        m_writer->post({true, {}, {}, {}});
}

void RecoveryKeeper::flush()
{
    m_pause.stop();
    stopSnapshot();
    if (m_unsaved && m_enabled) {
        m_pending = false;
        hand(m_openNote->text());
    }
    if (m_writer)
        m_writer->waitUntilIdle();
}

void RecoveryKeeper::stopSnapshot()
{
    m_slicer.stop();
    disconnect(m_watch);
    m_document = nullptr;
    m_text = QString();
}

void RecoveryKeeper::documentChanged(int position)
{
    if (position >= m_text.size())
        return;
    // From the block before: an edit can join a piece of a long line to its line or cut it
    // off, which decides the separator read before the changed block.
    QTextBlock block = m_document->findBlock(position);
    if (block.previous().isValid())
        block = block.previous();
    // Typing far behind the read (near the top of a large note) would have the whole read
    // start over at every key: the copy waits for the typing to pause instead, and the keys
    // do not compete with the reading.
    if (m_text.size() - block.position() > RereadLimit) {
        stopSnapshot();
        m_pending = true;
        m_firstUnsavedEdit.start();
        return;
    }
    // Everything before the changed block is still as it was read.
    m_text.truncate(block.position());
    m_nextBlock = block.blockNumber();
}

void RecoveryKeeper::takeSlice()
{
    // The editor shows another document: the note was closed under the snapshot.
    if (!m_document || m_document != m_openNote->document()) {
        stopSnapshot();
        return;
    }
    QElapsedTimer slice;
    slice.start();
    QTextBlock block = m_document->findBlockByNumber(m_nextBlock);
    int read = 0;
    // Each block goes in with its separator, so the text read ends where the next block
    // starts and a change anywhere in a block already read lies before that end. Between the
    // pieces of one long line the separator is no line break: it stands as a NUL, which a
    // note's text never holds, and goes when the read is done.
    while (block.isValid()) {
        m_text += block.text();
        block = block.next();
        const bool cut = block.isValid() && LinePieces::continuesPrevious(block);
        m_text += cut ? QChar(QChar::Null) : QChar(u'\n');
        m_cuts = m_cuts || cut;
        ++m_nextBlock;
        if (++read % 64 == 0 && slice.nsecsElapsed() > SliceNs)
            break;
    }
    if (block.isValid()) {
        m_slicer.start();
        return;
    }
    // Edits made while the slices were read are in the text: the watch re-read what they
    // touched.
    QString text = std::move(m_text);
    text.chop(1); // the last block has no separator
    if (m_cuts)
        text.remove(QChar::Null);
    stopSnapshot();
    m_pending = false;
    hand(std::move(text));
}

void RecoveryKeeper::hand(QString text)
{
    const Note note = m_note();
    if (note.path.isEmpty())
        return;
    if (!m_writer)
        m_writer = std::make_unique<RecoveryWriter>(m_storeFolder);
    m_writer->post({false,
                    {note.path, note.notebook, note.name, {}},
                    std::move(text),
                    m_openNote->origin().tail});
}
