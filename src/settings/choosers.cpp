#include "settings/choosers.h"

#include "settings/appearance.h"

#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include <array>

namespace {

struct NamedColour
{
    const char *name;
    TColor colour;
};

// The sixteen colours a font's text colour is usually picked from.
constexpr std::array<NamedColour, 16> TextColours{{
    {"Black", TColors::rgb(0, 0, 0)},
    {"Maroon", TColors::rgb(128, 0, 0)},
    {"Green", TColors::rgb(0, 128, 0)},
    {"Olive", TColors::rgb(128, 128, 0)},
    {"Navy", TColors::rgb(0, 0, 128)},
    {"Purple", TColors::rgb(128, 0, 128)},
    {"Teal", TColors::rgb(0, 128, 128)},
    {"Gray", TColors::rgb(128, 128, 128)},
    {"Silver", TColors::rgb(192, 192, 192)},
    {"Red", TColors::rgb(255, 0, 0)},
    {"Lime", TColors::rgb(0, 255, 0)},
    {"Yellow", TColors::rgb(255, 255, 0)},
    {"Blue", TColors::rgb(0, 0, 255)},
    {"Fuchsia", TColors::rgb(255, 0, 255)},
    {"Aqua", TColors::rgb(0, 255, 255)},
    {"White", TColors::rgb(255, 255, 255)},
}};

QIcon colourIcon(const QColor &colour)
{
    QPixmap pixmap(24, 12);
    pixmap.fill(colour);
    return QIcon(pixmap);
}

} // namespace

bool runColourChooser(QWidget *parent, TColor &colour)
{
    // Qt's own dialog rather than the desktop's: only it always shows the custom colours,
    // and it keeps them for the rest of the run.
    QColorDialog dialog(Appearance::toQColor(colour), parent);
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    colour = Appearance::fromQColor(dialog.selectedColor());
    return true;
}

FontChooser::FontChooser(const TFont &start, QWidget *parent) : QDialog(parent), m_start(start)
{
    setWindowTitle(QStringLiteral("Font"));

    m_panel = new QFontDialog(this);
    m_panel->setWindowFlags(Qt::Widget);
    m_panel->setOptions(QFontDialog::NoButtons | QFontDialog::DontUseNativeDialog);
    m_panel->setCurrentFont(Appearance::toQFont(start));
    m_shownAtStart = m_panel->currentFont();
    // Esc, and Enter in its lists, end the panel alone; they must end the whole chooser.
    connect(m_panel, &QDialog::rejected, this, &QDialog::reject);
    connect(m_panel, &QDialog::accepted, this, &QDialog::accept);

    m_colours = new QComboBox(this);
    m_colours->setObjectName(QStringLiteral("FontColour"));
    const QColor startColour = Appearance::toQColor(start.color());
    m_startColourIndex = -1;
    for (const NamedColour &c : TextColours) {
        const QColor qc = Appearance::toQColor(c.colour);
        m_colours->addItem(colourIcon(qc), QLatin1String(c.name), QVariant::fromValue(c.colour));
        if (m_startColourIndex < 0 && qc == startColour)
            m_startColourIndex = m_colours->count() - 1;
    }
    if (m_startColourIndex < 0) {
        m_colours->addItem(colourIcon(startColour), QStringLiteral("Custom"),
                           QVariant::fromValue(start.color()));
        m_startColourIndex = m_colours->count() - 1;
    }
    m_colours->setCurrentIndex(m_startColourIndex);

    auto *colourLabel = new QLabel(QStringLiteral("&Colour:"), this);
    colourLabel->setBuddy(m_colours);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    // Elsewhere in the panel Enter looks for the panel's own OK button, which is hidden.
    m_panel->installEventFilter(this);

    auto *bottom = new QHBoxLayout;
    bottom->addWidget(colourLabel);
    bottom->addWidget(m_colours);
    bottom->addStretch();
    bottom->addWidget(buttons);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_panel);
    layout->addLayout(bottom);
}

bool FontChooser::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_panel && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            accept();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

TFont FontChooser::chosenFont() const
{
    const QFont chosen = m_panel->currentFont();
    std::optional<QColor> colour;
    if (m_colours->currentIndex() != m_startColourIndex)
        colour = Appearance::toQColor(m_colours->currentData().value<TColor>());
    TFont font = Appearance::fromChosenFont(m_start, chosen, colour);
    // The panel can only show faces and point sizes the desktop has; what the user left
    // alone keeps its stored value instead of the panel's approximation of it.
    if (chosen.family() == m_shownAtStart.family())
        font.setName(m_start.name());
    if (chosen.pointSizeF() == m_shownAtStart.pointSizeF())
        font.setHeight(m_start.height());
    return font;
}

bool runFontChooser(QWidget *parent, TFont &font)
{
    FontChooser chooser(font, parent);
    if (chooser.exec() != QDialog::Accepted)
        return false;
    font = chooser.chosenFont();
    return true;
}
