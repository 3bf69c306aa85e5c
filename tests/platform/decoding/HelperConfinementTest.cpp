// The sandbox from the inside, as code a hostile file got running in a helper would act: on
// every thread, before and after the helper has idled past its libraries' lazy timers, and
// with the program gone from under it.
#include "DecoderFixtures.h"

#include "support/ChildProcess.h"
#include "support/SandboxAttempts.h"
#include "support/TestData.h"
#include "support/TestImages.h"

#include "platform/MemoryBudget.h"
#include "platform/codec/InProcessDecoding.h"
#include "platform/codec/PictureEncoder.h"
#include "platform/codec/PictureType.h"
#include "platform/decoding/DecoderPool.h"
#include "platform/decoding/DecoderProcess.h"
#include "platform/decoding/HelperSupervisor.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <chrono>
#include <csignal>
#include <iostream>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using DecoderFixtures::CapturedLog;
using DecoderFixtures::samples;
using DecoderFixtures::runHook;
using DecoderFixtures::underSanitizer;


// One helper for pictures the user asks for, so that every request goes to the same one.
DecoderPool::Settings oneHelper()
{
    DecoderPool::Settings settings = DecoderFixtures::testSettings();
    settings.foregroundHelpers = 1;
    settings.timeLimitMs = 10'000;
    return settings;
}

QString endedBy(qint64 pid, int signal)
{
    return QStringLiteral("[%1] ended by signal %2").arg(pid).arg(signal);
}

QString procText(qint64 pid, const char *entry)
{
    QFile file(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(entry)));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

bool processExists(qint64 pid)
{
    return QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid));
}

// Every thread of a live helper runs under the filter, those the warm-up started included.
TEST(HelperConfinementTest, EveryThreadOfALiveHelperIsFiltered)
{
    DecoderPool pool(oneHelper());
    for (const auto &sample : samples())
        ASSERT_TRUE(pool.decodePicture(sample.bytes, {})) << sample.name;
    const std::vector<qint64> ids = pool.idleHelperIds();
    ASSERT_EQ(ids.size(), 1u);
    const QStringList tasks = QDir(QStringLiteral("/proc/%1/task").arg(ids.front())).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // The main thread, the hooks' early thread and Qt's pool at least.
    ASSERT_GE(tasks.size(), 3);
    for (const QString &task : tasks) {
        const QString status = procText(ids.front(), qPrintable(QStringLiteral("task/%1/status").arg(task)));
        SCOPED_TRACE(task.toStdString());
        EXPECT_TRUE(status.contains(QLatin1String("\nSeccomp:\t2\n"))) << status.toStdString();
        EXPECT_TRUE(status.contains(QLatin1String("\nNoNewPrivs:\t1\n")));
    }
}

// What a taken-over decoder would try, on each kind of thread: every attempt ends the whole
// helper by the filter's SIGSYS, the program goes on, and the next decode gets a fresh helper.
class HelperAttemptTest : public ::testing::TestWithParam<SandboxAttempts::AttemptOnThread> {};

TEST_P(HelperAttemptTest, EndsTheWholeHelperAndTheNextDecodeSucceeds)
{
    const auto [attempt, thread] = GetParam();
    if (std::string_view(attempt) == "affinityOther" && underSanitizer())
        // The sanitizer's runtime asks its threads' affinity by thread id, which no rule can
        // tell from another process's: its builds allow the call.
        GTEST_SKIP() << "allowed under a sanitizer";
    CapturedLog log;
    DecoderPool pool(oneHelper());
    const QByteArray &png = samples().front().bytes;
    ASSERT_TRUE(pool.decodePicture(png, {}));
    const qint64 helper = pool.idleHelperIds().front();
    QString hook = QString::fromLatin1(attempt);
    if (std::string_view(thread) != "main")
        hook += QLatin1Char('@') + QString::fromLatin1(thread);

    const Result<DecodedPicture> tried = runHook(pool, hook);
    ASSERT_FALSE(tried) << hook.toStdString() << " went unpunished";
    EXPECT_EQ(tried.error().message, DecoderProtocol::unsafeReadMessage());
    EXPECT_EQ(log.containing(endedBy(helper, SIGSYS)).size(), 1) << log.lines().join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(processExists(helper)) << "reaped";

    const Result<DecodedPicture> next = pool.decodePicture(png, {});
    ASSERT_TRUE(next);
    EXPECT_EQ(next->frames.first().image.size(), QSize(37, 23));
    EXPECT_EQ(pool.startedCount(), 2);
}

