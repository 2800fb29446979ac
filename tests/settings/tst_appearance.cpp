/*
 * Checks that stored colours and fonts turn into the right Qt ones for drawing, and that Qt values
 * picked by a user turn back into stored ones. Three tests are table driven: Qt Test runs the slot
 * ending in _data first, then calls its partner once per row, where QFETCH reads the columns by
 * name. The colour table is resolved against a palette built here, so its results don't depend on
 * the desktop; only the palette-switch test touches the application's own palette, and it puts the
 * old one back.
 */
#include "settings/appearance.h"

#include <QApplication>
#include <QTest>

using namespace Qt::StringLiterals;

// Lets a TFont travel inside a QVariant, which is how the fonts table stores its rows; the macro
// has to stand outside the anonymous namespace.
Q_DECLARE_METATYPE(TFont)

namespace {

// A palette whose every entry of interest is a different colour, so a wrong role shows.
QPalette distinctPalette()
{
    QPalette palette;
    // The counter runs on across the groups, so one role also differs between Active, Inactive and
    // Disabled: the first entry is (10, 245, 77), the next (13, 242, 77). It has to stay within
    // 255, or QColor becomes invalid and entries stop being distinct.
    int shade = 10;
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        for (int role = 0; role < QPalette::NColorRoles; ++role) {
            // NoRole sits inside the enum's range, below NColorRoles, so the loop meets it; the
            // colour table uses it to mean "compare with the fixed colour instead".
            if (role == QPalette::NoRole)
                continue;
            palette.setColor(group, QPalette::ColorRole(role), QColor(shade, 255 - shade, 77));
            shade += 3;
        }
    }
    return palette;
}

// Name, colour and character set stay those of the main window font, so a row varies only what it
// passes in.
TFont font(int height, TFont::Style style = {}, TFont::Pitch pitch = TFont::Pitch::fpDefault)
{
    TFont font = TFont::mainWindowFont();
    font.setHeight(height);
    font.setStyle(style);
    font.setPitch(pitch);
    return font;
}

} // namespace

// What the stored colours and fonts look like on screen, and how a font choice comes back.
class TestAppearance : public QObject
{
    Q_OBJECT

private slots:
    void colours_data();
    void colours();
    void systemColourFollowsDesktop();
    void fonts_data();
    void fonts();
    void chosenFont_data();
    void chosenFont();
    void chosenFontKeepsUnchosenParts();
    void faceNameNotReplacedBySubstitute();
};

void TestAppearance::colours_data()
{
    QTest::addColumn<TColor>("color");
    QTest::addColumn<QPalette::ColorGroup>("group");
    QTest::addColumn<QPalette::ColorRole>("role");
    QTest::addColumn<QColor>("fixed"); // for colours that do not come from the palette

    const auto A = QPalette::Active;
    // An invalid colour that is never compared, because rows using it name a real role.
    const QColor none;
    QTest::newRow("button face") << clBtnFace << A << QPalette::Button << none;
    QTest::newRow("window") << clWindow << A << QPalette::Base << none;
    QTest::newRow("window text") << clWindowText << A << QPalette::Text << none;
    QTest::newRow("button text") << clBtnText << A << QPalette::ButtonText << none;
    QTest::newRow("highlight") << clHighlight << A << QPalette::Highlight << none;
    QTest::newRow("highlight text") << clHighlightText << A << QPalette::HighlightedText << none;
    // The one row that reads the Disabled group; taking Text from Active would give a different
    // shade and fail.
    QTest::newRow("gray text") << clGrayText << QPalette::Disabled << QPalette::Text << none;
    QTest::newRow("info background") << clInfoBk << A << QPalette::ToolTipBase << none;
    QTest::newRow("info text") << clInfoText << A << QPalette::ToolTipText << none;
    QTest::newRow("button shadow") << clBtnShadow << A << QPalette::Dark << none;
    QTest::newRow("3D dark shadow") << cl3DDkShadow << A << QPalette::Shadow << none;
    QTest::newRow("button highlight") << clBtnHighlight << A << QPalette::Light << none;
    QTest::newRow("inactive caption")
        << clInactiveCaption << QPalette::Inactive << QPalette::Highlight << none;
    // An index with no colour assigned, and below it one beyond the table, must both give plain
    // black rather than a palette entry.
    QTest::newRow("unused index 25")
        << TColors::systemColor(25) << A << QPalette::NoRole << QColor(Qt::black);
    QTest::newRow("index past the table")
        << TColors::systemColor(200) << A << QPalette::NoRole << QColor(Qt::black);
    QTest::newRow("rgb") << TColors::rgb(10, 20, 30) << A << QPalette::NoRole << QColor(10, 20, 30);
    // Red is the lowest byte, so FF0000 means blue 255 with red and green 0; the 02 above it must
    // not change the result.
    QTest::newRow("flag bits above rgb ignored")
        << TColor(0x02FF0000) << A << QPalette::NoRole << QColor(0, 0, 255);
}

