/*
 * Runs the main window against an INI-style settings file and checks both directions: what a
 * restore takes from the file and what a save puts into it. The usual path is to write the file by
 * hand, start the form, close it and compare the bytes the close left behind, so a restored value
 * is mostly judged by what is saved again. The helpers at the top turn screen geometry and file
 * bytes into comparable text. A fixture must exist before the file is touched, because the path
 * depends on its home, and the form must be shown before anything is restored. Later tests lock
 * the file or its folder, or put something else in its place, to see which errors are reported and
 * what stays on disk.
 */
#include "core/settingsfile.h"
#include "faults.h"
#include "formfixture.h"
#include "notes/filelistview.h"
#include "settings/formstorage.h"
#include "settings/swatches.h"
#include "settings/windowplacement.h"
#include "testfiles.h"
#include "widgets/alignlayout.h"
#include "widgets/panel.h"

#include <QAction>
#include <QLineEdit>
#include <QMoveEvent>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScreen>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

// Stored positions count from the top left corner of this area, not of the screen, so a system
// panel at the top or left shifts the two against each other.
QRect workArea()
{
    return QGuiApplication::primaryScreen()->availableGeometry();
}

// Built from the full screen size, not from the work area: a screen of 1920 by 1080 gives
// (1920x1080). The tag is appended to a placement key to make the key for one screen size.
QString screenTag()
{
    const QSize size = QGuiApplication::primaryScreen()->size();
    return u"(%1x%2)"_s.arg(size.width()).arg(size.height());
}

// Rounded to a whole number because the file holds an integer, and a stored position is used only
// if this number matches the stored one.
int pixelsPerInch()
{
    return qRound(QGuiApplication::primaryScreen()->logicalDotsPerInch());
}

// The settings file of the fixture's home; the fixture must exist.
QString settingsPath()
{
    return SettingsFile::path();
}

// QVERIFY returns only from this helper. A failed write marks the test as failed, but the calling
// test runs on.
void writeSettings(const QByteArray &bytes)
{
    QVERIFY(writeFile(settingsPath(), bytes));
}

// Yields the Unreadable marker when there is no file, which the failed-save test relies on to tell
// a missing file from an empty one.
QByteArray readSettings()
{
    return readFile(settingsPath());
}

// The key=value lines of the file in order, without the section header.
QList<std::pair<QString, QString>> keyLines(const QByteArray &bytes)
{
    // Splitting at the line feed and dropping a trailing carriage return handles both kinds of
    // line ends. Latin-1 maps each byte to one character, so damaged bytes cannot make the
    // decoding fail.
    QList<std::pair<QString, QString>> lines;
    for (const QByteArray &line : bytes.split('\n')) {
        const QString text = QString::fromLatin1(line.endsWith('\r') ? line.chopped(1) : line);
        // The first equals sign separates key and value, so a=b=c gives a and b=c. Requiring a
        // position above 0 drops lines without a sign as well as lines with an empty key.
        const qsizetype eq = text.indexOf(u'=');
        if (eq > 0)
            lines.append({text.left(eq), text.mid(eq + 1)});
    }
    return lines;
}

// The first match wins and sections are not looked at, so this suits files where the key stands in
// one section only. The marker text keeps a missing key apart from a key with an empty value.
QString valueOf(const QByteArray &bytes, const QString &key)
{
    for (const auto &[k, v] : keyLines(bytes)) {
        if (k.compare(key, Qt::CaseInsensitive) == 0)
            return v;
    }
    return u"<missing>"_s;
}

// Works on its own copy of the text. The input must have bare line feeds, since an existing
// carriage return would be doubled.
QByteArray crlf(QByteArray text)
{
    return text.replace("\n", "\r\n");
}

// The stored property keys and their values for a window that has never been changed, as
// a first save writes them.
QByteArray designPropertyLines()
{
    // The order of the lines matters, because the result is compared with the end of the file byte
    // by byte. They come to 90: 3 single properties, 10 enabled flags, 10 captions, the title, 10
    // caption boxes, 7 colours and 7 fonts of 7 lines each.
    QByteArray lines = "SidePanel_Width=177\n"
                       "TagList_Height=129\n"
                       "MemoAutoFocus_Checked=False\n"
                       "Quil01_Enabled=False\n";
    // Starts at 2 because notebook 1 is the active one by design and its button is the one
    // disabled, as written just above.
    for (int n = 2; n <= 10; ++n)
        lines += QString::asprintf("Quil%02d_Enabled=True\n", n).toLatin1();
    for (int n = 1; n <= 10; ++n)
        lines += QString::asprintf("Quil%02d_Caption=%d\n", n, n).toLatin1();
    lines += "TitleText_Text=Quillane\n";
    for (int n = 1; n <= 10; ++n)
        lines += QString::asprintf("Quil%02dText_Text=%d\n", n, n).toLatin1();
    // System colours are stored as signed 32-bit decimals: 0x8000000F is -2147483648 + 15, which
    // gives -2147483633.
    lines += "ColourToolbar_Color=-2147483633\n"
             "ColourLeft_Color=-2147483633\n"
             "ColourRight_Color=-2147483633\n"
             "ColourFileBrowse_Color=-2147483643\n"
             "ColourTagBrowse_Color=-2147483643\n"
             "ColourTags_Color=-2147483643\n"
             "ColourText_Color=-2147483643\n";
    for (const char *area : {"Toolbar", "Left", "Right", "FileBrowse", "TagBrowse", "Tags", "Text"})
        lines += QByteArray("Font") + area + "_FontCharset=1\n" + "Font" + area +
                 "_FontColor=-2147483640\n" + "Font" + area + "_FontHeight=-11\n" + "Font" + area +
                 "_FontName=MS Sans Serif\n" + "Font" + area + "_FontPitch=fpDefault\n" + "Font" +
                 area + "_FontSize=8\n" + "Font" + area + "_FontStyle=[]\n";
    return crlf(lines);
}

