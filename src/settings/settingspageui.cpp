/*
 * Builds the whole settings page as a widget tree inside a given panel: a borderless scroll box
 * that holds one page, and on it a header, the title box, ten caption boxes, the appearance rows,
 * the reset buttons and an OK button. Below the header the controls sit at fixed pixel positions,
 * so positions, group sizes and the page's minimum size have to be changed together. The page is
 * built first, then handed to the scroll box, and the Tab chain is laid last. Only widgets and
 * their starting values are made here; no signal is connected.
 */
#include "settings/settingspageui.h"

#include "settings/appearance.h"
#include "settings/swatches.h"
#include "widgets/alignlayout.h"
#include "widgets/panel.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>

#include <algorithm>

namespace {

// Makes a widget from the given constructor arguments and gives it its object name. The parent
// goes in among those arguments and owns the result, so the returned pointer is only a reference.
// The settings store finds controls by these names, so renaming one can cut it off from its stored
// value.
template <typename T, typename... Args> T *named(const QString &name, Args &&...args)
{
    T *object = new T(std::forward<Args>(args)...);
    object->setObjectName(name);
    return object;
}

// Focusing the title box puts the caret in it without selecting its text.
class NoSelectOnFocusEdit : public QLineEdit
{
public:
    using QLineEdit::QLineEdit;

protected:
    // The base class has to run first: on focus by Tab or a shortcut it is what selects the whole
    // text.
    void focusInEvent(QFocusEvent *event) override
    {
        QLineEdit::focusInEvent(event);
        // Only a selection of the whole text is dropped; a partial one stays. An empty box has no
        // selection and is left alone.
        if (hasSelectedText() && selectedText() == text())
            deselect();
    }
};

} // namespace