void TestAppearance::colours()
{
    QFETCH(TColor, color);
    QFETCH(QPalette::ColorGroup, group);
    QFETCH(QPalette::ColorRole, role);
    QFETCH(QColor, fixed);

    const QPalette palette = distinctPalette();
    const QColor drawn = Appearance::toQColor(color, palette);
    QCOMPARE(drawn, role == QPalette::NoRole ? fixed : palette.color(group, role));
    // The way back is checked only for plain colours, since a QColor has no room for a system
    // index. For 0x02FF0000 the mask leaves 0x00FF0000, so the flag byte is not expected to
    // return.
    if (!TColors::isSystemColor(color))
        QCOMPARE(Appearance::fromQColor(drawn), TColor(color & 0xFFFFFF));
}

void TestAppearance::systemColourFollowsDesktop()
{
    const QPalette original = QApplication::palette();
    QPalette dark = original;
    // Without a group argument this sets Base in all three groups, so the lookup finds it
    // whichever group it uses.
    dark.setColor(QPalette::Base, QColor(1, 2, 3));
    QApplication::setPalette(dark);
    // Called without a palette, the conversion must read the application's current one at each
    // call; a colour remembered from earlier would fail here or after the switch back.
    QCOMPARE(Appearance::toQColor(clWindow), QColor(1, 2, 3));
    QApplication::setPalette(original);
    QCOMPARE(Appearance::toQColor(clWindow), original.color(QPalette::Active, QPalette::Base));
}

void TestAppearance::fonts_data()
{
    QTest::addColumn<TFont>("tfont");
    // Each row sets one of the two sizes. QFont reports a pixel size of -1 when it was sized in
    // points, so the points row expects exactly that.
    QTest::addColumn<int>("pixelSize");
    QTest::addColumn<int>("pointSize");
    QTest::addColumn<bool>("fixedPitch");
    QTest::addColumn<int>("weight");
    QTest::addColumn<bool>("italic");
    QTest::addColumn<bool>("underline");
    QTest::addColumn<bool>("strikeOut");

    QTest::newRow("main window font")
        << TFont::mainWindowFont() << 11 << -1 << false << 400 << false << false << false;
    QTest::newRow("all styles") << font(-20, TFont::fsBold | TFont::fsItalic | TFont::fsUnderline |
                                                 TFont::fsStrikeOut)
                                << 20 << -1 << false << 700 << true << true << true;
    QTest::newRow("fixed pitch") << font(-13, {}, TFont::Pitch::fpFixed) << 13 << -1 << true << 400
                                 << false << false << false;
    // A positive height becomes points at 96 pixels per inch, 16 * 72 / 96 = 12, while the
    // negative heights in the other rows become pixels with the sign dropped.
    QTest::newRow("cell height uses points")
        << font(16) << -1 << 12 << false << 400 << false << false << false;
    // The size is capped at 1024 instead of passing two billion pixels on to the font engine.
    QTest::newRow("huge height held to a drawable size")
        << font(-2000000000) << 1024 << -1 << false << 400 << false << false << false;
}

void TestAppearance::fonts()
{
    QFETCH(TFont, tfont);
    QFETCH(int, pixelSize);
    QFETCH(int, pointSize);
    QFETCH(bool, fixedPitch);
    QFETCH(int, weight);
    QFETCH(bool, italic);
    QFETCH(bool, underline);
    QFETCH(bool, strikeOut);

    const QFont font = Appearance::toQFont(tfont);
    // The family asked for is kept even when no such face is installed; the way back relies on
    // this.
    QCOMPARE(font.family(), tfont.name());
    QCOMPARE(font.pixelSize(), pixelSize);
    // Rows sized in pixels carry -1 here and skip the check.
    if (pointSize > 0)
        QCOMPARE(font.pointSize(), pointSize);
    QCOMPARE(font.fixedPitch(), fixedPitch);
    // The hint steers Qt's choice of a replacement face, so a missing fixed pitch font is still
    // replaced by a typewriter-like one.
    QCOMPARE(font.styleHint(), fixedPitch ? QFont::TypeWriter : QFont::SansSerif);
    QCOMPARE(int(font.weight()), weight);
    QCOMPARE(font.italic(), italic);
    QCOMPARE(font.underline(), underline);
    QCOMPARE(font.strikeOut(), strikeOut);
}