// The frame rectangle as the file writes it: left, top, right, bottom in work-area terms.
QString normPos(const QRect &frame)
{
    // Right and bottom are left plus width and top plus height, not QRect::right() and bottom(),
    // which are one pixel less. A 600 by 400 frame at 100,50 becomes 100,50,700,450.
    const QRect r = frame.translated(-workArea().topLeft());
    return u"%1,%2,%3,%4"_s.arg(r.left())
        .arg(r.top())
        .arg(r.left() + r.width())
        .arg(r.top() + r.height());
}

// A disabled button marks an active notebook. The result holds the numbers used in the file,
// counted from 1, so index 6 is reported as 7.
QList<int> disabledNotebooks(const TForm1 &form)
{
    QList<int> result;
    for (int n = 0; n < Form1Ui::NotebookCount; ++n) {
        if (!form.Quil[n]->isEnabled())
            result << n + 1;
    }
    return result;
}

} // namespace

// The settings store on the real window: what the first save writes, that every stored
// property survives a restart, how a hand-edited or damaged file is restored, and what a
// failing save does.
class TestFormStorage : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs the private slots in the order of declaration. A slot ending in _data is not a
    // test itself; it fills the rows for the slot whose name it extends.
    void firstSaveWritesEveryKeyInOrder();
    void destructionSavesOnlyWithoutACompletedSave();
    void everyStoredPropertySurvivesARestart();
    void restoreProperty_data();
    void restoreProperty();
    void activeNotebooksAsFound_data();
    void activeNotebooksAsFound();
    void restorePlacement_data();
    void restorePlacement();
    void windowStateIsSavedAndRestored_data();
    void windowStateIsSavedAndRestored();
    void otherLinesSurviveASave();
    void damagedFileLeavesAUsableWindow_data();
    void damagedFileLeavesAUsableWindow();
    void byteOrderMarkKeepsTheSection();
    void nonRegularFileIsRefused();
    void lateFrameIsTakenOffOnce_data();
    void lateFrameIsTakenOffOnce();
    void failedSaveIsReportedAndRetriedOnce_data();
    void failedSaveIsReportedAndRetriedOnce();
    void savedInAnUnwritableFolder();
};

void TestFormStorage::firstSaveWritesEveryKeyInOrder()
{
    FormFixture f;
    TForm1 &form = f.start();
    // A font is bound as one entry but written as seven lines. The 41 other entries and 7 fonts
    // make 48 here, and 41 + 49 = 90 property lines in the file.
    QCOMPARE(form.findChild<FormStorage *>(u"FormStorage"_s)->boundEntries().size(), 48);
    // Taken while the window is still open, so that it can be compared with the rectangle the
    // close writes.
    const QRect frame = form.frameGeometry();
    form.close();
    QVERIFY(f.services.errors.isEmpty());

    const QByteArray bytes = readSettings();
    QVERIFY(bytes.startsWith("[Settings]\r\n"));
    QVERIFY(bytes.endsWith(designPropertyLines()));
    const QList<std::pair<QString, QString>> lines = keyLines(bytes);
    // 9 placement lines and 90 property lines. The check also guards the indexing below, because a
    // failed comparison leaves the test before a short list is read past its end.
    QCOMPARE(lines.size(), 99);
    const QString tag = screenTag();
    const QString quad = u"-?\\d+,-?\\d+,-?\\d+,-?\\d+"_s;
    // The placement keys in file order, with patterns for the values that depend on the machine.
    // Where a key exists in both forms, the one tagged with the screen size comes first.
    const QList<std::pair<QString, QString>> placement = {
        {u"FormVersion"_s, u"0"_s},
        {u"Flags"_s, u"0"_s},
        {u"ShowCmd"_s, u"1"_s},
        {u"PixelsPerInch"_s, QString::number(pixelsPerInch())},
        {u"MinMaxPos"_s + tag, u"-1,-1,-\\d+,-\\d+"_s},
        {u"MinMaxPos"_s, u"-1,-1,-\\d+,-\\d+"_s},
        {u"NormPos"_s + tag, quad},
        {u"NormPos"_s, quad},
        {u"Visible"_s, u"0"_s},
    };
    for (int i = 0; i < placement.size(); ++i) {
        QCOMPARE(lines[i].first, placement[i].first);
        // Anchoring makes the pattern cover the whole value; otherwise a quad followed by stray
        // text would pass.
        const QRegularExpression pattern(QRegularExpression::anchoredPattern(placement[i].second));
        QVERIFY2(pattern.match(lines[i].second).hasMatch(), qPrintable(lines[i].second));
    }
    QCOMPARE(lines[4].second, lines[5].second);
    // The normal rectangle is the frame, title bar included, as the window had it.
    QCOMPARE(lines[7].second, normPos(frame));
    QCOMPARE(lines[6].second, lines[7].second);
}

// Visible shows which path wrote the file last: a save at close stores 0, a save from the
// destructor stores 1.
void TestFormStorage::destructionSavesOnlyWithoutACompletedSave()
{
    FormFixture f;
    const QRect frame = f.start().frameGeometry();
    // Destroyed without a close, so no save has been completed and the destructor has to do it.
    f.form.reset();
    QCOMPARE(valueOf(readSettings(), u"Visible"_s), u"1"_s);
    QCOMPARE(valueOf(readSettings(), u"NormPos"_s), normPos(frame));

    f.start();
    f.form->close();
    QCOMPARE(valueOf(readSettings(), u"Visible"_s), u"0"_s);
    f.form.reset();
    // Still 0, so the destructor left the file of the completed save alone. A second save would
    // have turned it into 1.
    QCOMPARE(valueOf(readSettings(), u"Visible"_s), u"0"_s);
    QVERIFY(f.services.errors.isEmpty());

    // A window that was never shown has restored nothing, so it has nothing of the user's
    // to save: the file stays as the last run left it.
    const QByteArray before = readSettings();
    f.create();
    f.form.reset();
    QCOMPARE(readSettings(), before);
}

