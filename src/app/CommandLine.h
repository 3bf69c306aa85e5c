#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <expected>
#include <optional>

// What the program was started with: `kolvane [--new-instance] [--] [FILE...]`, or
// `kolvane --service VERB [--] [FILE...]` when a file manager's menu entry runs a service, or
// `kolvane --help` and `kolvane --version`. Read from the process's own arguments before the
// application object exists, because Qt takes its own options ("-style", "-platform",
// "-reverse" …) out of them even after "--"; Qt then gets the program's name and the Qt options
// that came before "--" alone.
struct CommandLine {
    // --help and --version: printed, and the program ends with 0, before anything else.
    bool help = false;
    bool version = false;
    bool newInstance = false;
    // Qt's own options given before "--" ("-style fusion", "-reverse", "-platform xcb" …), in
    // their order and with their values, for the application object.
    QStringList qtArguments;
    // The service to run (ServicesDeclaration's verbs); none for a plain start.
    std::optional<QString> service;
    // Local file URLs, in the order given; relative paths made absolute.
    QList<QUrl> files;

    // The arguments after the program's name. Options end at "--"; a FILE is a path or a
    // "file:" URL. An unknown option or any other URL gives the usage line as the error, as do
    // an unknown verb, a second --service, --service with --new-instance and new-from-image
    // with files.
    static std::expected<CommandLine, QString> parse(const QStringList &arguments, const QString &workingDirectory);
    // The same from main's argument vector (names decoded as the file system does).
    static std::expected<CommandLine, QString> parse(int argc, char **argv, const QString &workingDirectory);

    static QString usage();
    // What --help prints: the usage, the options and Qt's own.
    static QString helpText();
    // What --version prints: "Kolvane " and the version.
    static QString versionText();
    // Whether the option (before "--") is one of Qt's, and whether a value follows it.
    static bool isQtOption(const QString &argument, bool *takesValue = nullptr);
    // What main exits with on a usage error.
    static constexpr int usageExitCode = 2;
};
