#pragma once

#include <QList>

class QWidget;

// Gives the keyboard focus to a control the way a handler asks for it: a control that is
// hidden or disabled, or sits in a hidden or disabled container of its window, refuses
// with a Failure "Cannot focus a disabled or invisible window", unless it has the focus
// already.
void focusControl(QWidget *control);

// Whether keys sent to the window's focused control reach a control the user can see and use.
bool focusIsUsable(const QWidget *window);

// When the window's focused control has been hidden or disabled, moves the focus to the first
// of `candidates` that is shown and enabled, or to the window itself when none is: keys must
// never go on to a control the user cannot see.
void keepFocusUsable(QWidget *window, const QList<QWidget *> &candidates);
