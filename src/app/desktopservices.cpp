#include "app/desktopservices.h"

#include "app/trash.h"
#include "core/bytetext.h"
#include "core/fileops.h"
#include "settings/choosers.h"

#include <QApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QUrl>

void DesktopServices::errorBox(QWidget *parent, const QString &text)
{
    QMessageBox::critical(parent, QStringLiteral("Quillane"), text);
}

bool DesktopServices::question(QWidget *parent, const QString &caption, const QString &text)
{
    return QMessageBox::question(parent, caption, text, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
}

void DesktopServices::warning(QWidget *parent, const QString &caption, const QString &text)
{
    QMessageBox::warning(parent, caption, text);
}

void DesktopServices::errorMessage(QWidget *parent, const QString &caption, const QString &text)
{
    QMessageBox::critical(parent, caption, text);
}

bool DesktopServices::moveToTrash(const QString &path, QString *error)
{
    // The path's own bytes, not QFile's re-encoding of it: a name that is not valid UTF-8
    // must reach the trash, and come back, unchanged.
    return Trash::moveToTrash(ByteText::encode(path), error);
}

bool DesktopServices::openExternally(const QString &path)
{
    // From the path's own bytes, so a name that is not valid UTF-8 opens that file.
    return QDesktopServices::openUrl(QUrl::fromEncoded(FileOps::fileUrl(path)));
}

void DesktopServices::beep()
{
    QApplication::beep();
}

bool DesktopServices::chooseColour(QWidget *parent, TColor &colour)
{
    return runColourChooser(parent, colour);
}

bool DesktopServices::chooseFont(QWidget *parent, TFont &font)
{
    return runFontChooser(parent, font);
}
