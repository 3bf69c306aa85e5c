#include "app/CommandLine.h"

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
        if (path.isEmpty())
            return std::nullopt;
        return QUrl::fromLocalFile(QDir::cleanPath(working.absoluteFilePath(path)));
    }
    if (looksLikeURL(argument))
        return std::nullopt;
    return QUrl::fromLocalFile(QDir::cleanPath(working.absoluteFilePath(argument)));
}

} // namespace

QString CommandLine::usage()
{
    return QStringLiteral("usage: kolvane [--new-instance] [--] [FILE...]\n"
                          "       kolvane --service open|new-blank|preview|new-from-image [--] [FILE...]");
}

std::expected<CommandLine, QString> CommandLine::parse(const QStringList &arguments, const QString &workingDirectory)
{
    CommandLine line;
    const QDir working(workingDirectory);
    bool options = true;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (options && argument == QLatin1String("--service")) {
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
        if (options && argument.startsWith(QLatin1Char('-')))
            return std::unexpected(usage());
        if (argument.isEmpty())
            return std::unexpected(usage());
        const std::optional<QUrl> file = fileOf(argument, working);
        if (!file)
            return std::unexpected(usage());
        line.files << *file;
    }
    if (line.service && (line.newInstance || (*line.service == QLatin1String("new-from-image") && !line.files.isEmpty())))
        return std::unexpected(usage());
    return line;
}

std::expected<CommandLine, QString> CommandLine::parse(int argc, char **argv, const QString &workingDirectory)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QFile::decodeName(argv[i]);
    return parse(arguments, workingDirectory);
}
