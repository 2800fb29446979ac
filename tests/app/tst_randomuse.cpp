// Long random use of the real main window against a plain model of the note files.
//
// CI runs a few fixed seeds. A longer run, any number of seeds and actions:
//   QUILLANE_RANDOM_SEEDS=100 QUILLANE_RANDOM_STEPS=5000 QT_QPA_PLATFORM=offscreen
//   build/tests/reliability/tst_randomuse   (all on one line)
// QUILLANE_RANDOM_FIRST_SEED=<n> starts the seeds at n (replaying one reported seed: SEEDS=1).
//
// A failing run prints its seed and the shortest list of actions found to fail the same way,
// replayed each time on a fresh base folder.
//
// The second run has another program at work in the notebooks too (a sync engine, git, an
// editor): the disk can no longer be foretold, and what is checked is that nothing either side
// wrote is ever lost.

#include "app/livenotes.h"
#include "formfixture.h"
#include "notes/filelistview.h"
#include "notes/noteeditor.h"
#include "tags/tagtree.h"
#include "widgets/panel.h"
#include "widgets/shortcutdispatch.h"

#include <QAction>
#include <QDirIterator>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QToolButton>

#include <array>
#include <cstdio>
#include <memory>
#include <random>

namespace {

enum class Kind
{
    SwitchByAction,
    SwitchByKey,
    OpenNote,
    Type,
    Paste,
    Backspace,
    SaveKey,
    SaveButton,
    FocusList,
    TabKey,
    NewNote,
    DeleteNote,
    ShowTags,
    ShowBrowser,
    PickTagFile,
    InsertTag,
    Settings,
    About,
    Restart,
    Elsewhere, // another program: a burst of writes, renames, deletes and new notes
};

struct Action
{
    Kind kind;
    int a; // which notebook, entry, text, name ...
    int b; // how: trigger or key, OK or Cancel, yes or no ...
};

// Weighted: most of a session is opening, typing and moving around.
const std::vector<std::pair<Kind, int>> Weights = {
    {Kind::SwitchByAction, 4}, {Kind::SwitchByKey, 4}, {Kind::OpenNote, 14},
    {Kind::Type, 14},          {Kind::Paste, 6},       {Kind::Backspace, 4},
    {Kind::SaveKey, 5},        {Kind::SaveButton, 4},  {Kind::FocusList, 6},
    {Kind::TabKey, 4},         {Kind::NewNote, 8},     {Kind::DeleteNote, 4},
    {Kind::ShowTags, 3},       {Kind::ShowBrowser, 3}, {Kind::PickTagFile, 3},
    {Kind::InsertTag, 4},      {Kind::Settings, 3},    {Kind::About, 1},
    {Kind::Restart, 2},
};
// Beside another program. The user takes nothing away (no backspace, no delete), so every text
// typed must still be somewhere at the end; most switches stay between two notebooks, where
// the other program is at work.
const std::vector<std::pair<Kind, int>> LiveWeights = {
    {Kind::SwitchByAction, 2}, {Kind::SwitchByKey, 1}, {Kind::OpenNote, 14},  {Kind::Type, 16},
    {Kind::Paste, 4},          {Kind::SaveKey, 5},     {Kind::SaveButton, 3}, {Kind::FocusList, 5},
    {Kind::TabKey, 3},         {Kind::NewNote, 5},     {Kind::Settings, 2},   {Kind::Restart, 2},
    {Kind::Elsewhere, 16},
};

const QStringList Typed = {
    QStringLiteral("hello"),      QStringLiteral("Z\u00fcrich \u20ac5"),
    QStringLiteral("one\ntwo"),   QStringLiteral("\n"),
    QStringLiteral("x"),          QStringLiteral("\u4e2d\u6587 ok"),
    QStringLiteral("  spaced  "), QStringLiteral("end.\n\n"),
};
const QStringList Pasted = {
    QStringLiteral("pasted text"),
    QStringLiteral("two\nlines\n"),
    QStringLiteral("emoji \U0001F600 and \u00e9"),
    QStringLiteral("\tindented\n\ttwice"),
    QString(300, QLatin1Char('w')) + QStringLiteral("\nlong line above"),
};
// The first ones are good names (unless that note exists already), the rest are refused.
const QStringList Names = {
    QStringLiteral("alpha"),       QStringLiteral("beta notes"), QStringLiteral("delta.v2"),
    QStringLiteral("\u00fcmlaut"), QStringLiteral("z"),          QString(),
    QStringLiteral("a/b"),         QStringLiteral(".."),         QStringLiteral("   "),
};
constexpr int GoodNames = 5;
const QStringList TagTexts = {QStringLiteral("Alpha"), QStringLiteral("Beta two"),
                              QStringLiteral("Caf\u00e9")};

// Types text key by key; characters beyond ASCII come as key events that carry only their text,
// as an input method delivers them.
void typeInto(QWidget *widget, const QString &text)
{
    for (const QChar c : text) {
        if (c == QLatin1Char('\n'))
            QTest::keyClick(widget, Qt::Key_Return);
        else if (c.unicode() < 0x80)
            QTest::keyClicks(widget, QString(c));
        else
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

QString describe(const Action &act)
{
    switch (act.kind) {
    case Kind::SwitchByAction:
        return QStringLiteral("trigger Quil%1").arg(act.a % 10 + 1, 2, 10, QLatin1Char('0'));
    case Kind::SwitchByKey:
        return QStringLiteral("key Ctrl+F%1").arg(act.a % 10 + 1);
    case Kind::OpenNote:
        return QStringLiteral("click note entry #%1").arg(act.a);
    case Kind::Type:
        return QStringLiteral("type \"%1\"").arg(Typed.at(act.a % Typed.size()));
    case Kind::Paste:
        return QStringLiteral("paste \"%1\"").arg(Pasted.at(act.a % Pasted.size()).left(40));
    case Kind::Backspace:
        return QStringLiteral("backspace x%1").arg(act.a % 3 + 1);
    case Kind::SaveKey:
        return QStringLiteral("key Ctrl+S");
    case Kind::SaveButton:
        return QStringLiteral("click MemoSave");
    case Kind::FocusList:
        return QStringLiteral("focus to FileListBox");
    case Kind::TabKey:
        return QStringLiteral("key Tab");
    case Kind::NewNote:
        return QStringLiteral("new note by %1, name \"%2\", then %3")
            .arg(act.b % 2 ? QStringLiteral("Ctrl+N") : QStringLiteral("NewFile"),
                 Names.at(act.a % Names.size()),
                 QStringList{QStringLiteral("OK"), QStringLiteral("Cancel"),
                             QStringLiteral("nothing")}
                     .at(std::array{0, 0, 0, 1, 1, 2}[act.b / 2 % 6]));
    case Kind::DeleteNote:
        return QStringLiteral("Del on note entry #%1, answer %2")
            .arg(act.a)
            .arg(act.b % 2 ? QStringLiteral("yes") : QStringLiteral("no"));
    case Kind::ShowTags:
        return QStringLiteral("trigger ShowTagsSC");
    case Kind::ShowBrowser:
        return QStringLiteral("trigger ShowBrowserSC");
    case Kind::PickTagFile:
        return QStringLiteral("click the tag file");
    case Kind::InsertTag:
        return QStringLiteral("click tag #%1, insert by %2")
            .arg(act.a % TagTexts.size())
            .arg(act.b % 2 ? QStringLiteral("double click") : QStringLiteral("InsertTag"));
    case Kind::Settings:
        return QStringLiteral("settings page open (%1)%2, or close it when open")
            .arg(act.b % 2 ? QStringLiteral("key") : QStringLiteral("trigger"),
                 act.a % 4 ? QStringLiteral(" and close") : QString());
    case Kind::About:
        return QStringLiteral("About open and close");
    case Kind::Restart:
        return QStringLiteral("close the window and start again");
    case Kind::Elsewhere:
        return QStringLiteral("another program, burst #%1").arg(act.a * 10000 + act.b);
    }
    return QString();
}

// What the disk and the editor must hold. Notes are keyed "NN/name.txt"; a note's bytes are
// its text in UTF-8 with every line break CR LF.
struct Model
{
    QMap<QString, QString> notes;
    int notebook = 1;
    QString open; // key of the open note; empty when none
    QString text; // the editor's text
    bool modified = false;
    bool naming = false;
    int expectedErrors = 0;

    static QByteArray bytes(const QString &text) { return text.toUtf8().replace("\n", "\r\n"); }
    QString key(const QString &name) const
    {
        return QStringLiteral("%1/%2.txt").arg(notebook, 2, 10, QLatin1Char('0')).arg(name);
    }
    QString openName() const { return open.isEmpty() ? QString() : open.mid(3).chopped(4); }
    // The program writes the open note (save, focus loss, switch, close).
    void write()
    {
        if (!open.isEmpty())
            notes[open] = text;
        modified = false;
    }
    void closeNote()
    {
        open.clear();
        text.clear();
        modified = false;
    }
};

// One run: a fresh base folder and window, the model beside it.
class TestRun
{
public:
    explicit TestRun(bool besideAnotherProgram = false) : m_live(besideAnotherProgram)
    {
        m_model.notes = {
            {QStringLiteral("01/first.txt"), QStringLiteral("first note\nsecond line")},
            {QStringLiteral("01/empty.txt"), QString()},
            {QStringLiteral("02/other.txt"), QStringLiteral("\u00dcn\u00efcode \u2713\n")},
        };
        for (auto it = m_model.notes.cbegin(); it != m_model.notes.cend(); ++it)
            m_f.write(it.key(), Model::bytes(it.value()));
        m_f.write(QStringLiteral("Tags/tags.txt"), Model::bytes(TagTexts.join(QLatin1Char('\n'))));
        m_w = &m_f.start();
    }

    int performed() const { return m_performed; }

    // The user closes the window once the other program's last changes have been heard of:
    // every text either side wrote is now in some note on disk.
    bool finish(QString *why)
    {
        if (!m_live)
            return true;
        QTest::qWait(FolderWatcher::MaxDelayMs + 2 * LiveNotes::GoneGraceMs);
        m_w->close();
        m_f.form.reset();
        m_w = nullptr;
        return checkNothingLost(why, false);
    }

    // Runs one action; false with the reason when a check fails afterwards.
    bool step(const Action &act, QString *why)
    {
        if (run(act))
            ++m_performed;
        m_f.services.answers.clear();
        return check(why);
    }

private:
    bool settingsOpen() const { return m_w->SettingsPanel->isVisible(); }
    bool usable(const QWidget *w) const { return w->isVisible() && w->isEnabled(); }
    bool memoFocused() const { return QApplication::focusWidget() == m_w->Memo; }
    QWidget *keyTarget() const
    {
        QWidget *target = ShortcutDispatch::keyTarget();
        return target ? target : m_w;
    }
    // The editor losing the focus writes the open note.
    void focusLoss(bool hadFocus)
    {
        if (hadFocus)
            m_model.write();
    }

    void clickEntry(FileListView *list, int row)
    {
        const QModelIndex index = list->model()->index(row, 0);
        list->scrollTo(index);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
    }

    bool switchTo(int notebook, bool byKey)
    {
        if (byKey) {
            if (settingsOpen())
                return false;
            QTest::keyClick(keyTarget(), Qt::Key(Qt::Key_F1 + notebook - 1), Qt::ControlModifier);
        } else {
            m_w->Quil[notebook - 1]->trigger();
        }
        if (notebook != m_model.notebook) {
            m_model.write();
            m_model.closeNote();
            m_model.notebook = notebook;
        }
        return true;
    }

    bool run(const Action &act)
    {
        TForm1 *w = m_w;
        Model &m = m_model;
        const bool hadFocus = memoFocused();
        switch (act.kind) {
        case Kind::SwitchByAction:
        case Kind::SwitchByKey:
            return switchTo(act.a % 10 + 1, act.kind == Kind::SwitchByKey);

        case Kind::OpenNote: {
            FileListView *list = w->FileListBox;
            const int count = list->entries().size();
            if (!usable(list) || count == 0)
                return false;
            const int row = act.a % count;
            const QString name = list->entries().at(row).caption();
            QSignalSpy picks(list, &FileListView::picked);
            clickEntry(list, row);
            if (picks.size() != 1) {
                // Beside another program the list may have changed under the pointer.
                if (!m_live)
                    m_problem = QStringLiteral("the click on \"%1\" opened nothing").arg(name);
                return true;
            }
            if (hadFocus || m.modified)
                m.write();
            m.open = m.key(name);
            m.text = m.notes.value(m.open);
            m.modified = false;
            return true;
        }

        case Kind::Type:
        case Kind::Paste: {
            if (!usable(w->Memo))
                return false;
            w->Memo->setFocus(Qt::MouseFocusReason);
            w->Memo->moveCursor(QTextCursor::End);
            if (m_live) {
                typeBesideAnotherProgram(act);
                return true;
            }
            if (act.kind == Kind::Paste) {
                const QString s = Pasted.at(act.a % Pasted.size());
                w->Memo->insertPlainText(s);
                m.text += s;
            } else {
                const QString s = Typed.at(act.a % Typed.size());
                typeInto(w->Memo, s);
                m.text += s;
            }
            m.modified = true;
            return true;
        }

        case Kind::Backspace: {
            if (!usable(w->Memo) || m.text.isEmpty())
                return false;
            w->Memo->setFocus(Qt::MouseFocusReason);
            w->Memo->moveCursor(QTextCursor::End);
            for (int i = 0; i <= act.a % 3 && !m.text.isEmpty(); ++i) {
                QTest::keyClick(w->Memo, Qt::Key_Backspace);
                m.text.chop(m.text.back().isLowSurrogate() ? 2 : 1);
                m.modified = true;
            }
            return true;
        }

        case Kind::SaveKey:
            if (settingsOpen())
                return false;
            QTest::keyClick(keyTarget(), Qt::Key_S, Qt::ControlModifier);
            if (m.modified)
                m.write();
            return true;

        case Kind::SaveButton:
            if (!w->MemoSave->isVisible())
                return false;
            QTest::mouseClick(w->MemoSave, Qt::LeftButton);
            if (m.modified)
                m.write();
            return true;

        case Kind::FocusList:
            if (!usable(w->FileListBox))
                return false;
            w->FileListBox->setFocus(Qt::TabFocusReason);
            focusLoss(hadFocus);
            return true;

        case Kind::TabKey:
            if (!QApplication::focusWidget() || settingsOpen())
                return false;
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            focusLoss(hadFocus);
            return true;

        case Kind::NewNote: {
            if (settingsOpen())
                return false;
            if (act.b % 2)
                QTest::keyClick(keyTarget(), Qt::Key_N, Qt::ControlModifier);
            else
                w->NewFile->trigger();
            focusLoss(hadFocus);
            m.naming = true;
            const int nameIndex = act.a % Names.size();
            const QString name = Names.at(nameIndex);
            w->NewName->selectAll();
            QTest::keyClick(w->NewName, Qt::Key_Backspace);
            typeInto(w->NewName, name);
            // Beside another program only the disk knows which names are taken.
            const bool taken =
                m_live ? QFile::exists(m_f.path(m.key(name))) : m.notes.contains(m.key(name));
            // Mostly OK, sometimes Cancel, now and then the bar stays open.
            switch (std::array{0, 0, 0, 1, 1, 2}[act.b / 2 % 6]) {
            case 0:
                QTest::mouseClick(w->NewOK, Qt::LeftButton);
                if (name.isEmpty())
                    break; // OK is disabled
                if (nameIndex >= GoodNames || taken) {
                    ++m.expectedErrors;
                } else {
                    m.notes.insert(m.key(name), QString());
                    m.open = m.key(name);
                    m.text.clear();
                    m.modified = false;
                    m.naming = false;
                }
                break;
            case 1:
                QTest::mouseClick(w->NewCancel, Qt::LeftButton);
                m.naming = false;
                break;
            default:
                break;
            }
            return true;
        }

        case Kind::DeleteNote: {
            FileListView *list = w->FileListBox;
            const int count = list->entries().size();
            if (!usable(list) || count == 0)
                return false;
            list->setFocus(Qt::TabFocusReason);
            focusLoss(hadFocus);
            // The focus-loss save re-listed the list: select only now, as a right click does.
            const int row = act.a % list->entries().size();
            const QString name = list->entries().at(row).caption();
            list->selectionModel()->setCurrentIndex(list->model()->index(row, 0),
                                                    QItemSelectionModel::ClearAndSelect);
            const bool yes = act.b % 2;
            m_f.services.answers = {yes};
            QTest::keyClick(list, Qt::Key_Delete);
            if (yes)
                m.notes.remove(m.key(name));
            m.closeNote();
            return true;
        }

        case Kind::ShowTags:
            if (settingsOpen() || !w->ShowTagsSC->isEnabled())
                return false;
            w->ShowTagsSC->trigger();
            return true;

        case Kind::ShowBrowser:
            if (settingsOpen())
                return false;
            w->ShowBrowserSC->trigger();
            return true;

        case Kind::PickTagFile: {
            if (!usable(w->TagList) || w->TagList->entries().isEmpty())
                return false;
            clickEntry(w->TagList, 0);
            focusLoss(hadFocus);
            return true;
        }

        case Kind::InsertTag: {
            TagTree *tree = w->Tags;
            if (!usable(tree) || !w->Memo->isEnabled() ||
                tree->model()->rowCount() != TagTexts.size())
                return false;
            const int row = act.a % TagTexts.size();
            const QModelIndex index = tree->model()->index(row, 0);
            w->Memo->moveCursor(QTextCursor::End);
            QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                              tree->visualRect(index).center());
            focusLoss(hadFocus);
            if (act.b % 2)
                QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {},
                                   tree->visualRect(index).center());
            else
                w->InsertTag->trigger();
            m.text += TagTexts.at(row);
            m.modified = true;
            return true;
        }

        case Kind::Settings:
            if (settingsOpen()) {
                QTest::mouseClick(w->SettingsClose, Qt::LeftButton);
            } else {
                if (act.b % 2)
                    QTest::keyClick(keyTarget(), Qt::Key_S, Qt::ControlModifier | Qt::AltModifier);
                else
                    w->Settings->trigger();
                // The editor's panel goes: the focus leaves it.
                focusLoss(hadFocus);
                // Usually the page is closed again at once; now and then it stays open.
                if (act.a % 4 != 0)
                    QTest::mouseClick(w->SettingsClose, Qt::LeftButton);
            }
            return true;

        case Kind::About: {
            QTimer closer;
            closer.setInterval(5);
            QObject::connect(&closer, &QTimer::timeout, [] {
                if (QWidget *box = QApplication::activeModalWidget())
                    box->close();
            });
            closer.start();
            w->AboutBox->trigger();
            // A window system gives the activation back to the main window when the box
            // goes; the offscreen platform does not.
            QApplication::setActiveWindow(w);
            if (!QTest::qWaitForWindowActive(w))
                m_problem = QStringLiteral("the main window did not become active again");
            return true;
        }

        case Kind::Restart:
            w->close();
            if (m.modified)
                m.write();
            m_f.form.reset();
            m_w = &m_f.start();
            m.closeNote();
            m.naming = false;
            return true;

        case Kind::Elsewhere:
            elsewhere(quint32(act.a) * 10000 + quint32(act.b));
            return true;
        }
        return false;
    }

    // Texts go in as tokens of their own ("[u12]" typed, "[o7]" written elsewhere), so that
    // each can be found whole afterwards. Typed key by key, now and then with the other
    // program at work between two keys; the caret stays where the window leaves it.
    void typeBesideAnotherProgram(const Action &act)
    {
        const bool paste = act.kind == Kind::Paste;
        const QString token =
            QStringLiteral("[%1%2]").arg(QLatin1Char(paste ? 'p' : 'u')).arg(++m_next);
        if (paste) {
            m_w->Memo->insertPlainText(token);
        } else {
            const int between = act.b % 3 == 0 ? act.b / 3 % token.size() : -1;
            for (int i = 0; i < token.size(); ++i) {
                if (i == between)
                    elsewhere(quint32(act.a) * 7 + quint32(i));
                if (!m_w->Memo->isEnabled())
                    return; // the note went; the keys typed so far go nowhere
                typeInto(m_w->Memo, token.mid(i, 1));
            }
        }
        m_model.modified = true;
        m_tokens.append(token);
    }

    QString notebookFolder() const
    {
        return m_f.path(QStringLiteral("%1/").arg(m_model.notebook, 2, 10, QLatin1Char('0')));
    }

    // The notes another program can see in the notebook in view.
    QStringList notesThere() const
    {
        QStringList names;
        QDirIterator it(notebookFolder(), {QStringLiteral("*.txt")}, QDir::Files);
        while (it.hasNext()) {
            it.next();
            if (!it.fileName().startsWith(u'.'))
                names << it.fileName();
        }
        names.sort();
        return names;
    }

    // A burst of one to five changes to the notebook in view, as a sync engine or an editor
    // makes them, then a pause of a random length: none, shorter than the window's wait for
    // quiet, or longer than its wait before it takes a missing note for deleted.
    void elsewhere(quint32 seed)
    {
        std::mt19937 random(seed);
        const QString folder = notebookFolder();
        QDir().mkpath(folder);
        const int changes = int(random() % 5) + 1;
        for (int c = 0; c < changes; ++c) {
            const QStringList names = notesThere();
            const int what = names.isEmpty() ? 4 : int(random() % 5);
            const QString name = names.isEmpty() ? QString() : names.at(random() % names.size());
            const QString token = QStringLiteral("[o%1]").arg(++m_next);
            switch (what) {
            case 0:   // written in place
            case 1: { // written to a temporary file and renamed over the note
                QByteArray bytes = m_f.read(folder.mid(m_f.base.path().size() + 1) + name);
                const QByteArray line = token.toUtf8();
                if (random() % 2)
                    bytes = line + "\r\n" + bytes;
                else
                    bytes += "\r\n" + line;
                const QString target = folder + name;
                const QString written = what == 0 ? target : folder + u'.' + name + u".tmp";
                if (!writeFile(written, bytes))
                    m_problem = QStringLiteral("the other program could not write ") + written;
                if (what == 1)
                    std::rename(QFile::encodeName(written).constData(),
                                QFile::encodeName(target).constData());
                m_tokens.append(token);
                break;
            }
            case 2:
                QFile::rename(folder + name, folder + QStringLiteral("moved %1.txt").arg(m_next));
                break;
            case 3: {
                // What was in the file goes with it, unless the window holds it unsaved: that
                // text is the user's and must come back.
                const QByteArray bytes = m_f.read(folder.mid(m_f.base.path().size() + 1) + name);
                const bool heldUnsaved = m_w && m_w->MemoSave->isEnabled();
                const QString shown = heldUnsaved ? m_w->Memo->text() : QString();
                m_tokens.removeIf([&](const QString &t) {
                    return bytes.contains(t.toUtf8()) && !shown.contains(t);
                });
                QFile::remove(folder + name);
                break;
            }
            default:
                if (!writeFile(folder + QStringLiteral("made elsewhere %1.txt").arg(m_next),
                               token.toUtf8()))
                    m_problem = QStringLiteral("the other program could not create a note");
                m_tokens.append(token);
                break;
            }
        }
        QTest::qWait(std::array{0, 0, 10, 60, 400}[random() % 5]);
    }

    // Every token is in a note on disk, or in the editor while it holds unsaved text; and no
    // save asked whether to replace a change made elsewhere.
    bool checkNothingLost(QString *why, bool editorCounts)
    {
        QString all;
        for (int n = 1; n <= 10; ++n) {
            QDirIterator it(m_f.path(QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'))),
                            {QStringLiteral("*.txt")}, QDir::Files);
            while (it.hasNext()) {
                it.next();
                if (!it.fileName().startsWith(u'.'))
                    all += QString::fromUtf8(readFile(it.filePath())) + u'\n';
            }
        }
        if (editorCounts && m_w && m_w->MemoSave->isEnabled())
            all += m_w->Memo->text();
        QStringList lost;
        for (const QString &token : std::as_const(m_tokens)) {
            if (!all.contains(token))
                lost << token;
        }
        if (!lost.isEmpty()) {
            *why = QStringLiteral("lost %1; boxes: %2")
                       .arg(lost.join(u' '), m_f.services.messages.join(QStringLiteral(" | ")));
            return false;
        }
        for (const QString &m : std::as_const(m_f.services.messages)) {
            if (m.contains(u"Replace that version")) {
                *why = QStringLiteral("a save asked: ") + m;
                return false;
            }
        }
        return true;
    }

    bool check(QString *why)
    {
        const auto fail = [why](const QString &text) {
            *why = text;
            return false;
        };
        if (!m_problem.isEmpty())
            return fail(m_problem);
        if (m_live)
            return checkNothingLost(why, true);
        TForm1 *w = m_w;
        const Model &m = m_model;

        // Every file under the notebooks, byte for byte, and nothing else there.
        QMap<QString, QByteArray> disk;
        for (int n = 1; n <= 10; ++n) {
            const QString folder = QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
            QDirIterator it(m_f.path(folder), QDir::Files | QDir::Hidden | QDir::System);
            while (it.hasNext()) {
                it.next();
                disk.insert(folder + QLatin1Char('/') + it.fileName(),
                            m_f.read(folder + QLatin1Char('/') + it.fileName()));
            }
        }
        if (disk.keys() != m.notes.keys())
            return fail(QStringLiteral("files on disk %1, expected %2")
                            .arg(disk.keys().join(QLatin1Char(',')),
                                 m.notes.keys().join(QLatin1Char(','))));
        for (auto it = m.notes.cbegin(); it != m.notes.cend(); ++it) {
            if (disk.value(it.key()) != Model::bytes(it.value()))
                return fail(
                    QStringLiteral("%1 holds \"%2\", expected \"%3\"")
                        .arg(it.key(), QString::fromUtf8(disk.value(it.key())), it.value()));
        }

        if (w->Memo->text() != m.text)
            return fail(QStringLiteral("the editor holds \"%1\", expected \"%2\"")
                            .arg(w->Memo->text(), m.text));
        if (w->CurrentFile->caption() != m.openName())
            return fail(QStringLiteral("open note \"%1\", expected \"%2\"")
                            .arg(w->CurrentFile->caption(), m.openName()));
        if (!m.open.isEmpty() &&
            w->MemoHeader->caption() != QStringLiteral(" Filename : ") + m.openName())
            return fail(QStringLiteral("header \"%1\"").arg(w->MemoHeader->caption()));
        if (w->SaveFile->isEnabled() != w->MemoSave->isEnabled())
            return fail(QStringLiteral("SaveFile and MemoSave disagree"));
        if (w->MemoSave->isEnabled() != m.modified)
            return fail(QStringLiteral("Save items %1, expected %2")
                            .arg(QLatin1String(w->MemoSave->isEnabled() ? "enabled" : "disabled"),
                                 QLatin1String(m.modified ? "enabled" : "disabled")));
        if (w->NewDialog->isHidden() == m.naming)
            return fail(QStringLiteral("new-note bar %1")
                            .arg(QLatin1String(m.naming ? "hidden" : "shown")));
        if (m.naming && (m.modified || w->FileListBox->isEnabled()))
            return fail(QStringLiteral("naming with unsaved changes or an enabled list"));
        if (w->Memo->isEnabled() != (!m.open.isEmpty() && !m.naming))
            return fail(QStringLiteral("editor %1")
                            .arg(QLatin1String(w->Memo->isEnabled() ? "enabled" : "disabled")));
        for (int n = 1; n <= 10; ++n) {
            if (w->Quil[n - 1]->isEnabled() == (n == m.notebook))
                return fail(QStringLiteral("notebook button %1 in the wrong state").arg(n));
        }
        if (m_f.services.errors.size() != m.expectedErrors)
            return fail(QStringLiteral("error boxes: %1")
                            .arg(m_f.services.errors.join(QStringLiteral(" | "))));
        return true;
    }

    FormFixture m_f;
    TForm1 *m_w = nullptr;
    Model m_model;
    QString m_problem;
    int m_performed = 0;
    const bool m_live;
    QStringList m_tokens; // every text that must be found whole in some note
    int m_next = 0;
};

// Replays actions on a fresh test run. Returns the index of the failing action (-1: none).
int replay(const QList<Action> &actions, QString *why, int *performed = nullptr, bool live = false)
{
    TestRun run(live);
    for (int i = 0; i < actions.size(); ++i) {
        if (!run.step(actions.at(i), why))
            return i;
    }
    if (!actions.isEmpty() && !run.finish(why))
        return int(actions.size()) - 1;
    if (performed)
        *performed = run.performed();
    return -1;
}

// Delta debugging over the recorded actions: drop chunks while the replay still fails.
QList<Action> shrink(QList<Action> actions, bool live)
{
    QString why;
    int chunks = 2;
    int replays = 0;
    // Beside another program each replay waits for the window to hear of the changes.
    const int budget = live ? 60 : 400;
    while (actions.size() >= 2 && replays < budget) {
        const int size = (actions.size() + chunks - 1) / chunks;
        bool reduced = false;
        for (int start = 0; start < actions.size() && replays < budget; start += size) {
            QList<Action> candidate = actions;
            candidate.remove(start, std::min<qsizetype>(size, actions.size() - start));
            ++replays;
            const int failedAt = replay(candidate, &why, nullptr, live);
            if (failedAt >= 0) {
                actions = candidate.mid(0, failedAt + 1);
                chunks = std::max(chunks - 1, 2);
                reduced = true;
                break;
            }
        }
        if (!reduced) {
            if (size == 1)
                break;
            chunks = std::min<int>(chunks * 2, actions.size());
        }
    }
    return actions;
}

int envInt(const char *name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value > 0 ? value : fallback;
}

} // namespace

class TestRandomUse : public QObject
{
    Q_OBJECT

private slots:
    void randomUse_data()
    {
        QTest::addColumn<quint32>("seed");
        QTest::addColumn<int>("steps");
        const int seeds = envInt("QUILLANE_RANDOM_SEEDS", 8);
        const int steps = envInt("QUILLANE_RANDOM_STEPS", 400);
        const int first = envInt("QUILLANE_RANDOM_FIRST_SEED", 1);
        for (int s = first; s < first + seeds; ++s)
            QTest::addRow("seed %d", s) << quint32(s) << steps;
    }

