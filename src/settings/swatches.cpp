/*
 * Turns small panels into buttons that hold and show a colour or a font. Mouse and key input ends
 * in clicked(), which by itself changes no value; a new value comes in through setColour or
 * setStoredFont, which store it, restyle the swatch and renew its spoken description. The styling
 * is done by applyColour and applyFont, which work on other widgets as well. One sets only
 * background roles and the other only text roles, so they can be called in either order on the
 * same control.
 */
#include "settings/swatches.h"

#include "settings/appearance.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionFocusRect>

using Appearance::toQColor;
using Appearance::toQFont;

SwatchButton::SwatchButton(QWidget *parent) : Panel(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleRole(QAccessible::Button);
}

// The widget that was pressed also receives the release, so dragging off the swatch before letting
// go cancels the click.
void SwatchButton::mouseReleaseEvent(QMouseEvent *event)
{
    Panel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}

void SwatchButton::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Auto-repeat presses are passed on, so a held key clicks once.
        if (!event->isAutoRepeat() && event->modifiers() == Qt::NoModifier) {
            emit clicked();
            // Skipping the base class leaves the event accepted, so the key does not travel on to
            // the parent.
            return;
        }
        break;
    default:
        break;
    }
    Panel::keyPressEvent(event);
}

void SwatchButton::paintEvent(QPaintEvent *event)
{
    Panel::paintEvent(event);
    if (!hasFocus())
        return;
    // The focus shows where Space goes; drawn inside the bevels, over the colour.
    QPainter p(this);
    QStyleOptionFocusRect option;
    option.initFrom(this);
    option.rect = rect().adjusted(3, 3, -3, -3);
    option.backgroundColor = palette().color(QPalette::Window);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &p, this);
}

ColourSwatch::ColourSwatch(QWidget *parent) : SwatchButton(parent)
{
    setCaption(QStringLiteral("C"));
    setBevels(Panel::Bevel::None, Panel::Bevel::Lowered);
    paintColour();
}

void ColourSwatch::setColour(TColor colour)
{
    m_colour = colour;
    paintColour();
}

void ColourSwatch::paintColour()
{
    // The stored value stays a TColor and is converted anew on each call, which lets a system
    // colour be resolved again later.
    applyColour(this, m_colour);
    // A screen reader cannot see the fill: it reads the value.
    setAccessibleDescription(toQColor(m_colour).name());
}

void ColourSwatch::changeEvent(QEvent *event)
{
    // Reacts to the application's palette alone: paintColour sets this widget's own palette, and
    // answering that change too would make it call itself again.
    Panel::changeEvent(event);
    // A system colour follows the desktop's scheme when it changes.
    if (event->type() == QEvent::ApplicationPaletteChange)
        paintColour();
}

FontSwatch::FontSwatch(QWidget *parent) : SwatchButton(parent), m_font(TFont::mainWindowFont())
{
    setCaption(QStringLiteral("F"));
    setBevels(Panel::Bevel::Raised, Panel::Bevel::None);
    applyFont(this, m_font);
    describeFont();
}

void FontSwatch::setStoredFont(const TFont &font)
{
    m_font = font;
    applyFont(this, m_font);
    describeFont();
}

// Builds a text such as "Arial, 8 pt, bold": name and size come from the stored font, the styles
// from the converted one.
void FontSwatch::describeFont()
{
    const QFont shown = toQFont(m_font);
    QString text = QStringLiteral("%1, %2 pt").arg(m_font.name()).arg(m_font.size());
    if (shown.bold())
        text += QStringLiteral(", bold");
    if (shown.italic())
        text += QStringLiteral(", italic");
    setAccessibleDescription(text);
}

void applyColour(QWidget *control, TColor colour)
{
    // Starts from the control's present palette, so a text colour set by applyFont survives. Three
    // roles are set because panels, text fields and buttons each fill their background from a
    // different one.
    QPalette pal = control->palette();
    const QColor c = toQColor(colour);
    pal.setColor(QPalette::Window, c);
    pal.setColor(QPalette::Base, c);
    pal.setColor(QPalette::Button, c);
    control->setPalette(pal);
    control->setAutoFillBackground(true);
    control->update();
}

void applyFont(QWidget *control, const TFont &font)
{
    control->setFont(toQFont(font));
    QPalette pal = control->palette();
    const QColor c = toQColor(font.color());
    // Disabled text keeps the desktop's greyed colour: the active notebook's button and an
    // editor without a note must still look disabled.
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        pal.setColor(group, QPalette::WindowText, c);
        pal.setColor(group, QPalette::Text, c);
        pal.setColor(group, QPalette::ButtonText, c);
    }
    control->setPalette(pal);
    // The font colour is the text's, not the scroll bars': their arrows keep the desktop's.
    if (const auto *area = qobject_cast<const QAbstractScrollArea *>(control)) {
        // Done after the control's own palette is set, since the bars inherit from it and would
        // take the new text colour. Only their text roles are replaced; the rest of each bar's
        // palette is kept.
        for (QScrollBar *bar : {area->verticalScrollBar(), area->horizontalScrollBar()}) {
            QPalette own = bar->palette();
            const QPalette desktop = QApplication::palette(bar);
            for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
                for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
                    own.setColor(group, role, desktop.color(group, role));
            }
            bar->setPalette(own);
        }
    }
}
