/*
 * Lays out the preview's content: a media area that shows one of four pages, and under it a bar
 * with caption, open button and close button. The model's signals all lead to refresh, which reads
 * the model afresh and picks the page, so the order in which they arrive does not matter. User
 * actions leave through the two callbacks given to the constructor. Colours take a separate path,
 * refreshColours, run once at construction and again when the palette or screen changes.
 */
#include "viewer/preview/PreviewView.h"

#include "panels/palette/LabelColors.h"
#include "panels/palette/Palette.h"
#include "panels/palette/Symbols.h"
#include "panels/palette/UiFonts.h"
#include "viewer/preview/PreviewCaption.h"
#include "viewer/preview/PreviewImageView.h"
#include "viewer/preview/PreviewModel.h"
#include "viewer/preview/PreviewPlayer.h"
#include "viewer/preview/PreviewSpinner.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int inset = 12;
constexpr int gap = 8;
constexpr int barHeight = 22;
constexpr int problemSymbolPoints = 30;

// A page of the media area with one view centred in it; `fill` gives it the page's whole width.
QWidget *centredPage(QWidget *content, QWidget *parent, bool fill = false)
{
    auto *page = new QWidget(parent);
    page->setFocusPolicy(Qt::NoFocus);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    // The equal stretches above and below share the spare height, which centres the content;
    // without `fill` the alignment also keeps it at its own width.
    layout->addStretch(1);
    if (fill)
        layout->addWidget(content);
    else
        layout->addWidget(content, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    return page;
}

} // namespace

// Model and callbacks may be missing: without a model the view shows the spinner, an empty caption
// and a disabled open button, and an empty callback makes its button do nothing.
PreviewView::PreviewView(PreviewModel *model, std::function<void()> open, std::function<void()> close, QWidget *parent)
    : QWidget(parent), m_model(model), m_open(std::move(open)), m_close(std::move(close))
{
    setFocusPolicy(Qt::NoFocus);
    setToolTip(tip);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(inset, inset, inset, inset);
    column->setSpacing(gap);

    auto *mediaArea = new QWidget(this);
    mediaArea->setFocusPolicy(Qt::NoFocus);
    m_media = new QStackedLayout(mediaArea);
    m_media->setContentsMargins(0, 0, 0, 0);
    m_player = new PreviewPlayer(mediaArea);
    m_image = new PreviewImageView(mediaArea);
    m_image->onDoubleClick = [this] {
        if (m_open)
            m_open();
    };

    // Made without a parent, like the spinner below: adding it to the layout in centredPage makes
    // the page its parent and owner.
    auto *problemStack = new QWidget;
    problemStack->setFocusPolicy(Qt::NoFocus);
    auto *problemColumn = new QVBoxLayout(problemStack);
    problemColumn->setContentsMargins(0, 0, 0, 0);
    problemColumn->setSpacing(6);
    m_problemSymbol = new QLabel(problemStack);
    m_problemSymbol->setAlignment(Qt::AlignCenter);
    m_problemText = new QLabel(problemStack);
    m_problemText->setAlignment(Qt::AlignCenter);
    m_problemText->setFont(uiFont(12));
    m_problemText->setWordWrap(true);
    problemColumn->addWidget(m_problemSymbol, 0, Qt::AlignHCenter);
    // The text wraps only where the area is too narrow for it.
    problemColumn->addWidget(m_problemText);
    // Given the full width because a word-wrapping label held to its own size hint would break its
    // lines early.
    m_problem = centredPage(problemStack, mediaArea, true);

    m_spinner = new PreviewSpinner;
    m_spinnerPage = centredPage(m_spinner, mediaArea);
    // Only the current page is visible, so the spinner's timer rests while another page is up.
    for (QWidget *page : std::initializer_list<QWidget *>{m_player, m_image, m_problem, m_spinnerPage})
        m_media->addWidget(page);
    column->addWidget(mediaArea, 1);

    auto *bar = new QWidget(this);
    bar->setFocusPolicy(Qt::NoFocus);
    bar->setFixedHeight(barHeight);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(gap);
    m_caption = new PreviewCaption(bar);
    // The caption takes the flexible room; the row's spacing keeps it off the button.
    row->addWidget(m_caption, 1);
    m_openButton = new QPushButton(QStringLiteral("Open in Kolvane"), bar);
    // With the focus on a button, Space would press it instead of reaching the panel, where it
    // closes the preview.
    m_openButton->setFocusPolicy(Qt::NoFocus);
    m_openButton->setAutoDefault(false);
    m_openButton->setFont(uiFont(11));
    m_openButton->setFixedHeight(barHeight);
    connect(m_openButton, &QPushButton::clicked, this, [this] {
        if (m_open)
            m_open();
    });
    m_closeButton = new QToolButton(bar);
    m_closeButton->setAutoRaise(true);
    m_closeButton->setFocusPolicy(Qt::NoFocus);
    m_closeButton->setIcon(symbolIcon(QStringLiteral("xmark")));
    m_closeButton->setIconSize(QSize(12, 12));
    m_closeButton->setFixedSize(barHeight, barHeight);
    m_closeButton->setToolTip(QStringLiteral("Close (Esc or Space)"));
    m_closeButton->setAccessibleName(QStringLiteral("Close"));
    m_closeButton->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    connect(m_closeButton, &QToolButton::clicked, this, [this] {
        if (m_close)
            m_close();
    });
    row->addWidget(m_openButton);
    row->addWidget(m_closeButton);
    column->addWidget(bar);

    if (model)
        for (auto signal : {&PreviewModel::indexChanged, &PreviewModel::imageChanged, &PreviewModel::pixelsChanged,
                            &PreviewModel::problemChanged, &PreviewModel::playerChanged})
            connect(model, signal, this, &PreviewView::refresh);
    // Both run once by hand, after the widgets they fill exist, because signals and change events
    // only report what changes later.
    refreshColours();
    refresh();
}

