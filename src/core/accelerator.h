#pragma once

#include <QChar>
#include <QList>
#include <QString>

// How the captions of a menu-bar style toolbar answer to a typed character: the character
// after a caption's last single "&" ("&&" is a literal ampersand), or its first character
// when it has no such mark, letter case ignored.
namespace Accelerator {

// The character a caption answers to; a null QChar for an empty caption.
QChar of(const QString &caption);
bool answers(const QString &caption, QChar typed);

struct Button
{
    QString caption;
    bool enabled = true;
};

// What a typed character does to a row of buttons. Enabled buttons are searched first.
struct Pick
{
    enum Kind
    {
        Nothing,  // no button answers
        Click,    // exactly one enabled button answers: `index`
        Several,  // several enabled buttons answer; `index` is the first of them
        Disabled, // only disabled buttons answer; `index` is the first of them
    };
    Kind kind = Nothing;
    int index = -1;

    bool operator==(const Pick &other) const = default;
};

// The search starts at the button after `after` and wraps round the row; -1 searches the
// row from its start.
Pick pick(const QList<Button> &buttons, QChar typed, int after = -1);

} // namespace Accelerator
