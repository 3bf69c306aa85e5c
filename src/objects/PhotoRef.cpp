#include "objects/PhotoRef.h"

#include <QUrlQuery>

std::optional<PhotoRef> PhotoRef::fromUrl(const QUrl &url)
{
    if (url.scheme() != QString::fromUtf16(scheme))
        return std::nullopt;
    const QUrlQuery query(url);
    if (!query.hasQueryItem(QStringLiteral("a")))
        return std::nullopt;
    const QString asset = query.queryItemValue(QStringLiteral("a"), QUrl::FullyDecoded);
    if (asset.isEmpty())
        return std::nullopt;
    QString album = query.queryItemValue(QStringLiteral("c"), QUrl::FullyDecoded);
    if (!query.hasQueryItem(QStringLiteral("c")))
        album = QStringLiteral("all");
    return PhotoRef{asset, album};
}

QUrl PhotoRef::url() const
{
    // Identifiers may hold "&", "=", "+" or "/": encode every reserved character ourselves.
    const QString query = QStringLiteral("a=%1&c=%2")
                              .arg(QString::fromLatin1(QUrl::toPercentEncoding(asset)),
                                   QString::fromLatin1(QUrl::toPercentEncoding(album)));
    QUrl url;
    url.setScheme(QString::fromUtf16(scheme));
    url.setHost(QStringLiteral("asset"));
    url.setQuery(query, QUrl::StrictMode);
    return url;
}