// Changes each stored property away from its design value, closes, starts again and compares. A
// value equal to the design value would prove nothing, since a restore that skipped it would give
// the same result.
void TestFormStorage::everyStoredPropertySurvivesARestart()
{
    FormFixture f;
    TForm1 &form = f.start();
    form.move(workArea().topLeft() + QPoint(40, 30));
    form.resize(640, 420);
    form.SidePanel->resize(240, form.SidePanel->height());
    form.TagList->resize(form.TagList->width(), 88);
    form.MemoAutoFocus->setChecked(true);
    for (int n = 0; n < Form1Ui::NotebookCount; ++n) {
        // Disables notebook 7 alone, which also enables notebook 1 against the design. The restart
        // must then list the folder 07/.
        form.Quil[n]->setEnabled(n != 6);
        // The caption boxes carry the button captions, so both hold the same text.
        const QString caption = u"Book %1"_s.arg(n + 1);
        form.Quil[n]->setText(caption);
        form.QuilText[n]->setText(caption);
    }
    form.TitleText->setText(u"\"My notes\""_s);
    TFont font(pixelsPerInch());
    font.setCharset(0);
    font.setColor(TColors::rgb(10, 20, 30));
    font.setName(u"DejaVu Sans Mono"_s);
    font.setPitch(TFont::Pitch::fpFixed);
    font.setSize(12);
    font.setStyle(TFont::fsBold | TFont::fsStrikeOut);
    for (int area = 0; area < AppearanceAreaCount; ++area) {
        // Area 0 gets a system colour and the others plain RGB values, so both forms go through
        // the file. The colour and character set differ from area to area, which exposes a value
        // stored under the wrong one.
        form.Colour[area]->setColour(area == 0 ? clHighlight : TColors::rgb(area, 128, 255));
        font.setCharset(area + 2);
        form.Font[area]->setStoredFont(font);
    }
    // Read before the close, for comparison with the frame of the second window.
    const QRect frame = form.frameGeometry();
    form.close();
    const QByteArray first = readSettings();
    f.form.reset();

    TForm1 &again = f.start();
    QCOMPARE(again.frameGeometry(), frame);
    QCOMPARE(again.SidePanel->width(), 240);
    QCOMPARE(again.TagList->height(), 88);
    QVERIFY(again.MemoAutoFocus->isChecked());
    QCOMPARE(disabledNotebooks(again), QList<int>{7});
    QCOMPARE(again.FileListBox->directory(), f.path(u"07/"_s));
    for (int n = 0; n < Form1Ui::NotebookCount; ++n) {
        QCOMPARE(again.Quil[n]->text(), u"Book %1"_s.arg(n + 1));
        QCOMPARE(again.QuilText[n]->text(), u"Book %1"_s.arg(n + 1));
    }
    QCOMPARE(again.TitleText->text(), u"\"My notes\""_s);
    for (int area = 0; area < AppearanceAreaCount; ++area) {
        QCOMPARE(again.Colour[area]->colour(),
                 area == 0 ? clHighlight : TColors::rgb(area, 128, 255));
        // The same font object serves again with only the character set changed, in step with the
        // loop that stored it.
        font.setCharset(area + 2);
        QCOMPARE(again.Font[area]->storedFont(), font);
    }
    again.close();
    // A run that changes nothing must write the same bytes, so values do not drift by rounding
    // from one restart to the next.
    QCOMPARE(readSettings(), first);
    // Reading strips one pair of quotes from a text, so saving adds a pair around a text that has
    // its own. Without it the title would come back as My notes, unquoted.
    QCOMPARE(valueOf(first, u"TitleText_Text"_s), u"\"\"My notes\"\""_s);
    QVERIFY(f.services.errors.isEmpty());
}

