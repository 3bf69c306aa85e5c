/*
 * Lays out, paints and selects square thumbnails of a fetch result inside a scrolling viewport.
 * columns() and laidOutSide() feed cellRect(), on which painting, hit testing and visibility all
 * rest. Scrolling, resizing and new assets lead to updateRequests(), which brings m_requests and
 * m_thumbnails in line with the cells in view; the handlers then fill m_thumbnails and repaint
 * their own cell. m_generation goes up when the assets or the picture size change, so that late
 * answers are ignored. Layout changes set the scroll range before asking for pictures, since
 * visibility depends on the scroll position.
 */
#include "platform/photos/picker/PhotoGridView.h"

#include "platform/photos/PhotoImageManager.h"
#include "platform/photos/picker/PhotoGridAccessible.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <utility>

PhotoGridView::PhotoGridView(PhotoImageManager &images, QWidget *parent)
    : QAbstractScrollArea(parent), m_images(images), m_painter(&PhotoGridView::paintDefaultCell)
{
    // A static initialiser runs once per process, so the factory is installed once however many
    // grids are made.
    static const bool accessible = [] {
        QAccessible::installFactory(&PhotoGridAccessible::make);
        return true;
    }();
    (void)accessible;
    setObjectName(QStringLiteral("photoGrid"));
    setFocusPolicy(Qt::StrongFocus);
    // Listening to the grid's own signal announces each emitted change; refreshAssets() emits none
    // and so stays silent.
    connect(this, &PhotoGridView::selectionChanged, this, &PhotoGridView::announceSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    verticalScrollBar()->setSingleStep(20);
}

PhotoGridView::~PhotoGridView()
{
    cancelAll();
}

QString PhotoGridView::cellDescription(qsizetype index) const
{
    if (index < 0 || index >= m_assets.count())
        return {};
    return m_describer ? m_describer(m_assets.at(index)) : QString();
}

void PhotoGridView::announceCells()
{
    if (!QAccessible::isActive())
        return;
    // Old items go before the event, so a client that answers it by asking for children gets new
    // ones.
    static_cast<PhotoGridAccessible *>(QAccessible::queryAccessibleInterface(this))->reset();
    QAccessibleEvent event(this, QAccessible::ObjectReorder);
    QAccessible::updateAccessibility(&event);
}

void PhotoGridView::announceSelection()
{
    if (!QAccessible::isActive() || m_selected.isEmpty() || !hasFocus())
        return;
    // A Ctrl click can leave the cursor on a cell it has just deselected; the lowest selected
    // index is announced then.
    const qsizetype index = m_cursor >= 0 && m_selected.contains(m_cursor) ? m_cursor : *std::min_element(m_selected.begin(), m_selected.end());
    QAccessibleEvent event(this, QAccessible::Focus);
    event.setChild(int(index));
    QAccessible::updateAccessibility(&event);
}

void PhotoGridView::setAssets(const PhotoFetchResult &assets)
{
    cancelAll();
    m_thumbnails.clear();
    m_selected.clear();
    m_anchor = -1;
    m_cursor = -1;
    m_failures.clear();
    m_assets = assets;
    ++m_generation;
    // Moving the scroll bar can run scrollContentsBy(), and with it updateRequests(), at once, so
    // the new assets and generation must be in place by now.
    verticalScrollBar()->setValue(0);
    updateScrollBar();
    updateRequests();
    viewport()->update();
    announceCells();
    Q_EMIT selectionChanged();
}

void PhotoGridView::setCellSide(int side)
{
    // The floor of 16 keeps the divisors in the layout positive. Unlike resizeCells(), this drops
    // all pictures and requests, so they are asked for again at the new size.
    m_side = std::max(16, side);
    cancelAll();
    m_thumbnails.clear();
    ++m_generation;
    updateScrollBar();
    updateRequests();
    viewport()->update();
}

void PhotoGridView::setCellPainter(CellPainter painter)
{
    // An empty painter brings back the default, so paintEvent() can call m_painter without a
    // check.
    m_painter = painter ? std::move(painter) : CellPainter(&PhotoGridView::paintDefaultCell);
    viewport()->update();
}

void PhotoGridView::paintDefaultCell(QPainter &painter, const QRect &cell, const QImage &thumbnail, bool selected)
{
    painter.fillRect(cell, QColor(128, 128, 128, 40));
    if (!thumbnail.isNull()) {
        // Aspect fill: the picture's centre square.
        const QSizeF size(thumbnail.size());
        // The larger ratio makes the picture cover the cell: 400 by 200 in a cell of 100 gives
        // 0.5, so it is drawn 200 by 100 and the clip cuts off the sides.
        const qreal scale = std::max(cell.width() / size.width(), cell.height() / size.height());
        const QSizeF shown = size * scale;
        const QRectF target(cell.center().x() + 0.5 - shown.width() / 2, cell.center().y() + 0.5 - shown.height() / 2,
                            shown.width(), shown.height());
        painter.save();
        painter.setClipRect(cell);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, thumbnail);
        painter.restore();
    }
    if (selected) {
        const QColor accent = QPalette().color(QPalette::Highlight);
        painter.save();
        painter.setPen(QPen(accent, 3));
        // Half of the 3 wide pen falls on each side of the line, so an inset of 1.5 keeps the
        // frame inside the cell.
        painter.drawRect(QRectF(cell).adjusted(1.5, 1.5, -1.5, -1.5));
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF badge(cell.right() - 22, cell.bottom() - 22, 18, 18);
        painter.setBrush(accent);
        painter.setPen(QPen(Qt::white, 1.5));
        painter.drawEllipse(badge);
        painter.setPen(QPen(Qt::white, 2));
        painter.drawPolyline(QPolygonF{badge.topLeft() + QPointF(4.5, 9.5), badge.topLeft() + QPointF(7.5, 12.5),
                                       badge.topLeft() + QPointF(13.5, 6)});
        painter.restore();
    }
}

