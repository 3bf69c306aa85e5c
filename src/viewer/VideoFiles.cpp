/*
 * Judges by the last suffix in the path, once photo URLs are ruled out.
 */
#include "viewer/VideoFiles.h"

#include "files/AudiovisualTypes.h"
#include "objects/PhotoRef.h"

#include <QFileInfo>

bool isVideo(const QUrl &url)
{
    if (PhotoRef::fromUrl(url))
        return false;
    return isPlayableVideoType(contentTypeForExtension(QFileInfo(url.path()).suffix()));
}
