/*
 * Drives the settings code from single values up to the whole file. The first tests feed tables of
 * text to the parsers and encoders and check what comes back for good, odd and unreadable input.
 * The font tests check the rounding and the limits. The later tests write properties and window
 * placement through a Profile into a file in a temporary directory, then compare its bytes or read
 * it back through a new Profile. A Profile is written out by save(), so a test that reads the path
 * again calls save() first.
 */
#include "core/profile.h"
#include "core/settingslayout.h"
#include "core/tcolor.h"
#include "core/tfont.h"
#include "core/valuecodec.h"
#include "testfiles.h"

#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <limits>

using namespace Qt::StringLiterals;
using namespace ValueCodec;
using SettingsLayout::PropertyValue;
using Quad = std::array<qint32, 4>;

// Lets these types be columns of the data tables, where addColumn and QFETCH find a cell by its
// meta type. The alias Quad also keeps the comma of std::array<qint32, 4> out of the macro
// argument, where it would split the argument in two.
Q_DECLARE_METATYPE(std::optional<qint32>)
Q_DECLARE_METATYPE(std::optional<bool>)
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(TFont::Style)
Q_DECLARE_METATYPE(Quad)
Q_DECLARE_METATYPE(WindowShow)
Q_DECLARE_METATYPE(PropertyValue)

namespace {

// The screen size handed to the placement functions. It supplies the tag in keys such as
// NormPos(1024x768), so changing it means changing the keys in FirstSave and in the placement rows
// too.
constexpr QSize Screen(1024, 768);

// The file a first save writes with every control at its design value.
const QByteArray FirstSave = "[Settings]\r\n"
                             "FormVersion=0\r\n"
                             "Flags=0\r\n"
                             "ShowCmd=1\r\n"
                             "PixelsPerInch=96\r\n"
                             "MinMaxPos(1024x768)=-1,-1,-4,-4\r\n"
                             "MinMaxPos=-1,-1,-4,-4\r\n"
                             "NormPos(1024x768)=100,120,700,570\r\n"
                             "NormPos=100,120,700,570\r\n"
                             "Visible=0\r\n"
                             "SidePanel_Width=177\r\n"
                             "TagList_Height=129\r\n"
                             "MemoAutoFocus_Checked=False\r\n"
                             "Quil01_Enabled=False\r\n"
                             "Quil02_Enabled=True\r\n"
                             "Quil03_Enabled=True\r\n"
                             "Quil04_Enabled=True\r\n"
                             "Quil05_Enabled=True\r\n"
                             "Quil06_Enabled=True\r\n"
                             "Quil07_Enabled=True\r\n"
                             "Quil08_Enabled=True\r\n"
                             "Quil09_Enabled=True\r\n"
                             "Quil10_Enabled=True\r\n"
                             "Quil01_Caption=1\r\n"
                             "Quil02_Caption=2\r\n"
                             "Quil03_Caption=3\r\n"
                             "Quil04_Caption=4\r\n"
                             "Quil05_Caption=5\r\n"
                             "Quil06_Caption=6\r\n"
                             "Quil07_Caption=7\r\n"
                             "Quil08_Caption=8\r\n"
                             "Quil09_Caption=9\r\n"
                             "Quil10_Caption=10\r\n"
                             "TitleText_Text=Quillane\r\n"
                             "Quil01Text_Text=1\r\n"
                             "Quil02Text_Text=2\r\n"
                             "Quil03Text_Text=3\r\n"
                             "Quil04Text_Text=4\r\n"
                             "Quil05Text_Text=5\r\n"
                             "Quil06Text_Text=6\r\n"
                             "Quil07Text_Text=7\r\n"
                             "Quil08Text_Text=8\r\n"
                             "Quil09Text_Text=9\r\n"
                             "Quil10Text_Text=10\r\n"
                             "ColourToolbar_Color=-2147483633\r\n"
                             "ColourLeft_Color=-2147483633\r\n"
                             "ColourRight_Color=-2147483633\r\n"
                             "ColourFileBrowse_Color=-2147483643\r\n"
                             "ColourTagBrowse_Color=-2147483643\r\n"
                             "ColourTags_Color=-2147483643\r\n"
                             "ColourText_Color=-2147483643\r\n"
                             "FontToolbar_FontCharset=1\r\n"
                             "FontToolbar_FontColor=-2147483640\r\n"
                             "FontToolbar_FontHeight=-11\r\n"
                             "FontToolbar_FontName=MS Sans Serif\r\n"
                             "FontToolbar_FontPitch=fpDefault\r\n"
                             "FontToolbar_FontSize=8\r\n"
                             "FontToolbar_FontStyle=[]\r\n"
                             "FontLeft_FontCharset=1\r\n"
                             "FontLeft_FontColor=-2147483640\r\n"
                             "FontLeft_FontHeight=-11\r\n"
                             "FontLeft_FontName=MS Sans Serif\r\n"
                             "FontLeft_FontPitch=fpDefault\r\n"
                             "FontLeft_FontSize=8\r\n"
                             "FontLeft_FontStyle=[]\r\n"
                             "FontRight_FontCharset=1\r\n"
                             "FontRight_FontColor=-2147483640\r\n"
                             "FontRight_FontHeight=-11\r\n"
                             "FontRight_FontName=MS Sans Serif\r\n"
                             "FontRight_FontPitch=fpDefault\r\n"
                             "FontRight_FontSize=8\r\n"
                             "FontRight_FontStyle=[]\r\n"
                             "FontFileBrowse_FontCharset=1\r\n"
                             "FontFileBrowse_FontColor=-2147483640\r\n"
                             "FontFileBrowse_FontHeight=-11\r\n"
                             "FontFileBrowse_FontName=MS Sans Serif\r\n"
                             "FontFileBrowse_FontPitch=fpDefault\r\n"
                             "FontFileBrowse_FontSize=8\r\n"
                             "FontFileBrowse_FontStyle=[]\r\n"
                             "FontTagBrowse_FontCharset=1\r\n"
                             "FontTagBrowse_FontColor=-2147483640\r\n"
                             "FontTagBrowse_FontHeight=-11\r\n"
                             "FontTagBrowse_FontName=MS Sans Serif\r\n"
                             "FontTagBrowse_FontPitch=fpDefault\r\n"
                             "FontTagBrowse_FontSize=8\r\n"
                             "FontTagBrowse_FontStyle=[]\r\n"
                             "FontTags_FontCharset=1\r\n"
                             "FontTags_FontColor=-2147483640\r\n"
                             "FontTags_FontHeight=-11\r\n"
                             "FontTags_FontName=MS Sans Serif\r\n"
                             "FontTags_FontPitch=fpDefault\r\n"
                             "FontTags_FontSize=8\r\n"
                             "FontTags_FontStyle=[]\r\n"
                             "FontText_FontCharset=1\r\n"
                             "FontText_FontColor=-2147483640\r\n"
                             "FontText_FontHeight=-11\r\n"
                             "FontText_FontName=MS Sans Serif\r\n"
                             "FontText_FontPitch=fpDefault\r\n"
                             "FontText_FontSize=8\r\n"
                             "FontText_FontStyle=[]\r\n";

// The design values of the stored properties, in list order.
QList<PropertyValue> designValues()
{
    // The order has to match storedProps() entry by entry, because firstSaveWritesAllKeysInOrder
    // pairs the two lists by index. The list holds 3 + 10 + 10 + 1 + 10 + 7 + 7 = 48 values.
    QList<PropertyValue> values;
    // The casts and the plain false pick the alternative of the variant: whole numbers and colours
    // are qint32, check states and enabled states are bool.
    values << qint32(177) << qint32(129) << false;
    // False for the first entry and true for the other nine, as in Quil01_Enabled=False. The
    // parentheses are needed because << binds tighter than !=.
    for (int n = 1; n <= 10; ++n)
        values << (n != 1);
    // These ten are the captions. The title comes next, and then the same ten numbers again for
    // the text fields.
    for (int n = 1; n <= 10; ++n)
        values << QString::number(n);
    values << u"Quillane"_s;
    for (int n = 1; n <= 10; ++n)
        values << QString::number(n);
    // Rows 0 to 2 (toolbar, left, right) take the button face colour, rows 3 to 6 (file browse,
    // tag browse, tags, text) the window colour. The cast stores the colour as a whole number.
    for (int row = 0; row < 7; ++row)
        values << qint32(row < 3 ? clBtnFace : clWindow);
    // One font value stands for seven keys in the file, from FontCharset to FontStyle.
    for (int row = 0; row < 7; ++row)
        values << TFont::mainWindowFont();
    return values;
}

// Looks a property up by its dotted entry, such as "SidePanel.Width", while the file spells the
// key SidePanel_Width. The result refers to the element in the table itself and is not a copy.
const SettingsLayout::StoredProp &prop(const QString &entry)
{
    for (const auto &prop : SettingsLayout::storedProps()) {
        if (prop.entry() == entry)
            return prop;
    }
    // Ends the program, so a mistyped entry in a test row stops the run at once, and no return
    // statement is needed after the loop.
    qFatal("no stored property %s", qPrintable(entry));
}

} // namespace

