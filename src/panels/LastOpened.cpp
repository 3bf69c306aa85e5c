#include "panels/LastOpened.h"

#include "objects/ToolSettings.h"
#include "platform/DefaultsStore.h"

namespace {

const QString lastOpenedKey = QStringLiteral("LMLastOpened");
const QString lastPictureKey = QStringLiteral("LMLastPicture");

const DefaultsStore *storeOrDefault(const DefaultsStore *store)
{
    return store ? store : ToolSettings::shared()->defaults();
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
