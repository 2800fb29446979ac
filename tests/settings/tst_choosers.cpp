/*
 * Opens the real colour and font choosers and answers them from code. Running a chooser blocks in
 * its own event loop, so those tests first arm a timer callback that finds the modal box, acts on
 * it and closes it, and only then make the blocking call; what the callback saw is kept in locals
 * and checked afterwards. The tests of untouched and changed fonts skip the modal loop: they build
 * the font chooser directly, set its controls and read the result.
 */
#include "settings/appearance.h"
#include "settings/choosers.h"

#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QFontDialog>
#include <QLineEdit>
#include <QListView>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(TFont)

namespace {

// Answers the next modal box once it is up, from inside its own event loop.
void whenModal(std::function<void(QWidget *)> answer)
{
    // On the heap because this function returns before the box exists; the timer ticks only once
    // an event loop runs, so this must be called before the chooser is opened.
    auto *timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, answer] {
        if (QWidget *box = QApplication::activeModalWidget()) {
            // Stopped before answering, so that a tick arriving while the answer still processes
            // events can't answer the same box twice. Deletion is deferred because this code runs
            // inside the timer's own signal.
            timer->stop();
            timer->deleteLater();
            answer(box);
        }
    });
    timer->start();
}

// Character set and pitch are set explicitly so that the tests can tell whether a choice disturbs
// them.
TFont startFont()
{
    TFont font = TFont::mainWindowFont(); // a face no Linux desktop has
    font.setCharset(0);
    font.setPitch(TFont::Pitch::fpVariable);
    return font;
}

} // namespace

// The desktop's colour and font choosers: where they open, and what a confirmed choice
// gives back.
class TestChoosers : public QObject
{
    Q_OBJECT

private slots:
    void colourChooser_data();
    void colourChooser();
    void fontChooserUntouchedGivesStartBack();
    void fontChooserChoices_data();
    void fontChooserChoices();
    void keysEndFontChooser_data();
    void keysEndFontChooser();
};

void TestChoosers::colourChooser_data()
{
    QTest::addColumn<TColor>("start");
    QTest::addColumn<bool>("confirm");
    QTest::newRow("system colour, confirmed") << clWindow << true;
    QTest::newRow("system colour, cancelled") << clWindow << false;
    QTest::newRow("rgb, confirmed") << TColors::rgb(1, 2, 3) << true;
}

void TestChoosers::colourChooser()
{
    QFETCH(TColor, start);
    QFETCH(bool, confirm);

    // Captured by reference below, which works because the chooser call blocks and keeps these
    // locals alive until the callback has run.
    QColor opened;
    bool qtOwnDialog = false;
    whenModal([&](QWidget *box) {
        auto *dialog = qobject_cast<QColorDialog *>(box);
        // Inside the lambda a failed check leaves only the lambda, not the test function.
        QVERIFY(dialog);
        opened = dialog->currentColor();
        qtOwnDialog = dialog->testOption(QColorDialog::DontUseNativeDialog);
        if (!confirm) {
            dialog->reject();
            return;
        }
        // A colour unlike any starting colour in the table, so a confirmed result can't be
        // mistaken for the start.
        dialog->setCurrentColor(QColor(200, 100, 50));
        dialog->accept();
    });
    TColor colour = start;
    QCOMPARE(runColourChooser(nullptr, colour), confirm);
    // A system colour opens as what the desktop shows for it now.
    QCOMPARE(opened, Appearance::toQColor(start));
    QVERIFY(qtOwnDialog);
    // After a cancel the system colour itself must remain, not the plain rgb value the dialog
    // showed for it.
    QCOMPARE(colour, confirm ? TColors::rgb(200, 100, 50) : start);
}

void TestChoosers::fontChooserUntouchedGivesStartBack()
{
    // A system colour must come back as the same system colour, and an rgb value unchanged, when
    // nobody touches the colour list.
    for (TColor colour : {clWindowText, clBlack, TColors::rgb(1, 2, 3)}) {
        TFont start = startFont();
        start.setColor(colour);
        FontChooser chooser(start);
        // The panel shows a stand-in for the missing face.
        QVERIFY(chooser.fontPanel()->currentFont().family() != start.name());
        // Compares the whole font, so the stored face name has to win over the family the panel
        // displays.
        QCOMPARE(chooser.chosenFont(), start);
    }
}

