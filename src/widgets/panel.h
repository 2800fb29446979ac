#pragma once

#include <QAccessible>
#include <QFrame>

// A plain rectangular container with an optional caption and 3-D bevels, the building block
// of the window: headers, spacers and the hidden panel whose caption names the open note.
class Panel : public QFrame
{
    Q_OBJECT
public:
    enum class Bevel
    {
        None,
        Raised,
        Lowered
    };

    explicit Panel(QWidget *parent = nullptr);

    QString caption() const { return m_caption; }
    void setCaption(const QString &caption);

    void setCaptionAlignment(Qt::Alignment alignment);
    void setBevels(Bevel inner, Bevel outer);
    // Panels that take the parent's colour do not paint a background of their own.
    void setParentColour(bool parentColour);

    // What a screen reader calls it: a pane unless it acts as something else (a button).
    QAccessible::Role accessibleRole() const { return m_accessibleRole; }
    void setAccessibleRole(QAccessible::Role role) { m_accessibleRole = role; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_caption;
    Qt::Alignment m_alignment = Qt::AlignCenter;
    Bevel m_inner = Bevel::None;
    Bevel m_outer = Bevel::None;
    QAccessible::Role m_accessibleRole = QAccessible::Pane;
};