    void randomUse()
    {
        QFETCH(quint32, seed);
        QFETCH(int, steps);
        runSeed(seed, steps, Weights, false);
    }

    void randomUseBesideAnotherProgram_data()
    {
        QTest::addColumn<quint32>("seed");
        QTest::addColumn<int>("steps");
        const int seeds = envInt("QUILLANE_RANDOM_SEEDS", 4);
        const int steps = envInt("QUILLANE_RANDOM_STEPS", 250);
        const int first = envInt("QUILLANE_RANDOM_FIRST_SEED", 1);
        for (int s = first; s < first + seeds; ++s)
            QTest::addRow("seed %d", s) << quint32(s) << steps;
    }

    void randomUseBesideAnotherProgram()
    {
        QFETCH(quint32, seed);
        QFETCH(int, steps);
        runSeed(seed, steps, LiveWeights, true);
    }

private:
    static void runSeed(quint32 seed, int steps, const std::vector<std::pair<Kind, int>> &table,
                        bool live)
    {
        std::mt19937 random(seed);
        std::vector<int> weights;
        for (const auto &w : table)
            weights.push_back(w.second);
        std::discrete_distribution<int> pickKind(weights.begin(), weights.end());
        std::uniform_int_distribution<int> param(0, 9999);

        QList<Action> actions;
        for (int i = 0; i < steps; ++i)
            actions.append({table.at(pickKind(random)).first, param(random), param(random)});

        QString why;
        int performed = 0;
        const int failedAt = replay(actions, &why, &performed, live);
        if (failedAt < 0) {
            qInfo("seed %u: %d of %d actions applied, every check held", seed, performed, steps);
            QVERIFY(performed >
                    steps / 4); // a good share of actions must have found something to do
            return;
        }
        qWarning("seed %u failed at action %d (%s): %s", seed, failedAt,
                 qPrintable(describe(actions.at(failedAt))), qPrintable(why));
        const QList<Action> shortest = shrink(actions.mid(0, failedAt + 1), live);
        QString reproduce;
        for (const Action &act : shortest)
            reproduce += QStringLiteral("\n  ") + describe(act);
        replay(shortest, &why, nullptr, live);
        qWarning("shortest failing list (%lld actions), ending in: %s%s",
                 qlonglong(shortest.size()), qPrintable(why), qPrintable(reproduce));
        QFAIL(qPrintable(QStringLiteral("seed %1 lost or mismatched data: %2").arg(seed).arg(why)));
    }
};

QTEST_MAIN(TestRandomUse)
#include "tst_randomuse.moc"
