#include "platform/media/VideoReading.h"

// Only for the library's version: nothing of FFmpeg is linked here.
#include <libavformat/version_major.h>

#include <QtGlobal>

#include <dlfcn.h>

#include <mutex>
#include <utility>

namespace {

// A process without an in-process reader that reads a video before installing one.
class NoVideoReading : public VideoReading {
public:
    Result<VideoFacts> facts(int, const QString &name) override { return fail(refusal(name)); }
    Result<QImage> frame(int, const QString &name, const VideoFrameRequest &) override { return fail(refusal(name)); }
    Result<QList<double>> keyFrameTimes(int, const QString &name) override { return fail(refusal(name)); }

private:
    static Error refusal(const QString &name)
    {
        return Error::make(ErrorCode::unsupported,
                           QStringLiteral("The video “%1” can’t be read: no video reader is running.").arg(name));
    }
};

std::mutex installedMutex;

std::shared_ptr<VideoReading> &installedReading()
{
    static std::shared_ptr<VideoReading> reading;
    return reading;
}

std::function<std::shared_ptr<VideoReading>()> &inProcessMaker()
{
    static std::function<std::shared_ptr<VideoReading>()> maker;
    return maker;
}

} // namespace

std::shared_ptr<VideoReading> VideoReading::installed()
{
    const std::lock_guard lock(installedMutex);
    std::shared_ptr<VideoReading> &reading = installedReading();
    if (!reading)
        reading = inProcessMaker() ? inProcessMaker()() : std::make_shared<NoVideoReading>();
    return reading;
}

std::shared_ptr<VideoReading> VideoReading::install(std::shared_ptr<VideoReading> reading)
{
    const std::lock_guard lock(installedMutex);
    return std::exchange(installedReading(), std::move(reading));
}

void VideoReading::setInProcessMaker(std::function<std::shared_ptr<VideoReading>()> maker)
{
    const std::lock_guard lock(installedMutex);
    inProcessMaker() = std::move(maker);
}

bool canDemuxVideo(const char *demuxer)
{
    // The program links no FFmpeg (its many libraries would slow every start): the demuxer
    // library is opened when a video type is first asked about.
    using FindInputFormat = const void *(*)(const char *);
    static const FindInputFormat find = []() -> FindInputFormat {
        void *library = ::dlopen("libavformat.so." QT_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR), RTLD_LAZY | RTLD_LOCAL);
        return library ? reinterpret_cast<FindInputFormat>(::dlsym(library, "av_find_input_format")) : nullptr;
    }();
    return find && find(demuxer) != nullptr;
}
