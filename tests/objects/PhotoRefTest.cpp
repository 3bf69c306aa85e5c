/*
 * Checks that a photo reference, an asset and an album identifier, survives being written as a URL
 * and read back, and pins down which URLs are accepted. One test starts from references and goes
 * through the URL both directly and as encoded text; the other starts from hand-written URLs and
 * states the reference or refusal each must give.
 */
#include "objects/PhotoRef.h"

#include <gtest/gtest.h>

#include <QUrl>

#include <optional>

namespace {

// An expected value of std::nullopt means the URL must be refused, which differs from a reference
// whose asset is empty.
struct ParseCase {
    const char *url;
    std::optional<PhotoRef> expected;
};

PhotoRef ref(const char *asset, const char *album)
{
    return PhotoRef{QString::fromUtf8(asset), QString::fromUtf8(album)};
}

} // namespace

TEST(PhotoRefTest, RoundTripsIdentifiersWithReservedCharacters)
{
    // The identifiers hold characters that also have a meaning in a query. Left unescaped,
    // "c=d&a=e" would read as extra items, and the literal text "%25" would come back as "%".
    const PhotoRef cases[] = {
        ref("asset/8C1E2A6B-1111-4222-8333-944455566677", "album/0A1B2C3D-0000-4000-8000-000000000001"),
        ref("a/b/c", "all"),
        ref("one+two", "x&y=z"),
        ref("with spaces and %25", "c=d&a=e"),
        ref("", ""),
        ref("ünïcödé/ß", "smart/203"),
    };
    for (const PhotoRef &photo : cases) {
        const QUrl url = photo.url();
        EXPECT_EQ(url.scheme(), QStringLiteral("kvp-photos"));
        EXPECT_EQ(url.host(), QStringLiteral("asset"));
        // Also after a trip through the URL's text, as the last-opened memory keeps it.
        EXPECT_EQ(PhotoRef::fromUrl(url), photo) << qPrintable(url.toString());
        EXPECT_EQ(PhotoRef::fromUrl(QUrl(url.toString(QUrl::FullyEncoded))), photo) << qPrintable(url.toString());
    }
}

TEST(PhotoRefTest, ParsesTheFirstAssetAndAlbumItems)
{
    // The album falls back to "all" when c is absent or has no equals sign, while "c=" gives an
    // empty album. Only the first a counts, so "?a&a=X" is refused although a usable item follows.
    const ParseCase cases[] = {
        {"kvp-photos://asset?a=X", ref("X", "all")},
        {"kvp-photos://anyhost/path?a=X", ref("X", "all")},
        {"kvp-photos:?a=X&c=Y", ref("X", "Y")},
        {"kvp-photos://asset?a=X&c", ref("X", "all")},
        {"kvp-photos://asset?a=X&c=", ref("X", "")},
        {"kvp-photos://asset?c=Y", std::nullopt},
        {"kvp-photos://asset?a", std::nullopt},
        {"kvp-photos://asset?a&a=X", std::nullopt},
        {"kvp-photos://asset?a=", ref("", "all")},
        {"kvp-photos://asset?a=first&a=second&c=one&c=two", ref("first", "one")},
        {"kvp-photos://asset?b=1&a=X%2FY%26Z&c=all", ref("X/Y&Z", "all")},
        {"kvp-photos://asset", std::nullopt},
        {"kvp-photos://asset?", std::nullopt},
        {"KVP-PHOTOS://asset?a=X", ref("X", "all")},  // QUrl keeps schemes in lower case
        {"file:///tmp/x.png?a=X", std::nullopt},
        {"https://asset?a=X", std::nullopt},
        {"kvp-photo://asset?a=X", std::nullopt},
    };
    for (const ParseCase &c : cases)
        EXPECT_EQ(PhotoRef::fromUrl(QUrl(QString::fromUtf8(c.url))), c.expected) << c.url;
    EXPECT_EQ(PhotoRef::fromUrl(QUrl()), std::nullopt);
}