// The written forms and parsers of the settings values, the colour and font types, and the
// settings tables that put them into the file in their order.
class TestSettingsValues : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls initTestCase before the first test. From then on QStandardPaths hands out test
    // locations, which keeps the user's own settings out of reach of the run.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // Qt Test runs a slot named with _data first to fill the table, then the slot without the
    // suffix once per row. The two names must stay in step, or the test runs without its rows.
    void integers_data();
    void integers();
    void booleans_data();
    void booleans();
    void pitches();
    void styles_data();
    void styles();
    void texts_data();
    void texts();
    void fontNames_data();
    void fontNames();
    void colours_data();
    void colours();
    void quads_data();
    void quads();
    void showCommands_data();
    void showCommands();

    void fontSizeAndHeight_data();
    void fontSizeAndHeight();
    void fontLimits();

    void layoutOrder();
    void firstSaveWritesAllKeysInOrder();
    void textsRoundTripThroughFile_data();
    void textsRoundTripThroughFile();
    void restoreByKind_data();
    void restoreByKind();
    void placement_data();
    void placement();
    void newScreenSizeAddsTaggedKeysAtEnd();

private:
    QString freshPath(const QString &name);
    // Shared by the tests of this object and deleted with its contents when the object goes.
    QTemporaryDir m_dir;
};

// Gives a path in the shared directory at which no file exists. The rows of one test use the same
// file name, so without the removal a row would start with the keys the row before it left behind.
QString TestSettingsValues::freshPath(const QString &name)
{
    const QString path = m_dir.filePath(name);
    QFile::remove(path);
    return path;
}

