/*
 * Turns a mouse drag into a new size for one of two neighbouring widgets. A press records the
 * start point, moves only shift a rubber-band line, and the release resizes the widget once. Both
 * the line and the final size come from extentForDelta, so the line shows where the boundary will
 * land.
 */
#include "widgets/splitter.h"

#include <QKeyEvent>
#include <QLayout>
#include <QMouseEvent>
#include <QRubberBand>

Splitter::Splitter(Qt::Edge edge, QWidget *parent) : QWidget(parent), m_edge(edge)
{
    setCursor(horizontal() ? Qt::SplitHCursor : Qt::SplitVCursor);
    setFocusPolicy(Qt::NoFocus);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);
}

void Splitter::setControls(QWidget *resized, QWidget *filling)
{
    m_resized = resized;
    m_filling = filling;
}

// With extents 200 and 400 the maximum is 570. For a left edge, a delta of 50 gives 250, while
// -180 gives 20 and so collapses to 0; a right or bottom edge counts the delta the other way.
int Splitter::extentForDelta(int delta) const
{
    if (!m_resized)
        return 0;
    const int current = extentOf(m_resized);
    const int fillingExtent = m_filling ? extentOf(m_filling) : 0;
    const int sign = (m_edge == Qt::LeftEdge || m_edge == Qt::TopEdge) ? 1 : -1;
    const int maximum = std::max(0, current + fillingExtent - MinSize);
    int wanted = std::clamp(current + sign * delta, 0, maximum);
    if (wanted <= MinSize)
        wanted = 0;
    return wanted;
}

int Splitter::deltaFor(const QPoint &globalPos) const
{
    const QPoint d = globalPos - m_pressGlobal;
    return horizontal() ? d.x() : d.y();
}

void Splitter::showLine(int delta)
{
    QWidget *top = window();
    if (!m_line)
        m_line = new QRubberBand(QRubberBand::Line, top);
    const int sign = (m_edge == Qt::LeftEdge || m_edge == Qt::TopEdge) ? 1 : -1;
    // Follows the limited extent, not the mouse: when the control would collapse from 200, the
    // line jumps the full 200 pixels.
    const int moveBy = sign * (extentForDelta(delta) - extentOf(m_resized));
    QRect r(mapTo(top, QPoint(0, 0)), size());
    r.translate(horizontal() ? QPoint(moveBy, 0) : QPoint(0, moveBy));
    m_line->setGeometry(r);
    m_line->show();
    m_line->raise();
}

void Splitter::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_resized)
        return;
    m_dragging = true;
    m_pressGlobal = event->globalPosition().toPoint();
    // The splitter takes no focus, so without the grab Escape would not reach keyPressEvent.
    grabKeyboard();
    showLine(0);
}

void Splitter::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragging)
        showLine(deltaFor(event->globalPosition().toPoint()));
}

void Splitter::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_dragging || event->button() != Qt::LeftButton)
        return;
    const int extent = extentForDelta(deltaFor(event->globalPosition().toPoint()));
    endDrag();
    if (horizontal())
        m_resized->resize(extent, m_resized->height());
    else
        m_resized->resize(m_resized->width(), extent);
    // Only the resized control is set above; the layout must drop its cached state to arrange the
    // rest around it.
    if (QWidget *p = parentWidget(); p && p->layout())
        p->layout()->invalidate();
}

void Splitter::keyPressEvent(QKeyEvent *event)
{
    if (m_dragging && event->key() == Qt::Key_Escape) {
        endDrag();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Clearing the flag also makes the button release after an Escape do nothing.
void Splitter::endDrag()
{
    m_dragging = false;
    releaseKeyboard();
    if (m_line)
        m_line->hide();
}
