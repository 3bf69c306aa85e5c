/*
 * Fills and paints a list with two kinds of row, headers and albums, told apart by the data roles
 * set on each item. `setAlbums` rebuilds the items and then puts the current row back through
 * `showChosen`; the delegate reads the same roles to size and paint a row. `m_refreshing` is on
 * while the code itself changes the rows or the current one, so that these changes are not sent
 * out as `albumChosen`.
 */
#include "viewer/photos/PhotosAlbumList.h"

#include "panels/palette/LabelColors.h"
#include "panels/palette/Palette.h"
#include "panels/palette/Symbols.h"
#include "panels/palette/UiFonts.h"

#include <QPainter>
#include <QStandardItemModel>
#include <QStyledItemDelegate>

namespace {

constexpr int rowHeight = 28;
constexpr int headerHeight = 26;
constexpr int inset = 10;
constexpr int symbolSide = 18;

// Paints the whole row itself and does not call the base class, so what a row shows has to be
// drawn here. The painter is saved first and restored on both ways out, as the view goes on to use
// it for other rows.
class AlbumRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // An album item has no header role, and its empty value reads as false. The two heights
        // differ, which is why the view's uniform item sizes are off.
        return QSize(option.rect.width(), index.data(PhotosAlbumList::headerRole).toBool() ? headerHeight : rowHeight);
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QPalette &palette = option.palette;
        const QRect row = option.rect;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        if (index.data(PhotosAlbumList::headerRole).toBool()) {
            // A header row takes no clicks, and such a row's palette greys its text: the header
            // takes the active text colour, faded only as far as keeps well over 4.5 : 1.
            QPalette active = palette;
            active.setCurrentColorGroup(QPalette::Active);
            QColor text = primaryLabel(active);
            // The factor is applied to the alpha the colour already has: 0.85 would become about
            // 0.58.
            text.setAlphaF(text.alphaF() * 0.68f);
            painter->setFont(uiFont(11, QFont::DemiBold));
            painter->setPen(text);
            // Only the top moves down by 6, so the text is centred 3 below the middle of the row,
            // nearer to the albums it heads.
            painter->drawText(row.adjusted(inset, 6, -inset, 0), Qt::AlignLeft | Qt::AlignVCenter,
                              index.data(Qt::DisplayRole).toString());
            painter->restore();
            return;
        }
        const bool selected = option.state & QStyle::State_Selected;
        if (selected) {
            QColor fill = Palette::accent.resolve(palette);
            fill.setAlphaF(0.22f);
            painter->setPen(Qt::NoPen);
            painter->setBrush(fill);
            painter->drawRoundedRect(QRectF(row).adjusted(4, 1, -4, -1), 5, 5);
        }
        // QRect::center() rounds down, hence the + 1: a row of 28 at 0 gives 13, then 14, its true
        // middle, and the symbol stands from 5 to 23.
        const QRectF square(row.left() + inset, row.center().y() + 1 - symbolSide / 2.0, symbolSide, symbolSide);
        paintSymbol(*painter, index.data(PhotosAlbumList::symbolRole).toString(), square, Palette::accent.resolve(palette));

        const QString count = QString::number(index.data(PhotosAlbumList::countRole).toInt());
        const QFont countFont = uiFont(11);
        // The count is measured before the title is laid out, because the title gets only the
        // width that is left.
        const int countWidth = QFontMetrics(countFont).horizontalAdvance(count);
        const QRect countRect(row.right() - inset - countWidth, row.top(), countWidth, row.height());
        painter->setFont(countFont);
        painter->setPen(secondaryLabel(palette));
        painter->drawText(countRect, Qt::AlignRight | Qt::AlignVCenter, count);

        const QFont titleFont = uiFont(13);
        // For a row from 0 to 220 and a count 20 wide, the symbol ends at 28, the title starts at
        // 35, the count starts at 219 - 10 - 20 = 189, and the title has 189 - 8 - 35 = 146. A
        // longer title is cut with an ellipsis.
        const QRect titleRect(int(square.right()) + 7, row.top(), countRect.left() - 8 - (int(square.right()) + 7), row.height());
        painter->setFont(titleFont);
        painter->setPen(primaryLabel(palette));
        painter->drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter,
                          QFontMetrics(titleFont).elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight,
                                                             titleRect.width()));
        painter->restore();
    }
};