// Each row gives the lines to put under the section header, the key to look at and the value
// expected for it after the close. A row whose expected value equals the design value shows that
// the line was ignored.
void TestFormStorage::restoreProperty_data()
{
    QTest::addColumn<QByteArray>("lines");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("saved");

    QTest::newRow("layout version below 0 restores nothing")
        << QByteArray("FormVersion=-1\r\nSidePanel_Width=50") << u"SidePanel_Width"_s << u"177"_s;
    QTest::newRow("layout version below 0 is written as 0 again")
        << QByteArray("FormVersion=-1") << u"FormVersion"_s << u"0"_s;
    QTest::newRow("hexadecimal after $")
        << QByteArray("SidePanel_Width=$C8") << u"SidePanel_Width"_s << u"200"_s;
    QTest::newRow("hexadecimal after 0x")
        << QByteArray("TagList_Height=0x50") << u"TagList_Height"_s << u"80"_s;
    QTest::newRow("blanks and a sign")
        << QByteArray("SidePanel_Width=   +150  ") << u"SidePanel_Width"_s << u"150"_s;
    // The whole value has to be a number: the leading 12 is not used, and the design width of 177
    // is not kept either.
    QTest::newRow("unreadable integer gives 0")
        << QByteArray("SidePanel_Width=12abc") << u"SidePanel_Width"_s << u"0"_s;
    QTest::newRow("empty integer gives 0")
        << QByteArray("SidePanel_Width=") << u"SidePanel_Width"_s << u"0"_s;
    QTest::newRow("key and section in any case")
        << QByteArray("sidepanel_WIDTH=190") << u"SidePanel_Width"_s << u"190"_s;
    QTest::newRow("Boolean in lower case")
        << QByteArray("Quil03_Enabled=false") << u"Quil03_Enabled"_s << u"False"_s;
    // Only the words count. If 0 were read as False, the saved value would be False instead of the
    // design value True.
    QTest::newRow("Boolean as 0 is ignored")
        << QByteArray("Quil03_Enabled=0") << u"Quil03_Enabled"_s << u"True"_s;
    QTest::newRow("Boolean in capitals")
        << QByteArray("MemoAutoFocus_Checked=TRUE") << u"MemoAutoFocus_Checked"_s << u"True"_s;
    QTest::newRow("text loses its blanks")
        << QByteArray("TitleText_Text=   spaced out   ") << u"TitleText_Text"_s << u"spaced out"_s;
    QTest::newRow("text in one pair of quotes")
        << QByteArray("TitleText_Text='single'") << u"TitleText_Text"_s << u"single"_s;
    // One pair is stripped on reading, leaving "Hello" in the box with its own quotes, and one is
    // added on saving, so the line comes back as it was.
    QTest::newRow("quoted text keeps its own quotes")
        << QByteArray("TitleText_Text=\"\"Hello\"\"") << u"TitleText_Text"_s << u"\"\"Hello\"\""_s;
    QTest::newRow("empty caption")
        << QByteArray("Quil04_Caption=") << u"Quil04_Caption"_s << QString();
    QTest::newRow("text cut at 2047 characters")
        << QByteArray("Quil05Text_Text=" + QByteArray(100000, 'x')) << u"Quil05Text_Text"_s
        << QString(2047, u'x');
    QTest::newRow("system colour in hexadecimal")
        << QByteArray("ColourText_Color=$8000000F") << u"ColourText_Color"_s << u"-2147483633"_s;
    QTest::newRow("RGB colour") << QByteArray("ColourTags_Color=0x00FF00") << u"ColourTags_Color"_s
                                << u"65280"_s;
    // The unknown word is dropped without losing the others. Saving puts back the brackets and
    // removes the blanks.
    QTest::newRow("style words without brackets, one unknown")
        << QByteArray("FontText_FontStyle=fsBold, fsUnderline,fsWobbly") << u"FontText_FontStyle"_s
        << u"[fsBold,fsUnderline]"_s;
    // The styles are saved in a fixed order, so italic comes before strikeout although the file
    // had them the other way round.
    QTest::newRow("style names in any case")
        << QByteArray("FontText_FontStyle=[FSSTRIKEOUT,fsitalic]") << u"FontText_FontStyle"_s
        << u"[fsItalic,fsStrikeOut]"_s;
    // Size and height are two views of one value: at 96 pixels per inch size 12 is 12 * 96 / 72 =
    // 16 pixels, stored as -16. The -40 from the file is overruled.
    QTest::newRow("size wins over height")
        << QByteArray("FontText_FontHeight=-40\r\nFontText_FontSize=12") << u"FontText_FontHeight"_s
        << u"-16"_s;
    // A size key that is present but empty still overrules the height; ignoring it would give 30,
    // as in the row with a height only.
    QTest::newRow("empty size gives 0 whatever the height")
        << QByteArray("FontLeft_FontHeight=-40\r\nFontLeft_FontSize=") << u"FontLeft_FontSize"_s
        << u"0"_s;
    // A damaged size would make the toolbar larger than the window.
    QTest::newRow("huge size held to a usable one")
        << QByteArray("FontToolbar_FontSize=2147483647") << u"FontToolbar_FontSize"_s << u"72"_s;
    // Ends at the upper limit of 72, not at the lower limit of 6, although the number is negative.
    QTest::newRow("huge negative size held too")
        << QByteArray("FontText_FontSize=-300") << u"FontText_FontSize"_s << u"72"_s;
    QTest::newRow("tiny size held to a readable one")
        << QByteArray("FontLeft_FontSize=1") << u"FontLeft_FontSize"_s << u"6"_s;
    // Without a size key the height decides: 40 * 72 / 96 = 30.
    QTest::newRow("height without size key")
        << QByteArray("FontLeft_FontHeight=-40") << u"FontLeft_FontSize"_s << u"30"_s;
    QTest::newRow("empty face name leaves it")
        << QByteArray("FontText_FontName=") << u"FontText_FontName"_s << u"MS Sans Serif"_s;
    QTest::newRow("face name cut at 31 characters")
        << QByteArray("FontTags_FontName=" + QByteArray(40, 'F')) << u"FontTags_FontName"_s
        << QString(31, u'F');
    QTest::newRow("pitch in any case")
        << QByteArray("FontText_FontPitch=FPFIXED") << u"FontText_FontPitch"_s << u"fpFixed"_s;
    QTest::newRow("unknown pitch is ignored")
        << QByteArray("FontText_FontPitch=fpWide") << u"FontText_FontPitch"_s << u"fpDefault"_s;
    QTest::newRow("character set out of range is ignored")
        << QByteArray("FontText_FontCharset=300") << u"FontText_FontCharset"_s << u"1"_s;
}

// Each case restores a hand-written file and closes the window: what the close writes is
// what the control took from the file.
void TestFormStorage::restoreProperty()
{
    QFETCH(QByteArray, lines);
    QFETCH(QString, key);
    QFETCH(QString, saved);
    FormFixture f;
    // The header is in capitals for each row, so all of them also depend on the section being
    // found whatever its case.
    writeSettings("[SETTINGS]\r\n" + lines + "\r\n");
    f.start().close();
    QCOMPARE(valueOf(readSettings(), key), saved);
    QVERIFY(f.services.errors.isEmpty());
}

