#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// A photo of the photo library: the asset's identifier and the album it was reached through
// ("all" for the whole library). A plain value; two references are equal when both
// identifiers are.
struct PhotoRef {
    QString asset;
    QString album;

    bool operator==(const PhotoRef &other) const = default;

    // The reference a photo URL names: scheme "kvp-photos" (any host), the first query item "a"
    // the asset and the first "c" the album. No "a", or an "a" without "=", gives none; "a="
    // is the empty id. A "c" that is missing or has no "=" gives "all". None for any other
    // URL. The asset id is not checked here: the library looks it up.
    static std::optional<PhotoRef> fromUrl(const QUrl &url);
    // kvp-photos://asset?a=<asset>&c=<album>
    QUrl url() const;

    static constexpr char16_t scheme[] = u"kvp-photos";
};