int PhotoGridView::columns() const
{
    if (m_adaptive) {
        const int available = viewport()->width() - 2 * m_padding;
        // The last column needs no gap after it, hence the added spacing. A view 600 wide with
        // padding 4 has 592 available; at side 130 and spacing 4, 596 / 134 gives 4 columns.
        return std::max(1, (available + m_spacing) / (m_side + m_spacing));
    }
    // The fixed layout keeps one spacing at both edges as well as between cells, so one is taken
    // off before dividing.
    return std::max(1, (viewport()->width() - m_spacing) / (m_side + m_spacing));
}

int PhotoGridView::laidOutSide() const
{
    if (!m_adaptive)
        return m_side;
    const int cols = columns();
    const int available = viewport()->width() - 2 * m_padding;
    // What the gaps leave is split evenly: 592 less 3 gaps of 4, over 4 columns, is 145. A factor
    // of 1.25 on side 130 allows 162, so 145 is used; a factor of 1 keeps 130.
    const int shared = (available - (cols - 1) * m_spacing) / cols;
    return std::max(1, std::min(shared, int(std::floor(m_side * m_maximumFactor))));
}

int PhotoGridView::leftEdge() const
{
    const int cols = columns();
    const int side = laidOutSide();
    if (m_adaptive) {
        // Width is left over when the factor caps the cells: 4 cells of 130 use 532 of 592, so the
        // row starts at 4 + 30 = 34.
        const int used = cols * side + (cols - 1) * m_spacing;
        return m_padding + std::max(0, (viewport()->width() - 2 * m_padding - used) / 2);
    }
    const int used = cols * (side + m_spacing) + m_spacing;
    return std::max(0, (viewport()->width() - used) / 2) + m_spacing;
}

int PhotoGridView::topEdge() const
{
    return m_adaptive ? m_padding : m_spacing;
}