void TestFormStorage::activeNotebooksAsFound_data()
{
    QTest::addColumn<QByteArray>("lines");
    QTest::addColumn<QList<int>>("disabled");
    QTest::addColumn<QString>("listed");

    QTest::newRow("notebook 5") << QByteArray("Quil01_Enabled=True\r\nQuil05_Enabled=False")
                                << QList<int>{5} << u"05/"_s;
    // Notebook 1 is in the expected list because the file does not mention it and it keeps its
    // design state, disabled.
    QTest::newRow("several, the highest is listed")
        << QByteArray("Quil03_Enabled=False\r\nQuil08_Enabled=false") << QList<int>{1, 3, 8}
        << u"08/"_s;
    // The flag of notebook 1 has to be set in the file, since the design alone would leave it
    // active.
    QTest::newRow("none, the list keeps notebook 1")
        << QByteArray("Quil01_Enabled=True") << QList<int>{} << u"01/"_s;
}

void TestFormStorage::activeNotebooksAsFound()
{
    QFETCH(QByteArray, lines);
    QFETCH(QList<int>, disabled);
    QFETCH(QString, listed);
    FormFixture f;
    writeSettings("[Settings]\r\n" + lines + "\r\n");
    TForm1 &form = f.start();
    QCOMPARE(disabledNotebooks(form), disabled);
    QCOMPARE(form.FileListBox->directory(), f.path(listed));
}

void TestFormStorage::restorePlacement_data()
{
    QTest::addColumn<QByteArray>("lines");
    // Empty: the window keeps the place it was created with.
    QTest::addColumn<QRect>("frame");

    const QRect area = workArea();
    const QPoint o = area.topLeft();
    // Takes an offset in the work area and a size, whereas the file holds edges: at(100, 50, 600,
    // 400) matches NormPos=100,50,700,450.
    auto at = [&](int x, int y, int w, int h) { return QRect(o + QPoint(x, y), QSize(w, h)); };
    const QByteArray tag = screenTag().toLatin1();

    QTest::newRow("no position stored") << QByteArray("ShowCmd=1") << QRect();
    QTest::newRow("normal rectangle")
        << QByteArray("NormPos=100,50,700,450") << at(100, 50, 600, 400);
    // A run of blanks and commas counts as one separator, so the doubled comma does not stand for
    // an empty number.
    QTest::newRow("blanks between the numbers")
        << QByteArray("NormPos= 100 ,, 50  700,450") << at(100, 50, 600, 400);
    QTest::newRow("tagged key for this screen wins")
        << QByteArray("NormPos" + tag + "=30,40,530,440\r\nNormPos=100,50,700,450")
        << at(30, 40, 500, 400);
    QTest::newRow("another screen's key is not used")
        << QByteArray("NormPos(1x1)=30,40,530,440\r\nNormPos=100,50,700,450")
        << at(100, 50, 600, 400);
    QTest::newRow("empty tagged key falls back to the plain one")
        << QByteArray("NormPos" + tag + "=\r\nNormPos=100,50,700,450") << at(100, 50, 600, 400);
    // Any difference rules the position out; 24 is just enough to make the stored number another
    // one.
    QTest::newRow("other pixels per inch")
        << QByteArray("PixelsPerInch=" + QByteArray::number(pixelsPerInch() + 24) +
                      "\r\nNormPos=100,50,700,450")
        << QRect();
    QTest::newRow("same pixels per inch")
        << QByteArray("PixelsPerInch=" + QByteArray::number(pixelsPerInch()) +
                      "\r\nNormPos=100,50,700,450")
        << at(100, 50, 600, 400);
    // An empty or negative width discards the whole rectangle, unlike a bottom above the top,
    // which a later row shows being raised to the minimum height.
    QTest::newRow("right not beyond left") << QByteArray("NormPos=700,50,700,450") << QRect();
    QTest::newRow("layout version below 0")
        << QByteArray("FormVersion=-1\r\nNormPos=100,50,700,450") << QRect();
    // Beyond what the file says: whatever it says, the window lies on the screen whole and
    // big enough to grab.
    QTest::newRow("off the top left corner")
        << QByteArray("NormPos=-5000,-5000,-4600,-4700") << at(0, 0, 400, 300);
    // The edges describe a 300 by 300 window with only 100 by 50 pixels of it on the screen. The
    // size is kept and the window is shifted back until it fits.
    QTest::newRow("past the bottom right corner")
        << QByteArray("NormPos=" + QByteArray::number(area.width() - 100) + ',' +
                      QByteArray::number(area.height() - 50) + ',' +
                      QByteArray::number(area.width() + 200) + ',' +
                      QByteArray::number(area.height() + 250))
        << at(area.width() - 300, area.height() - 300, 300, 300);
    // The width is 2147483647 + 2147483648 = 4294967295, which does not fit in a 32-bit int, so
    // the subtraction must be done in a wider type or be limited first.
    QTest::newRow("larger than the screen")
        << QByteArray("NormPos=-2147483648,0,2147483647,2147483647")
        << at(0, 0, area.width(), area.height());
    QTest::newRow("bottom above top")
        << QByteArray("NormPos=100,100,500,50")
        << at(100, 100, 400, WindowPlacement::MinimumOuterSize.height());
    QTest::newRow("one pixel") << QByteArray("NormPos=100,100,101,101")
                               << at(100, 100, WindowPlacement::MinimumOuterSize.width(),
                                     WindowPlacement::MinimumOuterSize.height());
}

