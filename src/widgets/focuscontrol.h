#pragma once

class QWidget;

// Gives the keyboard focus to a control the way a handler asks for it: a control that is
// hidden or disabled, or sits in a hidden or disabled container of its window, refuses
// with a Failure "Cannot focus a disabled or invisible window", unless it has the focus
// already.
void focusControl(QWidget *control);