// An empty optional marks text that is no integer. Leading blanks, one sign, and a $ or 0x prefix
// are accepted; anything after the digits, even a blank, makes the whole text invalid.
void TestSettingsValues::integers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<qint32>>("expected");

    using V = std::optional<qint32>;
    QTest::newRow("decimal") << u"177"_s << V(177);
    QTest::newRow("negative with leading blanks") << u"  \t-11"_s << V(-11);
    QTest::newRow("plus sign") << u"+5"_s << V(5);
    // Twenty digits, yet the value is 42: the limit lies on the value and not on the length of the
    // text.
    QTest::newRow("leading zeros") << u"00000000000000000042"_s << V(42);
    QTest::newRow("dollar hex") << u"$FF"_s << V(255);
    QTest::newRow("0x hex, lower case") << u"0x1f"_s << V(31);
    QTest::newRow("0X hex") << u"0X1F"_s << V(31);
    QTest::newRow("negative hex") << u"-$10"_s << V(-16);
    // Eight hex digits are taken as a 32-bit pattern, so the top bit makes the number negative:
    // $8000000F is -2147483648 + 15 = -2147483633, the value of clBtnFace. In the same way
    // 0xFFFFFFFF gives -1.
    QTest::newRow("hex bit pattern of a system colour") << u"$8000000F"_s << V(clBtnFace);
    QTest::newRow("hex all ones") << u"0xFFFFFFFF"_s << V(-1);
    QTest::newRow("hex with leading zeros") << u"$0000000000FF"_s << V(255);
    QTest::newRow("largest") << u"2147483647"_s << V(std::numeric_limits<qint32>::max());
    QTest::newRow("smallest") << u"-2147483648"_s << V(std::numeric_limits<qint32>::min());
    // Decimal text is held to the signed range and does not wrap, unlike the hex patterns above.
    QTest::newRow("one past largest") << u"2147483648"_s << V();
    QTest::newRow("one past smallest") << u"-2147483649"_s << V();
    // Four hundred nines would overflow an accumulator of any built-in width, so the parser has to
    // notice the overflow while it reads the digits.
    QTest::newRow("far too long") << QString(400, u'9') << V();
    QTest::newRow("nine hex digits") << u"$100000000"_s << V();
    QTest::newRow("empty") << u""_s << V();
    QTest::newRow("blanks only") << u"   "_s << V();
    QTest::newRow("sign only") << u"-"_s << V();
    QTest::newRow("dollar only") << u"$"_s << V();
    QTest::newRow("0x only") << u"0x"_s << V();
    QTest::newRow("trailing garbage") << u"12abc"_s << V();
    QTest::newRow("trailing blank") << u"12 "_s << V();
    QTest::newRow("two numbers") << u"1 2"_s << V();
    QTest::newRow("two signs") << u"--1"_s << V();
    QTest::newRow("bad hex digit") << u"$FG"_s << V();
    QTest::newRow("decimal point") << u"1.5"_s << V();
    // U+0663 is a digit to Unicode, but the parser takes ASCII digits here and turns it down.
    QTest::newRow("non-ASCII digit") << u"\u0663"_s << V();
}

void TestSettingsValues::integers()
{
    QFETCH(QString, text);
    QFETCH(std::optional<qint32>, expected);
    QCOMPARE(tryParseInteger(text), expected);
    // The plain parser gives 0 for unreadable text, so its caller cannot tell "0" from "12abc".
    // Code that needs the difference has to use tryParseInteger.
    QCOMPARE(parseInteger(text), expected.value_or(0));
    // A row with a value also goes out through encodeInteger and back. The written form may differ
    // from the row's text, since "$FF" and "255" mean the same number.
    if (expected)
        QCOMPARE(tryParseInteger(encodeInteger(*expected)), expected);
}

// The words are matched without regard to case but as whole words. Digits give no answer instead
// of false, which lets a restore keep the value it had.
void TestSettingsValues::booleans_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<bool>>("expected");

    QTest::newRow("True") << u"True"_s << std::optional(true);
    QTest::newRow("False") << u"False"_s << std::optional(false);
    QTest::newRow("false in lower case") << u"false"_s << std::optional(false);
    QTest::newRow("TRUE") << u"TRUE"_s << std::optional(true);
    QTest::newRow("0 is no answer") << u"0"_s << std::optional<bool>();
    QTest::newRow("1 is no answer") << u"1"_s << std::optional<bool>();
    QTest::newRow("empty") << u""_s << std::optional<bool>();
    QTest::newRow("longer word") << u"Truely"_s << std::optional<bool>();
}

void TestSettingsValues::booleans()
{
    QFETCH(QString, text);
    QFETCH(std::optional<bool>, expected);
    QCOMPARE(parseBoolean(text), expected);
}

// Each of the three pitches must survive writing and reading. Reading ignores case but wants the
// whole name with its prefix, so "fixed" gives no answer.
void TestSettingsValues::pitches()
{
    for (auto pitch : {TFont::Pitch::fpDefault, TFont::Pitch::fpVariable, TFont::Pitch::fpFixed})
        QCOMPARE(parsePitch(encodePitch(pitch)), pitch);
    QCOMPARE(encodePitch(TFont::Pitch::fpVariable), u"fpVariable"_s);
    QCOMPARE(parsePitch(u"FPFIXED"), TFont::Pitch::fpFixed);
    QCOMPARE(parsePitch(u"fixed"), std::nullopt);
    QCOMPARE(parsePitch(u""), std::nullopt);
}

// Each row has the text to read, the flags it gives, and the form in which those flags are written
// again. The last differs from the first where the input is untidy.
void TestSettingsValues::styles_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<TFont::Style>("style");
    QTest::addColumn<QString>("written");

    const TFont::Style all =
        TFont::fsBold | TFont::fsItalic | TFont::fsUnderline | TFont::fsStrikeOut;
    QTest::newRow("none") << u"[]"_s << TFont::Style() << u"[]"_s;
    QTest::newRow("all") << u"[fsBold,fsItalic,fsUnderline,fsStrikeOut]"_s << all
                         << u"[fsBold,fsItalic,fsUnderline,fsStrikeOut]"_s;
    // The written order comes from the encoder and not from the input, so the same set of flags
    // gives the same text however it was first typed.
    QTest::newRow("written in fixed order")
        << u"[fsStrikeOut,fsBold]"_s << (TFont::fsBold | TFont::fsStrikeOut)
        << u"[fsBold,fsStrikeOut]"_s;
    // Brackets are optional, blanks and commas both separate, and a word that is no style is
    // dropped without spoiling its neighbours: bold and underline remain.
    QTest::newRow("no brackets, commas and blanks, unknown word")
        << u"fsBold, fsWide ,  fsUnderline"_s << (TFont::fsBold | TFont::fsUnderline)
        << u"[fsBold,fsUnderline]"_s;
    // A lone flag is wrapped in TFont::Style because a cell must be streamed with exactly the type
    // of its column.
    QTest::newRow("case ignored") << u"[FSITALIC]"_s << TFont::Style(TFont::fsItalic)
                                  << u"[fsItalic]"_s;
    QTest::newRow("repeated") << u"[fsBold,fsBold]"_s << TFont::Style(TFont::fsBold)
                              << u"[fsBold]"_s;
    // Names are compared as whole words, not searched for inside the text, so "fsBoldfsItalic"
    // gives neither style.
    QTest::newRow("words run together") << u"[fsBoldfsItalic]"_s << TFont::Style() << u"[]"_s;
    QTest::newRow("empty") << u""_s << TFont::Style() << u"[]"_s;
    QTest::newRow("only unknown words") << u"bold italic"_s << TFont::Style() << u"[]"_s;
}

