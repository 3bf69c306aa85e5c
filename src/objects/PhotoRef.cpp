#include "objects/PhotoRef.h"

#include <QStringList>

namespace {

struct QueryItem {
    QString name;
    std::optional<QString> value;  // none for an item without "="
};

// The query's items in order. An item without "=" has no value, while "a=" has the empty one:
// QUrlQuery tells the two apart only through null strings, so the rule is kept here.
QList<QueryItem> queryItems(const QUrl &url)
{
    QList<QueryItem> items;
    const QString query = url.query(QUrl::FullyEncoded);
    if (query.isEmpty())
        return items;
    for (const QString &part : query.split(QLatin1Char('&'))) {
        const qsizetype equals = part.indexOf(QLatin1Char('='));
        QueryItem item;
        item.name = QUrl::fromPercentEncoding(part.left(equals < 0 ? part.size() : equals).toUtf8());
        if (equals >= 0)
            item.value = QUrl::fromPercentEncoding(part.mid(equals + 1).toUtf8());
        items.append(item);
    }
    return items;
}

} // namespace

std::optional<PhotoRef> PhotoRef::fromUrl(const QUrl &url)
{
    if (url.scheme() != QString::fromUtf16(scheme))
        return std::nullopt;
    std::optional<std::optional<QString>> asset;
    std::optional<std::optional<QString>> album;
    for (const QueryItem &item : queryItems(url)) {
        if (!asset && item.name == QLatin1String("a"))
            asset = item.value;
        else if (!album && item.name == QLatin1String("c"))
            album = item.value;
    }
    if (!asset || !*asset)
        return std::nullopt;
    return PhotoRef{**asset, album && *album ? **album : QStringLiteral("all")};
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
