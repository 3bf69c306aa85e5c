/*
 * Runs the current gtest test again in a child of the same binary with root given up, and reports
 * the child's result as expectations here. It must be called from inside a running test, whose
 * name makes the filter.
 */
#include "support/AsNobody.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>

#include <grp.h>
#include <unistd.h>

namespace {

constexpr uid_t nobody = 65534;

} // namespace

int runAgainAsNobody()
{
    const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TMPDIR"), QStringLiteral("/tmp"));
    environment.remove(QStringLiteral("KOLVANE_TEST_CONFIG_HOME"));
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.setChildProcessModifier([] {
        // The user id goes last: without root, the groups could no longer be changed. Exit code
        // 126 makes the expectation below fail.
        if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0)
            ::_exit(126);
    });
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=%1.%2").arg(QString::fromLatin1(info->test_suite_name()),
                                                             QString::fromLatin1(info->name()))});
    const bool ended = child.waitForFinished(120000);
    const QByteArray output = child.readAll();
    EXPECT_TRUE(ended && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0)
        << "as nobody:\n" << output.toStdString();
    // gtest also exits with 0 when the filter matches nothing, so the output must show that one
    // test passed.
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
    return child.exitCode();
}
