#include "widgets/menutoolbar.h"

#include "widgets/dockdrag.h"

#include <QAction>
#include <QEvent>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <qdrawutil.h>

namespace {

constexpr int SeparatorThickness = 6;

// A thin etched line between buttons; runs across the toolbar's flow direction.
class ToolbarSeparator : public QWidget
{
public:
    explicit ToolbarSeparator(QWidget *parent) : QWidget(parent) {}
    Qt::Orientation along = Qt::Horizontal;

    QSize sizeHint() const override { return {SeparatorThickness, SeparatorThickness}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const QPalette &pal = palette();
        if (along == Qt::Horizontal) {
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

// A toolbar button that is only a menu-bar entry. Its caption's "&" marks the accelerator for
// the toolbar's own keyboard rules, so it registers no mnemonic shortcut of Qt's own: that
// would take Alt+character before those rules run.
class ToolbarButton : public QToolButton
{
public:
    explicit ToolbarButton(QAction *action, QWidget *parent) : QToolButton(parent)
    {
        setDefaultAction(action);
        setShortcut(QKeySequence());
        setAutoRaise(true);
        setToolButtonStyle(Qt::ToolButtonTextOnly);
        setFocusPolicy(Qt::NoFocus);
    }

    bool highlighted = false;

    void setHighlighted(bool on)
    {
        if (on == highlighted)
            return;
        highlighted = on;
        setDown(on);
        update();
    }

protected:
    void actionEvent(QActionEvent *event) override
    {
        // A changed caption sets the text again, and with it a new mnemonic.
        QToolButton::actionEvent(event);
        setShortcut(QKeySequence());
    }

    void paintEvent(QPaintEvent *event) override
    {
        QToolButton::paintEvent(event);
        if (!highlighted)
            return;
        // The style draws no panel for a disabled button, pressed or not.
        QPainter p(this);
        qDrawShadePanel(&p, rect(), palette(), true, 1);
    }
};

// Re-arranges the window around the docks; `now` when the caller needs the docks' new
// thickness before returning (the drag measures nearness against it).
void relayoutFrame(const QWidget *dock, bool now)
{
    QWidget *frame = dock ? dock->parentWidget() : nullptr;
    QLayout *layout = frame ? frame->layout() : nullptr;
    if (!layout)
        return;
    layout->invalidate();
    if (now)
        layout->activate();
}

} // namespace

MenuToolbar::MenuToolbar(QWidget *parent) : QWidget(parent), m_drag(new DockDrag(this))
{
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);
    setFocusPolicy(Qt::NoFocus);
}

MenuToolbar::~MenuToolbar() = default;

void MenuToolbar::rebuildButtons()
{
    for (const Piece &p : m_pieces)
        delete p.widget;
    m_pieces.clear();
    for (QAction *action : actions()) {
        QWidget *w;
        if (action->isSeparator()) {
            w = new ToolbarSeparator(this);
        } else {
            w = new ToolbarButton(action, this);
        }
        w->show();
        m_pieces.append({action, w});
    }
    reflow();
}

Dock *MenuToolbar::dock() const
{
    return qobject_cast<Dock *>(parentWidget());
}

void MenuToolbar::setDock(Dock *target)
{
    Dock *previous = dock();
    if (!target || target == previous)
        return;
    // Reparenting hides a widget; only the settings page's explicit hide must survive it.
    const bool keptHidden = testAttribute(Qt::WA_WState_ExplicitShowHide) && isHidden();
    setParent(target);
    setGeometry(target->rect());
    if (!keptHidden)
        show();
    reflow();
    relayoutFrame(target, true);
    if (previous)
        emit dockChanged();
}

QList<Dock *> MenuToolbar::docks() const
{
    const Dock *d = dock();
    if (!d || !d->parentWidget())
        return {};
    return d->parentWidget()->findChildren<Dock *>(QString(), Qt::FindDirectChildrenOnly);
}

Qt::Orientation MenuToolbar::orientation() const
{
    const Dock *d = dock();
    return d ? d->orientation() : Qt::Horizontal;
}

QToolButton *MenuToolbar::buttonFor(const QAction *action) const
{
    for (const Piece &p : m_pieces) {
        if (p.action == action)
            return qobject_cast<QToolButton *>(p.widget);
    }
    return nullptr;
}

void MenuToolbar::setHighlighted(const QAction *item)
{
    for (const Piece &p : m_pieces) {
        if (auto *b = dynamic_cast<ToolbarButton *>(p.widget))
            b->setHighlighted(item && p.action == item);
    }
}

bool MenuToolbar::isHighlighted(const QAction *item) const
{
    const auto *b = dynamic_cast<const ToolbarButton *>(buttonFor(item));
    return b && b->highlighted;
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

bool MenuToolbar::isDragging() const
{
    return m_drag->isActive();
}

int MenuToolbar::thicknessFor(int length, Qt::Orientation orientation) const
{
    return flow(length, orientation, false);
}

int MenuToolbar::flow(int length, Qt::Orientation orientation, bool apply) const
{
    const bool rows = orientation == Qt::Horizontal;
    // First the lines (rows or columns), then the placement: every piece of a line is as
    // thick as the line, so a column of buttons is one even width and separators span it.
    struct Line
    {
        qsizetype first;
        qsizetype end;
        int thickness;
    };
    QList<Line> lines;
    QList<int> alongs(m_pieces.size());
    int used = 0;
    for (qsizetype i = 0; i < m_pieces.size(); ++i) {
        const Piece &p = m_pieces[i];
        const QSize s = p.widget->sizeHint();
        const bool separator = p.action->isSeparator();
        alongs[i] = separator ? SeparatorThickness : rows ? s.width() : s.height();
        const int across = separator ? 0 : rows ? s.height() : s.width();
        // A separator never opens a line of its own: it trails the button before it.
        if (lines.isEmpty() || (!separator && used > 0 && used + alongs[i] > length)) {
            lines.append({i, i, 0});
            used = 0;
        }
        Line &line = lines.last();
        line.end = i + 1;
        line.thickness = std::max(line.thickness, across);
        used += alongs[i];
    }
    int across = 0;
    for (const Line &line : lines) {
        if (apply) {
            int along = 0;
            for (qsizetype i = line.first; i < line.end; ++i) {
                QWidget *w = m_pieces[i].widget;
                w->setGeometry(rows ? QRect(along, across, alongs[i], line.thickness)
                                    : QRect(across, along, line.thickness, alongs[i]));
                if (auto *sep = dynamic_cast<ToolbarSeparator *>(w)) {
                    sep->along = orientation;
                    sep->update();
                }
                along += alongs[i];
            }
        }
        across += line.thickness;
    }
    return across;
}

void MenuToolbar::reflow()
{
    flow(orientation() == Qt::Horizontal ? width() : height(), orientation(), true);
}

void MenuToolbar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    reflow();
}

bool MenuToolbar::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::FontChange:
    case QEvent::StyleChange:
    case QEvent::LayoutRequest:
    case QEvent::Show:
        // A new font or caption changes the buttons' sizes even when the toolbar keeps its
        // own: place them again, and let the dock take the thickness they now need.
        reflow();
        relayoutFrame(dock(), false);
        break;
    case QEvent::ShowToParent:
    case QEvent::HideToParent:
        relayoutFrame(dock(), false);
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void MenuToolbar::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // Buttons take their own presses, disabled ones included, so only the empty space
    // and the separators arrive here.
    event->accept();
    if (!dock())
        return;
    m_drag->begin(event->globalPosition().toPoint(), event->modifiers());
}

void MenuToolbar::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The toolbar cannot float, so a double click has nothing to do.
    event->accept();
}

Dock::Dock(Qt::Edge edge, QWidget *parent) : QWidget(parent), m_edge(edge) {}

MenuToolbar *Dock::toolbar() const
{
    return findChild<MenuToolbar *>(QString(), Qt::FindDirectChildrenOnly);
}

void Dock::takeToolbar(MenuToolbar *toolbar)
{
    toolbar->setDock(this);
}

int Dock::extentForLength(int length, Qt::Orientation) const
{
    const MenuToolbar *t = toolbar();
    if (!t || t->isHidden())
        return emptyThickness();
    return t->thicknessFor(length, orientation());
}

void Dock::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (MenuToolbar *t = toolbar())
        t->setGeometry(rect());
}
