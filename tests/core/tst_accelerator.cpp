/*
 * Checks two rules as tables: which character of a caption is its accelerator, and which button a
 * typed character picks. Qt Test runs each checking slot once for every row that the slot with the
 * same name plus _data has filled in. The pick rows also give the index to search onward from, so
 * they pin down the order of the search as well as the preference for enabled buttons.
 */
#include "core/accelerator.h"

#include <QTest>

using Accelerator::Button;
using Accelerator::Pick;

// Types used as columns of test data must be known to Qt's meta-type system.
Q_DECLARE_METATYPE(Accelerator::Button)
Q_DECLARE_METATYPE(Accelerator::Pick)

// The accelerator rules of the toolbar captions, without any widget.
class TestAccelerator : public QObject
{
    Q_OBJECT
private slots:
    void characterOfCaption_data();
    void characterOfCaption();
    void pickAmongButtons_data();
    void pickAmongButtons();
};

void TestAccelerator::characterOfCaption_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QChar>("accelerator");

    QTest::newRow("no mark: first character") << "10" << QChar(u'1');
    QTest::newRow("mark") << "&File" << QChar(u'F');
    QTest::newRow("mark inside") << "Save &As" << QChar(u'A');
    // Both letters are marked; the later mark replaces the earlier one.
    QTest::newRow("last single mark wins") << "&a&b" << QChar(u'b');
    QTest::newRow("double ampersand is literal") << "Fish && Chips" << QChar(u'F');
    QTest::newRow("mark after literal") << "a&&b&c" << QChar(u'c');
    // Read from the left, the first two ampersands pair up as a literal and the third marks x.
    QTest::newRow("literal then mark") << "&&&x" << QChar(u'x');
    QTest::newRow("literal only: first character") << "&&" << QChar(u'&');
    QTest::newRow("trailing lone mark ignored") << "x&" << QChar(u'x');
    // Four ampersands make two literal pairs and leave no mark, so the first character is
    // expected.
    QTest::newRow("marked ampersand is not literal") << "a&&&&" << QChar(u'a');
    QTest::newRow("marked space") << "a& b" << QChar(u' ');
    QTest::newRow("non-Latin") << QString::fromUtf8("&Ärger") << QChar(0xc4);
    // There is no first character to fall back on, so a null QChar is expected.
    QTest::newRow("empty caption") << "" << QChar();
}

void TestAccelerator::characterOfCaption()
{
    QFETCH(QString, caption);
    QFETCH(QChar, accelerator);
    QCOMPARE(Accelerator::of(caption), accelerator);
}

namespace {

// Captions "1" to "10"; `disabled` lists the numbers of the disabled buttons.
QList<Button> notebookButtons(std::initializer_list<int> disabled)
{
    QList<Button> buttons;
    // Captions count from 1 but Pick::index counts from 0: button "10" is expected as index 9.
    for (int n = 1; n <= 10; ++n)
        buttons.append(
            {QString::number(n), std::find(disabled.begin(), disabled.end(), n) == disabled.end()});
    return buttons;
}

} // namespace

void TestAccelerator::pickAmongButtons_data()
{
    QTest::addColumn<QList<Button>>("buttons");
    QTest::addColumn<QChar>("typed");
    // Index of the highlighted button, behind which the search starts; -1 when none is
    // highlighted.
    QTest::addColumn<int>("after");
    QTest::addColumn<Pick>("expected");

    // Notebook 1 active: "1" and "10" both answer "1", only "10" is enabled.
    QTest::newRow("1 active, Alt+1 clicks 10")
        << notebookButtons({1}) << QChar(u'1') << -1 << Pick{Pick::Click, 9};
    QTest::newRow("10 active, Alt+1 clicks 1")
        << notebookButtons({10}) << QChar(u'1') << -1 << Pick{Pick::Click, 0};
    QTest::newRow("both enabled: first is highlighted")
        << notebookButtons({5}) << QChar(u'1') << -1 << Pick{Pick::Several, 0};
    QTest::newRow("Alt+2 clicks 2")
        << notebookButtons({1}) << QChar(u'2') << -1 << Pick{Pick::Click, 1};
    QTest::newRow("active notebook only: disabled")
        << notebookButtons({5}) << QChar(u'5') << -1 << Pick{Pick::Disabled, 4};
    QTest::newRow("no button answers") << notebookButtons({1}) << QChar(u'x') << -1 << Pick{};
    QTest::newRow("onward from the highlighted one")
        << notebookButtons({5}) << QChar(u'1') << 0 << Pick{Pick::Several, 9};
    // Index 9 is the last button, so the search comes round to "1" at index 0.
    QTest::newRow("wraps round") << notebookButtons({5}) << QChar(u'1') << 9
                                 << Pick{Pick::Several, 0};
    // Two captions answer "a", but only one of them is enabled, hence Click and not Several.
    QTest::newRow("enabled before disabled, even behind it")
        << QList<Button>{{"&Apple", false}, {"&Avocado", true}, {"&Banana", true}} << QChar(u'a')
        << -1 << Pick{Pick::Click, 1};
    QTest::newRow("case ignored") << QList<Button>{{"&work", true}, {"Home", true}} << QChar(u'W')
                                  << -1 << Pick{Pick::Click, 0};
    // Both matches are disabled; onward from index 0 the next is 2, as "b" does not answer.
    QTest::newRow("disabled onward") << QList<Button>{{"a", false}, {"b", true}, {"a", false}}
                                     << QChar(u'a') << 0 << Pick{Pick::Disabled, 2};
    QTest::newRow("no buttons") << QList<Button>{} << QChar(u'a') << -1 << Pick{};
}

void TestAccelerator::pickAmongButtons()
{
    QFETCH(QList<Button>, buttons);
    QFETCH(QChar, typed);
    QFETCH(int, after);
    QFETCH(Pick, expected);
    const Pick got = Accelerator::pick(buttons, typed, after);
    QCOMPARE(got.kind, expected.kind);
    QCOMPARE(got.index, expected.index);
}

QTEST_GUILESS_MAIN(TestAccelerator)
#include "tst_accelerator.moc"
