#include "app/desktopservices.h"
#include "formfixture.h"
#include "widgets/shortcutdispatch.h"

#include <QApplication>
#include <QHelpEvent>
#include <QMenu>
#include <QMessageBox>
#include <QScrollBar>
#include <QTextDocument>
#include <QTimer>
#include <QToolTip>

using namespace Qt::StringLiterals;

// The details a daily user meets: how the headers look, what the tag tree keeps selected,
// that every text shows as the text it is, and the context menu from the keyboard.
class TestDetails : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init() { m_f = std::make_unique<NotesFixture>(); }
    void cleanup() { m_f.reset(); }

    void headerButtonsSitInsideTheBevel_data();
    void headerButtonsSitInsideTheBevel();
    void longNoteNameEndsBeforeSaveButton();
    void editorFontColourLeavesScrollBars();

    void clickOnEmptyTreeKeepsTheTag_data();
    void clickOnEmptyTreeKeepsTheTag();
    void tagToolTipIsPlainText();
    void boxesShowPlainText_data();
    void boxesShowPlainText();
    void boxesFitTheScreen_data();
    void boxesFitTheScreen();
    void shiftF10OpensTheContextMenu_data();
    void shiftF10OpensTheContextMenu();

private:
    TForm1 &form() const { return *m_f->form; }
    std::unique_ptr<NotesFixture> m_f;
};

void TestDetails::headerButtonsSitInsideTheBevel_data()
{
    QTest::addColumn<QString>("header");
    QTest::addColumn<QString>("buttonPanel");
    QTest::addColumn<int>("width");
    QTest::newRow("side panel's X") << u"FileHeader"_s << u"BrowserCP"_s << 20;
    QTest::newRow("editor's Save") << u"MemoHeader"_s << u"MemoSP"_s << 48;
}

// The panel behind a header's button is 20 high and sits within the header's two-pixel bevel,
// level with its caption.
void TestDetails::headerButtonsSitInsideTheBevel()
{
    QFETCH(QString, header);
    QFETCH(QString, buttonPanel);
    QFETCH(int, width);
    auto *head = m_f->control<Panel>(qPrintable(header));
    auto *panel = m_f->control<Panel>(qPrintable(buttonPanel));
    QCOMPARE(head->height(), 24);
    QCOMPARE(panel->geometry(), QRect(head->width() - 2 - width, 2, width, 20));
}

// The open note's name is cut before the Save button instead of running under it: the button's
// area looks the same whatever the name.
void TestDetails::longNoteNameEndsBeforeSaveButton()
{
    Panel *head = form().MemoHeader;
    const QRect button = form().MemoSP->geometry();
    head->setCaption(u" Filename : x"_s);
    const QImage shortName = head->grab(button).toImage();
    head->setCaption(u" Filename : "_s + QString(200, u'W'));
    const QImage longName = head->grab(button).toImage();
    QCOMPARE(longName, shortName);
    // The name itself is still drawn, up to the button.
    const QRect before(0, 0, button.left(), head->height());
    const QImage named = head->grab(before).toImage();
    head->setCaption(QString());
    QVERIFY(head->grab(before).toImage() != named);
}

// The editor's font colour colours the note's text, not the scroll bar's arrows.
void TestDetails::editorFontColourLeavesScrollBars()
{
    TFont red = TFont::mainWindowFont();
    red.setColor(TColors::rgb(255, 0, 0));
    m_f->services.fontAnswers = {red};
    form().FontClick(6);
    QCOMPARE(form().Memo->palette().color(QPalette::Active, QPalette::Text), QColor(Qt::red));
    QScrollBar *bar = form().Memo->verticalScrollBar();
    for (auto role : {QPalette::ButtonText, QPalette::WindowText, QPalette::Text})
        QCOMPARE(bar->palette().color(QPalette::Active, role),
                 QApplication::palette(bar).color(QPalette::Active, role));
}

void TestDetails::clickOnEmptyTreeKeepsTheTag_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("double click on the empty area") << u"double click"_s;
    QTest::newRow("click there, then Ctrl+I") << u"Ctrl+I"_s;
    QTest::newRow("click there, then Insert Tag") << u"InsertTag"_s;
}

// A click below the tags leaves the selected tag selected, so it can still be inserted.
void TestDetails::clickOnEmptyTreeKeepsTheTag()
{
    QFETCH(QString, how);
    m_f->write(u"Tags/work.txt"_s, "Meeting\nCall");
    m_f->write(u"01/note.txt"_s, "");
    form().FileListBox->relist();
    m_f->click(u"note"_s);
    form().ShowTagsSC->trigger();
    form().TagList->relist();
    FileListView *list = form().TagList;
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualRect(list->model()->index(0, 0)).center());
    TagTree *tree = form().Tags;
    QVERIFY(tree->isEnabled());
    const QModelIndex call = tree->model()->index(1, 0);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(call).center());
    QVERIFY(tree->selectionModel()->isSelected(call));

    const QPoint empty(5, tree->viewport()->height() - 5);
    QVERIFY(!tree->indexAt(empty).isValid());
    if (how == u"double click"_s) {
        QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, empty);
    } else {
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, empty);
        QVERIFY(tree->selectionModel()->isSelected(call));
        if (how == u"Ctrl+I"_s) {
            QTRY_COMPARE(QApplication::focusWidget(), tree);
            QTest::keyClick(ShortcutDispatch::keyTarget(), Qt::Key_I, Qt::ControlModifier);
        } else {
            form().InsertTag->trigger();
        }
    }
    QCOMPARE(form().Memo->toPlainText(), u"Call"_s);
    QVERIFY(m_f->services.errors.isEmpty());
}

