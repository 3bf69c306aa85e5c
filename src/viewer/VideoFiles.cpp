#include "viewer/VideoFiles.h"

#include "files/AudiovisualTypes.h"
#include "objects/PhotoRef.h"
#include "objects/ToolSettings.h"
#include "platform/DefaultsStore.h"

#include <QFileInfo>

bool includeVideosSetting()
{
    return ToolSettings::sharedDefaults()->objectBool(QStringLiteral("LMIncludeVideos")).value_or(true);
}

bool isVideo(const QUrl &url)
{
    if (PhotoRef::fromUrl(url))
        return false;
    return isPlayableVideoType(contentTypeForExtension(QFileInfo(url.path()).suffix()));
}
