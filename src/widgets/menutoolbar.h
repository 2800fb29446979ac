#pragma once

#include "widgets/alignlayout.h"

#include <QList>
#include <QWidget>

class QToolButton;
class Dock;
class DockDrag;

// The notebook toolbar: a menu-bar style strip of buttons and separators built from its
// actions (hidden actions carry shortcuts only and get no button). It lies in one of the
// window's four docks, fills the dock's length and wraps onto further rows (top, bottom)
// or columns (sides) instead of hiding anything. The user drags it between the docks by
// its empty space or a separator; it never floats.
class MenuToolbar : public QWidget
{
    Q_OBJECT
public:
    explicit MenuToolbar(QWidget *parent = nullptr);
    ~MenuToolbar() override;

    // Creates the buttons for the actions added so far; call once the items exist.
    void rebuildButtons();

    Dock *dock() const;
    // Moves the toolbar into `dock` and re-arranges the window at once; entering a dock
    // other than the one it was in signals dockChanged (the first docking does not).
    void setDock(Dock *dock);
    // The docks the toolbar may enter: every dock beside the one it is in.
    QList<Dock *> docks() const;

    // Horizontal along the top and bottom edges, vertical at the sides; the keyboard
    // access follows it.
    Qt::Orientation orientation() const;

    // Thickness the toolbar needs when it has `length` pixels along `orientation`.
    int thicknessFor(int length, Qt::Orientation orientation) const;

    QToolButton *buttonFor(const QAction *action) const;
    // Marks the button of `item` as the keyboard mode's highlight (nullptr: none). It is drawn
    // pressed with a frame, so that a disabled button shows it too.
    void setHighlighted(const QAction *item);
    bool isHighlighted(const QAction *item) const;
    QList<QToolButton *> buttons() const;

    // True while the user is moving the toolbar between docks.
    bool isDragging() const;

signals:
    void dockChanged();

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    struct Piece
    {
        QAction *action;
        QWidget *widget; // button or separator
    };
    // Places the pieces (when `apply`) and returns the thickness used.
    int flow(int length, Qt::Orientation orientation, bool apply) const;
    void reflow();

    QList<Piece> m_pieces;
    DockDrag *m_drag;
};

// One edge's dock. Empty it keeps its fixed thickness (none at the top and bottom, one
// pixel at the sides); holding the toolbar it is exactly as thick as the toolbar needs.
class Dock : public QWidget, public EdgeExtent
{
    Q_OBJECT
public:
    Dock(Qt::Edge edge, QWidget *parent = nullptr);

    Qt::Edge edge() const { return m_edge; }
    Qt::Orientation orientation() const
    {
        return m_edge == Qt::TopEdge || m_edge == Qt::BottomEdge ? Qt::Horizontal : Qt::Vertical;
    }
    int emptyThickness() const { return orientation() == Qt::Horizontal ? 0 : 1; }
    // Current thickness across the edge: height at the top and bottom, width at the sides.
    int thickness() const { return orientation() == Qt::Horizontal ? height() : width(); }

    MenuToolbar *toolbar() const;
    void takeToolbar(MenuToolbar *toolbar);

    int extentForLength(int length, Qt::Orientation along) const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    Qt::Edge m_edge;
};