// A tag cut off at the tree's edge shows whole in its tooltip, as the text it is.
void TestDetails::tagToolTipIsPlainText()
{
    const QByteArray tag = "<b>Bold</b> " + QByteArray(200, 'x');
    m_f->write(u"Tags/html.txt"_s, tag);
    form().Tags->loadFile(m_f->path(u"Tags/html.txt"_s));
    form().Tags->setEnabled(true);
    form().ShowTagsSC->trigger();
    TagTree *tree = form().Tags;
    const QRect row = tree->visualRect(tree->model()->index(0, 0));
    QHelpEvent help(QEvent::ToolTip, row.center(), tree->viewport()->mapToGlobal(row.center()));
    QCoreApplication::sendEvent(tree->viewport(), &help);
    QTRY_VERIFY(QToolTip::isVisible());
    const QString shown = QToolTip::text();
    QToolTip::hideText();
    QTextDocument document;
    document.setHtml(shown);
    QCOMPARE(document.toPlainText(), QString::fromLatin1(tag));
}

void TestDetails::boxesShowPlainText_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("error box") << u"errorBox"_s;
    QTest::newRow("question") << u"question"_s;
    QTest::newRow("warning") << u"warning"_s;
    QTest::newRow("error message") << u"errorMessage"_s;
}

// A tag or file name that looks like HTML shows as typed in every box.
void TestDetails::boxesShowPlainText()
{
    QFETCH(QString, kind);
    const QString text = u"Cannot open /tmp/<i>x.txt: <b>Bold</b>"_s;
    DesktopServices desktop;
    QString shown;
    Qt::TextFormat format = Qt::AutoText;
    QTimer::singleShot(0, this, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        QVERIFY(box);
        shown = box->text();
        format = box->textFormat();
        box->reject();
    });
    if (kind == u"errorBox"_s)
        desktop.errorBox(nullptr, text);
    else if (kind == u"question"_s)
        QVERIFY(!desktop.question(nullptr, u"Confirm"_s, text));
    else if (kind == u"warning"_s)
        desktop.warning(nullptr, u"Warning"_s, text);
    else
        desktop.errorMessage(nullptr, u"Error"_s, text);
    QCOMPARE(shown, text);
    QCOMPARE(format, Qt::PlainText);
}

void TestDetails::boxesFitTheScreen_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("name");
    // 255 bytes, the longest name a Linux file system takes: no space to wrap at.
    QTest::newRow("error box, Latin") << u"errorBox"_s << QString(251, u'W') + u".txt"_s;
    QTest::newRow("question, Latin") << u"question"_s << QString(251, u'W') + u".txt"_s;
    QTest::newRow("warning, punctuation")
        << u"warning"_s << QString(125, u'-') + QString(126, u'_') + u".txt"_s;
    // Three bytes a character in UTF-8, twice as wide as a letter on screen.
    QTest::newRow("error message, CJK")
        << u"errorMessage"_s << QString(83, QChar(0x6F22)) + u".txt"_s;
}

// A message naming the longest file name a folder can hold stays within the screen, every
// part of the name still in it.
void TestDetails::boxesFitTheScreen()
{
    QFETCH(QString, kind);
    QFETCH(QString, name);
    const QString text = u"A file named \""_s + name + u"\" already exists here. Replace it?"_s;
    DesktopServices desktop;
    QRect frame;
    QRect screen;
    QString shown;
    QTimer::singleShot(0, this, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        QVERIFY(box);
        frame = box->frameGeometry();
        screen = box->screen()->availableGeometry();
        shown = box->text();
        box->reject();
    });
    if (kind == u"errorBox"_s)
        desktop.errorBox(nullptr, text);
    else if (kind == u"question"_s)
        QVERIFY(!desktop.question(nullptr, u"Confirm"_s, text));
    else if (kind == u"warning"_s)
        desktop.warning(nullptr, u"Warning"_s, text);
    else
        desktop.errorMessage(nullptr, u"Error"_s, text);
    QVERIFY2(
        frame.width() <= screen.width(),
        qPrintable(u"box %1 wide on a screen %2 wide"_s.arg(frame.width()).arg(screen.width())));
    QVERIFY(frame.height() <= screen.height());
    // Wrapped, not cut: the whole name is there once the line breaks are taken out.
    QVERIFY(QString(shown).remove(QLatin1Char('\n')).contains(name));
}

void TestDetails::shiftF10OpensTheContextMenu_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("menu");
    QTest::newRow("note list") << u"FileListBox"_s << u"FilePopUp"_s;
    QTest::newRow("tag tree") << u"Tags"_s << u"TagPopUp"_s;
}

void TestDetails::shiftF10OpensTheContextMenu()
{
    QFETCH(QString, control);
    QFETCH(QString, menu);
    if (control == u"Tags"_s) {
        form().ShowTagsSC->trigger();
        form().Tags->setEnabled(true);
    }
    QWidget *target = m_f->control<QWidget>(qPrintable(control));
    target->setFocus(Qt::OtherFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), target);
    auto *popup = m_f->control<QMenu>(qPrintable(menu));
    QVERIFY(!popup->isVisible());
    QTest::keyClick(target, Qt::Key_F10, Qt::ShiftModifier);
    QTRY_VERIFY(popup->isVisible());
    popup->close();
}

QTEST_MAIN(TestDetails)
#include "tst_details.moc"
