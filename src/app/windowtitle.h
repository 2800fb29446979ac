#pragma once

class QString;
class QWidget;

// Sets a top-level window's title exactly as given. Qt shows the application's name in place
// of an empty title; a user who emptied the title box wants an empty title bar. On X11 the
// window's name properties are emptied again after Qt has set them.
void setWindowTitleAsGiven(QWidget *window, const QString &title);

// Puts an empty title back on a window whose native window has just been made (its first
// show), which sets Qt's own stand-in again.
void refreshEmptyWindowTitle(QWidget *window);
