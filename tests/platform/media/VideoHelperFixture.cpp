/*
 * Chooses the reader the media layer uses. A RoadScope installs one over a DecoderPool, or none
 * for the in-process road, and its destructor installs the earlier reader again. Scopes therefore
 * have to nest, the last one made ending first. Pools built from settings() run the program
 * helperProgram() names.
 */
#include "VideoHelperFixture.h"

#include "platform/decoding/HelperVideoReading.h"

#include <QCoreApplication>
#include <QDir>

namespace VideoHelperFixture {

const char *roadName(Road road)
{
    return road == Road::helper ? "ThroughTheHelper" : "InProcess";
}

QString helperProgram(bool withTestHooks)
{
    // An empty value counts as unset; a program named here wins whatever withTestHooks says.
    if (!qEnvironmentVariableIsEmpty("KOLVANE_DEBUG_DECODER"))
        return qEnvironmentVariable("KOLVANE_DEBUG_DECODER");
    return QDir(QCoreApplication::applicationDirPath())
        .filePath(withTestHooks ? QStringLiteral("kolvane-decoder-test") : QStringLiteral("kolvane-decoder"));
}

DecoderPool::Settings settings(bool withTestHooks)
{
    DecoderPool::Settings settings;
    settings.program = helperProgram(withTestHooks);
    settings.foregroundHelpers = 2;
    return settings;
}

DecoderPool &sharedPool()
{
    // Never destroyed, like the program's: a reader may still hold it at exit.
    static DecoderPool *pool = new DecoderPool(settings());
    return *pool;
}

RoadScope::RoadScope(Road road)
    : m_previous(VideoReading::install(road == Road::helper ? std::make_shared<HelperVideoReading>(sharedPool())
                                                            : std::shared_ptr<VideoReading>()))
{
}

RoadScope::RoadScope(DecoderPool &pool) : m_previous(VideoReading::install(std::make_shared<HelperVideoReading>(pool)))
{
}

RoadScope::~RoadScope()
{
    VideoReading::install(m_previous);
}

} // namespace VideoHelperFixture