INSTANTIATE_TEST_SUITE_P(Attempts, HelperAttemptTest, SandboxAttempts::everyAttemptOnEveryThread(), SandboxAttempts::nameOf);

// The other side of the table: threads started before and after the filter do what the
// decoders need of them, so an attempt that ends a helper is the attempt, not the thread.
TEST(HelperConfinementTest, ThreadsBeforeAndAfterTheFilterRunHarmlessWork)
{
    CapturedLog log;
    DecoderPool pool(oneHelper());
    for (const char *hook : {"nothing", "nothing@before", "nothing@after"})
        EXPECT_TRUE(runHook(pool, QString::fromLatin1(hook))) << hook;
    EXPECT_EQ(pool.startedCount(), 1);
    EXPECT_TRUE(log.containing(QStringLiteral("ended by")).isEmpty());
}

// A filter that cannot go on every thread (one of them has a filter of its own) ends the
// helper's start: it never serves a request half-confined.
TEST(HelperConfinementTest, AHelperWhoseFilterCannotCoverEveryThreadDoesNotStart)
{
    const QString folder = TestImages::freshFolder(QStringLiteral("thread-filter"));
    const QString wrapper = folder + QStringLiteral("/kolvane-decoder-test");
    {
        QFile script(wrapper);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nexec '" + DecoderFixtures::testHelper().toLocal8Bit() + "' --test-thread-filter \"$@\"\n");
    }
    ASSERT_TRUE(QFile::setPermissions(wrapper, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    CapturedLog log;
    DecoderPool::Settings settings = oneHelper();
    settings.program = wrapper;
    DecoderPool pool(settings);
    const Result<DecodedPicture> refused = pool.decodePicture(samples().front().bytes, {});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, DecoderProtocol::unsafeReadMessage());
    EXPECT_TRUE(log.waitFor(QStringLiteral("ended with status 1"))) << log.lines().join(QLatin1Char('\n')).toStdString();

    // The same helper without the thread's own filter starts and decodes.
    DecoderPool plain(oneHelper());
    EXPECT_TRUE(plain.decodePicture(samples().front().bytes, {}));
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray encoded(const QImage &image, const QString &type)
{
    Result<QByteArray> bytes = encodePicture({TimedImage{image, 0}}, 0, type, std::nullopt, 0.9);
    return bytes ? *bytes : QByteArray();
}

// A helper left idle past every lazy timer of its libraries (Qt's thread pool lets its
// threads go after 30 s, its MIME database looks at its files again after 5 s) still decodes
// every kind of file, on the same helper, and refuses a text file as the program itself would.
TEST(HelperConfinementTest, AHelperLeftIdleFortySecondsDecodesEveryKind)
{
    const QString folder = TestImages::freshFolder(QStringLiteral("idle-helper"));
    const QImage photo = TestImages::asymmetric(301, 211);
    ASSERT_TRUE(photo.save(folder + QStringLiteral("/photo.png")));
    QProcess cwebp;
    cwebp.start(QStringLiteral("cwebp"), {QStringLiteral("-quiet"), folder + QStringLiteral("/photo.png"), QStringLiteral("-o"),
                                           folder + QStringLiteral("/photo.webp")});
    ASSERT_TRUE(cwebp.waitForFinished() && cwebp.exitCode() == 0);
    // AVIF, which libheif hands to dav1d or libaom, through FFmpeg's encoder.
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-i"),
                                            folder + QStringLiteral("/photo.png"), QStringLiteral("-c:v"), QStringLiteral("libaom-av1"),
                                            QStringLiteral("-still-picture"), QStringLiteral("1"), folder + QStringLiteral("/photo.avif")});
    ASSERT_TRUE(ffmpeg.waitForFinished(60'000) && ffmpeg.exitCode() == 0) << ffmpeg.readAllStandardError().toStdString();
    const QString commented = folder + QStringLiteral("/commented.jpg");
    {
        QFile out(commented);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(encoded(photo, PictureType::jpeg()));
    }
    QProcess exiv2;
    exiv2.start(QStringLiteral("exiv2"), {QStringLiteral("-M"), QStringLiteral("set Exif.Photo.UserComment charset=Unicode Grüße aus Köln, ß ∑ 日本"),
                                           QStringLiteral("mo"), commented});
    ASSERT_TRUE(exiv2.waitForFinished() && exiv2.exitCode() == 0) << exiv2.readAllStandardError().toStdString();
    const QByteArray commentedBytes = fileBytes(commented);
    const std::optional<ImageMetadata> commentInProcess = InProcessDecoding::readPictureMetadata(commentedBytes);
    ASSERT_TRUE(commentInProcess);

    struct Case {
        const char *name;
        QByteArray bytes;
        bool thumbnail = false;
    };
    QList<Case> cases{
        {"webp", fileBytes(folder + QStringLiteral("/photo.webp"))},
        {"avif", fileBytes(folder + QStringLiteral("/photo.avif"))},
        {"12 MP jpeg's thumbnail", encoded(TestImages::asymmetric(4000, 3000), PictureType::jpeg()), true},
        {"16-bit png", TestData::read(QStringLiteral("png"), QStringLiteral("png-16bit-interlaced-rgba.png"))},
        {"tiff", encoded(photo, PictureType::tiff())},
        {"jpeg with a Unicode comment", commentedBytes},
    };
    if (canEncodeHEIC())
        cases.prepend({"heic", encoded(photo, PictureType::heic())});
    const QByteArray notes("Shopping: eggs, flour, a new lens cap.\n");

    CapturedLog log;
    DecoderPool pool(oneHelper());
    pool.prestart(1);
    ASSERT_EQ(pool.idleHelperIds().size(), 1u);
    const qint64 helper = pool.idleHelperIds().front();
    std::this_thread::sleep_for(std::chrono::seconds(40));

    for (const Case &each : cases) {
        SCOPED_TRACE(each.name);
        ASSERT_FALSE(each.bytes.isEmpty());
        if (each.thumbnail) {
            const Result<QImage> thumbnail = pool.decodeThumbnail(each.bytes, 300, {});
            ASSERT_TRUE(thumbnail);
            EXPECT_EQ(DecoderFixtures::plain(thumbnail), DecoderFixtures::plain(InProcessDecoding::decodeThumbnail(each.bytes, 300)));
        } else {
            const Result<DecodedPicture> decoded = pool.decodePicture(each.bytes, {});
            ASSERT_TRUE(decoded) << decoded.error().message.toStdString();
            EXPECT_EQ(DecoderFixtures::plain(decoded), DecoderFixtures::plain(InProcessDecoding::decodePicture(each.bytes)));
        }
    }
    const std::optional<ImageMetadata> comment = pool.readPictureMetadata(commentedBytes);
    ASSERT_TRUE(comment);
    EXPECT_EQ(*comment, *commentInProcess);
    const Result<DecodedPicture> refused = pool.decodePicture(notes, {});
    const Result<DecodedPicture> refusedInProcess = InProcessDecoding::decodePicture(notes);
    ASSERT_FALSE(refused);
    ASSERT_FALSE(refusedInProcess);
    EXPECT_EQ(refused.error().message, refusedInProcess.error().message);
    EXPECT_TRUE(refused.error().message.contains(QStringLiteral("isn’t in the correct format"))) << refused.error().message.toStdString();

    EXPECT_EQ(pool.idleHelperIds(), std::vector<qint64>{helper}) << "the same helper all along";
    EXPECT_EQ(pool.startedCount(), 1);
    EXPECT_TRUE(log.containing(QStringLiteral("ended by")).isEmpty()) << log.lines().join(QLatin1Char('\n')).toStdString();
}

// How a helper runs: in "/", with stdin and stdout on /dev/null and stderr a pipe to the
// program, under its address-space and task limits.
TEST(HelperConfinementTest, AHelperRunsInTheRootFolderWithItsStderrAPipeAndItsLimits)
{
    DecoderPool pool(oneHelper());
    // Answered: past its start-up, where it sets its limits.
    ASSERT_TRUE(pool.decodePicture(samples().front().bytes, {}));
    const qint64 helper = pool.idleHelperIds().front();
    EXPECT_EQ(QFileInfo(QStringLiteral("/proc/%1/cwd").arg(helper)).symLinkTarget(), QStringLiteral("/"));
    EXPECT_EQ(QFile::symLinkTarget(QStringLiteral("/proc/%1/fd/0").arg(helper)), QStringLiteral("/dev/null"));
    EXPECT_EQ(QFile::symLinkTarget(QStringLiteral("/proc/%1/fd/1").arg(helper)), QStringLiteral("/dev/null"));
    const QString stderrTarget = QFile::symLinkTarget(QStringLiteral("/proc/%1/fd/2").arg(helper));
    EXPECT_TRUE(stderrTarget.contains(QStringLiteral("pipe:"))) << stderrTarget.toStdString();

    const QString limits = procText(helper, "limits");
    const auto limit = [&](const char *name) {
        const QRegularExpression line(QStringLiteral("^%1\\s+(\\S+)\\s+(\\S+)").arg(QLatin1String(name)),
                                      QRegularExpression::MultilineOption);
        const QRegularExpressionMatch match = line.match(limits);
        return match.hasMatch() ? std::pair(match.captured(1), match.captured(2)) : std::pair(QString(), QString());
    };
    const auto [processesSoft, processesHard] = limit("Max processes");
    EXPECT_NE(processesHard, QStringLiteral("unlimited"));
    EXPECT_EQ(processesSoft, processesHard);
    if (!underSanitizer()) {
        const qint64 pixelBudget = std::min(MemoryBudget::bytes(), DecodeOptions{}.maxPixels * 4);
        const qint64 expected = DecoderProcess::addressSpaceFor(pixelBudget, MemoryBudget::physicalBytes());
        EXPECT_EQ(limit("Max address space"), std::pair(QString::number(expected), QString::number(expected)));
        if (MemoryBudget::physicalBytes() > (qint64(8) << 30)) {
            EXPECT_LE(expected, qint64(4) << 30);
        }
    }
}

// A helper's address space follows each request's pixel budget: one allowed only a small
// picture cannot map what a full one may, and the same helper then serves a full request.
TEST(HelperConfinementTest, EachRequestLimitsItsHelpersAddressSpaceToItsOwnBudget)
{
    if (underSanitizer())
        GTEST_SKIP() << "address-space caps cannot be used under a sanitizer";
    DecoderPool pool(oneHelper());
    ASSERT_TRUE(pool.decodePicture(samples().front().bytes, {}));
    const qint64 helper = pool.idleHelperIds().front();
    DecodeOptions small;
    small.maxPixels = qint64(1) << 20;
    const qint64 physical = MemoryBudget::physicalBytes();
    const qint64 smallLimit = DecoderProcess::addressSpaceFor(small.maxPixels * 4, physical);
    const qint64 fullLimit =
        DecoderProcess::addressSpaceFor(std::min(MemoryBudget::bytes(), DecodeOptions{}.maxPixels * 4), physical);
    ASSERT_GT(fullLimit - smallLimit, qint64(1) << 30);
    // As much as the whole small limit: more than fits under it beside what the helper maps
    // already, and less than the full one leaves free.
    const QString reserve = QStringLiteral("reserve%1").arg((smallLimit >> 20) + 1);
    const struct {
        const char *name;
        DecodeOptions options;
        bool fits;
        qint64 limit;
    } steps[] = {
        {"a small budget", small, false, smallLimit},
        {"the full budget", {}, true, fullLimit},
        {"a small budget again", small, false, smallLimit},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.name);
        const Result<DecodedPicture> reserved = runHook(pool, reserve, step.options);
        EXPECT_EQ(bool(reserved), step.fits);
        if (!reserved) {
            EXPECT_EQ(reserved.error().message, QStringLiteral("The address space was refused."));
        }
        const QString limits = procText(helper, "limits");
        const QRegularExpressionMatch match =
            QRegularExpression(QStringLiteral("^Max address space\\s+(\\S+)\\s+(\\S+)"), QRegularExpression::MultilineOption)
                .match(limits);
        ASSERT_TRUE(match.hasMatch()) << limits.toStdString();
        EXPECT_EQ(match.captured(1), QString::number(step.limit));
        EXPECT_EQ(match.captured(2), QString::number(fullLimit)) << "the hard limit stays the start's";
        EXPECT_EQ(pool.idleHelperIds(), std::vector<qint64>{helper}) << "the same helper all along";
    }
    EXPECT_EQ(pool.startedCount(), 1);
}