void TestChoosers::fontChooserChoices_data()
{
    QTest::addColumn<bool>("changeFace");
    QTest::addColumn<int>("pointSize"); // 0: left alone
    QTest::addColumn<int>("weight");
    QTest::addColumn<QString>("colour"); // entry of the colour list; empty: left alone
    QTest::addColumn<TFont>("expected");

    const QString face = u"DejaVu Serif"_s;
    TFont start = startFont();

    // 12 points give 12 * 96 / 72 = 16, so -16. The face was not changed, so the missing face's
    // name must stay although the panel shows another.
    TFont resized = start;
    resized.setHeight(-16);
    QTest::newRow("size only") << false << 12 << int(QFont::Normal) << QString() << resized;

    TFont refaced = start;
    refaced.setName(face);
    // 14 * 96 / 72 is 18.67, rounded to 19.
    refaced.setHeight(-19);
    refaced.setStyle(TFont::fsBold);
    QTest::newRow("face, size, bold") << true << 14 << int(QFont::Bold) << QString() << refaced;

    TFont red = start;
    red.setColor(TColors::rgb(255, 0, 0));
    QTest::newRow("colour only") << false << 0 << int(QFont::Normal) << u"Red"_s << red;
}

void TestChoosers::fontChooserChoices()
{
    QFETCH(bool, changeFace);
    QFETCH(int, pointSize);
    QFETCH(int, weight);
    QFETCH(QString, colour);
    QFETCH(TFont, expected);

    FontChooser chooser(startFont());
    // Starting from what the panel shows means the parts a row leaves alone are handed back
    // exactly as displayed, as when a user changes one setting.
    QFont chosen = chooser.fontPanel()->currentFont();
    if (changeFace)
        chosen.setFamily(u"DejaVu Serif"_s);
    if (pointSize)
        chosen.setPointSize(pointSize);
    // Set in every row; the rows that aren't about weight pass Normal, which must not count as a
    // change.
    chosen.setWeight(QFont::Weight(weight));
    chooser.fontPanel()->setCurrentFont(chosen);
    if (!colour.isEmpty())
        chooser.colourList()->setCurrentIndex(chooser.colourList()->findText(colour));

    const TFont result = chooser.chosenFont();
    QCOMPARE(result, expected);
    // Never touched by a choice: pitch and character set.
    QCOMPARE(result.pitch(), TFont::Pitch::fpVariable);
    QCOMPARE(result.charset(), 0);
}

void TestChoosers::keysEndFontChooser_data()
{
    QTest::addColumn<bool>("inSizeBox"); // else in the face list
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("confirmed");
    QTest::newRow("Esc in face list") << false << int(Qt::Key_Escape) << false;
    QTest::newRow("Enter in face list") << false << int(Qt::Key_Return) << true;
    QTest::newRow("Esc in size box") << true << int(Qt::Key_Escape) << false;
    QTest::newRow("Enter in size box") << true << int(Qt::Key_Return) << true;
}

void TestChoosers::keysEndFontChooser()
{
    QFETCH(bool, inSizeBox);
    QFETCH(int, key);
    QFETCH(bool, confirmed);

    bool leftOpen = false;
    whenModal([&](QWidget *box) {
        // The modal box is the chooser and the QFontDialog is a panel inside it, so a key pressed
        // in the panel has to end the outer box as well.
        QVERIFY(qobject_cast<FontChooser *>(box));
        auto *panel = box->findChild<QFontDialog *>();
        // Moves the panel away from the starting face, so the name checked at the end shows
        // whether the choice was taken or dropped.
        panel->setCurrentFont(QFont(u"DejaVu Serif"_s, 20));
        QWidget *target = panel->findChild<QListView *>();
        if (inSizeBox) {
            for (auto *edit : panel->findChildren<QLineEdit *>()) {
                // The size box is recognised by its validator, which sets it apart from the
                // panel's other line edits.
                if (edit->validator())
                    target = edit;
            }
        }
        QVERIFY(target);
        // The click is delivered before this call returns, so visibility can be checked straight
        // away.
        QTest::keyClick(target, Qt::Key(key));
        // Closed by the key or not at all; never left hanging.
        leftOpen = box->isVisible();
        // Closing the box by hand lets the blocking call return, so a key that did nothing shows
        // up as a failed check instead of a hung test.
        if (leftOpen)
            static_cast<QDialog *>(box)->reject();
    });
    TFont font = startFont();
    const bool result = runFontChooser(nullptr, font);
    QVERIFY(!leftOpen);
    QCOMPARE(result, confirmed);
    QCOMPARE(font.name(), confirmed ? u"DejaVu Serif"_s : startFont().name());
    // The outer box and the panel inside it must both be gone from the modal stack.
    QVERIFY(!QApplication::activeModalWidget());
}

QTEST_MAIN(TestChoosers)
#include "tst_choosers.moc"
