#include "panels/LastOpened.h"

#include "editor/shell/EditorShell.h"
#include "objects/ToolSettings.h"
#include "platform/DefaultsStore.h"

#include <QDir>
#include <QFileInfo>

namespace {

const QString lastOpenedKey = QStringLiteral("LMLastOpened");
const QString lastPictureKey = QStringLiteral("LMLastPicture");

const DefaultsStore *storeOrDefault(const DefaultsStore *store)
{
    return store ? store : ToolSettings::shared()->defaults();
}

std::optional<QString> lastPicturePath(const DefaultsStore *store)
{
    std::optional<QString> path = storeOrDefault(store)->stringValue(lastPictureKey);
    if (path && path->isEmpty())
        return std::nullopt;
    return path;
}

} // namespace

void rememberLastOpened(const QUrl &url, DefaultsStore *store)
{
    if (!store)
        store = ToolSettings::shared()->defaults();
    // A failed write leaves the values in memory for this run; nothing to tell the user.
    (void)store->setValue(lastOpenedKey, PlistValue(url.toString(QUrl::FullyEncoded)));
    if (url.isLocalFile())
        (void)store->setValue(lastPictureKey, PlistValue(url.toLocalFile()));
}

std::optional<QUrl> lastOpenedURL(const DefaultsStore *store)
{
    store = storeOrDefault(store);
    if (const std::optional<QString> text = store->stringValue(lastOpenedKey)) {
        const QUrl url(*text, QUrl::StrictMode);
        if (url.isValid() && !url.isEmpty())
            return url;
    }
    if (const std::optional<QString> path = store->stringValue(lastPictureKey); path && !path->isEmpty())
        return QUrl::fromLocalFile(*path);
    return std::nullopt;
}

std::optional<QUrl> lastPictureFolder(const DefaultsStore *store)
{
    const std::optional<QString> path = lastPicturePath(store);
    if (!path)
        return std::nullopt;
    return QUrl::fromLocalFile(QFileInfo(QDir::cleanPath(*path)).path());
}

void reopenLastPicture(const DefaultsStore *store)
{
    const std::optional<QString> path = lastPicturePath(store);
    if (!path)
        return;
    // The shell's road for one URL opens a video as a video and anything else with display,
    // presenting its error; a folder standing there now is browsed.
    if (QFileInfo::exists(*path)) {
        EditorShell::call(&EditorShell::openURLs, QList<QUrl>{QUrl::fromLocalFile(*path)});
        return;
    }
    if (const std::optional<QUrl> folder = lastPictureFolder(store))
        EditorShell::call(&EditorShell::openFolder, *folder);
}
