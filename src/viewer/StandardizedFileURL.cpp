/*
 * Normalizes local paths purely as text, without looking at the disk.
 */
#include "viewer/StandardizedFileURL.h"

#include <QDir>

QUrl standardizedFileURL(const QUrl &url)
{
    if (!url.isLocalFile())
        return url;
    return QUrl::fromLocalFile(QDir::cleanPath(url.toLocalFile()));
}