void TestFormStorage::restorePlacement()
{
    QFETCH(QByteArray, lines);
    QFETCH(QRect, frame);
    FormFixture f;
    writeSettings("[Settings]\r\n" + lines + "\r\n");
    // Created but not yet shown, so the design position and size can be read before the restore at
    // show replaces them.
    TForm1 &form = f.create();
    const QPoint designPosition = form.pos();
    const QSize designSize = form.size();
    form.show();
    // A null rectangle stands for a position that is not used. The comparison waits, because the
    // window system may report the frame only some time after the show.
    if (frame.isNull()) {
        // The design place and size, as the outer frame.
        QTRY_COMPARE(form.frameGeometry(), QRect(designPosition, TForm1::DesignOuterSize));
        QCOMPARE(designSize, TForm1::DesignOuterSize); // no frame is known before the show
    } else {
        QCOMPARE(form.frameGeometry(), frame);
    }
    QCOMPARE(form.windowState(), Qt::WindowNoState);
}

void TestFormStorage::windowStateIsSavedAndRestored_data()
{
    QTest::addColumn<int>("showCmd");
    QTest::addColumn<Qt::WindowState>("state");

    QTest::newRow("1 normal") << 1 << Qt::WindowNoState;
    QTest::newRow("2 minimized") << 2 << Qt::WindowMinimized;
    QTest::newRow("3 maximized") << 3 << Qt::WindowMaximized;
    // Several numbers share a state, and the save writes one number for each state: 7 comes back
    // as 2, while 9 and 0 come back as 1.
    QTest::newRow("7 minimized") << 7 << Qt::WindowMinimized;
    QTest::newRow("9 normal") << 9 << Qt::WindowNoState;
    QTest::newRow("0 normal") << 0 << Qt::WindowNoState;
}

// A window closed minimized or maximized opens that way, keeping the normal rectangle it
// returns to; the next close stores the state again.
void TestFormStorage::windowStateIsSavedAndRestored()
{
    QFETCH(int, showCmd);
    QFETCH(Qt::WindowState, state);
    FormFixture f;
    writeSettings("[Settings]\r\nShowCmd=" + QByteArray::number(showCmd) +
                  "\r\nNormPos=100,50,700,450\r\n");
    TForm1 &form = f.create();
    // Create and show are separate here so that the state can be examined right after the show,
    // before the event loop has run.
    form.show();
    const QRect normal = QRect(workArea().topLeft() + QPoint(100, 50), QSize(600, 400));
    if (state == Qt::WindowMinimized) {
        // Start-up finishes on the shown window; the minimize follows from the event loop.
        QCOMPARE(form.windowState(), Qt::WindowNoState);
        QCOMPARE(form.frameGeometry(), normal);
    }
    QTRY_COMPARE(form.windowState(), Qt::WindowStates(state));
    form.close();
    const QByteArray bytes = readSettings();
    const int expected = state == Qt::WindowMinimized ? 2 : state == Qt::WindowMaximized ? 3 : 1;
    QCOMPARE(valueOf(bytes, u"ShowCmd"_s), QString::number(expected));
    // The normal rectangle must not be replaced by the maximized or minimized geometry, or the
    // window could not return to its old place.
    QCOMPARE(valueOf(bytes, u"NormPos"_s), u"100,50,700,450"_s);
}

void TestFormStorage::otherLinesSurviveASave()
{
    FormFixture f;
    // The same key under another section, with another value, must be neither read nor changed.
    // The section name in lower case must still be found, and the unknown key in it must stay.
    const QByteArray head = "; kept by hand\r\n"
                            "[Other]\r\n"
                            "SidePanel_Width=5\r\n"
                            "\r\n"
                            "[settings]\r\n"
                            "Custom=keep me\r\n";
    // Ends without a line break on purpose: the save has to keep the last line exactly as it is.
    const QByteArray tail = "[Tail]\r\nx=1";
    writeSettings(head + "sidepanel_width=200\r\n" + tail);
    TForm1 &form = f.start();
    QCOMPARE(form.SidePanel->width(), 200);
    form.close();

    const QByteArray bytes = readSettings();
    QVERIFY2(bytes.startsWith(head), bytes.left(200));
    QVERIFY(bytes.endsWith("\r\n" + tail));
    // Every key the program writes is there once, the ones the file lacked at the end of
    // their section.
    const QByteArray settings = bytes.mid(head.size(), bytes.size() - head.size() - tail.size());
    QList<std::pair<QString, QString>> lines = keyLines(settings);
    QCOMPARE(lines.size(), 99);
    QCOMPARE(lines.first().first.toLower(), u"sidepanel_width"_s);
    QCOMPARE(lines.first().second, u"200"_s);
    QCOMPARE(lines[1].first, u"FormVersion"_s);
    QCOMPARE(lines.last().first, u"FontText_FontStyle"_s);
}

void TestFormStorage::damagedFileLeavesAUsableWindow_data()
{
    QTest::addColumn<QByteArray>("file");

    // A fixed formula gives the same bytes in each run. As 7919 is odd, every 256 steps go through
    // all byte values once, so the 4096 bytes include zeros, line ends, brackets and equals signs.
    QByteArray garbage;
    for (int i = 0; i < 4096; ++i)
        garbage += char((i * 7919 + 13) % 256);
    QTest::newRow("binary garbage") << garbage;
    QTest::newRow("garbage inside the section") << QByteArray("[Settings]\r\n" + garbage);
    // The digits overflow every integer type, so the parser has to cope with the length and the
    // range at once.
    QTest::newRow("100,000 character line")
        << QByteArray("[Settings]\r\nNormPos=" + QByteArray(100000, '9') +
                      "\r\nSidePanel_Width=" + QByteArray(100000, '7'));
    QTest::newRow("huge sizes") << QByteArray(
        "[Settings]\r\nNormPos=0,0,2147483647,2147483647\r\n"
        "SidePanel_Width=100000\r\nTagList_Height=2147483647\r\n"
        "FontText_FontSize=2147483647\r\nFontTags_FontHeight=-2147483648\r\n"
        "ShowCmd=2147483647\r\nFlags=-2147483648\r\nPixelsPerInch=0x7FFFFFFF");
    // The right edge lies beyond the left one, so the rectangle is not discarded and its height of
    // -1900 has to be corrected.
    QTest::newRow("negative sizes")
        << QByteArray("[Settings]\r\nNormPos=-100,-100,-50,-2000\r\n"
                      "SidePanel_Width=-500\r\nTagList_Height=-1\r\nFontText_FontSize=-300\r\n"
                      "ShowCmd=-3");
    QTest::newRow("width 0") << QByteArray("[Settings]\r\nSidePanel_Width=0\r\nTagList_Height=0");
}

