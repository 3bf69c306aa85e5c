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

    explicit PhotoGridView(PhotoImageManager &images, QWidget *parent = nullptr);
    ~PhotoGridView() override;

    void setAssets(const PhotoFetchResult &assets);
    const PhotoFetchResult &assets() const { return m_assets; }
    // Cell side in points.
    void setCellSide(int side);
    int cellSide() const { return m_side; }
    void setCellPainter(CellPainter painter);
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
    bool hasThumbnail(qsizetype index) const { return m_thumbnails.contains(index); }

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
    void updateScrollBar();
    void updateRequests();
    void cancelAll();

    PhotoImageManager &m_images;
    PhotoFetchResult m_assets;
    int m_side = 130;
    int m_spacing = 4;
    CellPainter m_painter;
    QSet<qsizetype> m_selected;
    qsizetype m_anchor = -1;
    QHash<qsizetype, int> m_requests;       // index -> request id
    QHash<qsizetype, QImage> m_thumbnails;  // index -> thumbnail in view or recently seen
    int m_generation = 0;
};
