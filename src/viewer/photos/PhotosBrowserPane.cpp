/*
 * Lays out the album list beside the photo grid and its bottom bar, and ties both to the model.
 * What the user does goes to the model, and the model's signals then bring list, grid, slider,
 * count and Open button into line, so the views take their state from the model and not from each
 * other. Thumbnails and facts are asked for as the grid requests them, and PhotoThumb paints the
 * cells. A reveal waits in `m_scrollWanted` until the grid is visible and has a height. The pane
 * keeps a plain reference to the model, which therefore has to outlive it.
 */
#include "viewer/photos/PhotosBrowserPane.h"

#include "controls/ValueSlider.h"
#include "objects/ToolSettings.h"
#include "panels/palette/LabelColors.h"
#include "panels/palette/Palette.h"
#include "panels/palette/Symbols.h"
#include "panels/palette/UiFonts.h"
#include "platform/Dispatch.h"
#include "platform/photos/PhotoLibrary.h"
#include "platform/photos/picker/PhotoGridView.h"
#include "viewer/photos/PhotoCellMenu.h"
#include "viewer/photos/PhotoThumb.h"
#include "viewer/photos/PhotosAlbumList.h"
#include "viewer/photos/PhotosLibraryOpen.h"

#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr int sidebarMinimum = 180;
constexpr int sidebarMaximum = 320;
constexpr int sidebarIdeal = 220;
constexpr int mainMinimum = 420;
constexpr int gridPadding = 6;
constexpr double widestColumn = 1.5;

// `refreshColours` finds these lines by their object name and colours them through the Window
// role, which shows because the background is filled.
QFrame *divider()
{
    auto *line = new QFrame;
    line->setObjectName(QStringLiteral("divider"));
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    return line;
}

} // namespace

// Only exactly one is singular: 0 gives "0 items", 1 "1 item", 2 "2 items".
QString PhotosBrowserPane::countText(qsizetype count)
{
    return count == 1 ? QStringLiteral("1 item") : QString::number(count) + QStringLiteral(" items");
}