// Whatever a helper writes on stderr goes to the program's log under its name, a bounded
// amount of it.
TEST(HelperConfinementTest, AHelpersStderrGoesToTheLogCapped)
{
    CapturedLog log;
    DecoderPool pool(oneHelper());
    ASSERT_TRUE(runHook(pool, QStringLiteral("chatter")));
    const qint64 helper = pool.idleHelperIds().front();
    const QString name = QStringLiteral("kolvane-decoder-test[%1]: ").arg(helper);
    ASSERT_TRUE(log.waitFor(name + QStringLiteral("further output dropped")));
    const QStringList lines = log.containing(name);
    EXPECT_EQ(lines.first(), name + QStringLiteral("chatter line 0"));
    EXPECT_LE(lines.size(), HelperSupervisor::maxLines + 1);
    EXPECT_TRUE(log.containing(QStringLiteral("chatter line 4999")).isEmpty());
    EXPECT_TRUE(runHook(pool, QStringLiteral("nothing"))) << "the helper goes on after its output is dropped";
}

// A helper killed from outside while idle is reaped at once, not when its lane is next used.
TEST(HelperConfinementTest, AHelperKilledWhileIdleLeavesNoZombie)
{
    CapturedLog log;
    DecoderPool pool(oneHelper());
    pool.prestart(1);
    const qint64 helper = pool.idleHelperIds().front();
    ASSERT_EQ(::kill(pid_t(helper), SIGKILL), 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (processExists(helper) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(processExists(helper)) << procText(helper, "stat").toStdString();
    EXPECT_EQ(log.containing(endedBy(helper, SIGKILL)).size(), 1);
    EXPECT_TRUE(pool.decodePicture(samples().front().bytes, {}));
}

// No helper outlives the program: one busy when the program quits is killed and reaped by it,
// one busy when the program dies without a word is killed by the kernel (its parent-death
// signal), and one whose program died before it had asked for that signal kills itself.
struct ParentEnd {
    const char *mode;
    bool reapedByTheProgram;
};
class HelperParentTest : public ::testing::TestWithParam<ParentEnd> {};

TEST_P(HelperParentTest, TheHelperEndsWithTheProgram)
{
    const ParentEnd end = GetParam();
    // Orphans come to this process, which reads how they ended.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0), 0);
    const QString program = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("kolvane-decoder-parent-test"));
    ChildProcess parent(program, {DecoderFixtures::testHelper(), QString::fromLatin1(end.mode)});
    const QString started = parent.waitForLine(QStringLiteral("helper "), 20'000);
    ASSERT_FALSE(started.isEmpty());
    const pid_t helper = pid_t(started.mid(7).toLongLong());
    EXPECT_EQ(parent.waitForExit(20'000), 0);
    if (end.reapedByTheProgram) {
        EXPECT_EQ(parent.countLines(QStringLiteral("call returned")), 1) << "the busy call ended at once";
        EXPECT_EQ(parent.countLines(QStringLiteral("gone %1").arg(helper)), 1);
        EXPECT_FALSE(processExists(helper));
    } else {
        int status = 0;
        pid_t reaped = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while ((reaped = ::waitpid(helper, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_EQ(reaped, helper) << "it outlived its program";
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
    }
    ::prctl(PR_SET_CHILD_SUBREAPER, 0, 0, 0, 0);
}

INSTANTIATE_TEST_SUITE_P(Ends, HelperParentTest,
                         ::testing::Values(ParentEnd{"quit", true}, ParentEnd{"die", false}, ParentEnd{"orphan", false}),
                         [](const auto &info) { return std::string(info.param.mode); });

// Under the address sanitizer, a report from inside a confined helper comes out whole: its
// frames reach the program's log (and, in these builds, the test's output).
TEST(HelperConfinementTest, ASanitizerReportFromAConfinedHelperIsWhole)
{
#if !defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "only the address sanitizer's build reports from the helper";
#endif
    CapturedLog log;
    DecoderPool pool(oneHelper());
    ASSERT_TRUE(pool.decodePicture(samples().front().bytes, {}));
    const qint64 helper = pool.idleHelperIds().front();
    EXPECT_FALSE(runHook(pool, QStringLiteral("crash")));
    const QString name = QStringLiteral("kolvane-decoder-test[%1]: ").arg(helper);
    const QStringList report = log.containing(name);
    for (const QString &line : report)
        std::cout << line.toStdString() << '\n';
    EXPECT_FALSE(log.containing(QStringLiteral("ERROR: AddressSanitizer")).isEmpty());
    // The frames as module and offset, symbolized or not: the crash hook's own among them.
    const QRegularExpression frame(QStringLiteral("#[0-9]+ 0x[0-9a-f]+ .*kolvane-decoder-test"));
    int frames = 0;
    for (const QString &line : report)
        frames += frame.match(line).hasMatch() ? 1 : 0;
    EXPECT_GE(frames, 2);
    EXPECT_FALSE(log.containing(QStringLiteral("SUMMARY: AddressSanitizer")).isEmpty());
    EXPECT_TRUE(log.containing(endedBy(helper, SIGSYS)).isEmpty()) << "the filter let the report finish";
}

} // namespace
