// The command line: options, "--", paths and file URLs, and what is refused.
#include "app/CommandLine.h"

#include <gtest/gtest.h>

#include <QDir>

namespace {

// One call of the parser and what it must give. When ok is false the loop checks the usage text
// alone, so newInstance and paths have no effect in that row.
struct Case {
    const char *name;
    QStringList arguments;
    bool ok;
    bool newInstance;
    QStringList paths;
};

TEST(CommandLine, ParsesOptionsPathsAndFileURLs)
{
    // The folder against which relative arguments are resolved. Only the resulting strings are
    // compared, so neither it nor the named files need to exist: "../x/./y.png" climbs out of
    // Pictures and becomes /home/someone/x/y.png.
    const QString here = QStringLiteral("/home/someone/Pictures");
    const QList<Case> cases{
        {"nothing", {}, true, false, {}},
        {"a relative path", {"cat.png"}, true, false, {"/home/someone/Pictures/cat.png"}},
        {"an absolute path", {"/tmp/dog.jpg"}, true, false, {"/tmp/dog.jpg"}},
        {"dots are cleaned", {"../x/./y.png"}, true, false, {"/home/someone/x/y.png"}},
        {"a file URL", {"file:///tmp/a%20b.png"}, true, false, {"/tmp/a b.png"}},
        {"a localhost file URL", {"file://localhost/tmp/c.png"}, true, false, {"/tmp/c.png"}},
        {"several, in order", {"b.png", "a.png"}, true, false, {"/home/someone/Pictures/b.png", "/home/someone/Pictures/a.png"}},
        {"new instance", {"--new-instance", "a.png"}, true, true, {"/home/someone/Pictures/a.png"}},
        {"options anywhere before --", {"a.png", "--new-instance"}, true, true, {"/home/someone/Pictures/a.png"}},
        {"after -- Qt's options are files", {"--", "-reverse", "-platform", "--new-instance"}, true, false,
         {"/home/someone/Pictures/-reverse", "/home/someone/Pictures/-platform", "/home/someone/Pictures/--new-instance"}},
        {"a colon in a name", {"a:b.png"}, true, false, {"/home/someone/Pictures/a:b.png"}},
        {"an unknown option", {"--bogus"}, false, false, {}},
        {"Qt's option before --", {"-reverse"}, true, false, {}},
        {"Qt's option without its value", {"-style"}, false, false, {}},
        {"an option only Qt's resembles", {"-styles", "x"}, false, false, {}},
        {"a lone dash", {"-"}, false, false, {}},
        {"another URL", {"https://example.org/a.png"}, false, false, {}},
        {"a remote file URL", {"file://server/share/a.png"}, false, false, {}},
        {"an empty argument", {""}, false, false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto parsed = CommandLine::parse(c.arguments, here);
        // An assertion, because the lines below read either the value or the error, and each may
        // be read only in its own case.
        ASSERT_EQ(parsed.has_value(), c.ok);
        if (!c.ok) {
            // Every refusal in the table gives this same two-line text, whatever the reason was.
            EXPECT_EQ(parsed.error(), QStringLiteral("usage: kolvane [--new-instance] [--] [FILE...]\n"
                                                     "       kolvane --service open|new-blank|preview|new-from-image [--] [FILE...]"));
            continue;
        }
        EXPECT_EQ(parsed->newInstance, c.newInstance);
        QStringList paths;
        for (const QUrl &url : parsed->files) {
            EXPECT_TRUE(url.isLocalFile());
            paths << url.toLocalFile();
        }
        // Lists are compared in order, so b.png given before a.png has to stay before it.
        EXPECT_EQ(paths, c.paths);
    }
}

// An option that takes a value also takes the argument after it, whatever that looks like:
// "-qwindowtitle --new-instance" goes to Qt as two arguments and leaves no file. In
// "-style=fusion" the value is already joined on, so the next argument is read afresh.
TEST(CommandLine, QtsOptionsBeforeTheDoubleDashAreKeptForQtWithTheirValues)
{
    const QString here = QStringLiteral("/p");
    const struct {
        const char *name;
        QStringList arguments;
        QStringList qt;
        QStringList paths;
    } cases[] = {
        {"a flag", {"-reverse", "a.png"}, {"-reverse"}, {"/p/a.png"}},
        {"with a value", {"-style", "fusion", "-platform", "xcb", "a.png"}, {"-style", "fusion", "-platform", "xcb"}, {"/p/a.png"}},
        {"a value that looks like an option", {"-qwindowtitle", "--new-instance"}, {"-qwindowtitle", "--new-instance"}, {}},
        {"the value joined on", {"-style=fusion", "-display", ":1"}, {"-style=fusion", "-display", ":1"}, {}},
        {"after -- they are files", {"-reverse", "--", "-style", "fusion"}, {"-reverse"}, {"/p/-style", "/p/fusion"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto parsed = CommandLine::parse(c.arguments, here);
        ASSERT_TRUE(parsed.has_value());
        EXPECT_EQ(parsed->qtArguments, c.qt);
        QStringList paths;
        for (const QUrl &url : parsed->files)
            paths << url.toLocalFile();
        EXPECT_EQ(paths, c.paths);
        // None of these rows may be taken as a request for help or the version, even though "-"
        // options are present.
        EXPECT_FALSE(parsed->help || parsed->version);
    }
}

// Both options are accepted results with a flag set, not errors, and may stand after a file name.
// Behind "--" the same "--help" is a plain file and sets neither flag.
TEST(CommandLine, HelpAndVersion)
{
    const struct {
        const char *name;
        QStringList arguments;
        bool help;
        bool version;
    } cases[] = {
        {"--help", {"--help"}, true, false},
        {"-h", {"-h"}, true, false},
        {"--version", {"--version"}, false, true},
        {"with files", {"a.png", "--help"}, true, false},
        {"after -- a file", {"--", "--help"}, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto parsed = CommandLine::parse(c.arguments, QStringLiteral("/p"));
        ASSERT_TRUE(parsed.has_value());
        EXPECT_EQ(parsed->help, c.help);
        EXPECT_EQ(parsed->version, c.version);
    }
    // The help text starts with the usage line or lines that a refusal shows, followed by a line
    // break.
    EXPECT_TRUE(CommandLine::helpText().startsWith(CommandLine::usage() + QLatin1Char('\n')));
}

TEST(CommandLine, ParsesAServiceOnceWithItsFiles)
{
    const QString here = QStringLiteral("/w");
    struct ServiceCase {
        const char *name;
        QStringList arguments;
        std::optional<QString> service;  // none: refused
        QStringList paths;
    };
    // A service may be given once, with a known verb and without --new-instance, and
    // new-from-image takes no files. The "." in the new-blank row resolves to the working folder
    // itself, /w.
    const QList<ServiceCase> cases{
        {"open with files", {"--service", "open", "--", "-x.png", "a b.png"}, QStringLiteral("open"), {"/w/-x.png", "/w/a b.png"}},
        {"preview without --", {"--service", "preview", "/p/q.png"}, QStringLiteral("preview"), {"/p/q.png"}},
        {"new-blank on a folder", {"--service", "new-blank", "--", "."}, QStringLiteral("new-blank"), {"/w"}},
        {"new-from-image alone", {"--service", "new-from-image"}, QStringLiteral("new-from-image"), {}},
        {"the verb after -- is a file", {"--", "--service", "open"}, std::nullopt, {"/w/--service", "/w/open"}},
        {"an unknown verb", {"--service", "run", "a.png"}, std::nullopt, {}},
        {"no verb", {"--service"}, std::nullopt, {}},
        {"twice", {"--service", "open", "--service", "open"}, std::nullopt, {}},
        {"with a new instance", {"--new-instance", "--service", "open", "a.png"}, std::nullopt, {}},
        {"new-from-image with files", {"--service", "new-from-image", "--", "a.png"}, std::nullopt, {}},
    };
    for (const ServiceCase &c : cases) {
        SCOPED_TRACE(c.name);
        const auto parsed = CommandLine::parse(c.arguments, here);
        // A row without a service can mean two things. With paths, as in "-- --service open", the
        // arguments are plain files and must parse; without paths, as with the verb "run", they
        // must be refused.
        const bool plainFiles = !c.service && !c.paths.isEmpty();
        ASSERT_EQ(parsed.has_value(), c.service.has_value() || plainFiles);
        // A refused row has no value to read, and the assertion above has already confirmed the
        // refusal.
        if (!parsed)
            continue;
        // For the plain-files row both sides are empty: words after "--" must not set a service.
        EXPECT_EQ(parsed->service, c.service);
        QStringList paths;
        for (const QUrl &url : parsed->files)
            paths << url.toLocalFile();
        EXPECT_EQ(paths, c.paths);
    }
}

} // namespace
