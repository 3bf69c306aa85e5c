/*
 * Prepares the shared code when the plug-in's root object is made, then hands out editors and lets
 * the host wait for queued work to drain. Settings come first in the constructor, and their result
 * decides whether editors are given out at all.
 */
#include "photos-extension/module/KolvanePhotosExtension.h"

#include "objects/ToolSettings.h"
#include "photos-extension/PhotoEditingViewController.h"
#include "platform/Dispatch.h"
#include "platform/codec/XmpEnvironment.h"
#include "platform/decoding/DecoderPool.h"

#include <QDeadlineTimer>

KolvanePhotosExtension::KolvanePhotosExtension(QObject *parent) : QObject(parent)
{
    m_ownSettings = ToolSettings::setSharedDomain(QString::fromLatin1(settingsDomain));
    ensureXmpEnvironment();
    // Photos from outside are decoded in the sandboxed helpers, as in the program.
    DecoderPool::installShared();
}

std::unique_ptr<PhotoEditingController> KolvanePhotosExtension::makeController()
{
    if (!m_ownSettings)
        return nullptr;
    return std::make_unique<PhotoEditingViewController>();
}

bool KolvanePhotosExtension::waitForBackgroundWork(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    for (Dispatch::Priority priority : {Dispatch::Priority::userInteractive, Dispatch::Priority::userInitiated,
                                        Dispatch::Priority::utility, Dispatch::Priority::background}) {
        // One deadline covers all four queues: if the first takes 300 of 1000 ms, the second gets
        // at most 700.
        const qint64 left = deadline.remainingTime();  // -1 for ever
        if (!Dispatch::waitUntilIdle(priority, int(left)))
            return false;
    }
    return true;
}