QRect PhotoGridView::cellRect(qsizetype index) const
{
    const int cols = columns();
    const int side = laidOutSide();
    // The row is 64-bit so that the content offset of a far cell does not overflow before the
    // scroll value is taken off.
    const qint64 row = index / cols;
    const int col = int(index % cols);
    return QRect(leftEdge() + col * (side + m_spacing),
                 int(topEdge() + row * (side + m_spacing) - verticalScrollBar()->value()), side, side);
}

qsizetype PhotoGridView::indexAt(QPoint point) const
{
    const int cols = columns();
    const int side = laidOutSide();
    const int y = point.y() + verticalScrollBar()->value() - topEdge();
    if (y < 0)
        return -1;
    // The row comes from a division, then its cells are tested by rectangle, so a point in a gap,
    // in a margin or past the last asset gives -1.
    const int row = y / (side + m_spacing);
    for (int col = 0; col < cols; ++col) {
        const qsizetype index = qsizetype(row) * cols + col;
        if (index >= m_assets.count())
            return -1;
        if (cellRect(index).contains(point))
            return index;
    }
    return -1;
}

QList<qsizetype> PhotoGridView::visibleIndexes() const
{
    QList<qsizetype> list;
    if (m_assets.isEmpty())
        return list;
    const int cols = columns();
    const int side = laidOutSide();
    const int top = verticalScrollBar()->value();
    // These rows are a cheap estimate that may take in one too many; the rectangle test below
    // decides. Scrolled to 500 in a view 400 high, with cells of 130 and spacing 4, rows 3 to 6
    // are tried.
    const int firstRow = std::max(0, (top - topEdge()) / (side + m_spacing));
    const int lastRow = (top + viewport()->height()) / (side + m_spacing);
    for (qsizetype index = qsizetype(firstRow) * cols;
         index < std::min<qsizetype>(m_assets.count(), qsizetype(lastRow + 1) * cols); ++index)
        if (cellRect(index).intersects(viewport()->rect()))
            list.append(index);
    return list;
}

void PhotoGridView::updateScrollBar()
{
    const int cols = columns();
    // Rounds up so that a partly filled last row counts: 10 assets in 4 columns give (10 + 3) / 4
    // = 3 rows.
    const qsizetype rows = (m_assets.count() + cols - 1) / cols;
    const qint64 height = m_adaptive ? rows * (laidOutSide() + m_spacing) - (rows > 0 ? m_spacing : 0) + 2 * m_padding
                                     : rows * (m_side + m_spacing) + m_spacing;
    verticalScrollBar()->setPageStep(viewport()->height());
    // Content shorter than the view gives a range of 0, and the upper bound keeps the 64-bit
    // height within the scroll bar's int.
    verticalScrollBar()->setRange(0, int(std::clamp<qint64>(height - viewport()->height(), 0, 1 << 30)));
}

void PhotoGridView::setIndexedCellPainter(IndexedCellPainter painter)
{
    m_indexedPainter = std::move(painter);
    viewport()->update();
}

// Affects later requests; pictures held and requests in flight stay. The ids it returns are
// cancelled through m_images, so they must be ids that the image manager knows.
void PhotoGridView::setThumbnailRequester(ThumbnailRequester requester)
{
    m_requester = std::move(requester);
}

void PhotoGridView::setAdaptiveLayout(int padding, double maximumFactor)
{
    m_adaptive = true;
    m_padding = padding;
    // A factor below 1 would make cells smaller than the side that columns() counted with, so it
    // is raised to 1.
    m_maximumFactor = std::max(1.0, maximumFactor);
    updateScrollBar();
    updateRequests();
    viewport()->update();
}

void PhotoGridView::resizeCells(int side)
{
    // The generation stays the same, so answers to requests already in flight are still accepted.
    m_side = std::max(16, side);
    updateScrollBar();
    updateRequests();
    viewport()->update();
}