void TestSettingsValues::styles()
{
    QFETCH(QString, text);
    QFETCH(TFont::Style, style);
    QFETCH(QString, written);
    QCOMPARE(parseStyle(text), style);
    QCOMPARE(encodeStyle(style), written);
}

// Text that starts and ends with the same quote gets a further pair of double quotes when written.
// Reading takes one pair off, so the text keeps its own quotes; textsRoundTripThroughFile checks
// both halves together.
void TestSettingsValues::texts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("written");

    QTest::newRow("plain") << u"Quillane"_s << u"Quillane"_s;
    // Control characters count as blanks at both ends, U+0001 and U+007F among them, while the
    // blank inside "My Notes" stays.
    QTest::newRow("blanks and controls trimmed")
        << u" \t\u0001My Notes \u007f\r\n"_s << u"My Notes"_s;
    QTest::newRow("inner blanks kept") << u"a  b"_s << u"a  b"_s;
    QTest::newRow("double-quoted") << u"\"Quillane\""_s << u"\"\"Quillane\"\""_s;
    QTest::newRow("single-quoted") << u"'x'"_s << u"\"'x'\""_s;
    // Trimming comes before the look at the quotes. In the other order the outer blanks would hide
    // the pair and the text would go out without its extra quotes.
    QTest::newRow("quoted after trimming") << u"  \"x\"  "_s << u"\"\"x\"\""_s;
    QTest::newRow("two quotes only") << u"\"\""_s << u"\"\"\"\""_s;
    QTest::newRow("mixed quotes") << u"\"x'"_s << u"\"x'"_s;
    // One character is both the first and the last, but it makes no pair, so nothing is added.
    QTest::newRow("one quote") << u"\""_s << u"\""_s;
    QTest::newRow("empty") << u""_s << u""_s;
}

void TestSettingsValues::texts()
{
    QFETCH(QString, text);
    QFETCH(QString, written);
    QCOMPARE(encodeText(text), written);
}

// Names are cut to 31 UTF-16 units. An empty name gives no value at all, so that a restore can
// leave the face as it is.
void TestSettingsValues::fontNames_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<QString>>("expected");

    QTest::newRow("short") << u"Arial"_s << std::optional(u"Arial"_s);
    QTest::newRow("31 kept") << QString(31, u'n') << std::optional(QString(31, u'n'));
    QTest::newRow("cut to 31") << QString(40, u'n') << std::optional(QString(31, u'n'));
    // The emoji takes two units, numbers 31 and 32. A cut at 31 would leave half of the pair, so
    // the name ends after the 30 letters.
    QTest::newRow("no half surrogate pair at the cut")
        << QString(30, u'n') + u"\U0001F600x"_s << std::optional(QString(30, u'n'));
    QTest::newRow("empty names no face") << u""_s << std::optional<QString>();
}

void TestSettingsValues::fontNames()
{
    QFETCH(QString, text);
    QFETCH(std::optional<QString>, expected);
    QCOMPARE(parseFontName(text), expected);
}

// A system colour has the top bit set and so is written as a negative number: clWindow is
// -2147483648 + 5. A plain colour has red in the lowest byte, so rgb(1, 2, 3) is 1 + 2 * 256 + 3 *
// 65536 = 197121.
void TestSettingsValues::colours_data()
{
    QTest::addColumn<TColor>("color");
    QTest::addColumn<QString>("written");
    QTest::addColumn<bool>("system");

    QTest::newRow("clBtnFace") << clBtnFace << u"-2147483633"_s << true;
    QTest::newRow("clWindow") << clWindow << u"-2147483643"_s << true;
    QTest::newRow("clWindowText") << clWindowText << u"-2147483640"_s << true;
    QTest::newRow("clScrollBar") << clScrollBar << u"-2147483648"_s << true;
    QTest::newRow("clMenuBar") << clMenuBar << u"-2147483618"_s << true;
    QTest::newRow("clBlack") << clBlack << u"0"_s << false;
    QTest::newRow("red") << TColors::rgb(255, 0, 0) << u"255"_s << false;
    QTest::newRow("rgb 1,2,3") << TColors::rgb(1, 2, 3) << u"197121"_s << false;
    QTest::newRow("white") << TColors::rgb(255, 255, 255) << u"16777215"_s << false;
}

void TestSettingsValues::colours()
{
    QFETCH(TColor, color);
    QFETCH(QString, written);
    QFETCH(bool, system);
    QCOMPARE(encodeColor(color), written);
    QCOMPARE(parseColor(written), color);
    QCOMPARE(TColors::isSystemColor(color), system);
    // Taking a colour apart and putting it together again must give the same number. That holds
    // for plain colours; a system colour is a number for a colour, not a mix of three parts.
    if (!system) {
        QCOMPARE(TColors::rgb(TColors::red(color), TColors::green(color), TColors::blue(color)),
                 color);
    }
}

