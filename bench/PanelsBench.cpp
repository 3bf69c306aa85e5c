// The panels' drawing against plain Qt doing the same job in the same run: 200 picture tiles of
// 52 × 38 from 112 × 112 pictures, painted for the first time and again, against drawImage with
// smooth scaling into the same fitted rects; and one frame of a 266 × 900 peek of 50 painted rows
// sliding in over the canvas of a 24-megapixel picture, with the peek's cached shadow against a
// QGraphicsDropShadowEffect on the panel.
#include "canvas/CanvasScrollView.h"
#include "canvas/CanvasView.h"
#include "editor/status/EditorStatus.h"
#include "model/CanvasModel.h"
#include "panels/EdgeReveal.h"
#include "panels/palette/Palette.h"
#include "panels/smallviews/SelectableCard.h"
#include "panels/smallviews/Thumbnail.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QGraphicsDropShadowEffect>
#include <QPainter>
#include <QUuid>
#include <QWidget>

#include <memory>
#include <vector>

namespace {

constexpr int tiles = 200;
const QSize tile(52, 38);

std::vector<QImage> pictures()
{
    std::vector<QImage> made;
    for (int i = 0; i < tiles; ++i)
        made.push_back(BenchSupport::photo(112, 112, i));
    return made;
}

QRectF tileRect(int i)
{
    return QRectF(QPointF((i % 10) * (tile.width() + 4), (i / 10) * (tile.height() + 4)), QSizeF(tile));
}

QImage target(double ratio)
{
    QImage image(QSize(10 * 56, 20 * 42) * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    return image;
}

// Each iteration paints pictures the tiles have not seen (new copies, new cache keys).
void BM_ThumbnailsFirstPaint(benchmark::State &state)
{
    const double ratio = double(state.range(0));
    const std::vector<QImage> originals = pictures();
    QImage canvas = target(ratio);
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<QImage> fresh;
        for (const QImage &picture : originals)
            fresh.push_back(picture.copy());
        state.ResumeTiming();
        QPainter painter(&canvas);
        for (int i = 0; i < tiles; ++i)
            paintThumbnail(painter, tileRect(i), fresh[size_t(i)]);
    }
    state.counters["ratio"] = ratio;
}
BENCHMARK(BM_ThumbnailsFirstPaint)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The lists' usual case: the same pictures painted again.
void BM_ThumbnailsRepaint(benchmark::State &state)
{
    const double ratio = double(state.range(0));
    const std::vector<QImage> images = pictures();
    QImage canvas = target(ratio);
    {
        QPainter painter(&canvas);
        for (int i = 0; i < tiles; ++i)
            paintThumbnail(painter, tileRect(i), images[size_t(i)]);
    }
    for (auto _ : state) {
        QPainter painter(&canvas);
        for (int i = 0; i < tiles; ++i)
            paintThumbnail(painter, tileRect(i), images[size_t(i)]);
    }
    state.counters["ratio"] = ratio;
}
BENCHMARK(BM_ThumbnailsRepaint)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The floor: each picture drawn smoothly into its fitted rect, no pattern, no rounding.
void BM_ThumbnailsDrawImageFloor(benchmark::State &state)
{
    const double ratio = double(state.range(0));
    const std::vector<QImage> images = pictures();
    QImage canvas = target(ratio);
    for (auto _ : state) {
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        for (int i = 0; i < tiles; ++i) {
            const QRectF rect = tileRect(i);
            const QSizeF fitted = QSizeF(112, 112).scaled(rect.size(), Qt::KeepAspectRatio);
            painter.drawImage(QRectF(rect.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted),
                              images[size_t(i)]);
        }
    }
    state.counters["ratio"] = ratio;
}
BENCHMARK(BM_ThumbnailsDrawImageFloor)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// A panel of 50 rows like the layer list's.
class RowsPanel : public QWidget {
public:
    QSize sizeHint() const override { return QSize(266, 900); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Palette::window.resolve(palette()));
        for (int row = 0; row < 50; ++row) {
            const QRectF card(10, 6 + row * 44, width() - 20, 38);
            if (card.top() > height())
                break;
            paintSelectableCard(painter, card, row == 3, 12, palette());
            painter.setPen(palette().color(QPalette::WindowText));
            painter.drawText(card.adjusted(12, 0, 0, 0), Qt::AlignVCenter, QStringLiteral("Layer %1").arg(row + 1));
        }
    }
};

// The host window: the canvas of a 6000 × 4000 picture fitted in 1400 × 900, the left peek open.
struct SlideStage {
    std::unique_ptr<CanvasModel> model = std::make_unique<CanvasModel>(
        CanvasSnapshot::fromImages({TimedImage{BenchSupport::photo(6000, 4000, 3), 0.1}}, 0, true));
    EditorStatus status;
    QWidget window;
    CanvasScrollView *scroll = new CanvasScrollView(&window);
    CanvasView *canvas = new CanvasView(*model, status);
    std::unique_ptr<EdgeReveal> reveal;
    bool open = true;

    explicit SlideStage(bool effect)
    {
        window.resize(1400, 900);
        scroll->setGeometry(window.rect());
        scroll->setDocumentView(canvas);
        canvas->observeScrollFrame(scroll);
        window.show();
        canvas->fitToWindow(false);
        reveal = std::make_unique<EdgeReveal>(window, status, Edge::leading, 8,
                                              EdgeReveal::Binding{[this] { return open; }, [this](bool v) { open = v; }},
                                              [] { return new RowsPanel; });
        if (effect) {
            reveal->shadow()->setVisible(false);
            auto *shadow = new QGraphicsDropShadowEffect;
            shadow->setColor(QColor(0, 0, 0, 64));
            shadow->setBlurRadius(20);
            shadow->setOffset(0, 0);
            reveal->holder()->setGraphicsEffect(shadow);
        }
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
    ~SlideStage()
    {
        reveal.reset();
        delete scroll;
    }

    // One frame of the slide: the panel a few points further, and the window repainted.
    void frame(int step)
    {
        const int x = -266 + (step * 7) % 267;
        reveal->holder()->move(x, 0);
        if (reveal->shadow()->isVisible())
            reveal->shadow()->move(x - 15, -15);
        window.repaint();
    }
};

void slide(benchmark::State &state, bool effect)
{
    SlideStage stage(effect);
    int step = 0;
    stage.frame(step++);
    for (auto _ : state)
        stage.frame(step++);
}

void BM_PeekSlideFrameCachedShadow(benchmark::State &state)
{
    slide(state, false);
}
BENCHMARK(BM_PeekSlideFrameCachedShadow)->Unit(benchmark::kMillisecond);

void BM_PeekSlideFrameDropShadowEffect(benchmark::State &state)
{
    slide(state, true);
}
BENCHMARK(BM_PeekSlideFrameDropShadowEffect)->Unit(benchmark::kMillisecond);

} // namespace