void PhotoGridView::refreshAssets(const PhotoFetchResult &assets)
{
    cancelAll();
    // Must run while m_assets still holds the old fetch: a picture stays when the same index names
    // the same asset in both.
    for (auto it = m_thumbnails.begin(); it != m_thumbnails.end();)
        it = assets.at(it.key()) == m_assets.at(it.key()) && !assets.at(it.key()).isEmpty() ? std::next(it)
                                                                                            : m_thumbnails.erase(it);
    m_assets = assets;
    m_selected.clear();
    m_anchor = -1;
    m_cursor = -1;
    m_failures.clear();
    ++m_generation;
    updateScrollBar();
    // Every cell in view asks again: a picture changed in place comes back anew.
    const QHash<qsizetype, QImage> kept = std::exchange(m_thumbnails, {});
    updateRequests();
    m_thumbnails = kept;
    viewport()->update();
    announceCells();
}

void PhotoGridView::setSingleSelection(bool single)
{
    m_single = single;
}

void PhotoGridView::scrollToCentre(qsizetype index)
{
    if (index < 0 || index >= m_assets.count())
        return;
    const QRect cell = cellRect(index);
    // cellRect() has the scroll value taken off; adding it back gives the place in the content.
    // The scroll bar itself limits the result near either end.
    const int contentTop = cell.top() + verticalScrollBar()->value();
    verticalScrollBar()->setValue(contentTop + cell.height() / 2 - viewport()->height() / 2);
}

void PhotoGridView::cancelAll()
{
    for (const int id : std::as_const(m_requests))
        m_images.cancelImageRequest(id);
    // With its entry gone, a handler that still runs finds no request for its index and does
    // nothing.
    m_requests.clear();
}

void PhotoGridView::updateRequests()
{
    const QList<qsizetype> visible = visibleIndexes();
    const QSet<qsizetype> inView(visible.begin(), visible.end());
    // Cells that left the view: their requests are cancelled and their pictures let go.
    for (auto it = m_requests.begin(); it != m_requests.end();) {
        if (!inView.contains(it.key())) {
            m_images.cancelImageRequest(it.value());
            it = m_requests.erase(it);
        } else {
            ++it;
        }
    }
    // The null image of a failed cell goes too, so that cell asks at once when it comes back,
    // without waiting for its timer.
    for (auto it = m_thumbnails.begin(); it != m_thumbnails.end();)
        it = inView.contains(it.key()) ? std::next(it) : m_thumbnails.erase(it);

    const qreal scale = devicePixelRatioF();
    // Rounds up to whole device pixels: a side of 130 at a ratio of 1.25 asks for 163.
    const int pixels = int(std::ceil(m_side * scale));
    const QPointer<PhotoGridView> self(this);
    const int generation = m_generation;
    for (const qsizetype index : visible) {
        // A null picture counts as present here, which keeps a failed cell from asking again on
        // each scroll.
        if (m_requests.contains(index) || m_thumbnails.contains(index))
            continue;
        auto handler = [self, index, generation](const QImage &image, bool degraded) {
            // The answer may come after the grid is destroyed, so the pointer is tested before any
            // member is read; then the generation and the open request must still match.
            if (!self || self->m_generation != generation || !self->m_requests.contains(index))
                return;
            if (!image.isNull()) {
                self->m_thumbnails.insert(index, image);
                if (!degraded)
                    self->m_failures.remove(index);
            } else if (!degraded && !self->m_thumbnails.contains(index)) {
                // Reached when the final answer is null and the cell has nothing to show; a
                // picture that is already there stays, and no retry is set.
                self->m_thumbnails.insert(index, QImage());  // none to be had for now: asked again later
                self->retryLater(index);
            }
            // A degraded image leaves the request open, so that the better one is still accepted.
            if (!degraded)
                self->m_requests.remove(index);
            self->viewport()->update(self->cellRect(index));
        };
        // Marked as asked before asking: a requester may deliver at once.
        m_requests.insert(index, 0);
        int id = 0;
        if (m_requester) {
            id = m_requester(m_assets.at(index), handler);
        } else {
            PhotoImageRequestOptions options;
            options.deliveryMode = PhotoDeliveryMode::opportunistic;
            id = m_images.requestImage(m_assets.at(index), QSize(pixels, pixels), PhotoContentMode::aspectFill, options,
                                       handler);
        }
        // If the final image came during the call, the entry is gone; putting it back would mark a
        // finished request as open and keep the cell from asking again.
        if (m_requests.contains(index))
            m_requests[index] = id;
    }
}

