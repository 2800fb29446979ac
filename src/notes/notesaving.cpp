/*
 * Puts the open note's text into its file while minding what other programs do to that file.
 * Except in writeAgain(), the file is first compared with the origin kept in the note, and a
 * difference leads to a question, a silent return or a refusal. A save that succeeds gives the
 * note its new origin and the written text as base, so the next comparison starts from this write.
 */
#include "notes/notesaving.h"

#include "core/bytetext.h"
#include "core/failure.h"
#include "core/notecodec.h"
#include "core/notefile.h"
#include "notes/notedocument.h"
#include "widgets/errorbox.h"
#include "widgets/services.h"

NoteSaving::NoteSaving(NoteDocument *note, QWidget *dialogParent)
    : m_note(note), m_dialogParent(dialogParent)
{
}

void NoteSaving::write(const QString &path, const QString &name, bool edited)
{
    // A program that writes the note without pause would hold the save for ever: after a few
    // tries its change is reported as the failure it is.
    constexpr int Tries = 3;
    Open open{path, name, edited};
    // Leaves by return or throw alone. With three tries the callback runs at most twice: the third
    // ChangedMeanwhile goes on to the caller.
    for (int tried = 1;; ++tried) {
        try {
            writeOnce(open.path, open.name, open.edited);
            return;
        } catch (const NoteCodec::ChangedMeanwhile &) {
            if (!m_takeInChange || tried == Tries)
                throw;
            const std::optional<Open> now = m_takeInChange();
            if (!now || !now->edited)
                return; // taken in, and nothing of ours is left unwritten
            open = *now;
        }
    }
}

void NoteSaving::writeOnce(const QString &path, const QString &name, bool edited)
{
    const auto state = NoteFile::diskState(path, m_note->origin());
    if (state != NoteFile::DiskState::AsSeen) {
        // The origin stays as it was, so a later write still sees the difference.
        if (!edited)
            return;
        const QString text =
            state == NoteFile::DiskState::Gone
                ? QStringLiteral("\"%1\" was deleted or renamed by another program after it was "
                                 "opened here. Save the text shown here as \"%1\" again?")
                : QStringLiteral("\"%1\" was changed by another program after it was opened "
                                 "here. Replace that version with the text shown here?");
        if (!SystemServices::instance().question(m_dialogParent, QStringLiteral("Quillane"),
                                                 text.arg(ByteText::visible(name))))
            throw NoteFile::SaveDeclined(name);
    }
    const QString text = m_note->text();
    // When save() throws, neither origin nor base has been touched, so the pair keeps describing
    // the same earlier state.
    m_note->setOrigin(NoteFile::save(path, text, m_note->origin()));
    m_note->setBase(text);
}

void NoteSaving::writeAgain(const QString &path)
{
    const QString text = m_note->text();
    m_note->setOrigin(NoteFile::save(path, text, m_note->origin()));
    m_note->setBase(text);
}

bool NoteSaving::writeUnattended(const QString &path)
{
    if (NoteFile::diskState(path, m_note->origin()) != NoteFile::DiskState::AsSeen)
        return false;
    const QString text = m_note->text();
    m_note->setOrigin(NoteFile::save(path, text, m_note->origin()));
    m_note->setBase(text);
    return true;
}

bool NoteSaving::settle(const QString &path, const QString &name, const QString &discardQuestion)
{
    // Passing true makes a changed or missing file raise the question instead of being skipped
    // silently. A declined save shows no error box, as the user has just answered; both handlers
    // go on to the discard question.
    try {
        write(path, name, true);
        return true;
    } catch (const NoteFile::SaveDeclined &) {
    } catch (const Failure &failure) {
        ErrorBox::show(m_dialogParent, failure.message());
    }
    const QString text =
        QStringLiteral("The changes to \"%1\" have not been saved. ").arg(ByteText::visible(name));
    return SystemServices::instance().question(m_dialogParent, QStringLiteral("Quillane"),
                                               text + discardQuestion);
}