// A file the program did not write never crashes the start or costs the user the window:
// it lies on the screen, and the side panel comes back at its default width.
void TestFormStorage::damagedFileLeavesAUsableWindow()
{
    QFETCH(QByteArray, file);
    FormFixture f;
    writeSettings(file);
    TForm1 &form = f.start();
    const QRect frame = form.frameGeometry();
    // The design place may hang over the edge of a small screen; a restored one never does.
    QVERIFY2(workArea().contains(frame.topLeft()), qPrintable(normPos(frame)));
    QVERIFY(frame.width() <= workArea().width());
    QVERIFY(frame.height() <= workArea().height());
    QVERIFY(frame.width() >= WindowPlacement::MinimumOuterSize.width());
    QVERIFY(frame.height() >= WindowPlacement::MinimumOuterSize.height());
    // A width or height of 0 is accepted here: the panel may be hidden by a damaged value, as long
    // as it can be brought back, which is tried below.
    QVERIFY(form.SidePanel->width() >= 0);
    QVERIFY(form.TagList->height() >= 0);
    QVERIFY(f.services.errors.isEmpty());

    // What the default-settings command does to the layout.
    form.SidePanel->resize(177, form.SidePanel->height());
    // The layout is worked out again from the event loop, so both checks after this wait for it.
    form.FormLayout->invalidate();
    QTRY_COMPARE(form.SidePanel->width(), 177);
    QTRY_VERIFY(form.MemoPanel->width() > 0);

    form.close();
    QVERIFY(f.services.errors.isEmpty());
    // At least 99 and not exactly 99, since lines of the damaged file that hold an equals sign are
    // kept and counted too.
    QCOMPARE(keyLines(readSettings()).size() >= 99, true);
}

// An editor that saves with a byte-order mark must not cost the user the settings: the section
// is read, and the save writes into it instead of adding a second one with defaults.
void TestFormStorage::byteOrderMarkKeepsTheSection()
{
    FormFixture f;
    // The mark sits directly before the bracket. A parser that did not skip it would see no
    // section header on the first line and fall back to the design values.
    writeSettings("\xEF\xBB\xBF[Settings]\r\nSidePanel_Width=200\r\nTitleText_Text=Mine\r\n");
    TForm1 &form = f.start();
    QCOMPARE(form.SidePanel->width(), 200);
    QCOMPARE(form.windowTitle(), u"Mine"_s);
    form.close();
    const QByteArray bytes = readSettings();
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF[Settings]\r\n"));
    QCOMPARE(bytes.count("[Settings]"), 1);
    // The two keys already present are reused, so the total is the same as for a first save.
    QCOMPARE(keyLines(bytes).size(), 99);
    QCOMPARE(valueOf(bytes, u"SidePanel_Width"_s), u"200"_s);
    QCOMPARE(valueOf(bytes, u"TitleText_Text"_s), u"Mine"_s);
}

// A FIFO in the settings file's place would hold the start for good. It is refused as a restore
// that fails: the error box, the design values, and nothing written over it at close.
void TestFormStorage::nonRegularFileIsRefused()
{
    FormFixture f;
    const QString path = settingsPath();
    // Opening a FIFO for reading blocks until a writer appears, so the test looks at it only
    // through QFileInfo and does not read it.
    QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
    TForm1 &form = f.start();
    QCOMPARE(f.services.errors, QStringList{path + u" is not a regular file."_s});
    QCOMPARE(form.windowTitle(), u"Quillane"_s);
    QCOMPARE(form.SidePanel->width(), 177);
    // Destroyed without a close, which would normally save. The error count stays at 1, so no save
    // was even tried after the failed restore.
    f.form.reset();
    QCOMPARE(f.services.errors.size(), 1);
    QVERIFY(QFileInfo(path).exists() && !QFileInfo(path).isFile());
}

void TestFormStorage::lateFrameIsTakenOffOnce_data()
{
    QTest::addColumn<QString>("meanwhile");
    QTest::addColumn<QRect>("client");

    // The outer rectangle is 50,60 with 320 by 240. A frame of 4 left, 30 top, 4 right and 4
    // bottom leaves a client area at 54,90 with 312 by 206.
    QTest::newRow("frame arrives") << QString() << QRect(54, 90, 312, 206);
    // The size no longer is the one that was applied, so the user's choice stands and no frame is
    // taken off.
    QTest::newRow("user resized first") << u"resize"_s << QRect(50, 60, 350, 250);
    QTest::newRow("maximized meanwhile, fitted once normal")
        << u"maximize"_s << QRect(54, 90, 312, 206);
}

