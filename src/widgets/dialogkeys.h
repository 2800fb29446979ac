#pragma once

#include <QObject>
#include <QPointer>

class QAbstractButton;
class QWidget;

// Gives a panel that stands in for a dialog the keys of one: Esc presses its Cancel, Enter its
// OK while that is enabled, from wherever the focus is inside the panel. Enter on one of the
// panel's buttons presses that button, as it does in a dialog. Only keys the focused control
// leaves alone reach the panel, so a control that takes Enter or Esc for itself keeps it.
class DialogKeys : public QObject
{
    Q_OBJECT
public:
    // Either button may be nullptr: that key then stays the panel's as before.
    DialogKeys(QWidget *panel, QAbstractButton *accept, QAbstractButton *reject);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> m_panel;
    QPointer<QAbstractButton> m_accept;
    QPointer<QAbstractButton> m_reject;
};
