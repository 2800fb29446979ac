/*
 * Turns the command line into either an exit status or permission to start. The arguments are
 * decoded to text, parsed, and checked in a fixed order, after which at most one folder is entered
 * with chdir, so the process's working folder becomes the base folder. An empty result means the
 * program goes on; 0 follows help or version, 1 a folder that could not be made or entered, and 2
 * a wrong command line.
 */
#include "app/commandline.h"

#include "core/bytetext.h"

#include <QCommandLineParser>
#include <QDir>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char *ProgramName = "quillane";

void print(FILE *stream, const QString &text)
{
    const QByteArray bytes = ByteText::encode(text);
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

// QApplication takes its own options (-platform wayland, -style, -display ...) from the
// same command line after this parser has run; they are accepted here and left to it.
void addToolkitOptions(QCommandLineParser &parser)
{
    // Which list a name is in decides how the next argument is read: were "platform" among the
    // flags, the "wayland" of "-platform wayland" would count as FOLDER.
    static const char *const withValue[] = {
        "platform",     "platformpluginpath", "platformtheme", "plugin",  "qwindowgeometry",
        "qwindowicon",  "qwindowtitle",       "session",       "display", "geometry",
        "style",        "stylesheet",         "name",          "title",   "visual",
        "qmljsdebugger"};
    static const char *const flags[] = {"reverse", "widgetcount", "nograb", "dograb", "sync"};
    for (const char *name : withValue) {
        // The non-empty value name is what makes the parser expect a value after the option.
        QCommandLineOption option(QString::fromLatin1(name), QString(), QStringLiteral("value"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    for (const char *name : flags) {
        QCommandLineOption option(QString::fromLatin1(name));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
}

QString usageLine()
{
    return QStringLiteral("Usage: %1 [--notes | FOLDER]\n"
                          "Try '%1 --help' for more information.\n")
        .arg(QLatin1String(ProgramName));
}

int usageError(const QString &message)
{
    print(stderr,
          QStringLiteral("%1: %2\n").arg(QLatin1String(ProgramName), message) + usageLine());
    return 2;
}

int folderError(const QString &folder, int error)
{
    // All three texts go into one arg() call, so a folder named "a%3" is printed as it is; chained
    // calls would substitute inside it.
    print(stderr, QStringLiteral("%1: %2: %3\n")
                      .arg(QLatin1String(ProgramName), folder,
                           QString::fromLocal8Bit(std::strerror(error))));
    return 1;
}

// chdir on the folder's own bytes, so a name that is not valid UTF-8 is found as it is.
std::optional<int> enterFolder(const QString &folder, bool createIfMissing)
{
    const QByteArray path = ByteText::encode(folder);
    // An existing name is no failure here. If it belongs to a plain file, mkdir gives EEXIST and
    // the chdir below then reports ENOTDIR. Only the last part of the path is created, so a
    // missing parent ends with status 1.
    if (createIfMissing && ::mkdir(path.constData(), 0777) != 0 && errno != EEXIST)
        return folderError(folder, errno);
    if (::chdir(path.constData()) != 0)
        return folderError(folder, errno);
    return std::nullopt;
}

} // namespace

namespace CommandLine {

QString userNotesFolder()
{
    return QDir::homePath() + QStringLiteral("/Notes");
}

std::optional<int> handle(int argc, char **argv)
{
    QStringList arguments;
    // Starts at 0 because the parser takes the first entry as the program's name and skips it.
    for (int i = 0; i < argc; ++i)
        arguments << ByteText::decode(argv[i]);
    return handle(arguments);
}

std::optional<int> handle(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Quillane keeps plain-text notes in ten notebook folders, 01 to 10, and "
                       "tag files in Tags,\nall under its base folder: the working folder, "
                       "FOLDER, or with --notes ~/Notes."));
    // Single-dash long names are the toolkit's style (-platform); -h and -v stay short ones.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help and exit."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Show the version and exit."));
    const QCommandLineOption notes(
        QStringLiteral("notes"),
        QStringLiteral("Keep the notes in ~/Notes (created if missing); the menu entry uses "
                       "this."));
    parser.addOption(help);
    parser.addOption(version);
    parser.addOption(notes);
    addToolkitOptions(parser);
    parser.addPositionalArgument(QStringLiteral("FOLDER"),
                                 QStringLiteral("The base folder (default: the working folder)."),
                                 QStringLiteral("[FOLDER]"));

    // parse() only reports failure, where process() would end the program itself. An unknown
    // option wins over help: "--bogus --help" gives status 2.
    if (!parser.parse(arguments))
        return usageError(parser.errorText());
    // Help and version are answered before the folders are looked at, so "--help a b" still prints
    // the help and returns 0.
    if (parser.isSet(help)) {
        QString text = parser.helpText();
        // Without an application object the parser cannot know the program's name.
        text.replace(QStringLiteral("<executable_name>"), QLatin1String(ProgramName));
        print(stdout, text);
        return 0;
    }
    if (parser.isSet(version)) {
        print(stdout, QStringLiteral("Quillane %1\n").arg(QLatin1String(QUILLANE_VERSION)));
        return 0;
    }
    const QStringList folders = parser.positionalArguments();
    if (folders.size() > 1)
        return usageError(QStringLiteral("only one FOLDER can be given"));
    if (parser.isSet(notes) && !folders.isEmpty())
        return usageError(QStringLiteral("--notes and FOLDER cannot be used together"));
    if (parser.isSet(notes))
        return enterFolder(userNotesFolder(), true);
    // A given FOLDER must already exist: a mistyped name is reported with status 1 instead of
    // being created.
    if (!folders.isEmpty())
        return enterFolder(folders.front(), false);
    return std::nullopt;
}

} // namespace CommandLine
