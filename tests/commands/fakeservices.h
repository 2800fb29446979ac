/*
 * Answers for the desktop in tests: a box text is stored in errors, a question or file action gets
 * false, and a beep is counted.
 */
#pragma once

#include "app/services.h"

#include <QStringList>

// Stands in for the desktop: records the boxes and beeps the program would have produced.
class FakeServices : public SystemServices
{
public:
    // The destructor installs null, not whatever was there before, so the lifetimes of two fakes
    // must not overlap.
    FakeServices() { install(this); }
    ~FakeServices() override { install(nullptr); }

    void errorBox(QWidget *, const QString &text) override { errors.append(text); }
    bool question(QWidget *, const QString &, const QString &) override { return false; }
    void warning(QWidget *, const QString &, const QString &text) override { errors.append(text); }
    void errorMessage(QWidget *, const QString &, const QString &text) override
    {
        errors.append(text);
    }
    bool moveToTrash(const QString &, QString *) override { return false; }
    bool openExternally(const QString &) override { return false; }
    void beep() override { ++beeps; }

    QStringList errors;
    int beeps = 0;
};
