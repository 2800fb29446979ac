#include "app/desktopservices.h"

#include "app/trash.h"
#include "core/bytetext.h"
#include "core/fileops.h"
#include "settings/choosers.h"

#include <QApplication>
#include <QFileInfo>
#include <QFontMetrics>
#include <QMessageBox>
#include <QProcess>
#include <QScreen>

namespace {

// A file name can be 255 bytes with no space in it, wider than a small screen. QMessageBox
// wraps only at spaces until the text is wider than the whole screen, and then leaves the box
// a few pixels wider than the screen: a run of characters without a space is broken here, at
// the last character that fits, so every part of the name stays on screen.
QString breakLongRuns(const QString &text, const QFontMetrics &metrics, int width)
{
    QString broken;
    broken.reserve(text.size() + 8);
    int runWidth = 0;
    for (qsizetype i = 0; i < text.size();) {
        // A surrogate pair is one character: never split it.
        const qsizetype length =
            text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()
                ? 2
                : 1;
        const QStringView character = QStringView(text).mid(i, length);
        if (character.front().isSpace()) {
            runWidth = 0;
        } else {
            const int advance = metrics.horizontalAdvance(character.toString());
            if (runWidth > 0 && runWidth + advance > width) {
                broken += QLatin1Char('\n');
                runWidth = 0;
            }
            runWidth += advance;
        }
        broken += character;
        i += length;
    }
    return broken;
}

constexpr char SessionBusVariable[] = "DBUS_SESSION_BUS_ADDRESS";
// An address of a kind neither libdbus nor GDBus knows: both fail at once and start nothing.
constexpr char NoBusAddress[] = "disabled:";

bool sessionBusReachable()
{
    if (!qEnvironmentVariableIsEmpty(SessionBusVariable))
        return true;
    // Both libraries look for the desktop's bus socket there before they launch one.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus"));
}

bool busKeptOff = false;

// QMessageBox's static functions take a text that looks like HTML as HTML: a tag named
// "<b>Bold</b>" would show bold, a file name with "<i>" would lose it. Every text shown here
// comes from files and the user, so it is shown as it is.
QMessageBox::StandardButton showBox(QWidget *parent, QMessageBox::Icon icon, const QString &caption,
                                    const QString &text,
                                    QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                    QMessageBox::StandardButton defaultButton = QMessageBox::Ok)
{
    QMessageBox box(icon, caption, {}, buttons, parent);
    box.setTextFormat(Qt::PlainText);
    // Half the screen, as QMessageBox itself wraps a long text.
    const QScreen *screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    const int width = screen ? screen->availableGeometry().width() / 2 : 400;
    box.setText(breakLongRuns(text, QFontMetrics(box.font()), width));
    box.setDefaultButton(defaultButton);
    return QMessageBox::StandardButton(box.exec());
}

} // namespace

DesktopServices::DesktopServices()
{
    keepOffAutolaunchedBus();
}

void DesktopServices::keepOffAutolaunchedBus()
{
    if (busKeptOff || sessionBusReachable())
        return;
    qputenv(SessionBusVariable, NoBusAddress);
    busKeptOff = true;
}

void DesktopServices::errorBox(QWidget *parent, const QString &text)
{
    showBox(parent, QMessageBox::Critical, QStringLiteral("Quillane"), text);
}

bool DesktopServices::question(QWidget *parent, const QString &caption, const QString &text)
{
    return showBox(parent, QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No,
                   QMessageBox::No) == QMessageBox::Yes;
}

void DesktopServices::warning(QWidget *parent, const QString &caption, const QString &text)
{
    showBox(parent, QMessageBox::Warning, caption, text);
}

void DesktopServices::errorMessage(QWidget *parent, const QString &caption, const QString &text)
{
    showBox(parent, QMessageBox::Critical, caption, text);
}

bool DesktopServices::moveToTrash(const QString &path, QString *error)
{
    // The path's own bytes, not QFile's re-encoding of it: a name that is not valid UTF-8
    // must reach the trash, and come back, unchanged.
    return Trash::moveToTrash(ByteText::encode(path), error);
}

bool DesktopServices::openExternally(const QString &path, const QString &workingFolder,
                                     std::function<void()> failed)
{
    // QDesktopServices reports success as soon as the opener has started, so a desktop with no
    // program for the file would go unreported; xdg-open's exit status says it. The opener
    // may wait for the program it started, so it is not waited for here. The file goes as a
    // URL of the path's own bytes, so a name that is not valid UTF-8 opens that file.
    auto *opener = new QProcess;
    opener->setProgram(QStringLiteral("xdg-open"));
    opener->setArguments({QString::fromLatin1(FileOps::fileUrl(path))});
    opener->setWorkingDirectory(workingFolder);
    if (busKeptOff) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QLatin1String(SessionBusVariable));
        opener->setProcessEnvironment(environment);
    }
    opener->setStandardInputFile(QProcess::nullDevice());
    opener->setStandardOutputFile(QProcess::nullDevice());
    opener->setStandardErrorFile(QProcess::nullDevice());
    QObject::connect(opener, &QProcess::finished, opener,
                     [opener, failed = std::move(failed)](int code, QProcess::ExitStatus status) {
                         opener->deleteLater();
                         if ((status != QProcess::NormalExit || code != 0) && failed)
                             failed();
                     });
    opener->start();
    if (!opener->waitForStarted()) {
        delete opener;
        return false;
    }
    return true;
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
