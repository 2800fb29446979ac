#include "app/desktopservices.h"

#include "settings/choosers.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFile>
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
    QFile file(path);
    if (file.moveToTrash())
        return true;
    if (error)
        *error = file.errorString();
    return false;
}

bool DesktopServices::openExternally(const QString &path)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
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