// The expected values rest on the fallback {50, 60, 70, 80} in quads(). A missing or unreadable
// word takes the fallback of its own position: "1,2" ends in 70, 80, and "1,x,3,4" has 60 in
// second place.
void TestSettingsValues::quads_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<Quad>("expected");

    QTest::newRow("as written") << u"-4,-4,100,-1"_s << Quad{-4, -4, 100, -1};
    // A run of blanks and commas is one separator. The ",," therefore does not make an empty word,
    // which would push 3 and 4 one place on.
    QTest::newRow("runs of blanks and commas") << u" ,1 , 2,,3 \t 4,"_s << Quad{1, 2, 3, 4};
    QTest::newRow("missing words") << u"1,2"_s << Quad{1, 2, 70, 80};
    QTest::newRow("unreadable word") << u"1,x,3,4"_s << Quad{1, 60, 3, 4};
    QTest::newRow("fifth word ignored") << u"1,2,3,4,5"_s << Quad{1, 2, 3, 4};
    QTest::newRow("hex words") << u"$10,0x10,-1,+1"_s << Quad{16, 16, -1, 1};
    QTest::newRow("out of range word") << u"1,99999999999,3,4"_s << Quad{1, 60, 3, 4};
}

void TestSettingsValues::quads()
{
    QFETCH(QString, text);
    QFETCH(Quad, expected);
    QCOMPARE(parseQuad(text, {50, 60, 70, 80}), expected);
    // Read back with a fallback of zeros, so a nonzero number that failed to be written could not
    // be made up by the fallback.
    QCOMPARE(parseQuad(encodeQuad(expected), {}), expected);
}

void TestSettingsValues::showCommands_data()
{
    QTest::addColumn<int>("showCmd");
    QTest::addColumn<WindowShow>("show");

    // Anything outside the minimized and maximized codes counts as normal, including negative
    // numbers and the smallest int, so a damaged value in the file still gives a usable state.
    for (int cmd : {1, 5, 9, 0, 4, 8, 10, -1, std::numeric_limits<int>::min()})
        QTest::addRow("%d normal", cmd) << cmd << WindowShow::Normal;
    for (int cmd : {2, 6, 7})
        QTest::addRow("%d minimized", cmd) << cmd << WindowShow::Minimized;
    QTest::newRow("3 maximized") << 3 << WindowShow::Maximized;
}

void TestSettingsValues::showCommands()
{
    QFETCH(int, showCmd);
    QFETCH(WindowShow, show);
    QCOMPARE(windowShowFromShowCmd(showCmd), show);
    // The round trip starts from the state and not from the number, because several numbers share
    // one state: 2, 6 and 7 are all minimized and cannot each come back as themselves.
    QCOMPARE(windowShowFromShowCmd(showCmdFromWindowShow(show)), show);
}

// Size and height have opposite signs and are tied by 72 points to the inch: size = -height * 72 /
// ppi and height = -size * ppi / 72, rounded to the nearest whole number. At 96 ppi a height of
// -11 gives 8.25, so 8, and a size of 8 gives 10.67, so -11.
void TestSettingsValues::fontSizeAndHeight_data()
{
    QTest::addColumn<int>("pixelsPerInch");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("size");    // derived from the height
    QTest::addColumn<int>("setSize"); // gives the height below
    QTest::addColumn<int>("heightFromSize");

    QTest::newRow("main window font") << 96 << -11 << 8 << 8 << -11;
    QTest::newRow("rounds up") << 96 << -13 << 10 << 10 << -13;
    QTest::newRow("rounds down") << 96 << -12 << 9 << 9 << -12;
    // The two directions need not meet: 11 * 72 / 120 = 6.6 gives size 7, while size 8 gives 8 *
    // 120 / 72 = 13.33 and height -13.
    QTest::newRow("120 ppi") << 120 << -11 << 7 << 8 << -13;
    // 1 * 72 / 144 is exactly 0.5 and must become 1. The next row mirrors it, so -0.5 must become
    // -1 and not 0.
    QTest::newRow("halves away from zero") << 144 << -1 << 1 << 1 << -2;
    QTest::newRow("negative halves away from zero") << 144 << 1 << -1 << -1 << 2;
    QTest::newRow("cell height gives negative size") << 96 << 16 << -12 << -12 << 16;
    QTest::newRow("zero") << 96 << 0 << 0 << 0 << 0;
    // The product with 72 or 96 does not fit in 32 bits, so the sum needs a wider type. Setting
    // the largest size would give a height near -2863311529, which is held at the smallest int.
    QTest::newRow("largest size held in 32 bits")
        << 96 << std::numeric_limits<int>::min() << 1610612736 << std::numeric_limits<int>::max()
        << std::numeric_limits<int>::min();
    QTest::newRow("smallest size held in 32 bits")
        << 96 << std::numeric_limits<int>::max() << -1610612735 << std::numeric_limits<int>::min()
        << std::numeric_limits<int>::max();
    // A value of 0 would otherwise be a divisor; the results are those of the 96 ppi row.
    QTest::newRow("no pixels per inch falls back to 96") << 0 << -11 << 8 << 8 << -11;
}

void TestSettingsValues::fontSizeAndHeight()
{
    QFETCH(int, pixelsPerInch);
    QFETCH(int, height);
    QFETCH(int, size);
    QFETCH(int, setSize);
    QFETCH(int, heightFromSize);

    TFont font(pixelsPerInch);
    // setHeight and setSize change the same measure, so the second call replaces the height set
    // here. The size must be read before it.
    font.setHeight(height);
    QCOMPARE(font.size(), size);
    font.setSize(setSize);
    QCOMPARE(font.height(), heightFromSize);
}

void TestSettingsValues::fontLimits()
{
    const TFont main = TFont::mainWindowFont();
    QCOMPARE(main.name(), u"MS Sans Serif"_s);
    QCOMPARE(main.height(), -11);
    QCOMPARE(main.size(), 8);
    QCOMPARE(main.color(), clWindowText);
    QCOMPARE(main.charset(), TFont::DEFAULT_CHARSET);
    QCOMPARE(main.pitch(), TFont::Pitch::fpDefault);
    QCOMPARE(main.style(), TFont::Style());

    TFont font = main;
    font.setName(QString(40, u'x'));
    QCOMPARE(font.name().size(), TFont::MaxNameLength);
    font.setCharset(0);
    QCOMPARE(font.charset(), 0);
    // A charset outside 0 to 255 is ignored and the earlier one stays. The font is at 0 from the
    // call above, so 0 is expected after both 256 and -1.
    font.setCharset(256); // no such character set
    QCOMPARE(font.charset(), 0);
    font.setCharset(-1);
    QCOMPARE(font.charset(), 0);
    QVERIFY(font != main);
    QCOMPARE(main.name(), u"MS Sans Serif"_s); // a copy is its own font
}

