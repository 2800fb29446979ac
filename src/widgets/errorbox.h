#pragma once

#include <QString>

#include <functional>

class QWidget;

// The single funnel through which every handler failure reaches the user.
namespace ErrorBox {

// The box's text for a failure message: a full stop is appended when the last character
// sorts after "." (letters, digits), nothing otherwise.
QString format(const QString &message);

// Shows the formatted message through SystemServices::errorBox.
void show(QWidget *parent, const QString &message);

// Runs one handler to completion: a Failure (or any other exception) ends it, its earlier
// steps stay done, and the message goes to the error box. Nothing escapes into Qt's event
// machinery.
void guard(QWidget *parent, const std::function<void()> &handler);

// The same for a step taken when nobody is there to answer (the session is ending): the
// message goes to standard error instead of a box. Returns whether the step completed.
bool unattended(const std::function<void()> &step);

} // namespace ErrorBox
