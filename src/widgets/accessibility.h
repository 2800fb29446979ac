#pragma once

#include <QAccessible>

class QWidget;

// What a screen reader learns of our own widgets, which Qt's accessibility knows nothing
// about: a panel is a panel named by its caption (so the headers' texts, the open note's
// name among them, are read), a panel that acts as a button is a button that can be
// pressed, the toolbar is a tool bar and the main window a window.
namespace Accessibility {

// Registers the interfaces with Qt; safe to call more than once.
void install();

// Tells assistive technology that `widget` now has the keyboard's attention, for focus that
// is shown without moving Qt's focus (the toolbar's keyboard mode).
void announceFocus(QWidget *widget);

} // namespace Accessibility