PhotosBrowserPane::PhotosBrowserPane(PhotosBrowserModel &model, QWidget *parent)
    : QWidget(parent), m_model(model), m_facts(new PhotoThumbFactsCache(this)),
      m_scaled(std::make_unique<PhotoThumb::ScaledCache>())
{
    setObjectName(QStringLiteral("photosBrowser"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_splitter = new QSplitter(Qt::Horizontal);
    // With this and the minimum widths neither side can be dragged shut.
    m_splitter->setChildrenCollapsible(false);
    m_splitter->setHandleWidth(1);
    layout->addWidget(m_splitter);

    m_albums = new PhotosAlbumList;
    m_albums->setMinimumWidth(sidebarMinimum);
    m_albums->setMaximumWidth(sidebarMaximum);
    m_splitter->addWidget(m_albums);

    auto *main = new QWidget;
    main->setObjectName(QStringLiteral("photosMainColumn"));
    main->setMinimumWidth(mainMinimum);
    auto *column = new QVBoxLayout(main);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_grid = new PhotoGridView(model.images());
    m_grid->setFrameShape(QFrame::NoFrame);
    m_grid->setAdaptiveLayout(gridPadding, widestColumn);
    m_grid->setCellSide(int(std::lround(model.thumbSize())));
    m_grid->setSingleSelection(true);
    m_grid->setContextMenuPolicy(Qt::CustomContextMenu);
    // The viewport's resizes are needed twice: to stretch the label for an empty album and to
    // carry out a scroll that had to wait.
    m_grid->viewport()->installEventFilter(this);
    column->addWidget(m_grid, 1);
    // A child of the viewport and in no layout, so its geometry is set by hand whenever the
    // viewport or the pictures change.
    m_empty = new QLabel(QStringLiteral("No pictures in this album"), m_grid->viewport());
    m_empty->setObjectName(QStringLiteral("emptyAlbum"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setFont(uiFont(13));
    column->addWidget(divider());

    auto *bar = new QWidget;
    bar->setObjectName(QStringLiteral("photosBottomBar"));
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(10, 7, 10, 7);
    row->setSpacing(12);
    m_count = new QLabel;
    m_count->setObjectName(QStringLiteral("photosCount"));
    m_hint = new QLabel(QString::fromUtf8(hint));
    m_hint->setObjectName(QStringLiteral("photosHint"));
    for (QLabel *label : {m_count, m_hint}) {
        label->setFont(uiFont(11));
        row->addWidget(label);
    }
    row->addStretch(1);
    m_gridSymbol = new QLabel;
    m_gridSymbol->setObjectName(QStringLiteral("thumbSizeSymbol"));
    row->addWidget(m_gridSymbol);
    m_slider = new ValueSlider(80, 260);
    m_slider->setObjectName(QStringLiteral("thumbSizeSlider"));
    m_slider->setFixedWidth(110);
    // Set before `valueEdited` is connected, so showing the stored size cannot write it back to
    // the settings.
    m_slider->setDoubleValue(model.thumbSize());
    row->addWidget(m_slider);
    m_open = new QPushButton(QStringLiteral("Open"));
    m_open->setObjectName(QStringLiteral("photosOpen"));
    m_open->setDefault(true);
    // A click on the button leaves the keyboard focus where it was, for instance in the grid.
    m_open->setFocusPolicy(Qt::NoFocus);
    row->addWidget(m_open);
    column->addWidget(bar);

    m_splitter->addWidget(main);
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);
    // The two widths add up to 980 and give the proportion of the first layout. As only the second
    // part stretches, the main column takes the width a larger window adds.
    m_splitter->setSizes({sidebarIdeal, 980 - sidebarIdeal});

    // The cells: thumbnails asked through the model at its size of the moment, facts read as
    // cells come into view, painted by PhotoThumb.
    m_grid->setThumbnailRequester([this](const QString &assetId, std::function<void(const QImage &, bool)> handler) {
        // Asking along with each thumbnail is cheap: `want` drops an id that is known or on its
        // way, and gathers the others into one read.
        m_facts->want(assetId);
        return m_model.requestThumbnail(assetId, m_model.thumbSize(), std::move(handler));
    });
    m_grid->setIndexedCellPainter(
        [this](QPainter &painter, const QRect &cell, const QImage &thumbnail, bool selected, qsizetype index) {
            // `find` gives null until the facts are in, and the cell is then painted without
            // badges. Its pointer is used up within this call, before the facts can change.
            PhotoThumb::paint(painter, cell, thumbnail, selected, m_facts->find(m_grid->assets().at(index)),
                             QGuiApplication::palette(), m_scaled.get());
        });
    // The signal does not say which photos were read, so the whole viewport is painted again.
    connect(m_facts, &PhotoThumbFactsCache::arrived, m_grid->viewport(), qOverload<>(&QWidget::update));
    // Screen readers read each cell as its photo's name and the date it was taken.
    m_grid->setCellDescriber([](const QString &assetId) {
        const std::optional<PhotoAsset> asset = PhotoLibrary::shared().fetchAsset(assetId);
        if (!asset)
            return QString();
        // Only the last suffix goes: "beach.edit.jpg" is read as "beach.edit". A photo without a
        // creation date is read with the date it was added.
        const QString name = QFileInfo(asset->originalName).completeBaseName();
        const QDateTime date = asset->creationDate.value_or(asset->addedDate).toLocalTime();
        const QLocale locale;
        return name + QStringLiteral(", ") + locale.toString(date.date(), QLocale::LongFormat) + QLatin1Char(' ') +
               locale.toString(date.time(), QLocale::ShortFormat);
    });

    // The model to the views.
    connect(&model, &PhotosBrowserModel::albumsChanged, this, [this] {
        m_albums->setAlbums(m_model.albums());
        // The list puts back the row it had itself. On the first filling it had none, so the
        // model's album has to be shown explicitly.
        m_albums->showChosen(m_model.album());
    });
    connect(&model, &PhotosBrowserModel::albumChanged, this, [this] { m_albums->showChosen(m_model.album()); });
    connect(&model, &PhotosBrowserModel::picturesChanged, this, &PhotosBrowserPane::picturesChanged);
    connect(&model, &PhotosBrowserModel::selectedChanged, this, &PhotosBrowserPane::selectionToGrid);
    connect(&model, &PhotosBrowserModel::revealIndexChanged, this, &PhotosBrowserPane::scrollToReveal);
    connect(&model, &PhotosBrowserModel::thumbSizeChanged, this, [this] {
        // Whoever changes the size, cells and slider follow from here. The model keeps the size as
        // a double, while the cells get whole points: 130.6 gives 131.
        m_grid->resizeCells(int(std::lround(m_model.thumbSize())));
        m_slider->setDoubleValue(m_model.thumbSize());
    });

    // The user's choices to the model.
    connect(m_albums, &PhotosAlbumList::albumChosen, &model, &PhotosBrowserModel::setAlbum);
    connect(m_grid, &PhotoGridView::selectionChanged, this, [this] {
        const QStringList ids = m_grid->selectedIdentifiers();
        // An empty grid selection is not passed on, so the model keeps its photo when the grid
        // merely has no cell for it.
        if (!ids.isEmpty())
            m_model.setSelected(ids.first());
    });
    connect(m_grid, &PhotoGridView::activated, this, [this](qsizetype index) {
        const QString asset = m_grid->assets().at(index);
        if (asset.isEmpty())
            return;
        // The model hears of the photo first, so the selection and the Open button agree with what
        // is being opened.
        m_model.setSelected(asset);
        PhotosLibrary::open(asset, m_model.album());
    });
    connect(m_grid, &QWidget::customContextMenuRequested, this, &PhotosBrowserPane::showCellMenu);
    connect(m_slider, &ValueSlider::valueEdited, &model, &PhotosBrowserModel::setThumbSize);
    connect(m_open, &QPushButton::clicked, &model, &PhotosBrowserModel::openSelected);
    connect(ToolSettings::shared(), &ToolSettings::includeVideosChanged, this, &PhotosBrowserPane::includeVideosChanged);

    // The model was made earlier and may have loaded or been given an album before the connections
    // above existed, so its present state is taken over by hand.
    m_albums->setAlbums(model.albums());
    m_albums->showChosen(model.album());
    picturesChanged();
    refreshColours();
}

PhotosBrowserPane::~PhotosBrowserPane() = default;

void PhotosBrowserPane::picturesChanged()
{
    const PhotoFetchResult &pictures = m_model.pictures();
    // Cleared before the grid gets the new pictures: the facts may have changed with them, and
    // clearing later would also drop the ids the grid asks for meanwhile.
    m_facts->clear();
    // Another album starts from the top with no cell of the last; the same one fetched again
    // keeps its place.
    if (m_model.album() != m_shownAlbum) {
        m_shownAlbum = m_model.album();
        m_grid->setAssets(pictures);
    } else {
        m_grid->refreshAssets(pictures);
    }
    m_count->setText(countText(pictures.count()));
    m_empty->setVisible(pictures.isEmpty());
    m_empty->setGeometry(m_grid->viewport()->rect());
    // The grid selects by position, and the same photo may have moved: one picture added ahead of
    // it takes it from 4 to 5.
    selectionToGrid();
}

void PhotosBrowserPane::selectionToGrid()
{
    const std::optional<QString> &selected = m_model.selected();
    // Stays -1 when nothing is selected or the photo is not among the pictures shown; both clear
    // the grid's selection.
    const qsizetype index = selected ? m_model.pictures().indexOf(*selected) : -1;
    {
        // Keeps the grid's `selectionChanged` from coming back to the model as a choice of the
        // user. The braces end the silence right after the call.
        const QSignalBlocker quiet(m_grid);
        m_grid->setSelectedIndexes(index >= 0 ? QList<qsizetype>{index} : QList<qsizetype>{});
    }
    // Follows the model and not the grid: a selected photo that is not in the album shown can
    // still be opened.
    m_open->setEnabled(selected.has_value());
}

void PhotosBrowserPane::scrollToReveal()
{
    // A newer reveal replaces one still waiting, and one without an index cancels it; a timer
    // already started then finds nothing to do.
    m_scrollWanted = m_model.revealIndex();
    if (!m_scrollWanted)
        return;
    // On the next turn, once the grid has taken in what came with the reveal.
    QTimer::singleShot(0, this, &PhotosBrowserPane::applyScroll);
}

void PhotosBrowserPane::applyScroll()
{
    if (!m_scrollWanted)
        return;
    if (!m_grid->isVisible() || m_grid->viewport()->height() <= 0)
        return;  // the viewport's first resize scrolls
    // Takes the index out, so that later resizes do not pull the grid back to the photo. The
    // return above leaves it in place for another try.
    m_grid->scrollToCentre(*std::exchange(m_scrollWanted, std::nullopt));
}

bool PhotosBrowserPane::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_grid->viewport() && event->type() == QEvent::Resize) {
        m_empty->setGeometry(m_grid->viewport()->rect());
        // A filter sees the event before the viewport handles it, so the scroll waits for the next
        // turn, when the new size is in force.
        if (m_scrollWanted)
            QTimer::singleShot(0, this, &PhotosBrowserPane::applyScroll);
    }
    return QWidget::eventFilter(watched, event);
}

void PhotosBrowserPane::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Noted at the first showing, as the value `includeVideosChanged` compares with.
    if (!m_includeVideos)
        m_includeVideos = ToolSettings::shared()->includeVideos();
    if (!m_shownOnce) {
        m_shownOnce = true;
        // A reveal made before the pane was connected sent its signal to nobody here, so the first
        // showing looks for its index itself.
        if (m_model.revealIndex())
            scrollToReveal();
    }
}

