#pragma once

#include "core/tcolor.h"
#include "core/tfont.h"

#include <QColor>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

// Everything that would block on the user or reach outside the program: message boxes,
// choosers, the trash, opening files with other programs, the beep. The program talks to
// these only through this seam, so a test can install its own answers and read what would
// have been shown instead of sitting on a modal box.
class SystemServices
{
public:
    virtual ~SystemServices();

    // The application's error box: caption "Quillane", error icon, OK. The text arrives
    // already formatted (full stop rule applied).
    virtual void errorBox(QWidget *parent, const QString &text) = 0;
    // A Yes/No question; true for Yes.
    virtual bool question(QWidget *parent, const QString &caption, const QString &text) = 0;
    virtual void warning(QWidget *parent, const QString &caption, const QString &text) = 0;
    // A message box with an error icon and a caption of the caller's.
    virtual void errorMessage(QWidget *parent, const QString &caption, const QString &text) = 0;
    // Paths are in ByteText form: ByteText::encode gives the file's own bytes, also for a
    // name that is not valid UTF-8. Qt's file classes would take them through the locale's
    // codec and reach another file.
    // Moves a file to the desktop's trash; false with a reason on failure.
    virtual bool moveToTrash(const QString &path, QString *error) = 0;
    // Opens a file or folder with the program the desktop associates with it, started in
    // `workingFolder`. False when the desktop's opener cannot be started at all. The opener
    // finds out only later that the desktop has no program for the file; `failed` then runs,
    // on the GUI thread, once the event loop gets to it.
    virtual bool openExternally(const QString &path, const QString &workingFolder,
                                std::function<void()> failed) = 0;
    virtual void beep() = 0;
    // The colour chooser, opened at `colour`; on confirmation `colour` becomes the chosen
    // RGB colour and the result is true. A cancel leaves it as it was.
    virtual bool chooseColour(QWidget *parent, TColor &colour) = 0;
    // The font chooser, opened at `font`; on confirmation `font` takes what the user chose
    // (face, height, style, and the colour only if the user changed it). A cancel leaves it.
    virtual bool chooseFont(QWidget *parent, TFont &font) = 0;

    // The services in force: the program installs the desktop's own at start, a test its
    // stand-in. Not owned.
    static SystemServices &instance();
    static void install(SystemServices *services);
};
