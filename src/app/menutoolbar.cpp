/*
 * Shows a widget's actions as text buttons and etched separators that wrap onto further lines when
 * the length runs out, and lets the dock around them work out how thick it must be. One routine,
 * flow(), both measures and places, so the thickness a dock asks for agrees with the layout
 * applied later. Toolbar and dock are linked only by parentage: the toolbar takes its orientation
 * from its parent dock, and the dock looks for its toolbar among its children.
 */
#include "app/menutoolbar.h"

#include "app/form1ui.h"

#include <QAction>
#include <QEvent>
#include <QLayout>
#include <QPainter>
#include <QToolButton>

namespace {

// A thin etched line between buttons; runs across the toolbar's flow direction.
class ToolbarSeparator : public QWidget
{
public:
    explicit ToolbarSeparator(QWidget *parent) : QWidget(parent) {}
    Qt::Orientation along = Qt::Horizontal;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const QPalette &pal = palette();
        if (along == Qt::Horizontal) {
            // With a thickness of 6, x is 6 / 2 - 1 = 2: the dark line falls on column 2 and the
            // light one on column 3, the middle pair.
            const int x = width() / 2 - 1;
            p.setPen(pal.color(QPalette::Dark));
            p.drawLine(x, 2, x, height() - 3);
            p.setPen(pal.color(QPalette::Light));
            p.drawLine(x + 1, 2, x + 1, height() - 3);
        } else {
            const int y = height() / 2 - 1;
            p.setPen(pal.color(QPalette::Dark));
            p.drawLine(2, y, width() - 3, y);
            p.setPen(pal.color(QPalette::Light));
            p.drawLine(2, y + 1, width() - 3, y + 1);
        }
    }
};

constexpr int SeparatorThickness = 6;

} // namespace

MenuToolbar::MenuToolbar(QWidget *parent) : QWidget(parent)
{
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);
    setFocusPolicy(Qt::NoFocus);
}

// Deletes the old widgets at once, so pointers got earlier from buttonFor() or buttons() dangle
// afterwards.
void MenuToolbar::rebuildButtons()
{
    for (const Piece &p : m_pieces)
        delete p.widget;
    m_pieces.clear();
    for (QAction *action : actions()) {
        if (!isItemVisible(action))
            continue;
        QWidget *w;
        if (action->isSeparator()) {
            w = new ToolbarSeparator(this);
        } else {
            auto *button = new QToolButton(this);
            button->setDefaultAction(action);
            button->setAutoRaise(true);
            button->setToolButtonStyle(Qt::ToolButtonTextOnly);
            button->setFocusPolicy(Qt::NoFocus);
            w = button;
        }
        // A child added to a parent that is already on screen stays hidden until shown.
        w->show();
        m_pieces.append({action, w});
    }
    // The toolbar's own size may not have changed, and then no resize event would place the new
    // pieces.
    flow(orientation() == Qt::Horizontal ? width() : height(), orientation(), true);
}

Dock *MenuToolbar::dock() const
{
    return qobject_cast<Dock *>(parentWidget());
}

Qt::Orientation MenuToolbar::orientation() const
{
    const Dock *d = dock();
    return d ? d->orientation() : Qt::Horizontal;
}

// Null both for an action without a piece and for a separator, whose widget is no QToolButton.
QToolButton *MenuToolbar::buttonFor(const QAction *action) const
{
    for (const Piece &p : m_pieces) {
        if (p.action == action)
            return qobject_cast<QToolButton *>(p.widget);
    }
    return nullptr;
}

QList<QToolButton *> MenuToolbar::buttons() const
{
    QList<QToolButton *> result;
    for (const Piece &p : m_pieces) {
        if (auto *b = qobject_cast<QToolButton *>(p.widget))
            result.append(b);
    }
    return result;
}

int MenuToolbar::thicknessFor(int length, Qt::Orientation orientation) const
{
    return flow(length, orientation, false);
}

// Fills lines in order and returns their summed thickness; widgets move only with `apply`. With
// length 100 and pieces 40, 6, 40, 6, 40, the first four reach 92; the last would reach 132 and
// starts a second line, so buttons 24 thick give 48.
int MenuToolbar::flow(int length, Qt::Orientation orientation, bool apply) const
{
    const bool rows = orientation == Qt::Horizontal;
    int along = 0, across = 0, lineThickness = 0;
    bool lineEmpty = true;
    for (const Piece &p : m_pieces) {
        QSize s = p.widget->sizeHint();
        // A separator spans the line as thick as it is so far; a thicker button after it does not
        // stretch it.
        if (p.action->isSeparator())
            s = rows ? QSize(SeparatorThickness, lineThickness ? lineThickness : s.height())
                     : QSize(lineThickness ? lineThickness : s.width(), SeparatorThickness);
        const int itemAlong = rows ? s.width() : s.height();
        const int itemAcross = rows ? s.height() : s.width();
        if (!lineEmpty && along + itemAlong > length) {
            across += lineThickness;
            along = 0;
            lineThickness = 0;
            lineEmpty = true;
        }
        if (apply) {
            const QPoint pos = rows ? QPoint(along, across) : QPoint(across, along);
            p.widget->setGeometry(QRect(pos, s));
            // ToolbarSeparator has no Q_OBJECT, so qobject_cast cannot be used on it.
            if (auto *sep = dynamic_cast<ToolbarSeparator *>(p.widget))
                sep->along = orientation;
        }
        along += itemAlong;
        lineThickness = std::max(lineThickness, itemAcross);
        lineEmpty = false;
    }
    return across + lineThickness;
}

void MenuToolbar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    flow(orientation() == Qt::Horizontal ? width() : height(), orientation(), true);
}

bool MenuToolbar::event(QEvent *event)
{
    // A new font or caption changes every button's size: the dock must follow.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::LayoutRequest ||
        event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent) {
        // Showing or hiding counts too, because a dock with a hidden toolbar shrinks to
        // emptyThickness().
        if (QWidget *d = parentWidget(); d && d->parentWidget() && d->parentWidget()->layout())
            d->parentWidget()->layout()->invalidate();
    }
    return QWidget::event(event);
}

Dock::Dock(Qt::Edge edge, QWidget *parent) : QWidget(parent), m_edge(edge) {}

MenuToolbar *Dock::toolbar() const
{
    return findChild<MenuToolbar *>(QString(), Qt::FindDirectChildrenOnly);
}

void Dock::takeToolbar(MenuToolbar *toolbar)
{
    toolbar->setParent(this);
    toolbar->setGeometry(rect());
    // setParent() hides a widget, so it has to be shown again.
    toolbar->show();
}

int Dock::extentForLength(int length, Qt::Orientation) const
{
    const MenuToolbar *t = toolbar();
    // isHidden() is true only after an explicit hide, so a toolbar in a window not yet on screen
    // is still measured.
    if (!t || t->isHidden())
        return emptyThickness();
    // The orientation passed in is ignored in favour of the dock's own.
    return t->thicknessFor(length, orientation());
}

void Dock::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (MenuToolbar *t = toolbar())
        t->setGeometry(rect());
}