void TestSettingsValues::layoutOrder()
{
    const auto &props = SettingsLayout::storedProps();
    // 3 sizes and states, 10 enabled states, 10 captions, the title, 10 texts, 7 colours and 7
    // fonts make 48.
    QCOMPARE(props.size(), size_t(48));
    QCOMPARE(props.front().entry(), u"SidePanel.Width"_s);
    QCOMPARE(props.back().entry(), u"FontText.Font"_s);
    // The 41 properties that are not fonts have one key each and the 7 fonts have seven each: 41 +
    // 49 = 90. The nine placement keys in front of them bring allKeys() to 99.
    QCOMPARE(SettingsLayout::propertyKeys().size(), 90);
    QStringList all = SettingsLayout::allKeys(Screen);
    QCOMPARE(all.size(), 99);
    QCOMPARE(all.mid(0, 9),
             (QStringList{u"FormVersion"_s, u"Flags"_s, u"ShowCmd"_s, u"PixelsPerInch"_s,
                          u"MinMaxPos(1024x768)"_s, u"MinMaxPos"_s, u"NormPos(1024x768)"_s,
                          u"NormPos"_s, u"Visible"_s}));
    // removeDuplicates returns how many entries it took out, so 0 means that no two settings share
    // a key.
    QCOMPARE(all.removeDuplicates(), 0);
}

void TestSettingsValues::firstSaveWritesAllKeysInOrder()
{
    const QString path = freshPath(u"first.ini"_s);
    Profile profile(path);
    SettingsLayout::Placement placement;
    placement.minMaxPos = {-1, -1, -4, -4};
    placement.normalRect = {100, 120, 700, 570};
    // Placement goes first because new keys land in the file in the order in which they are
    // written. The last argument is the Visible state, here Visible=0.
    SettingsLayout::writePlacement(profile, placement, Screen, 96, false);
    const QList<PropertyValue> values = designValues();
    const auto &props = SettingsLayout::storedProps();
    // Checked before the loop, which uses one index for both lists and would run past the end of
    // the shorter one.
    QCOMPARE(qsizetype(props.size()), values.size());
    for (size_t i = 0; i < props.size(); ++i)
        SettingsLayout::writeProperty(profile, props[i], values[qsizetype(i)]);
    profile.save();

    const QByteArray written = readFile(path);
    const QList<QByteArray> writtenLines = written.split('\n');
    const QList<QByteArray> expectedLines = FirstSave.split('\n');
    // Comparing line by line first makes a failure show the one key that differs. The comparison
    // of the whole text after it also catches missing or surplus lines at the end.
    for (qsizetype i = 0; i < std::min(writtenLines.size(), expectedLines.size()); ++i)
        QCOMPARE(writtenLines[i], expectedLines[i]);
    QCOMPARE(written, FirstSave);

    // And the same file restores every design value unchanged.
    const Profile reread(path);
    for (size_t i = 0; i < props.size(); ++i) {
        // A font starts as a default TFont and a text as an empty string, so the values read from
        // the file have to fill them in again. get_if gives a pointer into the variant, and the
        // changes are made in place without altering its kind.
        PropertyValue value = values[qsizetype(i)];
        if (auto *font = std::get_if<TFont>(&value))
            *font = TFont();
        else if (auto *text = std::get_if<QString>(&value))
            text->clear();
        SettingsLayout::restoreProperty(reread, props[i], value);
        QCOMPARE(value, values[qsizetype(i)]);
    }
}

void TestSettingsValues::textsRoundTripThroughFile_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("restored");

    QTest::newRow("double-quoted title") << u"\"My Notes\""_s << u"\"My Notes\""_s;
    QTest::newRow("single-quoted title") << u"'x'"_s << u"'x'"_s;
    QTest::newRow("only two quotes") << u"''"_s << u"''"_s;
    QTest::newRow("blanks trimmed") << u"  Notes \t"_s << u"Notes"_s;
    QTest::newRow("empty") << u""_s << u""_s;
    // The byte is kept as a lone low surrogate, 0xDC00 + 0xE9. Valid text has no such unit on its
    // own, so it cannot be mistaken for a real character, and it must come back unchanged after a
    // save.
    const QString notUtf8 = u"Caf"_s + QChar(0xDCE9); // a byte 0xE9 read from the file
    QTest::newRow("not UTF-8") << notUtf8 << notUtf8;
}

void TestSettingsValues::textsRoundTripThroughFile()
{
    QFETCH(QString, text);
    QFETCH(QString, restored);

    const auto &title = prop(u"TitleText.Text"_s);
    const QString path = freshPath(u"texts.ini"_s);
    Profile profile(path);
    SettingsLayout::writeProperty(profile, title, text);
    profile.save();
    // The starting text matches none of the expected ones, so each row passes only if the stored
    // text replaced it. That includes the empty text, which is a value and not a missing key.
    PropertyValue value = u"design"_s;
    SettingsLayout::restoreProperty(Profile(path), title, value);
    QCOMPARE(value, PropertyValue(restored));
}

