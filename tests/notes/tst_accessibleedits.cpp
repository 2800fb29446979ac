/*
 * Plays the part of a screen reader and checks that the editor's accessibility events describe the
 * note and not the editor's inner document. A long line is held there as several pieces, with
 * breaks the note does not have. An update handler collects the events of the watched editor in a
 * global list; the tests load a text, place the caret through the accessibility interface, clear
 * the list and send keys. The edit test then replays the reports on its own copy of the text,
 * while the selection test looks at the last report of each kind.
 */
#include "notes/linepieces.h"
#include "notes/noteeditor.h"

#include <QAccessible>
#include <QApplication>
#include <QTest>
#include <QTextBlock>

using namespace Qt::StringLiterals;

namespace {

// What the editor told a screen reader.
struct Report
{
    QAccessible::Event type;
    int position; // of the change, or of the caret
    // Number of characters taken out. For a selection event it holds the number selected, and it
    // is 0 for insertions and caret moves.
    int removed;
    QString inserted;
};

QList<Report> reports;
// Set once an editor is shown and reset at the end of a test, so events of other widgets, such as
// the probe window, stay out of the list.
const QObject *watched = nullptr;

// A plain function, because QAccessible takes a function pointer that carries no state; hence the
// two globals. The event's type tells which subclass it is, which is what makes the static casts
// valid.
void record(QAccessibleEvent *event)
{
    if (event->object() != watched)
        return;
    switch (event->type()) {
    case QAccessible::TextInserted: {
        const auto *e = static_cast<QAccessibleTextInsertEvent *>(event);
        reports.append({event->type(), e->changePosition(), 0, e->textInserted()});
        break;
    }
    case QAccessible::TextRemoved: {
        const auto *e = static_cast<QAccessibleTextRemoveEvent *>(event);
        reports.append({event->type(), e->changePosition(), int(e->textRemoved().size()), {}});
        break;
    }
    // A replacement arrives as one event with both the old and the new text, so this is the one
    // kind that fills both removed and inserted.
    case QAccessible::TextUpdated: {
        const auto *e = static_cast<QAccessibleTextUpdateEvent *>(event);
        reports.append(
            {event->type(), e->changePosition(), int(e->textRemoved().size()), e->textInserted()});
        break;
    }
    case QAccessible::TextCaretMoved:
        reports.append({event->type(),
                        static_cast<QAccessibleTextCursorEvent *>(event)->cursorPosition(),
                        0,
                        {}});
        break;
    case QAccessible::TextSelectionChanged: {
        // From its start, as many as it holds.
        const auto *e = static_cast<QAccessibleTextSelectionEvent *>(event);
        reports.append(
            {event->type(), e->selectionStart(), e->selectionEnd() - e->selectionStart(), {}});
        break;
    }
    default:
        break;
    }
}

} // namespace