void PhotoGridView::retryLater(qsizetype index)
{
    // Backs off from two seconds, doubling with each failure of the cell, up to a minute.
    const int failures = ++m_failures[index];
    // The first failure waits 2000 ms, the second 4000, the fifth 32000; from the sixth on, 64000
    // is cut to 60000. The limit on the shift keeps a long run of failures from overflowing.
    const int delay = std::min(60000, 2000 << std::min(failures - 1, 5));
    const QPointer<PhotoGridView> self(this);
    const int generation = m_generation;
    const QString asset = m_assets.at(index);
    QTimer::singleShot(delay, this, [self, index, generation, asset] {
        if (!self || self->m_generation != generation || index >= self->m_assets.count() || self->m_assets.at(index) != asset)
            return;
        // Only a cell still marked as failed asks again; it may have left the view or received a
        // picture during the wait. The null mark must go first, or updateRequests() would pass the
        // cell over.
        if (auto it = self->m_thumbnails.find(index); it != self->m_thumbnails.end() && it->isNull()) {
            self->m_thumbnails.erase(it);
            self->updateRequests();
        }
    });
}

void PhotoGridView::paintEvent(QPaintEvent *)
{
    QPainter painter(viewport());
    // Cells whose picture has not come are painted with a null image.
    for (const qsizetype index : visibleIndexes()) {
        if (m_indexedPainter)
            m_indexedPainter(painter, cellRect(index), m_thumbnails.value(index), m_selected.contains(index), index);
        else
            m_painter(painter, cellRect(index), m_thumbnails.value(index), m_selected.contains(index));
    }
}

void PhotoGridView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // The width sets the number of columns and so the height of the content; the range has to be
    // right before the visible cells are worked out.
    updateScrollBar();
    updateRequests();
}

void PhotoGridView::scrollContentsBy(int, int)
{
    // The offsets are not needed, because cellRect() reads the scroll bar itself.
    updateRequests();
    viewport()->update();
}

QList<qsizetype> PhotoGridView::selectedIndexes() const
{
    QList<qsizetype> list(m_selected.begin(), m_selected.end());
    // The set has no order; sorting gives selectedIdentifiers() the order of the grid.
    std::sort(list.begin(), list.end());
    return list;
}

QStringList PhotoGridView::selectedIdentifiers() const
{
    QStringList ids;
    for (const qsizetype index : selectedIndexes())
        ids.append(m_assets.at(index));
    return ids;
}

void PhotoGridView::setSelectedIndexes(const QList<qsizetype> &indexes)
{
    // Indexes out of range are dropped and duplicates merge. The anchor and cursor stay where they
    // were, and the signal goes out even if nothing changed.
    m_selected.clear();
    for (const qsizetype index : indexes)
        if (index >= 0 && index < m_assets.count())
            m_selected.insert(index);
    viewport()->update();
    Q_EMIT selectionChanged();
}