void TestAppearance::chosenFont_data()
{
    QTest::addColumn<QFont>("chosen");
    QTest::addColumn<int>("height");
    QTest::addColumn<TFont::Style>("style");

    QFont medium(u"DejaVu Sans"_s);
    medium.setPixelSize(20);
    // Stored fonts know only bold or not bold, so weights above Normal (400), such as Medium
    // (500), have to become bold.
    medium.setWeight(QFont::Medium);
    medium.setItalic(true);
    QTest::newRow("medium weight is bold")
        << medium << -20 << TFont::Style(TFont::fsBold | TFont::fsItalic);
    QFont normal(u"DejaVu Sans"_s);
    // Points come back as a negative pixel height: 12 * 96 / 72 = 16, stored as -16.
    normal.setPointSize(12);
    normal.setWeight(QFont::Normal);
    normal.setUnderline(true);
    normal.setStrikeOut(true);
    QTest::newRow("normal weight, points")
        << normal << -16 << TFont::Style(TFont::fsUnderline | TFont::fsStrikeOut);
    QFont light(u"DejaVu Sans"_s);
    // 7.5 * 96 / 72 is exactly 10. Rounding to 8 whole points first would give 10.67 and so -11,
    // which is what this row catches.
    light.setPointSizeF(7.5);
    light.setWeight(QFont::Light);
    QTest::newRow("light, fractional points") << light << -10 << TFont::Style();
}

void TestAppearance::chosenFont()
{
    QFETCH(QFont, chosen);
    QFETCH(int, height);
    QFETCH(TFont::Style, style);

    TFont start = TFont::mainWindowFont();
    // No row expects exactly these two styles, so the test fails if old styles are merged into the
    // chosen ones instead of being replaced by them.
    start.setStyle(TFont::fsStrikeOut | TFont::fsBold);
    const TFont result = Appearance::fromChosenFont(start, chosen);
    QCOMPARE(result.name(), u"DejaVu Sans"_s);
    QCOMPARE(result.height(), height);
    QCOMPARE(result.style(), style);
}

void TestAppearance::chosenFontKeepsUnchosenParts()
{
    TFont start(96);
    start.setName(u"Courier New"_s);
    start.setHeight(-13);
    start.setPitch(TFont::Pitch::fpFixed);
    start.setCharset(0);
    start.setColor(clBlack);
    // This font is not marked fixed pitch, so the fpFixed expected below can only come from the
    // starting font.
    QFont chosen(u"Liberation Serif"_s);
    chosen.setPixelSize(15);

    const TFont same = Appearance::fromChosenFont(start, chosen);
    QCOMPARE(same.pitch(), TFont::Pitch::fpFixed);
    QCOMPARE(same.charset(), 0);
    QCOMPARE(same.color(), clBlack);

    // The optional third argument is the only thing here that changes the colour; left out, as
    // above, the starting colour stays.
    const TFont recoloured = Appearance::fromChosenFont(start, chosen, QColor(255, 0, 0));
    QCOMPARE(recoloured.color(), TColors::rgb(255, 0, 0));
}

void TestAppearance::faceNameNotReplacedBySubstitute()
{
    // "MS Sans Serif" exists on no Linux desktop; the font drawn is a stand-in, but the chooser
    // opened on it and confirmed unchanged must hand back the stored font as it was.
    const TFont main = TFont::mainWindowFont();
    // The QFont still reports the requested family, not the face Qt really draws with, so the name
    // survives the round trip.
    const QFont drawn = Appearance::toQFont(main);
    QCOMPARE(Appearance::fromChosenFont(main, drawn), main);
}

// The palette test needs a QApplication, which this main creates; the moc output is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestAppearance)
#include "tst_appearance.moc"