// A window system that frames the window only after it is mapped: the outer rectangle was at
// first applied as the client area, and once the frame is known it is the frame that lies
// there. A move of the user's own afterwards is left alone.
void TestFormStorage::lateFrameIsTakenOffOnce()
{
    QFETCH(QString, meanwhile);
    QFETCH(QRect, client);
    // The frame is the stand-in's alone: the window system draws none.
    QWidget window(nullptr, Qt::FramelessWindowHint);
    window.resize(300, 200);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QMargins frame;
    // The margins are captured by reference: empty for now, they take the new value as soon as the
    // variable is assigned below.
    new WindowPlacement::FrameFit(&window, QRect(50, 60, 320, 240), [&] { return frame; });
    QTRY_COMPARE(window.geometry(), QRect(50, 60, 320, 240));

    if (meanwhile == u"resize"_s)
        window.resize(350, 250);
    if (meanwhile == u"maximize"_s) {
        window.setWindowState(Qt::WindowMaximized);
        QTRY_VERIFY(window.size() != QSize(320, 240));
    }
    frame = QMargins(4, 30, 4, 4);
    // Old and new position are the same, so the window does not move. The event is sent by hand
    // because the window system does not know of the pretended frame and would not announce it.
    QMoveEvent move(window.pos(), window.pos());
    QCoreApplication::sendEvent(&window, &move);
    if (meanwhile == u"maximize"_s) {
        // The late frame must not pull the window out of the maximized state; the fit waits until
        // the window is normal again.
        QVERIFY(window.isMaximized());
        window.setWindowState(Qt::WindowNoState);
    }
    QTRY_COMPARE(window.geometry(), client);
    if (!meanwhile.isEmpty())
        return;

    window.move(200, 100);
    QTRY_COMPARE(window.pos(), QPoint(200, 100));
    // The same event once more, with the frame still known. A second fit would put the window back
    // to 54,90.
    QCoreApplication::sendEvent(&window, &move);
    QCOMPARE(window.pos(), QPoint(200, 100));
}

void TestFormStorage::failedSaveIsReportedAndRetriedOnce_data()
{
    QTest::addColumn<bool>("fileExists");
    QTest::addColumn<bool>("lockFileOnly");
    QTest::addColumn<bool>("unlockBeforeDestruction");

    // The flags say whether a file exists, whether the lock is on the file instead of its folder,
    // and whether it is lifted before the form is destroyed.
    QTest::newRow("folder not writable, no file yet") << false << false << false;
    QTest::newRow("file not writable") << true << true << false;
    QTest::newRow("writable again at destruction") << true << true << true;
}

// A writable settings file in a folder that may not be written is saved at close, in place.
void TestFormStorage::savedInAnUnwritableFolder()
{
    FormFixture f;
    const QString path = settingsPath();
    writeSettings("[Settings]\r\nSidePanel_Width=210\r\n");
    // No new file can be created in a locked folder, so a save that writes a temporary file and
    // renames it cannot work here. Only writing into the existing file can.
    Immutable lock(QFileInfo(path).absolutePath());
    REQUIRE_IMMUTABLE(lock);

    TForm1 &form = f.start();
    form.SidePanel->resize(230, form.SidePanel->height());
    form.close();
    QCOMPARE(f.services.errors, QStringList());
    QCOMPARE(valueOf(readSettings(), u"SidePanel_Width"_s), u"230"_s);
    f.form.reset();
    // The save at close was completed, so the destructor adds neither a save nor an error.
    QCOMPARE(f.services.errors, QStringList());
    QCOMPARE(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files),
             QStringList{u"Quillane.ini"_s});
}

void TestFormStorage::failedSaveIsReportedAndRetriedOnce()
{
    QFETCH(bool, fileExists);
    QFETCH(bool, lockFileOnly);
    QFETCH(bool, unlockBeforeDestruction);
    FormFixture f;
    const QString path = settingsPath();
    const QByteArray old = "[Settings]\r\nSidePanel_Width=210\r\n";
    if (fileExists)
        writeSettings(old);
    // With no file yet, the folder is locked so that none can be created; otherwise the lock is on
    // the file itself, which can still be read at the start.
    Immutable lock(lockFileOnly ? path : QFileInfo(path).absolutePath());
    REQUIRE_IMMUTABLE(lock);

    TForm1 &form = f.start();
    QCOMPARE(form.SidePanel->width(), fileExists ? 210 : 177);
    form.close();
    const QString message = u"Unable to write to Quillane.ini."_s;
    // The close reports the failure once, and the old content, or the absence of a file, must be
    // unchanged afterwards.
    QCOMPARE(f.services.errors, QStringList{message});
    QCOMPARE(readSettings(), fileExists ? old : Unreadable);

    if (unlockBeforeDestruction)
        lock.release();
    // The failed close does not count as a completed save, so the destructor tries once more.
    f.form.reset();
    if (unlockBeforeDestruction) {
        QCOMPARE(f.services.errors, QStringList{message});
        // The 1 shows that the destructor wrote the file, and the width of 210 that the retry
        // still had the restored values to save.
        QCOMPARE(valueOf(readSettings(), u"Visible"_s), u"1"_s);
        QCOMPARE(valueOf(readSettings(), u"SidePanel_Width"_s), u"210"_s);
    } else {
        // One message from the close and one from the destructor, with no further attempts.
        QCOMPARE(f.services.errors, (QStringList{message, message}));
        QCOMPARE(readSettings(), fileExists ? old : Unreadable);
    }
    // No half-written file is left beside the settings.
    const QStringList names = QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files);
    QCOMPARE(names, fileExists ? QStringList{u"Quillane.ini"_s} : QStringList{});
}

// Supplies main() with an application object, which the windows need. The class with Q_OBJECT is
// declared in a source file and not in a header, so its moc code has to be included after it.
QTEST_MAIN(TestFormStorage)
#include "tst_formstorage.moc"