void TestSettingsValues::restoreByKind_data()
{
    QTest::addColumn<QByteArray>("lines");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<PropertyValue>("before");
    QTest::addColumn<PropertyValue>("after");

    const TFont main = TFont::mainWindowFont();
    // Builds an expected or starting font as the main window font with one thing changed, so a row
    // also checks that the other font properties stay as they were.
    const auto withFont = [&main](auto change) {
        TFont font = main;
        change(font);
        return PropertyValue(font);
    };
    // A key that is present but empty or unreadable reads as 0, while a missing key keeps the
    // value from before. The following rows show both sides of that rule.
    QTest::newRow("integer present but empty")
        << QByteArray("SidePanel_Width=") << u"SidePanel.Width"_s << PropertyValue(qint32(177))
        << PropertyValue(qint32(0));
    QTest::newRow("integer missing") << QByteArray("TagList_Height=50") << u"SidePanel.Width"_s
                                     << PropertyValue(qint32(177)) << PropertyValue(qint32(177));
    // The bare parser turns down "12 " for its trailing blank, but a value from the file loses the
    // tab in front and the byte 1 behind, and reads as 200.
    QTest::newRow("integer with control characters")
        << QByteArray("SidePanel_Width=\t200\x01") << u"SidePanel.Width"_s
        << PropertyValue(qint32(177)) << PropertyValue(qint32(200));
    QTest::newRow("integer unreadable")
        << QByteArray("SidePanel_Width=wide") << u"SidePanel.Width"_s << PropertyValue(qint32(177))
        << PropertyValue(qint32(0));
    QTest::newRow("Boolean false in lower case")
        << QByteArray("Quil03_Enabled=false") << u"Quil03.Enabled"_s << PropertyValue(true)
        << PropertyValue(false);
    // Unlike an integer, a Boolean that cannot be read leaves the old state alone.
    QTest::newRow("Boolean 0 ignored") << QByteArray("Quil03_Enabled=0") << u"Quil03.Enabled"_s
                                       << PropertyValue(true) << PropertyValue(true);
    QTest::newRow("text empty") << QByteArray("Quil05Text_Text=") << u"Quil05Text.Text"_s
                                << PropertyValue(u"5"_s) << PropertyValue(u""_s);
    // With no key there is nothing to unquote: the text from before is kept as it is, and its own
    // quotes must not be taken for the pair added on writing.
    QTest::newRow("text missing keeps quotes of its own")
        << QByteArray("") << u"TitleText.Text"_s << PropertyValue(u"\"Q\""_s)
        << PropertyValue(u"\"Q\""_s);
    QTest::newRow("colour as hex system colour")
        << QByteArray("ColourText_Color=$80000005") << u"ColourText.Color"_s
        << PropertyValue(qint32(0)) << PropertyValue(qint32(clWindow));
    // When both keys are there the size decides: 12 * 96 / 72 = 16, so the height becomes -16 and
    // not -40.
    QTest::newRow("font size wins over height")
        << QByteArray("FontText_FontHeight=-40\r\nFontText_FontSize=12") << u"FontText.Font"_s
        << PropertyValue(main) << withFont([](TFont &f) { f.setHeight(-16); });
    QTest::newRow("font height alone")
        << QByteArray("FontText_FontHeight=-40") << u"FontText.Font"_s << PropertyValue(main)
        << withFont([](TFont &f) { f.setHeight(-40); });
    QTest::newRow("font name empty keeps the face")
        << QByteArray("FontText_FontName=") << u"FontText.Font"_s << PropertyValue(main)
        << PropertyValue(main);
    QTest::newRow("font name cut")
        << QByteArray("FontText_FontName=" + QByteArray(40, 'F')) << u"FontText.Font"_s
        << PropertyValue(main) << withFont([](TFont &f) { f.setName(QString(31, u'F')); });
    // The stored styles replace the earlier ones and are not added to them: italic goes, bold and
    // underline come, and the unknown word is dropped.
    QTest::newRow("font style without brackets")
        << QByteArray("FontText_FontStyle=fsBold, fsUnderline,fsShadow") << u"FontText.Font"_s
        << withFont([](TFont &f) { f.setStyle(TFont::fsItalic); })
        << withFont([](TFont &f) { f.setStyle(TFont::fsBold | TFont::fsUnderline); });
    // A style key without a known name still counts as an answer, namely no style, so it clears
    // italic. An unreadable Boolean, by contrast, changes nothing.
    QTest::newRow("font style of no style clears")
        << QByteArray("FontText_FontStyle=heavy") << u"FontText.Font"_s
        << withFont([](TFont &f) { f.setStyle(TFont::fsItalic); }) << PropertyValue(main);
    QTest::newRow("font pitch unknown ignored, known in any case")
        << QByteArray("FontTags_FontPitch=mono\r\nFontText_FontPitch=FPFIXED") << u"FontText.Font"_s
        << PropertyValue(main) << withFont([](TFont &f) { f.setPitch(TFont::Pitch::fpFixed); });
    // Empty reads as the integer 0, which is a valid charset and is taken. In the next row 300
    // lies above 255, so the charset from before stays.
    QTest::newRow("font charset empty gives 0, colour read")
        << QByteArray("FontLeft_FontCharset=\r\nFontLeft_FontColor=255") << u"FontLeft.Font"_s
        << PropertyValue(main) << withFont([](TFont &f) {
               f.setCharset(0);
               f.setColor(255);
           });
    QTest::newRow("font charset out of range ignored")
        << QByteArray("FontLeft_FontCharset=300") << u"FontLeft.Font"_s << PropertyValue(main)
        << PropertyValue(main);
}

void TestSettingsValues::restoreByKind()
{
    QFETCH(QByteArray, lines);
    QFETCH(QString, entry);
    QFETCH(PropertyValue, before);
    QFETCH(PropertyValue, after);

    const QString path = freshPath(u"restore.ini"_s);
    QVERIFY(writeFile(path, "[Settings]\r\n" + lines + "\r\n"));
    // The property changes its last argument in place, so the fetched "before" holds the result
    // after the call.
    SettingsLayout::restoreProperty(Profile(path), prop(entry), before);
    QCOMPARE(before, after);
}

