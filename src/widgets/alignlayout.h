#pragma once

#include <QLayout>
#include <QList>

// Lays children out by the edge they are aligned to: top and bottom ones first across the
// full width, then left and right ones in the height between them, each edge stacked from
// the border inward in insertion order, then the filling ones in what is left. Hidden
// children take no space; unaligned children keep the place they were given.
//
// A child's thickness is its own current height (top, bottom) or width (left, right), so
// resizing the child and invalidating the layout is how a splitter or a dock changes it.
class AlignLayout : public QLayout
{
    Q_OBJECT
public:
    enum Align
    {
        None,
        Top,
        Bottom,
        Left,
        Right,
        Client
    };

    explicit AlignLayout(QWidget *parent = nullptr);
    ~AlignLayout() override;

    void addWidget(QWidget *widget, Align align);
    void setAlign(QWidget *widget, Align align);
    Align align(QWidget *widget) const;

    void addItem(QLayoutItem *item) override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    int count() const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect &rect) override;

private:
    struct Slot
    {
        QLayoutItem *item;
        Align align;
    };
    QList<Slot> m_slots;
};

// A child whose thickness depends on the length it is given (a dock that wraps its toolbar).
class EdgeExtent
{
public:
    virtual ~EdgeExtent() = default;
    virtual int extentForLength(int length, Qt::Orientation along) const = 0;
};