// A screen reader keeps its own copy of the text and applies each reported edit to it: the
// reports of edits in a long line must fit the note's text, whatever breaks between pieces
// lie before the edit.
class TestAccessibleEdits : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Before the first editor: the editor's handler passes its reports on to this one.
        QAccessible::installUpdateHandler(record);
        QWidget probe;
        probe.show();
        // Run through a11y_session.sh, which brings up the desktop's accessibility bus.
        QTRY_VERIFY_WITH_TIMEOUT(QAccessible::isActive(), 20000);
    }

    void editsReportNoteOffsets_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("caret");       // an offset of the note
        QTest::addColumn<bool>("afterBreak"); // at a cut: at the start of the next piece
        QTest::addColumn<int>("selectTo");    // -1: no selection
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<QString>("inserted"); // as a paste, after the keys

        // 27 characters repeated 2000 times give a line of 54000, long enough to be cut several
        // times.
        const QString line = u"lorem ipsum dolor sit amet "_s.repeated(2000);
        const QString text = u"ab\n"_s + line + u"\nend"_s;
        // The cuts are counted from the start of the line. Adding 3 for "ab" and its line break
        // turns them into offsets of the note.
        QList<int> cut;
        for (const qsizetype at : LinePieces::cuts(line))
            cut << int(3 + at);
        // The rows below use cut[0] to cut[2], so a larger piece size would have to come with a
        // longer line.
        QVERIFY(cut.size() >= 3);
        const int x = Qt::Key_X;
        const int ctrlBackspace = (Qt::ControlModifier | Qt::Key_Backspace).toCombined();
        const int ctrlDelete = (Qt::ControlModifier | Qt::Key_Delete).toCombined();
        // Two keys, so the second report must already count the character the first one put in.
        QTest::newRow("typing after the first cut")
            << text << cut[0] + 5 << false << -1 << QList<int>{x, x} << QString();
        QTest::newRow("typing after the third cut")
            << text << cut[2] + 5 << false << -1 << QList<int>{x} << QString();
        // At a cut one note offset has two caret places, the end of one piece and the start of the
        // next. The flag says which is meant, since keys act differently at each.
        QTest::newRow("typing at a piece's start")
            << text << cut[1] << true << -1 << QList<int>{x} << QString();
        QTest::newRow("backspace at a piece's start")
            << text << cut[1] << true << -1 << QList<int>{int(Qt::Key_Backspace)} << QString();
        QTest::newRow("delete at a piece's end")
            << text << cut[1] << false << -1 << QList<int>{int(Qt::Key_Delete)} << QString();
        QTest::newRow("enter at a piece's start")
            << text << cut[1] << true << -1 << QList<int>{int(Qt::Key_Return), x} << QString();
        QTest::newRow("ctrl+backspace and ctrl+delete at a cut")
            << text << cut[2] << true << -1 << QList<int>{ctrlBackspace, ctrlDelete} << QString();
        // Six characters, three on each side of the cut, give way to five that make three lines.
        // The break between the pieces must not show up in the count of removed characters.
        QTest::newRow("a selection over a cut replaced by lines")
            << text << cut[1] - 3 << false << cut[1] + 3 << QList<int>{} << u"1\n2\n3"_s;
        QTest::newRow("a selection over three cuts deleted")
            << text << cut[0] - 2 << false << cut[2] + 2 << QList<int>{int(Qt::Key_Delete)}
            << QString();
        // Loaded in slices that no edit report tells of.
        const QString large = u"word\n"_s.repeated(NoteEditor::LoadedAtOnce / 5 + 1000);
        // The text is about 5000 characters longer than LoadedAtOnce. Offset 12 lies after "wo" in
        // the third line, so Backspace and x turn that word into "wxrd".
        QTest::newRow("a large note")
            << large << 12 << false << -1 << QList<int>{int(Qt::Key_Backspace), x} << QString();
        // No cuts at all: the caret stands after "c", and the keys make "ab", "cx" and "d ef" of
        // the two lines.
        QTest::newRow("a short note") << u"ab\ncd ef"_s << 4 << false << -1
                                      << QList<int>{x, int(Qt::Key_Return)} << QString();
    }
    void editsReportNoteOffsets()
    {
        QFETCH(QString, text);
        QFETCH(int, caret);
        QFETCH(bool, afterBreak);
        QFETCH(int, selectTo);
        QFETCH(QList<int>, keys);
        QFETCH(QString, inserted);
        NoteEditor editor;
        editor.resize(600, 400);
        editor.show();
        // No window manager activates it: the keys go to the editor itself.
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        watched = &editor;
        editor.loadText(text);
        // Brings in the rest of a large note now, so that the caret and the final comparison refer
        // to the complete text.
        editor.finishLoading();
        QAccessibleTextInterface *reader =
            QAccessible::queryAccessibleInterface(&editor)->textInterface();
        QVERIFY(reader);
        reader->setCursorPosition(caret);
        QTextCursor cursor = editor.textCursor();
        // Stepping back over the break between two pieces changes the document position but not
        // the note offset. That gives the end of the earlier piece, where the row asks for it.
        if (!afterBreak && cursor.atBlockStart() && LinePieces::continuesPrevious(cursor.block()))
            cursor.movePosition(QTextCursor::PreviousCharacter);
        // Confirms the caret's side of the cut before any key is sent; otherwise a row could pass
        // while testing the other side.
        QCOMPARE(cursor.atBlockStart() && LinePieces::continuesPrevious(cursor.block()),
                 afterBreak);
        editor.setTextCursor(cursor);
        if (selectTo >= 0)
            reader->setSelection(0, caret, selectTo);

        // Loading the text and placing the caret may have been reported too, and those events are
        // not edits to replay.
        reports.clear();
        // Each key carries its modifiers in the same int, and the mask separates them again for
        // keyClick.
        for (const int key : std::as_const(keys))
            QTest::keyClick(&editor, Qt::Key(key & ~Qt::KeyboardModifierMask),
                            Qt::KeyboardModifiers(key & Qt::KeyboardModifierMask));
        if (!inserted.isEmpty())
            editor.insertExactly(inserted);

        // The reader's copy, edited as the reports say, is the note.
        QString copy = text;
        int edits = 0;
        int reportedCaret = -1;
        // The order matters: each position refers to the text as the earlier reports left it. Of
        // the caret reports only the last one counts.
        for (const Report &report : std::as_const(reports)) {
            if (report.type == QAccessible::TextCaretMoved) {
                reportedCaret = report.position;
                continue;
            }
            if (report.type == QAccessible::TextSelectionChanged)
                continue;
            ++edits;
            // QTextDocument separates its blocks with U+2029 inside. A reader must be given the
            // note's own line breaks.
            QVERIFY(!report.inserted.contains(QChar::ParagraphSeparator));
            // Checked before the replacement, because QString::replace() quietly does nothing for
            // a position past the end and would hide a wrong offset.
            QVERIFY(report.position >= 0 && report.position + report.removed <= copy.size());
            copy.replace(report.position, report.removed, report.inserted);
        }
        QVERIFY(edits > 0);
        QCOMPARE(copy, editor.text());
        // The document position also counts the breaks between pieces. Taking the note's text up
        // to the caret and measuring it gives the offset without them.
        const int caretOffset =
            int(editor.note()->textBetween(0, editor.textCursor().position()).size());
        QCOMPARE(reportedCaret, caretOffset);
        watched = nullptr;
    }

    // Selecting over a cut with the keys: the reported selection and caret are the note's.
    void selectionReportsNoteOffsets()
    {
        const QString line = u"lorem ipsum dolor sit amet "_s.repeated(2000);
        const QString text = u"ab\n"_s + line;
        const int cut = int(3 + LinePieces::cuts(line)[2]);
        NoteEditor editor;
        editor.resize(600, 400);
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        watched = &editor;
        editor.loadText(text);
        QAccessibleTextInterface *reader =
            QAccessible::queryAccessibleInterface(&editor)->textInterface();
        // Two characters before the cut, so four presses must end two after it. If the break used
        // up a press, the caret would stop at cut + 1.
        reader->setCursorPosition(cut - 2);
        reports.clear();
        for (int press = 0; press < 4; ++press)
            QTest::keyClick(&editor, Qt::Key_Right, Qt::ShiftModifier);
        // Looks from the end, as each press may add reports. If there is none of that type, the
        // position is -1 and the comparison fails instead of reading past the list.
        const auto last = [](QAccessible::Event type) {
            for (qsizetype i = reports.size() - 1; i >= 0; --i) {
                if (reports[i].type == type)
                    return reports[i];
            }
            return Report{type, -1, -1, {}};
        };
        QCOMPARE(last(QAccessible::TextSelectionChanged).position, cut - 2);
        QCOMPARE(last(QAccessible::TextSelectionChanged).removed, 4);
        QCOMPARE(last(QAccessible::TextCaretMoved).position, cut + 2);
        watched = nullptr;
    }
};

// Widgets need a QApplication, which this macro sets up, unlike the variant without a GUI.
QTEST_MAIN(TestAccessibleEdits)
#include "tst_accessibleedits.moc"
