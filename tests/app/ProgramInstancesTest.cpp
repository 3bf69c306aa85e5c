// Copies of the program itself meeting through the single-instance channel: real processes in
// this test's private home and runtime folder. What a primary copy opened is read from the
// recent documents in its settings file.
#include "AppFixture.h"
#include "StarterRecorder.h"

#include "objects/ToolSettings.h"
#include "platform/DefaultsStore.h"
#include "platform/instance/InstancePlaces.h"
#include "support/ChildProcess.h"
#include "support/TestImages.h"
#include "support/Waiting.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <csignal>
#include <memory>
#include <vector>

namespace {

QStringList recentDocuments()
{
    DefaultsStore stored(ToolSettings::applicationDomain());
    QStringList paths;
    if (const std::optional<PlistValue::Array> urls = stored.arrayValue(QStringLiteral("RecentDocuments")))
        for (const PlistValue &url : *urls)
            if (const std::optional<QString> text = url.toString())
                paths << QUrl(*text).toLocalFile();
    return paths;
}

bool becameRecent(const QStringList &paths, int ms = 15000)
{
    return waitUntil([&] {
        const QStringList recent = recentDocuments();
        return std::all_of(paths.begin(), paths.end(), [&](const QString &path) { return recent.contains(path); });
    }, ms);
}

QString socketPath()
{
    return InstancePlaces::prepare()->socketPath;
}

class ProgramInstances : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        ASSERT_TRUE(InstancePlaces::prepare());
    }

    std::unique_ptr<ChildProcess> program(const QStringList &arguments)
    {
        return std::make_unique<ChildProcess>(QStringLiteral(KOLVANE_BINARY), arguments);
    }
    std::unique_ptr<ChildProcess> probe(const QString &mode)
    {
        return std::make_unique<ChildProcess>(QStringLiteral(KOLVANE_INSTANCE_PROBE), QStringList{mode});
    }
    // A running primary copy, listening.
    std::unique_ptr<ChildProcess> primary()
    {
        auto first = program({});
        EXPECT_TRUE(waitUntil([] { return QFileInfo::exists(socketPath()); }, 15000)) << "the first copy listens";
        return first;
    }
    QString picture(const QString &name)
    {
        const QString path = m_folder.path() + QLatin1Char('/') + name;
        EXPECT_TRUE(TestImages::filled(24, 16, Qt::blue).save(path, "PNG"));
        return path;
    }

    QTemporaryDir m_folder;
};

TEST_F(ProgramInstances, ASecondCopyHandsItsFilesToTheRunningOneAndLeaves)
{
    auto first = primary();
    const QString file = picture(QStringLiteral("handed.png"));
    const QString dashed = picture(QStringLiteral("-x"));

    auto second = program({QStringLiteral("--"), file, dashed});
    EXPECT_EQ(second->waitForExit(15000), 0);
    EXPECT_TRUE(becameRecent({file, dashed})) << "the running copy opened both, the one named like an option too";

    // Without files it only asks the running copy to come forward.
    auto third = program({});
    EXPECT_EQ(third->waitForExit(15000), 0);
    EXPECT_TRUE(first->isRunning());
    first->kill();
}

TEST_F(ProgramInstances, ACopyStartedAsASeparateInstanceRunsOnItsOwn)
{
    auto first = primary();
    const QString own = picture(QStringLiteral("own.png"));
    auto separate = program({QStringLiteral("--new-instance"), QStringLiteral("--"), own});
    EXPECT_TRUE(becameRecent({own}));
    EXPECT_TRUE(separate->isRunning()) << "it did not hand its file over";

    // The first copy is still the one later copies hand their files to (the separate one
    // listens to nothing).
    auto third = program({picture(QStringLiteral("later.png"))});
    EXPECT_EQ(third->waitForExit(15000), 0);
    EXPECT_TRUE(first->isRunning());
    separate->kill();
    first->kill();
}

TEST_F(ProgramInstances, AHandOverLeftUnansweredOpensTheFileInTheSecondCopyWhichBecomesThePrimary)
{
    auto scripted = probe(QStringLiteral("drop-unanswered"));
    ASSERT_FALSE(scripted->waitForLine(QStringLiteral("listening")).isEmpty());

    const QString file = picture(QStringLiteral("kept.png"));
    auto second = program({file});
    EXPECT_FALSE(scripted->waitForLine(QStringLiteral("dropped")).isEmpty());
    EXPECT_TRUE(becameRecent({file})) << "the file is opened by the second copy, not lost";
    EXPECT_TRUE(second->isRunning());

    ASSERT_TRUE(waitUntil([] { return QFileInfo::exists(socketPath()); }, 15000));
    const QString next = picture(QStringLiteral("next.png"));
    auto third = program({next});
    EXPECT_EQ(third->waitForExit(15000), 0) << "the second copy is now the primary";
    EXPECT_TRUE(becameRecent({next}));
    second->kill();
}

TEST_F(ProgramInstances, AServiceLeftUnansweredRunsInTheCopyThatWasAskedForIt)
{
    auto scripted = probe(QStringLiteral("drop-unanswered"));
    ASSERT_FALSE(scripted->waitForLine(QStringLiteral("listening")).isEmpty());

    const QString file = picture(QStringLiteral("serviced.png"));
    auto second = program({QStringLiteral("--service"), QStringLiteral("open"), QStringLiteral("--"), file});
    EXPECT_FALSE(scripted->waitForLine(QStringLiteral("dropped")).isEmpty());
    EXPECT_TRUE(becameRecent({file})) << "the service runs here, its file not lost";
    EXPECT_TRUE(second->isRunning());
    second->kill();
}

