// tests/support/under-xvfb.sh, which runs every real-window test, on a child that dies of a
// signal, one that aborts, one that skips and one that passes: the status it hands on, and what
// ctest makes of its output when the child is registered the way the real-window tests are.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <csignal>
#include <map>
#include <memory>
#include <string>

namespace {

const QString wrapper = QStringLiteral(KOLVANE_SOURCE_DIR "/tests/support/under-xvfb.sh");
const QString children = QStringLiteral(KOLVANE_WRAPPER_CHILDREN);
const char *const suite = "WrapperChildUnderX11";

struct WrapperCase {
    const char *test;
    int status;         // the wrapper's exit status
    const char *signal; // the signal the wrapper names, if the child dies of one
    const char *verdict; // ctest's word for the entry
};

void PrintTo(const WrapperCase &c, std::ostream *out) { *out << c.test; }

const WrapperCase cases[] = {
    {"DiesOfSegv", 128 + SIGSEGV, "SEGV", "Failed"},
    {"Aborts", 128 + SIGABRT, "ABRT", "Failed"},
    // These tests are there for the X server: a skip on it is a failure.
    {"Skips", 1, nullptr, "Failed"},
    {"Passes", 0, nullptr, "Passed"},
};

struct Finished {
    int status = -1;
    QString output;
};

Finished run(const QString &program, const QStringList &arguments, int ms = 120000)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    Finished result;
    if (!process.waitForFinished(ms) || process.exitStatus() != QProcess::NormalExit) {
        process.kill();
        process.waitForFinished();
        result.output = QString::fromLocal8Bit(process.readAll());
        return result;
    }
    result.status = process.exitCode();
    result.output = QString::fromLocal8Bit(process.readAll());
    return result;
}

// What gtest_discover_tests gives every entry as SKIP_REGULAR_EXPRESSION: ctest calls a run
// whose output matches it skipped, whatever its status.
bool readsAsSkipped(const QString &output)
{
    static const QRegularExpression skip(QStringLiteral(R"(\[  SKIPPED \])"));
    return skip.match(output).hasMatch();
}

// Output to show with a failure: a marker in it would have ctest count this test skipped.
std::string shown(const QString &output)
{
    QString text = output;
    return text.replace(QStringLiteral("[  SKIPPED ]"), QStringLiteral("[ skip marker ]")).toStdString();
}

class XvfbWrapper : public testing::TestWithParam<WrapperCase> {
protected:
    // One small project whose only entries are the children, registered by the function that
    // registers the real-window tests, and one ctest run over it.
    static void SetUpTestSuite()
    {
        s_project = std::make_unique<QTemporaryDir>();
        const QString source = s_project->filePath(QStringLiteral("source"));
        const QString build = s_project->filePath(QStringLiteral("build"));
        QDir().mkpath(source + QStringLiteral("/tests/support"));
        QFile::link(wrapper, source + QStringLiteral("/tests/support/under-xvfb.sh"));
        QFile list(source + QStringLiteral("/CMakeLists.txt"));
        list.open(QIODevice::WriteOnly);
        list.write(QStringLiteral("cmake_minimum_required(VERSION 3.25)\n"
                                  "project(WrapperCheck NONE)\n"
                                  "list(APPEND CMAKE_MODULE_PATH \"%1/cmake\")\n"
                                  "include(GoogleTest)\n"
                                  "include(KolvaneTargets)\n"
                                  "enable_testing()\n"
                                  "add_executable(children IMPORTED)\n"
                                  "set_property(TARGET children PROPERTY IMPORTED_LOCATION \"%2\")\n"
                                  "kolvane_xvfb_tests(children 640x480x24)\n")
                       .arg(QStringLiteral(KOLVANE_SOURCE_DIR), children)
                       .toUtf8());
        list.close();
        const Finished configure = run(QStringLiteral(KOLVANE_CMAKE),
                                  {QStringLiteral("-S"), source, QStringLiteral("-B"), build,
                                   QStringLiteral("-G"), QStringLiteral(KOLVANE_GENERATOR),
                                   QStringLiteral("-DCMAKE_MAKE_PROGRAM=" KOLVANE_MAKE_PROGRAM),
                                   QStringLiteral("-DKOLVANE_XVFB=" KOLVANE_XVFB),
                                   QStringLiteral("-DKOLVANE_SANITIZE=" KOLVANE_SANITIZE)});
        s_ctestOutput = configure.output;
        if (configure.status != 0)
            return;
        const Finished tests = run(QStringLiteral(KOLVANE_CTEST),
                              {QStringLiteral("--test-dir"), build, QStringLiteral("--parallel"),
                               QStringLiteral("4"), QStringLiteral("--timeout"), QStringLiteral("600")});
        s_ctestOutput = tests.output;
        // "1/4 Test #2: WrapperChildUnderX11.Aborts .........***Failed    0.52 sec"
        const QRegularExpression entry(QStringLiteral(R"(Test +#\d+: %1\.(\w+) \.*[ *]*(\w+))")
                                           .arg(QLatin1String(suite)));
        for (auto it = entry.globalMatch(s_ctestOutput); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            s_verdicts[match.captured(1).toStdString()] = match.captured(2).toStdString();
        }
    }

    static void TearDownTestSuite() { s_project.reset(); }

    static std::unique_ptr<QTemporaryDir> s_project;
    static QString s_ctestOutput;
    static std::map<std::string, std::string> s_verdicts;
};

std::unique_ptr<QTemporaryDir> XvfbWrapper::s_project;
QString XvfbWrapper::s_ctestOutput;
std::map<std::string, std::string> XvfbWrapper::s_verdicts;

TEST_P(XvfbWrapper, HandsOnTheStatusAndNeverReadsAsSkipped)
{
    const WrapperCase &c = GetParam();
    const Finished result = run(wrapper, {QStringLiteral(KOLVANE_XVFB), QStringLiteral("640x480x24"), children,
                                     QStringLiteral("--gtest_filter=%1.%2").arg(QLatin1String(suite),
                                                                                QLatin1String(c.test))});
    EXPECT_EQ(result.status, c.status) << shown(result.output);
    EXPECT_FALSE(readsAsSkipped(result.output)) << shown(result.output);
    if (c.signal) {
        EXPECT_TRUE(result.output.contains(QStringLiteral("died of signal %1").arg(QLatin1String(c.signal))))
            << shown(result.output);
    }
}

TEST_P(XvfbWrapper, CtestGivesTheVerdict)
{
    const WrapperCase &c = GetParam();
    const auto verdict = s_verdicts.find(c.test);
    ASSERT_NE(verdict, s_verdicts.end()) << shown(s_ctestOutput);
    EXPECT_EQ(verdict->second, c.verdict) << shown(s_ctestOutput);
}

INSTANTIATE_TEST_SUITE_P(Children, XvfbWrapper, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<WrapperCase> &info) {
                             return std::string(info.param.test);
                         });

} // namespace
