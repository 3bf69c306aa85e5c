#pragma once

#include "platform/photos/PhotoFetchResult.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QImage>
#include <QSet>

#include <functional>

class PhotoImageManager;

// A grid of square thumbnails of a fetch result. Thumbnails are asked of the image manager only
// for the cells in view, and a request whose cell scrolled out of view is cancelled, so a grid
// scrolled fast decodes only where it stops. Cells are selected with clicks: a plain click
// selects one, Ctrl toggles, Shift extends; a double click reports activation.
class PhotoGridView : public QAbstractScrollArea {
    Q_OBJECT
public:
    // Paints one cell: the thumbnail (null while it loads), whether it is selected.
    using CellPainter = std::function<void(QPainter &painter, const QRect &cell, const QImage &thumbnail, bool selected)>;
    // The same, told the cell's index too.
    using IndexedCellPainter = std::function<void(QPainter &painter, const QRect &cell, const QImage &thumbnail,
                                                  bool selected, qsizetype index)>;
    // Asks the thumbnail of a cell coming into view: each image goes to `handler` on the main
    // thread (degraded ones first); returns the request's id, which the grid cancels when the
    // cell leaves the view.
    using ThumbnailRequester = std::function<int(const QString &assetId, std::function<void(const QImage &, bool degraded)> handler)>;

    // What a screen reader says of a cell (its photo's name and date, say); none by default.
    using CellDescriber = std::function<QString(const QString &assetId)>;

    explicit PhotoGridView(PhotoImageManager &images, QWidget *parent = nullptr);
    ~PhotoGridView() override;

    void setAssets(const PhotoFetchResult &assets);
    const PhotoFetchResult &assets() const { return m_assets; }
    // Cell side in points.
    void setCellSide(int side);
    int cellSide() const { return m_side; }
    void setCellPainter(CellPainter painter);
    void setIndexedCellPainter(IndexedCellPainter painter);
    // In place of the image manager's own request at the cell side times the device pixel ratio.
    void setThumbnailRequester(ThumbnailRequester requester);
    // Adaptive columns: as many as fit at the cell side, `padding` inside the edges, widened to
    // share the row out up to `maximumFactor` × the side, the row centred. Cells stay square.
    void setAdaptiveLayout(int padding, double maximumFactor);
    // The cell side laid out now (the cell side, or wider in an adaptive layout).
    int laidOutSide() const;
    // A new cell side that keeps the thumbnails shown (scaled) and their requests: only cells
    // that come into view afterwards ask for pictures again.
    void resizeCells(int side);
    // The same place in a new fetch of the same album: the scroll position stays; a cell whose
    // asset is the same keeps its picture until the new one arrives; every cell in view asks
    // again. The selection is cleared silently.
    void refreshAssets(const PhotoFetchResult &assets);
    void setCellDescriber(CellDescriber describer) { m_describer = std::move(describer); }
    QString cellDescription(qsizetype index) const;
    // One cell at most is selected by clicks (no Ctrl, Shift or Select All).
    void setSingleSelection(bool single);
    // Scrolls so that the cell of `index` stands in the middle of the view (as far as it can).
    void scrollToCentre(qsizetype index);
    static void paintDefaultCell(QPainter &painter, const QRect &cell, const QImage &thumbnail, bool selected);

    // Selected indexes, ascending, and their local identifiers.
    QList<qsizetype> selectedIndexes() const;
    QStringList selectedIdentifiers() const;
    void setSelectedIndexes(const QList<qsizetype> &indexes);

    // The cell rectangle of an index in viewport coordinates, and the index at a point (-1).
    QRect cellRect(qsizetype index) const;
    qsizetype indexAt(QPoint point) const;
    // The indexes whose cells are in view now.
    QList<qsizetype> visibleIndexes() const;
    // Tests: the requests in flight and the thumbnails held.
    int pendingRequestCount() const { return int(m_requests.size()); }
    bool hasThumbnail(qsizetype index) const { return !m_thumbnails.value(index).isNull(); }

Q_SIGNALS:
    void selectionChanged();
    void activated(qsizetype index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    int columns() const;
    int leftEdge() const;
    int topEdge() const;
    void updateScrollBar();
    void updateRequests();
    void cancelAll();
    // A cell whose thumbnail failed asks again after a while.
    void retryLater(qsizetype index);
    void ensureVisible(qsizetype index);
    // Tells screen readers that the cells changed or the selection moved.
    void announceCells();
    void announceSelection();

    PhotoImageManager &m_images;
    PhotoFetchResult m_assets;
    int m_side = 130;
    int m_spacing = 4;
    bool m_adaptive = false;
    int m_padding = 4;
    double m_maximumFactor = 1;
    bool m_single = false;
    CellPainter m_painter;
    IndexedCellPainter m_indexedPainter;
    ThumbnailRequester m_requester;
    CellDescriber m_describer;
    QSet<qsizetype> m_selected;
    qsizetype m_anchor = -1;
    qsizetype m_cursor = -1;                // the cell the arrow keys move from
    QHash<qsizetype, int> m_failures;       // index -> failed requests in a row
    QHash<qsizetype, int> m_requests;       // index -> request id
    QHash<qsizetype, QImage> m_thumbnails;  // index -> thumbnail in view or recently seen
    int m_generation = 0;
};
