/*
 * Places child widgets along the edges of a rectangle and gives the remainder to the filling ones.
 * Adding a widget or changing its alignment updates the slot list and invalidates the layout;
 * setGeometry then walks that list once per alignment, cutting each placed edge child's strip off
 * the remaining rectangle. Slot order therefore decides which child of an edge sits nearest the
 * border.
 */
#include "widgets/alignlayout.h"

#include <QWidget>

AlignLayout::AlignLayout(QWidget *parent) : QLayout(parent)
{
    setContentsMargins(0, 0, 0, 0);
    setSpacing(0);
}

AlignLayout::~AlignLayout()
{
    // Frees the layout items still held; the widgets they wrap belong to their parent widget.
    for (const Slot &s : m_slots)
        delete s.item;
}

void AlignLayout::addWidget(QWidget *widget, Align align)
{
    addChildWidget(widget);
    m_slots.append({new QWidgetItem(widget), align});
    invalidate();
}

void AlignLayout::setAlign(QWidget *widget, Align align)
{
    for (Slot &s : m_slots) {
        if (s.item->widget() == widget) {
            s.align = align;
            invalidate();
            return;
        }
    }
}

AlignLayout::Align AlignLayout::align(QWidget *widget) const
{
    for (const Slot &s : m_slots) {
        if (s.item->widget() == widget)
            return s.align;
    }
    return None;
}

void AlignLayout::addItem(QLayoutItem *item)
{
    // An item arriving through QLayout's own interface starts unaligned, so setGeometry skips it
    // until setAlign names its widget.
    m_slots.append({item, None});
}

QLayoutItem *AlignLayout::itemAt(int index) const
{
    return index >= 0 && index < m_slots.size() ? m_slots[index].item : nullptr;
}

QLayoutItem *AlignLayout::takeAt(int index)
{
    if (index < 0 || index >= m_slots.size())
        return nullptr;
    // The slot goes and the caller owns the item, so the destructor no longer deletes it.
    return m_slots.takeAt(index).item;
}

int AlignLayout::count() const
{
    return int(m_slots.size());
}

QSize AlignLayout::sizeHint() const
{
    return {100, 100};
}

QSize AlignLayout::minimumSize() const
{
    return {0, 0};
}

static int extentOf(QWidget *w, int length, Qt::Orientation along)
{
    // A child that wraps needs the thickness for the new length, not the one it has now.
    if (const auto *e = dynamic_cast<const EdgeExtent *>(w))
        return e->extentForLength(length, along);
    return along == Qt::Horizontal ? w->height() : w->width();
}

void AlignLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    // The margins keep children off their parent's border (a header's bevels).
    QRect r = rect.marginsRemoved(contentsMargins());
    auto place = [&](Align which) {
        for (const Slot &s : m_slots) {
            QWidget *w = s.item->widget();
            if (s.align != which || !w || w->isHidden())
                continue;
            switch (which) {
            case Top: {
                const int h = extentOf(w, r.width(), Qt::Horizontal);
                w->setGeometry(r.left(), r.top(), r.width(), h);
                r.setTop(r.top() + h);
                break;
            }
            case Bottom: {
                const int h = extentOf(w, r.width(), Qt::Horizontal);
                // QRect's bottom() is the last row inside, hence the + 1: with rows 0 to 99 and h
                // = 20 the child starts at 80, and r then ends at 79.
                w->setGeometry(r.left(), r.bottom() + 1 - h, r.width(), h);
                r.setBottom(r.bottom() - h);
                break;
            }
            case Left: {
                const int wd = extentOf(w, r.height(), Qt::Vertical);
                w->setGeometry(r.left(), r.top(), wd, r.height());
                r.setLeft(r.left() + wd);
                break;
            }
            case Right: {
                const int wd = extentOf(w, r.height(), Qt::Vertical);
                w->setGeometry(r.right() + 1 - wd, r.top(), wd, r.height());
                r.setRight(r.right() - wd);
                break;
            }
            case Client:
                // Nothing is cut from r here, so several filling children share one rectangle; the
                // clamp covers edges that used up the space.
                w->setGeometry(r.left(), r.top(), std::max(0, r.width()), std::max(0, r.height()));
                break;
            case None:
                break;
            }
        }
    };
    place(Top);
    place(Bottom);
    place(Left);
    place(Right);
    place(Client);
}