QStandardItem *headerItem(const QString &title)
{
    auto *item = new QStandardItem(title);
    item->setData(true, PhotosAlbumList::headerRole);
    // Without flags the item is neither enabled nor selectable, so mouse and keys cannot choose
    // it. It also carries no id, which `rowOf` has to allow for.
    item->setFlags(Qt::NoItemFlags);
    return item;
}

QStandardItem *albumItem(const PhotosLibrary::Album &album)
{
    auto *item = new QStandardItem(album.title);
    item->setData(album.id, PhotosAlbumList::idRole);
    item->setData(album.count, PhotosAlbumList::countRole);
    item->setData(album.symbol, PhotosAlbumList::symbolRole);
    // Setting exactly these two takes away the editing and drag and drop that a QStandardItem
    // allows by default.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}

} // namespace

PhotosAlbumList::PhotosAlbumList(QWidget *parent) : QListView(parent), m_items(new QStandardItemModel(this))
{
    setObjectName(QStringLiteral("photosAlbumList"));
    setModel(m_items);
    setItemDelegate(new AlbumRowDelegate(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFrameShape(QFrame::NoFrame);
    setUniformItemSizes(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    // setModel gives the view its selection model, so this has to come after it; another setModel
    // would leave the connection on the old one.
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex &current) {
        if (m_refreshing || !current.isValid())
            return;
        const QString id = current.data(idRole).toString();
        if (!id.isEmpty())
            Q_EMIT albumChosen(id);
    });
}

void PhotosAlbumList::setAlbums(const QList<PhotosLibrary::Album> &albums)
{
    // Read before the items are cleared, since the current index goes with them.
    const QString chosen = currentIndex().data(idRole).toString();
    m_refreshing = true;
    m_items->clear();
    // The user's own albums wait here until the smart ones are in. Smart A, own B, smart C give
    // "Library", A, C, "My Albums", B: each group keeps its order.
    QList<PhotosLibrary::Album> mine;
    m_items->appendRow(headerItem(QStringLiteral("Library")));
    for (const PhotosLibrary::Album &album : albums) {
        if (album.isSmart)
            m_items->appendRow(albumItem(album));
        else
            mine.append(album);
    }
    if (!mine.isEmpty()) {
        m_items->appendRow(headerItem(QStringLiteral("My Albums")));
        for (const PhotosLibrary::Album &album : mine)
            m_items->appendRow(albumItem(album));
    }
    // `showChosen` turns the flag on and off by itself. Called any earlier, it would leave the
    // flag off for the rest of the rebuilding.
    m_refreshing = false;
    showChosen(chosen);
}

void PhotosAlbumList::showChosen(const QString &albumId)
{
    m_refreshing = true;
    const int row = rowOf(albumId);
    // When the album has no row, clearing the selection model drops the current index along with
    // the selection, so the next `setAlbums` finds no id to put back.
    if (row >= 0)
        setCurrentIndex(m_items->index(row, 0));
    else
        selectionModel()->clear();
    m_refreshing = false;
}

// Header items have no id and read as an empty one. Without the test for an empty `albumId`,
// looking for it would find the header in row 0.
int PhotosAlbumList::rowOf(const QString &albumId) const
{
    for (int row = 0; row < m_items->rowCount(); ++row)
        if (!albumId.isEmpty() && m_items->item(row)->data(idRole).toString() == albumId)
            return row;
    return -1;
}

QStringList PhotosAlbumList::rowTexts() const
{
    QStringList texts;
    for (int row = 0; row < m_items->rowCount(); ++row) {
        const QStandardItem *item = m_items->item(row);
        texts.append(item->data(headerRole).toBool() ? item->text()
                                                     : item->text() + QLatin1Char(' ') + item->data(countRole).toString());
    }
    return texts;
}
