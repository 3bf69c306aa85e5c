#pragma once

#include "files/PhotosLibrary.h"

#include <QListView>

class QStandardItemModel;

// The Photos Library window's sidebar: the section "Library" with "All Photos" and the smart
// albums, then "My Albums" with the user's own (left out when there are none); each row the
// album's symbol, its title and its count. Headers cannot be chosen. Choosing a row tells its
// album; the list follows the album chosen elsewhere silently.
class PhotosAlbumList : public QListView {
    Q_OBJECT
public:
    explicit PhotosAlbumList(QWidget *parent = nullptr);

    static constexpr int idRole = Qt::UserRole + 1;
    static constexpr int countRole = Qt::UserRole + 2;
    static constexpr int symbolRole = Qt::UserRole + 3;
    static constexpr int headerRole = Qt::UserRole + 4;

    void setAlbums(const QList<PhotosLibrary::Album> &albums);
    // Selects the row of that album (none when it has no row), without telling.
    void showChosen(const QString &albumId);
    // The rows' texts in order, headers too: "Library", "All Photos 8", …
    QStringList rowTexts() const;
    // The row of an album, -1 when it has none.
    int rowOf(const QString &albumId) const;

Q_SIGNALS:
    void albumChosen(const QString &albumId);

private:
    QStandardItemModel *m_items;
    bool m_refreshing = false;
};
