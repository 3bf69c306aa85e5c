// The one main of every test binary: an offscreen Qt application and a private home.
//
// Tests must never touch the real user's files, so before Qt starts HOME, the XDG folders and
// TMPDIR point at a fresh temporary folder that is removed at exit.
#include "platform/Dispatch.h"
#include "platform/media/ffmpeg/FfmpegVideoReading.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdarg>
#include <cstdlib>
#include <dlfcn.h>
#include <sched.h>
#include <sys/stat.h>

namespace {

void setIfEmpty(const char *name, const char *value)
{
    const char *current = std::getenv(name);
    if (!current || !*current)
        setenv(name, value, 1);
}

} // namespace

#if defined(__SANITIZE_ADDRESS__)
#define KOLVANE_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KOLVANE_LEAK_CHECKED 1
#endif
#endif

#ifdef KOLVANE_LEAK_CHECKED
// The leak check runs at exit, after the libraries have ended. A module unloaded before it takes
// the names of its addresses with it: what it kept in its globals reads as leaked from
// "<unknown module>", which no suppression can name (the GL driver of the X11 platform, for one,
// goes when its display is closed). In the leak-checked build a module a test program loads
// stays until the process ends, as the program's own modules do: its globals are still scanned
// and its frames still named. This takes the place of the C library's dlclose for every library
// of the process.
extern "C" int dlclose(void *) noexcept
{
    return 0;
}
#endif

#if defined(__SANITIZE_THREAD__)
// Qt starts a QProcess's child as a vfork (clone with CLONE_VM | CLONE_VFORK): the child runs in
// the parent's memory until it execs, and the thread sanitizer's interceptors it passes through
// there change the state of the parent's thread, whose locks the sanitizer then no longer sees
// (and so reports races on data every side reads under one mutex). In the thread-sanitized build
// such a child is started as a plain fork, which the sanitizer follows. This takes the place of
// the C library's clone for every library of the process; threads keep their own flags.
extern "C" int clone(int (*function)(void *), void *stack, int flags, void *argument, ...) noexcept
{
    va_list rest;
    va_start(rest, argument);
    pid_t *parentTid = va_arg(rest, pid_t *);
    void *tls = va_arg(rest, void *);
    pid_t *childTid = va_arg(rest, pid_t *);
    va_end(rest);
    using Clone = int (*)(int (*)(void *), void *, int, void *, ...);
    static const Clone next = reinterpret_cast<Clone>(::dlsym(RTLD_NEXT, "clone"));
    const bool vforkLike = (flags & CLONE_VM) && (flags & CLONE_VFORK) && !(flags & CLONE_THREAD);
    if (vforkLike)
        flags &= ~(CLONE_VM | CLONE_VFORK);
    return next(function, stack, flags, argument, parentTid, tls, childTid);
}
#endif

int main(int argc, char **argv)
{
    setIfEmpty("QT_QPA_PLATFORM", "offscreen");
    // Qt's FFmpeg media back end ignores a video's rotation and fails without a sound device.
    setIfEmpty("QT_MEDIA_BACKEND", "gstreamer");
    // Videos are read in the test's own process unless a test installs the decoder helpers.
    FfmpegVideoReading::makeInProcessDefault();

    // A test that starts this binary again as a later launch hands it its settings folder.
    const QByteArray sharedConfig = qgetenv("KOLVANE_TEST_CONFIG_HOME");

    QTemporaryDir sandbox(QDir::tempPath() + QStringLiteral("/kolvane-test-XXXXXX"));
    if (!sandbox.isValid())
        return 2;
    const QString root = sandbox.path();
    for (const char *sub : {"home", "config", "data", "cache", "runtime", "tmp"})
        QDir(root).mkpath(QString::fromLatin1(sub));
    ::chmod(QFile::encodeName(root + QStringLiteral("/runtime")).constData(), 0700);
    auto set = [&](const char *name, const char *sub) {
        setenv(name, QFile::encodeName(root + QLatin1Char('/') + QLatin1String(sub)).constData(), 1);
    };
    set("HOME", "home");
    set("XDG_CONFIG_HOME", "config");
    set("XDG_DATA_HOME", "data");
    set("XDG_CACHE_HOME", "cache");
    set("XDG_RUNTIME_DIR", "runtime");
    set("TMPDIR", "tmp");
    if (!sharedConfig.isEmpty())
        setenv("XDG_CONFIG_HOME", sharedConfig.constData(), 1);
    setenv("KOLVANE_TEST_SANDBOX", QFile::encodeName(root).constData(), 1);

    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kolvane"));
    QApplication::setOrganizationName(QStringLiteral("Kolvane"));
    const int result = RUN_ALL_TESTS();
    // A picture a test left converting in the background paints with Qt: it ends first.
    Dispatch::waitForUserWork(30000);
    return result;
}
