#include "widgets/panel.h"

#include <QAccessible>
#include <QPainter>

Panel::Panel(QWidget *parent) : QFrame(parent)
{
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);
}

void Panel::setCaption(const QString &caption)
{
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
    if (m_outer != Bevel::None)
        r.adjust(1, 1, -1, -1);
    drawBevel(p, r, m_inner, palette());
    if (m_caption.isEmpty())
        return;
    p.setPen(palette().color(foregroundRole()));
    p.setFont(font());
    p.drawText(r.adjusted(2, 0, -2, 0), int(m_alignment | Qt::AlignVCenter) | Qt::TextSingleLine,
               m_caption);
}
