/*
 * Turns the process's arguments into a CommandLine value, or into the usage line as an error. The
 * argc/argv overload decodes the names and hands them to the list overload, which walks them once
 * and tries the program's own options, then Qt's table, then a file name. Nothing is printed or
 * opened here: the result only records what was asked.
 */
#include "app/CommandLine.h"

#include "app/Credits.h"
#include "app/ServicesDeclaration.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace {

// "http://…", "smb://…" and the like: a scheme followed by "//". A path such as "a:b.png" is
// still a path.
bool looksLikeURL(const QString &argument)
{
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    return scheme.match(argument).hasMatch();
}

std::optional<QUrl> fileOf(const QString &argument, const QDir &working)
{
    if (argument.startsWith(QLatin1String("file:"))) {
        const QUrl url(argument);
        if (!url.isValid() || !url.isLocalFile() || (!url.host().isEmpty() && url.host() != QLatin1String("localhost")))
            return std::nullopt;
        // A "localhost" host names this machine: the path alone.
        const QString path = url.host().isEmpty() ? url.toLocalFile() : url.path();
        // "file:" alone has no path, and absoluteFilePath would turn that into the working
        // directory.
        if (path.isEmpty())
            return std::nullopt;
        // An absolute path ignores the working directory. With "/home/u" as that directory,
        // "../a.png" becomes "/home/a.png"; cleanPath works on the text and follows no symbolic
        // links.
        return QUrl::fromLocalFile(QDir::cleanPath(working.absoluteFilePath(path)));
    }
    if (looksLikeURL(argument))
        return std::nullopt;
    return QUrl::fromLocalFile(QDir::cleanPath(working.absoluteFilePath(argument)));
}

// Qt's own command-line options (QGuiApplication's, QApplication's and the X11 platform's),
// with whether each takes a value.
struct QtOption {
    const char *name;
    bool takesValue;
};
// Names are compared whole or up to "=", so "-platform" does not catch "-platformtheme" and the
// order of the rows does not matter.
const QtOption qtOptions[] = {
    {"-platform", true},   {"-platformpluginpath", true}, {"-platformtheme", true}, {"-plugin", true},
    {"-qwindowgeometry", true}, {"-geometry", true}, {"-qwindowtitle", true}, {"-title", true},
    {"-qwindowicon", true}, {"-icon", true},           {"-display", true},       {"-name", true},
    {"-session", true},    {"-style", true},           {"-stylesheet", true},    {"-visual", true},
    {"-reverse", false},   {"-widgetcount", false},    {"-nograb", false},       {"-dograb", false},
    {"-sync", false},
};

} // namespace

// Leaves takesValue untouched when the option is not Qt's, so a caller sets it beforehand.
bool CommandLine::isQtOption(const QString &argument, bool *takesValue)
{
    for (const QtOption &option : qtOptions) {
        const QLatin1String name(option.name);
        if (argument == name) {
            if (takesValue)
                *takesValue = option.takesValue;
            return true;
        }
        // "-style=fusion" carries its value.
        if (option.takesValue && argument.startsWith(name + QLatin1Char('=')) && argument.size() > name.size() + 1) {
            // False here means that no further argument belongs to the option, so parse keeps the
            // next one for itself. "-style=" with nothing after it does not get this far and is
            // refused by parse as unknown.
            if (takesValue)
                *takesValue = false;
            return true;
        }
    }
    return false;
}

QString CommandLine::helpText()
{
    return QStringLiteral(
        "usage: kolvane [--new-instance] [--] [FILE...]\n"
        "       kolvane --service open|new-blank|preview|new-from-image [--] [FILE...]\n"
        "       kolvane --help | --version\n"
        "\n"
        "Kolvane opens each picture or video given in a window of its own, and a folder at its first\n"
        "picture in viewer mode; without a FILE the start setting decides what shows. A FILE is a path\n"
        "or a file: URL. A start while Kolvane runs hands its files to the running copy.\n"
        "\n"
        "  --new-instance   run a separate copy (while Allow Multiple Instances is on)\n"
        "  --service VERB   run a file manager's menu entry: open, new-blank, preview or\n"
        "                   new-from-image\n"
        "  --help           print this help and exit\n"
        "  --version        print the version and exit\n"
        "  --               end of the options: every later argument is a FILE\n"
        "\n"
        "Qt's own options before \"--\" are taken as in every Qt program, for example\n"
        "-platform NAME, -style NAME, -reverse, -display DISPLAY.\n");
}

QString CommandLine::versionText()
{
    return QStringLiteral("Kolvane ") + Credits::versionString() + QLatin1Char('\n');
}

// Ends without a line feed, unlike helpText and versionText.
QString CommandLine::usage()
{
    return QStringLiteral("usage: kolvane [--new-instance] [--] [FILE...]\n"
                          "       kolvane --service open|new-blank|preview|new-from-image [--] [FILE...]");
}

// The first bad argument ends the walk and drops what was gathered, even after --help. Each option
// test asks `options` first, so after "--" an argument such as "-style" is a file name.
std::expected<CommandLine, QString> CommandLine::parse(const QStringList &arguments, const QString &workingDirectory)
{
    CommandLine line;
    const QDir working(workingDirectory);
    bool options = true;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (options && argument == QLatin1String("--service")) {
            // The bound is tested before at(i + 1) is read, so a final "--service" gives the usage
            // line.
            if (line.service || i + 1 == arguments.size() || !ServicesDeclaration::isVerb(arguments.at(i + 1)))
                return std::unexpected(usage());
            line.service = arguments.at(++i);
            continue;
        }
        if (options && argument == QLatin1String("--")) {
            options = false;
            continue;
        }
        if (options && argument == QLatin1String("--new-instance")) {
            line.newInstance = true;
            continue;
        }
        if (options && (argument == QLatin1String("--help") || argument == QLatin1String("-h"))) {
            line.help = true;
            continue;
        }
        if (options && argument == QLatin1String("--version")) {
            line.version = true;
            continue;
        }
        bool takesValue = false;
        if (options && isQtOption(argument, &takesValue)) {
            if (takesValue && i + 1 == arguments.size())
                return std::unexpected(usage());
            line.qtArguments << argument;
            // The value is taken whatever it looks like: in "-title -- a.png" the title is "--"
            // and options go on.
            if (takesValue)
                line.qtArguments << arguments.at(++i);
            continue;
        }
        // Must stay below the known options. A file called "-x.png" has to be given as "./-x.png"
        // or after "--".
        if (options && argument.startsWith(QLatin1Char('-')))
            return std::unexpected(usage());
        if (argument.isEmpty())
            return std::unexpected(usage());
        const std::optional<QUrl> file = fileOf(argument, working);
        if (!file)
            return std::unexpected(usage());
        line.files << *file;
    }
    // Checked after the walk because the options may come in either order.
    if (line.service && (line.newInstance || (*line.service == QLatin1String("new-from-image") && !line.files.isEmpty())))
        return std::unexpected(usage());
    return line;
}

std::expected<CommandLine, QString> CommandLine::parse(int argc, char **argv, const QString &workingDirectory)
{
    QStringList arguments;
    // Starts at 1 to leave out the program's name; no further arguments means an empty list and a
    // plain start.
    for (int i = 1; i < argc; ++i)
        arguments << QFile::decodeName(argv[i]);
    return parse(arguments, workingDirectory);
}
