#pragma once

#include <QPointer>
#include <QWidget>

class QRubberBand;

// A thin bar between an edge-aligned control and the filling control beside it. Dragging it
// shows a line where the boundary will go and resizes the control on release; Esc cancels.
// Making the control 30 pixels or less collapses it to nothing, and the filling control
// always keeps at least 30 pixels.
class Splitter : public QWidget
{
    Q_OBJECT
public:
    // `edge` is the side the resized control lies on, seen from the splitter
    // (Qt::LeftEdge for a splitter right of a left-aligned panel, Qt::TopEdge below a top one).
    Splitter(Qt::Edge edge, QWidget *parent = nullptr);

    void setControls(QWidget *resized, QWidget *filling);

    // The extent the control would get for a drag by `delta` pixels, limits applied.
    int extentForDelta(int delta) const;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool horizontal() const { return m_edge == Qt::LeftEdge || m_edge == Qt::RightEdge; }
    int extentOf(const QWidget *w) const { return horizontal() ? w->width() : w->height(); }
    int deltaFor(const QPoint &globalPos) const;
    void showLine(int delta);
    void endDrag();

    Qt::Edge m_edge;
    QPointer<QWidget> m_resized;
    QPointer<QWidget> m_filling;
    static constexpr int MinSize = 30;
    bool m_dragging = false;
    QPoint m_pressGlobal;
    QRubberBand *m_line = nullptr;
};