QWidget *PreviewView::shownMedia() const
{
    return m_media->currentWidget();
}

// The first match decides the page: player, picture, problem, then the spinner while there is
// nothing to show yet. A picture therefore hides a problem, but the problem still disables the
// open button, in line with PreviewPanel::openCurrent, which refuses to open then.
void PreviewView::refresh()
{
    PreviewModel *model = m_model;
    VideoPlayback *player = model ? model->player() : nullptr;
    // Passed on even when null, so that stepping from a video to a picture detaches the old
    // player. The model's image serves as poster only beside a player.
    m_player->setPlayer(player);
    m_player->setPoster(player && model ? model->image() : QImage());
    if (player) {
        m_media->setCurrentWidget(m_player);
    } else if (model && !model->image().isNull()) {
        m_image->setImage(model->image());
        m_media->setCurrentWidget(m_image);
    } else if (model && model->problem()) {
        m_problemText->setText(*model->problem());
        m_media->setCurrentWidget(m_problem);
    } else {
        m_media->setCurrentWidget(m_spinnerPage);
    }
    // Lets go of the previous file's picture once the model has none, also when another page is
    // showing.
    if (model && model->image().isNull())
        m_image->setImage(QImage());
    m_caption->setText(model ? model->caption() : QString());
    m_openButton->setEnabled(model && !model->problem());
}

void PreviewView::refreshColours()
{
    const QColor secondary = secondaryLabel(palette());
    const qreal ratio = devicePixelRatioF();
    // Sized in device pixels but drawn in points: at a ratio of 1.5 the 30-point symbol gets 45 ×
    // 45 pixels and stays sharp.
    QPixmap symbol(QSize(problemSymbolPoints, problemSymbolPoints) * ratio);
    symbol.setDevicePixelRatio(ratio);
    symbol.fill(Qt::transparent);
    {
        // The inner block ends the painter, so the drawing is finished before the label receives
        // the pixmap.
        QPainter painter(&symbol);
        paintSymbol(painter, QStringLiteral("questionmark.square.dashed"),
                    QRectF(0, 0, problemSymbolPoints, problemSymbolPoints), secondary);
    }
    m_problemSymbol->setPixmap(symbol);
    QPalette text = m_problemText->palette();
    text.setColor(QPalette::WindowText, secondary);
    // Set on the label alone; a palette set on this view would come back through changeEvent and
    // run this again.
    m_problemText->setPalette(text);
}

void PreviewView::changeEvent(QEvent *event)
{
    // A new palette outdates the colour painted into the symbol, a screen with another pixel ratio
    // its resolution.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ScreenChangeInternal)
        refreshColours();
    QWidget::changeEvent(event);
}

void PreviewView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The heads-up backdrop: the window colour, a little translucent, rounded, with a faint
    // outline; where the desktop does not blend the window (no compositor), opaque and square.
    const bool blended = window()->testAttribute(Qt::WA_TranslucentBackground);
    // The outline is 1 wide and centred on its path. Half a unit inwards, a 320-wide view has its
    // path from 0.5 to 319.5 and the stroke fills whole units from 0 to 320 instead of being cut
    // at the edge.
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    const double radius = blended ? cornerRadius : 0;
    shape.addRoundedRect(bounds, radius, radius);
    QColor fill = Palette::window.resolve(palette());
    if (blended)
        fill.setAlphaF(0.9);
    painter.fillPath(shape, fill);
    QColor outline = palette().color(QPalette::WindowText);
    outline.setAlphaF(0.12);
    painter.setPen(QPen(outline, 1));
    painter.drawPath(shape);
}