// Meant to run once for each object: a second call would build another set of widgets and
// overwrite the pointers to the first.
void SettingsPageUi::setupSettingsPage(Panel *settingsPanel)
{
    ScrollBox = named<QScrollArea>(QStringLiteral("ScrollBox"), settingsPanel);
    ScrollBox->setFrameShape(QFrame::NoFrame);
    // The box scrolls, it is not a stop on the Tab chain; tabbing still scrolls the focused
    // box into view.
    ScrollBox->setFocusPolicy(Qt::NoFocus);
    (new AlignLayout(settingsPanel))->addWidget(ScrollBox, AlignLayout::Client);
    // The page grows with the window, so the header spans it and keeps its close button at
    // the right end, and never shrinks below its content: scroll bars appear instead.
    ScrollBox->setWidgetResizable(true);
    // Made without a parent; the scroll box takes ownership in setWidget below.
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("SettingsPage"));
    // Covers the fixed positions below: the colour group ends at 160 + 177 = 337 and the OK button
    // at 328 + 21 = 349, which leaves a small margin on both sides.
    page->setMinimumSize(345, 360);
    // The page's controls are laid out for the main window's small font, not the desktop's.
    page->setFont(Appearance::toQFont(TFont::mainWindowFont()));

    SettingsHeader = named<Panel>(QStringLiteral("SettingsHeader"), page);
    SettingsHeader->setCaption(QStringLiteral("  Program Settings ..."));
    SettingsHeader->setCaptionAlignment(Qt::AlignLeft);
    SettingsHeader->setParentColour(true);
    // Sets the height alone; the width is passed through as it is.
    SettingsHeader->resize(SettingsHeader->width(), 26);
    auto *headerLayout = new AlignLayout(SettingsHeader);
    SettingsBevel = named<QFrame>(QStringLiteral("SettingsBevel"), SettingsHeader);
    SettingsBevel->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    SettingsBevel->resize(SettingsBevel->width(), 2);
    SettingsClosePanel = named<Panel>(QStringLiteral("SettingsClosePanel"), SettingsHeader);
    SettingsClosePanel->resize(24, 24);
    headerLayout->addWidget(SettingsBevel, AlignLayout::Bottom);
    headerLayout->addWidget(SettingsClosePanel, AlignLayout::Right);
    SettingsClose2 = named<QToolButton>(QStringLiteral("SettingsClose2"), SettingsClosePanel);
    SettingsClose2->setText(QStringLiteral("X"));
    SettingsClose2->setAutoRaise(true);
    // Clicking the X leaves the keyboard focus where it was, and Tab passes it by; the keyboard
    // reaches the OK button instead.
    SettingsClose2->setFocusPolicy(Qt::NoFocus);
    // Centred in the 24 pixel panel: 2 + 20 + 2.
    SettingsClose2->setGeometry(2, 2, 20, 20);
    (new AlignLayout(page))->addWidget(SettingsHeader, AlignLayout::Top);

    TitleText = new NoSelectOnFocusEdit(QStringLiteral("Quillane"), page);
    TitleText->setObjectName(QStringLiteral("TitleText"));
    TitleText->setGeometry(4, 32, 257, 21);
    TitleText->setAccessibleName(QStringLiteral("Titlebar Text"));
    TitleLabel = named<QLabel>(QStringLiteral("TitleLabel"), QStringLiteral("Titlebar Text"), page);
    TitleLabel->move(273, 37);
    // Measured in the page's font, which is why that font is set before any child is made.
    TitleLabel->adjustSize();

    TBGroup =
        named<QGroupBox>(QStringLiteral("TBGroup"), QStringLiteral(" Toolbar Buttons "), page);
    TBGroup->setGeometry(4, 59, 147, 263);
    // Box n lies 24 pixels below the one before, so the last one starts at 18 + 24 * 9 = 234 and
    // ends at 255, inside the group's height of 263. The number in the name is padded to two
    // digits: Quil01Text, then Quil10Text for n = 9.
    for (int n = 0; n < 10; ++n) {
        QuilText[n] =
            named<QLineEdit>(QStringLiteral("Quil%1Text").arg(n + 1, 2, 10, QLatin1Char('0')),
                             QString::number(n + 1), TBGroup);
        QuilText[n]->setGeometry(8, 18 + 24 * n, 130, 21);
        // Otherwise all ten are named after their group box.
        QuilText[n]->setAccessibleName(QStringLiteral("Caption of button %1").arg(n + 1));
    }

    ColourGroup = named<QGroupBox>(QStringLiteral("ColourGroup"),
                                   QStringLiteral(" Colour / Font Options "), page);
    ColourGroup->setGeometry(160, 59, 177, 192);
    // Each row takes its names, caption and starting colour from the AppearanceAreas entry of the
    // same index, so the three arrays and the table must keep one order. The seventh row starts at
    // 18 + 24 * 6 = 162 and ends at 183, within the group's 192.
    for (int row = 0; row < AppearanceAreaCount; ++row) {
        const AppearanceArea &area = AppearanceAreas[row];
        const QString name = QLatin1String(area.name);
        const int top = 18 + 24 * row;
        Colour[row] = named<ColourSwatch>(QStringLiteral("Colour") + name, ColourGroup);
        Colour[row]->setGeometry(8, top, 21, 21);
        // Colours the swatch only; the preview is given no colour or font in this function.
        Colour[row]->setColour(area.defaultColour);
        Font[row] = named<FontSwatch>(QStringLiteral("Font") + name, ColourGroup);
        Font[row]->setGeometry(35, top, 21, 21);
        // The table's captions begin with a space that indents them in the preview; it is trimmed
        // so that the spoken name reads "Toolbar colour".
        const QString areaName = QLatin1String(area.caption).trimmed();
        Colour[row]->setAccessibleName(areaName + QStringLiteral(" colour"));
        Font[row]->setAccessibleName(areaName + QStringLiteral(" font"));
        Preview[row] = named<Panel>(QStringLiteral("Preview") + name, ColourGroup);
        Preview[row]->setCaption(QLatin1String(area.caption));
        Preview[row]->setCaptionAlignment(Qt::AlignLeft);
        Preview[row]->setBevels(Panel::Bevel::Raised, Panel::Bevel::Lowered);
        Preview[row]->setGeometry(62, top, 108, 21);
    }

    ResetGroup =
        named<QGroupBox>(QStringLiteral("ResetGroup"), QStringLiteral(" Default Settings "), page);
    ResetGroup->setGeometry(160, 258, 177, 48);
    ResetColours = named<QPushButton>(QStringLiteral("ResetColours"), QStringLiteral("All Colours"),
                                      ResetGroup);
    ResetColours->setGeometry(8, 18, 77, 21);
    ResetFonts =
        named<QPushButton>(QStringLiteral("ResetFonts"), QStringLiteral("All Fonts"), ResetGroup);
    ResetFonts->setGeometry(92, 18, 76, 21);

    Bevel1 = named<QFrame>(QStringLiteral("Bevel1"), page);
    Bevel1->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    Bevel1->setGeometry(160, 319, 177, 2);
    SetOKLabel = named<QLabel>(QStringLiteral("SetOKLabel"),
                               QStringLiteral("Exit Settings Dialog  :"), page);
    // A stand-in face can be wider than the one the page was drawn for: the label then
    // grows to the left, into free space, and keeps its gap to the OK button.
    const int labelWidth = std::max(104, SetOKLabel->sizeHint().width());
    // The right edge stays at 176 + 104 = 280, one pixel before the OK button. A hint of 130 moves
    // the left edge to 150, while a hint below 104 leaves it at 176.
    SetOKLabel->setGeometry(176 + 104 - labelWidth, 332, labelWidth, 17);
    SetOKLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    SettingsClose = named<QPushButton>(QStringLiteral("SettingsClose"), QStringLiteral("OK"), page);
    SettingsClose->setGeometry(281, 328, 55, 21);

    ScrollBox->setWidget(page);

    // Each call puts its second widget right after its first, so the calls must follow the chain
    // from front to back.
    QWidget::setTabOrder(TitleText, QuilText[0]);
    for (int n = 1; n < 10; ++n)
        QWidget::setTabOrder(QuilText[n - 1], QuilText[n]);
    // The tail of the chain so far: the first row hangs on the last caption box, and each later
    // row on the font swatch above it.
    QWidget *previous = QuilText[9];
    for (int row = 0; row < AppearanceAreaCount; ++row) {
        QWidget::setTabOrder(previous, Colour[row]);
        QWidget::setTabOrder(Colour[row], Font[row]);
        previous = Font[row];
    }
    QWidget::setTabOrder(previous, ResetColours);
    QWidget::setTabOrder(ResetColours, ResetFonts);
    QWidget::setTabOrder(ResetFonts, SettingsClose);
}
