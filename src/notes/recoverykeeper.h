#pragma once

#include "core/recoverystore.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

class NoteDocument;
class QTextDocument;
class RecoveryWriter;

// Keeps a copy of the editor's unsaved text in the recovery store, so that no more than the
// last second or two of typing is lost whatever ends the program. The copy is taken once
// typing pauses (and at least every two seconds while it goes on), read from the editor in
// slices between events and encoded and written on a thread of its own: a keystroke never
// waits for it, however large the note.
class RecoveryKeeper : public QObject
{
    Q_OBJECT
public:
    // Which note the editor's text belongs to, asked when a copy is about to be written.
    struct Note
    {
        QString path;
        QString notebook;
        QString name;
    };
    using NoteOfEditor = std::function<Note()>;

    RecoveryKeeper(NoteDocument *openNote, NoteOfEditor note, QString storeFolder,
                   QObject *parent = nullptr);
    ~RecoveryKeeper() override;

    // The editor's text changed and is not written: a copy is due.
    void edited();
    // The text was written, or the user let the changes go: the copy goes.
    void settled();
    // Brings the copy up to date now, before the program ends: the current text when it is
    // unsaved, no copy when it is not. Returns once the store is written.
    void flush();

    // Off: no copies are made (for measuring what they cost).
    void setEnabled(bool enabled);
    bool hasUnsavedText() const { return m_unsaved; }

private:
    void takeSlice();
    void documentChanged(int position);
    void stopSnapshot();
    void hand(QString text);

    NoteDocument *m_openNote;
    NoteOfEditor m_note;
    QString m_storeFolder;
    std::unique_ptr<RecoveryWriter> m_writer;
    QTimer m_pause;  // typing paused long enough
    QTimer m_slicer; // the next slice of a snapshot
    QElapsedTimer m_firstUnsavedEdit;
    bool m_enabled = true;
    bool m_unsaved = false;
    bool m_pending = false; // edits since the last copy
    // The snapshot being read: the document, its text up to the next block to read.
    QTextDocument *m_document = nullptr;
    QMetaObject::Connection m_watch;
    QString m_text;
    int m_nextBlock = -1;
    bool m_cuts = false; // a long line's pieces were read, joined by NULs
};
