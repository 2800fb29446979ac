#pragma once

#include "widgets/services.h"

// The real desktop: message boxes, GLib's trash, xdg-open, the choosers.
class DesktopServices : public SystemServices
{
public:
    // Keeps D-Bus from starting a session bus of its own (see keepOffAutolaunchedBus).
    DesktopServices();

    // With no session bus to reach, libdbus (Qt's accessibility bridge) and GDBus (GLib's
    // trash) each start one with `dbus-launch --autolaunch`, and that bus and its launcher
    // live on after the program. The program then works without a bus, as it would with none
    // running; programs it starts get the environment it was given. Before the first
    // connection: call it before QApplication exists.
    static void keepOffAutolaunchedBus();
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
