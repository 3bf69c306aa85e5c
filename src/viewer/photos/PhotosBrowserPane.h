#pragma once

#include "viewer/photos/PhotosBrowserModel.h"

#include <QWidget>

#include <memory>
#include <optional>

class PhotoGridView;
class PhotoThumbFactsCache;
namespace PhotoThumb {
class ScaledCache;
}
class PhotosAlbumList;
class QLabel;
class QPushButton;
class QSplitter;
class ValueSlider;

// The Photos Library window's browser: the album list beside the chosen album's grid, over a
// bar with the count, a hint, the thumbnail size and "Open". Drawn from the model and writing
// the user's choices back to it. While it shows, a change of the include-videos setting
// reloads the albums.
class PhotosBrowserPane : public QWidget {
    Q_OBJECT
public:
    PhotosBrowserPane(PhotosBrowserModel &model, QWidget *parent = nullptr);
    ~PhotosBrowserPane() override;

    static QString countText(qsizetype count);
    static constexpr char hint[] = "Double-click to open · arrow keys then go through the album";

    PhotosAlbumList *albumList() const { return m_albums; }
    PhotoGridView *grid() const { return m_grid; }
    QLabel *countLabel() const { return m_count; }
    QLabel *emptyLabel() const { return m_empty; }
    ValueSlider *sizeSlider() const { return m_slider; }
    QPushButton *openButton() const { return m_open; }
    QSplitter *splitter() const { return m_splitter; }
    const PhotoThumbFactsCache &facts() const { return *m_facts; }

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void picturesChanged();
    void selectionToGrid();
    void scrollToReveal();
    void applyScroll();
    void showCellMenu(QPoint point);
    void includeVideosChanged();
    void refreshColours();

    PhotosBrowserModel &m_model;
    QSplitter *m_splitter;
    PhotosAlbumList *m_albums;
    PhotoGridView *m_grid;
    PhotoThumbFactsCache *m_facts;
    std::unique_ptr<PhotoThumb::ScaledCache> m_scaled;
    QLabel *m_empty;
    QLabel *m_count;
    QLabel *m_hint;
    QLabel *m_gridSymbol;
    ValueSlider *m_slider;
    QPushButton *m_open;
    QString m_shownAlbum;
    bool m_shownOnce = false;
    std::optional<bool> m_includeVideos;  // as the browser last saw it
    std::optional<qsizetype> m_scrollWanted;
};
