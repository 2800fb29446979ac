#pragma once

#include "app/form1ui.h"
#include "core/filestamp.h"
#include "core/notefile.h"

#include <QWidget>

#include <memory>

class AppearanceRows;
class FormStorage;
class LiveNotes;
class NoteSaving;
class NoteEditor;
struct NoteMatch;
class QMimeData;
class RecoveryKeeper;
class NoteFinder;
class SearchWindow;
struct SearchTarget;

// The main window: owns every control and runs every handler. A handler reads and sets the
// controls' flags and captions (where the program's state lives) and hands the work to the
// piece that does it: the note codec, the file list, the tag reader, the settings store.
// Each handler runs through the error box funnel, so a failure ends it and is shown.
class TForm1 : public QWidget, public Form1Ui
{
    Q_OBJECT
public:
    explicit TForm1(QWidget *parent = nullptr);
    ~TForm1() override;

    QString baseFolder() const;

    // --- start-up and window life ---
    void FormCreate();
    void FormActivate();
    void FormResize();
    // Whether the window may close: false when the user keeps it open for unsaved changes
    // that could not be written.
    bool FormClose();

    // --- the end of a session ---
    // Writes the settings and the open note's edits without asking anything (a logout, a
    // terminating signal); edits that cannot be written stay in the recovery store.
    void writeUnattended();
    // The same, for a program about to end: from here on nothing waits for an answer.
    void endSession();
    // Gives back the unsaved text earlier runs left in the recovery store (once, at start).
    void recoverLeftovers();
    RecoveryKeeper *recovery() const { return m_recovery.get(); }

    // --- notebook folders ---
    void QuilClick(int notebook); // Quil01Click .. Quil10Click, notebook 1..10
    // The active notebook is the one whose button is disabled. Settings written by hand can
    // leave more than one disabled: all of them then, ascending.
    QList<int> activeNotebooks() const;
    // Points the note list at every disabled notebook button's folder in ascending order.
    void pointNoteListAtActiveNotebook();
    // Copies files dropped on the window into the tag folder, then re-lists it.
    void dropFiles(const QMimeData *data);

    // --- note editing ---
    void FileListBoxClick();
    void MemoChange();
    void SaveFileClick();
    void MemoExit(); // the save on focus loss
    void NewFileClick();
    void NewNameChange();
    void NewOKClick();
    void NewCancelClick();
    void DeleteFileClick();

    // --- other programs ---
    // The user went to another program: the note is written as a focus loss writes it, so a
    // sync engine or another editor sees what was typed.
    void ApplicationDeactivate();
    // The lists, the open note and the tag tree following other programs' changes.
    LiveNotes *liveNotes() const { return m_live.get(); }

    // --- commands ---
    void ViewBrowserClick();
    void BrowserCloseClick();
    void MemoAutoFocusClick();
    void DefaultSCClick();

    // --- tags ---
    void ShowBrowserClick();
    void ShowTagsClick();
    void TagListClick();
    void TagsClick();

    // --- settings ---
    void SettingsClick();
    void SettingsCloseClick();
    void TitleTextChange();
    void QuilTextChange(int notebook); // Quil01TextChange .. Quil10TextChange, notebook 1..10
    void ColourClick(int row);         // ColourToolbarClick .. ColourTextClick, row 0..6
    void FontClick(int row);           // FontToolbarClick .. FontTextClick, row 0..6
    void ResetColoursClick();
    void ResetFontsClick();
    // Copies the swatches onto the seven styled controls and the previews (start-up).
    void applyAppearanceAreas();
    // The control each appearance row styles, in row order.
    std::array<QWidget *, AppearanceAreaCount> styledControls() const;

    // --- about ---
    void AboutBoxClick();

    // --- search ---
    // Opens the search window: on notebook 1..10 or on the tag folder (0), or on all ten.
    void SearchClick(int notebook, bool allNotebooks);
    // From the editor: the search window on the open note, the selection or the word at the
    // caret as the query.
    void SearchNoteClick();
    // Opens a result as the user would by hand: switch notebook if needed, pick the note in
    // the list, then select the match in the editor.
    void SearchResultOpen(const SearchTarget &target);
    SearchWindow *searchWindow() const { return m_search.get(); }
    NoteFinder *noteFinder() const { return m_noteFinder.get(); }
    int listedNotebook() const;

    // --- docking ---
    void ToolbarDockChanged();
    // The top spacer: under the toolbar while it lies in the top dock, out of the window
    // otherwise. The settings page applies it again when it gives the toolbar back.
    void applyTopSpacerRule();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    // Wraps a handler so it runs through the error box funnel.
    template <typename Handler> auto handler(Handler h)
    {
        return [this, h](auto &&...) { runHandler(h); };
    }
    void runHandler(const std::function<void()> &h);
    // Where the keys go when the control that had them is gone, in this order: the editor if
    // it is enabled, else the visible list; else the window itself.
    QList<QWidget *> viewControls() const;
    void giveFocusToView();
    void connectHandlers();
    void connectNoteHandlers();
    void connectWindowHandlers();

    // The side panel's note list, or the tag browser in its place.
    void showSidePanelPage(bool tags);

    // note editing
    // The one way a note comes into the editor (a pick in the list, a search result): the
    // open note's unsaved edits settled first, then the file read and shown, and with a match
    // that match selected. False when the note stays closed (missing, or edits kept).
    bool openNoteAt(const QString &path, const QString &name, const NoteMatch *match = nullptr);
    // The editor and its headers for the note it holds, and for none.
    void showNote(const QString &name);
    void showNoNote(const QString &header);
    QString openNotePath() const;
    bool noteOpen() const;
    // The folder of the highest-numbered disabled notebook button (where a new note goes),
    // whether or not it exists; the list's folder when no button is disabled.
    QString activeNotebookFolder() const;
    void setSaveItems(bool enabled);
    void writeOpenNote();
    bool settleUnsavedChanges(const QString &discardQuestion);

    bool m_shown = false;
    bool m_sessionEnded = false;
    FormStorage *m_storage = nullptr;
    std::unique_ptr<NoteSaving> m_saving;
    std::unique_ptr<LiveNotes> m_live;
    std::unique_ptr<AppearanceRows> m_appearance;
    std::unique_ptr<RecoveryKeeper> m_recovery;
    // The notebook FormCreate listed, as its folder looked then: the first activation
    // follows within moments and need not read it again.
    QString m_createdListing;
    FileStamp m_createdListingStamp;
    // A window of its own, not a control of this one: made when first asked for.
    std::unique_ptr<SearchWindow> m_search;
    std::unique_ptr<NoteFinder> m_noteFinder; // goes before the window it uses
    void ensureSearchWindow();
};