// applyRect says whether the caller should move the window to the rectangle. It can be false
// although the rectangle was read, so the rows give both.
void TestSettingsValues::placement_data()
{
    QTest::addColumn<QByteArray>("lines");
    QTest::addColumn<Quad>("normalRect");
    QTest::addColumn<Quad>("minMaxPos");
    QTest::addColumn<bool>("applyRect");
    QTest::addColumn<WindowShow>("show");

    // The window's current record: normal rectangle 10,20 - 310,220.
    const Quad current{10, 20, 310, 220};
    QTest::newRow("nothing stored")
        << QByteArray() << current << Quad{} << false << WindowShow::Normal;
    QTest::newRow("plain keys") << QByteArray("NormPos=1,2,301,202\r\nMinMaxPos=-1,-1,-4,-4")
                                << Quad{1, 2, 301, 202} << Quad{-1, -1, -4, -4} << true
                                << WindowShow::Normal;
    // The key tagged with the current screen size is preferred to the plain one, whatever their
    // order in the file.
    QTest::newRow("tagged key wins")
        << QByteArray("NormPos=1,2,301,202\r\nNormPos(1024x768)=5,6,405,306")
        << Quad{5, 6, 405, 306} << Quad{} << true << WindowShow::Normal;
    QTest::newRow("empty tagged key falls back to plain")
        << QByteArray("NormPos(1024x768)=\r\nNormPos=1,2,301,202") << Quad{1, 2, 301, 202} << Quad{}
        << true << WindowShow::Normal;
    QTest::newRow("other screen's tagged key ignored")
        << QByteArray("NormPos(800x600)=5,6,405,306") << current << Quad{} << false
        << WindowShow::Normal;
    // The two missing words come from the window's present rectangle 10,20,310,220, which gives
    // 40,50,310,220.
    QTest::newRow("missing words from the current rectangle")
        << QByteArray("NormPos=40,50") << Quad{40, 50, 310, 220} << Quad{} << true
        << WindowShow::Normal;
    // Missing words of MinMaxPos become 0 and are not taken from the current placement. The key
    // alone is enough for applyRect, since the current rectangle has a positive size.
    QTest::newRow("min/max words missing give 0")
        << QByteArray("MinMaxPos=7") << current << Quad{7, 0, 0, 0} << true << WindowShow::Normal;
    // The file was written at 120 pixels per inch and the test reads at 96, so the coordinates are
    // not applied. The show state does not depend on the resolution and is still used.
    QTest::newRow("other pixels per inch: state only")
        << QByteArray("PixelsPerInch=120\r\nNormPos=1,2,301,202\r\nShowCmd=3")
        << Quad{1, 2, 301, 202} << Quad{} << false << WindowShow::Maximized;
    // Left and right are both 300, so the width is 0. The numbers are still handed back, but they
    // are not to be applied.
    QTest::newRow("right not past left")
        << QByteArray("NormPos=300,2,300,202") << Quad{300, 2, 300, 202} << Quad{} << false
        << WindowShow::Normal;
    QTest::newRow("minimized") << QByteArray("ShowCmd=2") << current << Quad{} << false
                               << WindowShow::Minimized;
    QTest::newRow("unreadable show command")
        << QByteArray("ShowCmd=max") << current << Quad{} << false << WindowShow::Normal;
}

void TestSettingsValues::placement()
{
    QFETCH(QByteArray, lines);
    QFETCH(Quad, normalRect);
    QFETCH(Quad, minMaxPos);
    QFETCH(bool, applyRect);
    QFETCH(WindowShow, show);

    const QString path = freshPath(u"placement.ini"_s);
    QVERIFY(writeFile(path, "[Settings]\r\n" + lines + "\r\n"));
    SettingsLayout::Placement current;
    // Has to agree with the constant "current" in placement_data, from which the expected
    // rectangles are made.
    current.normalRect = {10, 20, 310, 220};
    const auto restored = SettingsLayout::readPlacement(Profile(path), current, Screen, 96);
    QCOMPARE(restored.placement.normalRect, normalRect);
    QCOMPARE(restored.placement.minMaxPos, minMaxPos);
    QCOMPARE(restored.applyRect, applyRect);
    QCOMPARE(restored.show, show);
}

void TestSettingsValues::newScreenSizeAddsTaggedKeysAtEnd()
{
    const QString path = freshPath(u"screens.ini"_s);
    SettingsLayout::Placement placement;
    placement.normalRect = {1, 2, 3, 4};
    {
        Profile profile(path);
        SettingsLayout::writePlacement(profile, placement, Screen, 96, false);
        // Puts a key behind the placement keys, so that the end of the file shows whether the
        // later tagged keys are appended or slipped in beside their kind.
        SettingsLayout::writeProperty(profile, prop(u"SidePanel.Width"_s), qint32(177));
        profile.save();
    }
    placement.normalRect = {5, 6, 7, 8};
    {
        // A new Profile loads what the first one saved, as a later run on another screen would.
        Profile profile(path);
        QCOMPARE(SettingsLayout::readFormVersion(profile), 0);
        SettingsLayout::writePlacement(profile, placement, QSize(1280, 1024), 96, true);
        profile.save();
    }
    const QByteArray text = readFile(path);
    // The keys for the new screen size are not in the file yet, so they go to the end, after
    // SidePanel_Width. MinMaxPos was not set in this test and is written as zeros.
    QVERIFY2(text.endsWith("SidePanel_Width=177\r\nMinMaxPos(1280x1024)=0,0,0,0\r\n"
                           "NormPos(1280x1024)=5,6,7,8\r\n"),
             text.constData());
    // Keys that exist are changed where they stand: NormPos and Visible take the new values, and
    // the entry for 1024x768 keeps 1,2,3,4 for the next time that screen is used.
    QVERIFY(text.contains("\r\nNormPos(1024x768)=1,2,3,4\r\nNormPos=5,6,7,8\r\nVisible=1\r\n"));
}

// Runs with a QCoreApplication, so the tests need no display. The moc file is included below
// because the class with Q_OBJECT is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestSettingsValues)
#include "tst_settingsvalues.moc"