TEST_F(ProgramInstances, AgainstAPrimaryThatNeverAnswersTheSecondCopyOpensItsFileOnItsOwn)
{
    auto hung = probe(QStringLiteral("hang"));
    ASSERT_FALSE(hung->waitForLine(QStringLiteral("listening")).isEmpty());
    const QString file = picture(QStringLiteral("alone.png"));
    auto second = program({file});
    EXPECT_FALSE(hung->waitForLine(QStringLiteral("read")).isEmpty());
    EXPECT_TRUE(becameRecent({file}, 30000)) << "opened here once the answer did not come";
    EXPECT_TRUE(second->isRunning());
    second->kill();
}

TEST_F(ProgramInstances, FiveCopiesStartedAtOnceEndAsOnePrimaryWithFiveDocuments)
{
    QStringList files;
    std::vector<std::unique_ptr<ChildProcess>> copies;
    for (int i = 0; i < 5; ++i)
        files << picture(QStringLiteral("five-%1.png").arg(i));
    for (const QString &file : files)
        copies.push_back(program({file}));
    EXPECT_TRUE(becameRecent(files, 30000));
    auto running = [&] {
        return std::count_if(copies.begin(), copies.end(), [](const auto &copy) { return copy->isRunning(); });
    };
    EXPECT_TRUE(waitUntil([&] { return running() == 1; }, 15000));
    for (auto &copy : copies) {
        if (copy->isRunning())
            copy->kill();
        else
            EXPECT_EQ(copy->waitForExit(), 0) << "the four others handed over and left with status 0";
    }
}

TEST_F(ProgramInstances, AfterThePrimaryIsKilledTheNextStartBecomesThePrimary)
{
    auto first = primary();
    first->kill(); // its lock file and socket stay behind, as after a crash
    ASSERT_TRUE(QFileInfo::exists(socketPath()));

    const QString file = picture(QStringLiteral("after.png"));
    auto next = program({file});
    EXPECT_TRUE(becameRecent({file}));
    EXPECT_TRUE(next->isRunning());
    const QString handed = picture(QStringLiteral("handed.png"));
    auto third = program({handed});
    EXPECT_EQ(third->waitForExit(15000), 0);
    EXPECT_TRUE(becameRecent({handed}));
    next->kill();
}

// This process is the primary; the file comes from a real second copy.
class ProgramForwarding : public AppFixture {};

TEST_F(ProgramForwarding, AFileFromAnotherCopyStartsASeparateCopyForReal)
{
    ToolSettings &settings = *ToolSettings::shared();
    settings.setMultipleInstances(true);
    settings.setOpenIn(OpenIn::newWindow);
    settings.setNewWindowIn(NewWindowIn::separateApp);
    ASSERT_TRUE(ToolSettings::sharedDefaults()->flush());
    launch();
    AppDelegate::launchFinished = true;
    ASSERT_TRUE(pictures().hasDocumentWindow()) << "the launch plan's window";

    qint64 started = 0;
    StarterRecorder starter(std::nullopt, [&](const QString &, const QStringList &arguments) -> Result<qint64> {
        Result<qint64> pid = InstanceStarter::startDetached(QStringLiteral(KOLVANE_BINARY), arguments);
        if (pid)
            started = *pid;
        return pid;
    });
    const QString file = writeFile(QStringLiteral("separate.png"), encoded(TestImages::filled(20, 10, Qt::red), QStringLiteral("public.png")));
    ChildProcess second(QStringLiteral(KOLVANE_BINARY), {file});
    EXPECT_EQ(second.waitForExit(15000), 0);
    ASSERT_TRUE(waitUntil([&] { return started != 0; }, 15000));
    EXPECT_EQ(starter.starts, (QList<QStringList>{{QCoreApplication::applicationFilePath(), QStringLiteral("--new-instance"),
                                                    QStringLiteral("--"), file}}));

    // The new copy, found by its id with those arguments, then ended. Its arguments are read
    // once its exec is through: before it the file shows the starter's, and the kernel names the
    // new executable a moment before the new arguments are in place, the file reading empty
    // meanwhile (long enough to be seen with a sanitizer's larger program on a busy machine).
    const QString program = QFileInfo(QStringLiteral(KOLVANE_BINARY)).canonicalFilePath();
    QList<QByteArray> arguments;
    EXPECT_TRUE(waitUntil([&] {
        if (QFileInfo(QStringLiteral("/proc/%1/exe").arg(started)).symLinkTarget() != program)
            return false;
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(started));
        if (!cmdline.open(QIODevice::ReadOnly))
            return false;
        arguments = cmdline.readAll().split('\0');
        if (!arguments.isEmpty() && arguments.last().isEmpty())
            arguments.removeLast();
        return !arguments.isEmpty();
    }, 15000)) << "the copy runs the program";
    EXPECT_EQ(arguments, (QList<QByteArray>{QFile::encodeName(QStringLiteral(KOLVANE_BINARY)), "--new-instance", "--",
                                            QFile::encodeName(file)}));
    ::kill(pid_t(started), SIGKILL);
    EXPECT_TRUE(waitUntil([&] {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(started));
        return !stat.open(QIODevice::ReadOnly) || stat.readAll().contains(") Z ");
    }, 10000));
    EXPECT_EQ(controller->documents().size(), 1) << "not opened here";
}

} // namespace
