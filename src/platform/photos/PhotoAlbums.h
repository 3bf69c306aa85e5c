#pragma once

#include "platform/Result.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <functional>

class PhotoChangeStamp;
class PhotoIndex;

// The user's albums and folders, kept in albums.json at the library's root: a tree of folders
// ("folder/<UUID>" with their collections) and albums ("album/<UUID>" with their assets' UUIDs).
// Each change rewrites the file whole, reloads the index's collections and moves the stamp on.
class PhotoAlbums {
public:
    PhotoAlbums(QString root, PhotoIndex &index, PhotoChangeStamp &stamp);

    // The file's object; an empty one while there is none or it is not an object.
    static Result<QJsonObject> readJson(const QString &root);

    // A new album or folder, at the top or inside a folder; its identifier.
    Result<QString> addCollection(bool folder, const QString &title, const QString &parentFolderId);
    // Adds assets (by UUID) to an album, each once.
    Result<void> addAssets(const QString &albumId, const QStringList &uuids);

private:
    Result<void> writeJson(const QJsonObject &json) const;
    void reloadIndex();

    QString m_root;
    PhotoIndex &m_index;
    PhotoChangeStamp &m_stamp;
};
