#include "widgets/focusmarkstyle.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QPainter>
#include <QStyleOption>

#include <algorithm>
#include <cmath>

namespace {

// WCAG's relative luminance and contrast ratio: 3 is what a user interface mark needs.
double luminance(const QColor &c)
{
    const auto channel = [](double v) {
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// A solid frame just inside rect, width pixels wide.
void drawMark(QPainter *painter, const QRect &rect, const QColor &colour, int width)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setPen(Qt::NoPen);
    painter->setBrush(colour);
    const QRect r = rect.normalized();
    painter->drawRect(r.left(), r.top(), r.width(), width);
    painter->drawRect(r.left(), r.bottom() - width + 1, r.width(), width);
    painter->drawRect(r.left(), r.top(), width, r.height());
    painter->drawRect(r.right() - width + 1, r.top(), width, r.height());
    painter->restore();
}

bool isFocusedView(const QStyleOption *option, const QWidget *widget)
{
    return (option->state & QStyle::State_HasFocus) &&
           qobject_cast<const QAbstractItemView *>(widget);
}

} // namespace

double FocusMarkStyle::contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

FocusMarkStyle::FocusMarkStyle() = default;

FocusMarkStyle::FocusMarkStyle(const QString &baseStyleName) : QProxyStyle(baseStyleName) {}

QColor FocusMarkStyle::markColour(const QPalette &palette, const QColor &background)
{
    for (const QColor &candidate :
         {palette.color(QPalette::Highlight), palette.color(QPalette::HighlightedText)}) {
        // A margin over the 3:1 a mark needs: the background may be drawn a shade off.
        if (contrast(candidate, background) >= 3.5)
            return candidate;
    }
    return contrast(Qt::black, background) >= contrast(Qt::white, background) ? QColor(Qt::black)
                                                                              : QColor(Qt::white);
}

void FocusMarkStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option,
                                   QPainter *painter, const QWidget *widget) const
{
    if (element == PE_FrameFocusRect) {
        const auto *focus = qstyleoption_cast<const QStyleOptionFocusRect *>(option);
        QColor background = focus ? focus->backgroundColor : QColor();
        if (!background.isValid())
            background = option->palette.color(QPalette::Window);
        // An entry's mark is thin: it must not hide the entry's own colours.
        const int width = (option->state & State_Item) ? 1 : 2;
        drawMark(painter, option->rect, markColour(option->palette, background), width);
        return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void FocusMarkStyle::drawControl(ControlElement element, const QStyleOption *option,
                                 QPainter *painter, const QWidget *widget) const
{
    QProxyStyle::drawControl(element, option, painter, widget);
    if (element == CE_ShapedFrame && isFocusedView(option, widget)) {
        // A list or tree shows the focus on its frame as well: an empty one has no entry to
        // carry the mark.
        drawMark(painter, option->rect,
                 markColour(option->palette, option->palette.color(QPalette::Base)), 2);
    } else if (element == CE_PushButton && (option->state & State_HasFocus)) {
        drawMark(painter, option->rect.adjusted(2, 2, -2, -2),
                 markColour(option->palette, option->palette.color(QPalette::Button)), 2);
    }
}

void FocusMarkStyle::install()
{
    if (qobject_cast<FocusMarkStyle *>(QApplication::style()))
        return;
    QApplication::setStyle(new FocusMarkStyle(QApplication::style()->name()));
}
