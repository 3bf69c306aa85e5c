/*
 * Checks which applications are listed for a MIME type, which default the system gives it, and
 * what runTool returns for a command. The MimeApps cases fill a sandbox with entries and list
 * files, and ask again after writing more of them, so each answer has to follow the files as they
 * are at the call. The runTool cases need no sandbox and start real processes.
 */
#include "platform/desktop/MimeApps.h"
#include "platform/desktop/RunTool.h"

#include "support/DesktopSandbox.h"

#include <gtest/gtest.h>

namespace {

const QString png = QStringLiteral("image/png");

TEST(MimeAppsTest, ListsDefaultsAddedAndCachedAppsWithoutRemovedOrMissingOnes)
{
    DesktopSandbox sandbox;
    DesktopSandbox::addApp(sandbox.systemApplications(), QStringLiteral("sys-viewer.desktop"), QStringLiteral("V"), {png});
    DesktopSandbox::addApp(sandbox.systemApplications(), QStringLiteral("sys-paint.desktop"), QStringLiteral("P"), {png});
    DesktopSandbox::addApp(sandbox.systemApplications(), QStringLiteral("sys-gone.desktop"), QStringLiteral("G"), {png});
    DesktopSandbox::addApp(sandbox.userApplications(), QStringLiteral("mine.desktop"), QStringLiteral("M"), {});
    // mine.desktop declares no type itself, so the added association alone brings it in.
    // sys-gone.desktop is installed and declares image/png, so the removal alone keeps it out, and
    // missing.desktop has no entry to show.
    DesktopSandbox::write(sandbox.configHome() + QStringLiteral("/mimeapps.list"),
                          "[Added Associations]\nimage/png=mine.desktop;missing.desktop;\n"
                          "[Removed Associations]\nimage/png=sys-gone.desktop;\n");
    DesktopSandbox::write(sandbox.configHome() + QStringLiteral("/x-generic-mimeapps.list"),
                          "[Default Applications]\nimage/png=sys-paint.desktop\n");
    // The default comes first, then added associations, then entries that declare the type.
    // sys-paint.desktop qualifies twice but is listed once.
    EXPECT_EQ(MimeApps::applications(png),
              (QStringList{QStringLiteral("sys-paint.desktop"), QStringLiteral("mine.desktop"),
                           QStringLiteral("sys-viewer.desktop")}));

    // A folder's cache stands for its entries.
    DesktopSandbox::write(sandbox.systemApplications() + QStringLiteral("/mimeinfo.cache"),
                          "[MIME Cache]\nimage/png=sys-viewer.desktop;\n");
    // The cache leaves out sys-paint.desktop, which keeps its place because the default list names
    // it.
    EXPECT_EQ(MimeApps::applications(png),
              (QStringList{QStringLiteral("sys-paint.desktop"), QStringLiteral("mine.desktop"),
                           QStringLiteral("sys-viewer.desktop")}));
    EXPECT_EQ(MimeApps::applications(QStringLiteral("image/gif")), QStringList());
}

TEST(MimeAppsTest, TheSystemDefaultIgnoresTheUsersLists)
{
    DesktopSandbox sandbox;
    DesktopSandbox::addApp(sandbox.systemApplications(), QStringLiteral("viewer.desktop"), QStringLiteral("V"), {png});
    DesktopSandbox::addApp(sandbox.systemApplications(), QStringLiteral("paint.desktop"), QStringLiteral("P"), {png});
    DesktopSandbox::write(sandbox.configHome() + QStringLiteral("/mimeapps.list"),
                          "[Default Applications]\nimage/png=paint.desktop\n");
    // Neither the user's own default nor the two installed entries that declare the type count as
    // a system default.
    EXPECT_EQ(MimeApps::systemDefault(png), std::nullopt);

    DesktopSandbox::write(sandbox.systemApplications() + QStringLiteral("/defaults.list"),
                          "[Default Applications]\nimage/png=paint.desktop\n");
    EXPECT_EQ(MimeApps::systemDefault(png), QStringLiteral("paint.desktop"));
    // The config folders' lists come first, a desktop's own list before the plain one; an entry
    // that is not installed is passed over.
    DesktopSandbox::write(sandbox.systemConfig() + QStringLiteral("/mimeapps.list"),
                          "[Default Applications]\nimage/png=paint.desktop\n");
    // This list is read first: gone.desktop has no entry, so viewer.desktop wins, although both
    // other system lists name paint.desktop.
    DesktopSandbox::write(sandbox.systemConfig() + QStringLiteral("/x-generic-mimeapps.list"),
                          "[Default Applications]\nimage/png=gone.desktop;viewer.desktop\n");
    EXPECT_EQ(MimeApps::systemDefault(png), QStringLiteral("viewer.desktop"));
}

TEST(RunToolTest, GivesTheExitCodeOrMinusOne)
{
    struct Case {
        QString program;
        QStringList arguments;
        int expected;
    };
    // A result of -1 stands both for a program that can't start and for one ended by a signal. In
    // the last case, sh takes the argument after the script as $0, so the odd string arrives as
    // $1, and the test gives 0 only if it is unchanged.
    const Case cases[] = {
        {QStringLiteral("/nonexistent/tool"), {}, -1},
        {QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("exit 3")}, 3},
        // More output than a pipe holds: discarded, never waited on.
        {QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("head -c 2000000 /dev/zero; head -c 2000000 /dev/zero >&2")}, 0},
        {QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("kill -9 $$")}, -1},
        // Arguments reach the tool as they are, never through a shell.
        {QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("[ \"$1\" = '$(exit 9); a' ]"), QStringLiteral("sh"), QStringLiteral("$(exit 9); a")}, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(runTool(c.program, c.arguments), c.expected) << c.arguments.join(QLatin1Char(' ')).toStdString();
}

} // namespace
