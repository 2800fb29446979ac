#pragma once

#include "widgets/services.h"

// The real desktop: message boxes, GLib's trash, xdg-open, the choosers.
class DesktopServices : public SystemServices
{
public:
    void errorBox(QWidget *parent, const QString &text) override;
    bool question(QWidget *parent, const QString &caption, const QString &text) override;
    void warning(QWidget *parent, const QString &caption, const QString &text) override;
    void errorMessage(QWidget *parent, const QString &caption, const QString &text) override;
    bool moveToTrash(const QString &path, QString *error) override;
    bool openExternally(const QString &path, const QString &workingFolder,
                        std::function<void()> failed) override;
    void beep() override;
    bool chooseColour(QWidget *parent, TColor &colour) override;
    bool chooseFont(QWidget *parent, TFont &font) override;
};
