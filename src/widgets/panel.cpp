/*
 * Draws a caption and two nested one-pixel bevels over what QFrame paints. The setters for
 * caption, alignment and bevels store their value and call update(); paintEvent then works out the
 * drawing afresh from those members, the palette and the current child widgets.
 */
#include "widgets/panel.h"

#include <QAccessible>
#include <QPainter>

#include <algorithm>

Panel::Panel(QWidget *parent) : QFrame(parent)
{
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);
}

void Panel::setCaption(const QString &caption)
{
    // An unchanged caption causes neither a repaint nor a name-change event.
    if (caption == m_caption)
        return;
    m_caption = caption;
    update();
    // The caption is the panel's name for a screen reader (the header names the open note).
    if (QAccessible::isActive() && accessibleName().isEmpty()) {
        QAccessibleEvent event(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&event);
    }
}

void Panel::setCaptionAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    update();
}

void Panel::setBevels(Bevel inner, Bevel outer)
{
    m_inner = inner;
    m_outer = outer;
    update();
}

void Panel::setParentColour(bool parentColour)
{
    setAutoFillBackground(!parentColour);
}

// Draws just inside `r`. The bottom and right lines come last, so the top-right and bottom-left
// corner pixels take their colour.
static void drawBevel(QPainter &p, QRect r, Panel::Bevel bevel, const QPalette &pal)
{
    if (bevel == Panel::Bevel::None)
        return;
    const QColor light = pal.color(QPalette::Light);
    const QColor dark = pal.color(QPalette::Dark);
    const QColor &topLeft = bevel == Panel::Bevel::Raised ? light : dark;
    const QColor &bottomRight = bevel == Panel::Bevel::Raised ? dark : light;
    p.setPen(topLeft);
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(bottomRight);
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
}

void Panel::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);
    QPainter p(this);
    QRect r = rect();
    drawBevel(p, r, m_outer, palette());
    // The outer bevel uses one pixel per side: in a 100x20 panel the inner one gets 98x18.
    if (m_outer != Bevel::None)
        r.adjust(1, 1, -1, -1);
    drawBevel(p, r, m_inner, palette());
    if (m_caption.isEmpty())
        return;
    QRect text = r.adjusted(2, 0, -2, 0);
    // A caption ends before the controls the panel holds at its right (a header's button),
    // cut short with an ellipsis rather than drawn under them.
    for (const QObject *child : children()) {
        const auto *control = qobject_cast<const QWidget *>(child);
        // A control at x = 80 ends the text at 78, leaving column 79 free. One at or left of the
        // text's start is skipped, as it would leave the caption no room.
        if (control && !control->isHidden() && control->x() > text.left())
            text.setRight(std::min(text.right(), control->x() - 2));
    }
    if (text.width() <= 0)
        return;
    p.setPen(palette().color(foregroundRole()));
    p.setFont(font());
    const QString shown = fontMetrics().elidedText(m_caption, Qt::ElideRight, text.width());
    p.drawText(text, int(m_alignment | Qt::AlignVCenter) | Qt::TextSingleLine, shown);
}