void PhotosBrowserPane::includeVideosChanged()
{
    const bool now = ToolSettings::shared()->includeVideos();
    // Before the first showing there is no noted value to compare with, and a notice that brings
    // the same value needs no reload.
    if (!isVisible() || !m_includeVideos || now == *m_includeVideos)
        return;
    m_includeVideos = now;
    // The load starts in a later call on the main thread; the weak pointer covers a model that is
    // gone by then.
    Dispatch::toMain([model = QPointer<PhotosBrowserModel>(&m_model)] {
        if (model)
            model->loadAlbums();
    });
}

void PhotosBrowserPane::showCellMenu(QPoint point)
{
    const qsizetype index = m_grid->indexAt(point);
    const QString asset = m_grid->assets().at(index);
    if (index < 0 || asset.isEmpty())
        return;
    QMenu *menu = PhotoCellMenu::build(asset, window());
    // `popup` returns at once while the menu is still open, so the menu has to live on the heap
    // and delete itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(m_grid->viewport()->mapToGlobal(point));
}

void PhotosBrowserPane::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The colours are set on child widgets and not on the pane itself, so this does not set itself
    // off again.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
        refreshColours();
}

void PhotosBrowserPane::refreshColours()
{
    // Every colour is worked out from the application's palette, not from the widgets' own, which
    // already carry the colours of the last call.
    const QPalette base = QGuiApplication::palette();
    const QColor secondary = secondaryLabel(base);
    for (QLabel *label : {m_count, m_hint, m_empty}) {
        QPalette text = label->palette();
        text.setColor(QPalette::WindowText, secondary);
        label->setPalette(text);
    }
    const qreal ratio = devicePixelRatioF();
    // Made in device pixels, 32 x 32 at a ratio of 2, and painted in logical units from 0 to 16.
    // It has to be filled first, as a new pixmap's contents are undefined.
    QPixmap symbol(QSize(16, 16) * ratio);
    symbol.setDevicePixelRatio(ratio);
    symbol.fill(Qt::transparent);
    {
        // The block ends the painter before the pixmap is handed to the label.
        QPainter painter(&symbol);
        paintSymbol(painter, QStringLiteral("square.grid.3x3"), QRectF(0, 0, 16, 16), secondary);
    }
    m_gridSymbol->setPixmap(symbol);
    for (QWidget *line : findChildren<QFrame *>(QStringLiteral("divider"))) {
        QPalette lines = line->palette();
        lines.setColor(QPalette::Window, Palette::border.resolve(base));
        line->setPalette(lines);
    }
    // The viewport is a scroll area's own widget, so its background is set on its palette, through
    // the Base role.
    QPalette gridColours = m_grid->viewport()->palette();
    gridColours.setColor(QPalette::Base, Palette::card.resolve(base));
    m_grid->viewport()->setPalette(gridColours);
    QPalette handle = m_splitter->palette();
    handle.setColor(QPalette::Window, Palette::border.resolve(base));
    m_splitter->setPalette(handle);
}