void PhotoGridView::mousePressEvent(QMouseEvent *event)
{
    const qsizetype index = indexAt(event->position().toPoint());
    if (event->button() != Qt::LeftButton)
        return;
    if (m_single) {
        if (index < 0)
            return;
        m_selected = {index};
        m_anchor = index;
        m_cursor = index;
        viewport()->update();
        Q_EMIT selectionChanged();
        return;
    }
    if (index < 0) {
        // A plain click on empty space clears the selection; with Ctrl or Shift held it is kept.
        if (!(event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier)))
            setSelectedIndexes({});
        return;
    }
    // Adds the range to what is already selected and leaves the anchor in place: anchor 2 and a
    // click on 5 add 2 to 5. Without an anchor, Shift alone acts as a plain click.
    if (event->modifiers() & Qt::ShiftModifier && m_anchor >= 0) {
        for (qsizetype i = std::min(m_anchor, index); i <= std::max(m_anchor, index); ++i)
            m_selected.insert(i);
    } else if (event->modifiers() & Qt::ControlModifier) {
        // remove() tells whether the cell was selected, so one call both tests and deselects.
        if (!m_selected.remove(index))
            m_selected.insert(index);
        m_anchor = index;
    } else {
        m_selected = {index};
        m_anchor = index;
    }
    m_cursor = index;
    viewport()->update();
    Q_EMIT selectionChanged();
}

void PhotoGridView::mouseDoubleClickEvent(QMouseEvent *event)
{
    const qsizetype index = indexAt(event->position().toPoint());
    if (index >= 0)
        Q_EMIT activated(index);
}

void PhotoGridView::keyPressEvent(QKeyEvent *event)
{
    if (!m_single && event->matches(QKeySequence::SelectAll)) {
        QList<qsizetype> all;
        for (qsizetype i = 0; i < m_assets.count(); ++i)
            all.append(i);
        setSelectedIndexes(all);
        return;
    }
    // The arrows move the selection from cell to cell (the view follows); with Shift they
    // extend it from the anchor.
    qsizetype step = 0;
    switch (event->key()) {
    case Qt::Key_Left: step = -1; break;
    case Qt::Key_Right: step = 1; break;
    case Qt::Key_Up: step = -columns(); break;
    case Qt::Key_Down: step = columns(); break;
    default: break;
    }
    if (step != 0 && m_assets.count() > 0 && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        // Without a valid cursor, the first arrow key of any direction selects cell 0.
        const qsizetype from = m_cursor >= 0 && m_cursor < m_assets.count() ? m_cursor : -1;
        // Steps past either end stop at the first or last cell: with 10 assets in 4 columns, Down
        // from 8 aims at 12 and lands on 9.
        const qsizetype to = from < 0 ? 0 : std::clamp<qsizetype>(from + step, 0, m_assets.count() - 1);
        m_cursor = to;
        if (!m_single && event->modifiers() & Qt::ShiftModifier && m_anchor >= 0) {
            // The range is rebuilt from the anchor, so it can shrink again, and cells selected
            // outside it are lost, unlike with a Shift click.
            m_selected.clear();
            for (qsizetype i = std::min(m_anchor, to); i <= std::max(m_anchor, to); ++i)
                m_selected.insert(i);
        } else {
            m_selected = {to};
            m_anchor = to;
        }
        // Scrolls before the signal, so the cell is in view when the selection is announced.
        ensureVisible(to);
        viewport()->update();
        Q_EMIT selectionChanged();
        event->accept();
        return;
    }
    // Other keys, and arrows with Ctrl or Alt, get the scroll area's own handling.
    QAbstractScrollArea::keyPressEvent(event);
}

void PhotoGridView::ensureVisible(qsizetype index)
{
    const QRect cell = cellRect(index);
    // Moves no further than needed, plus one spacing: a cell whose top is at -30 with the bar at
    // 500 sets it to 466. The change of value also asks for the pictures that come into view.
    if (cell.top() < 0)
        verticalScrollBar()->setValue(verticalScrollBar()->value() + cell.top() - m_spacing);
    else if (cell.bottom() > viewport()->height())
        verticalScrollBar()->setValue(verticalScrollBar()->value() + cell.bottom() - viewport()->height() + m_spacing);
}
