// The adjust card's preview on a 6000 × 4000 layer: one slider step of Brightness & Contrast,
// Hue Shift and Blur (radius 6 and 100), from the card's slider through adjust(…, false) to the
// painted canvas, against libvips' linear and gaussblur on the same pixels in the same run (its
// command-line tool on its own format, a plain copy subtracted). Also one pointer update from
// the status to the painted status strip, against a bare QLabel::setText and repaint.
#include "CanvasViewport.h"

#include "controls/ValueSlider.h"
#include "panels/AdjustCard.h"
#include "panels/StatusStrip.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QLabel>

namespace {

constexpr int W = 6000, H = 4000;

const QImage &picture()
{
    static const QImage image = BenchSupport::photo(W, H, 7);
    return image;
}

// The card over a window showing the whole picture; its adjust previews as the window does and
// the canvas is painted before the step counts as done.
struct CardStage {
    CanvasViewport viewport{std::make_unique<CanvasModel>(CanvasSnapshot::fromImages({TimedImage{picture(), 0.1}}, 0)),
                            0.25, false};
    std::unique_ptr<AdjustCard> card;

    explicit CardStage(Adjustment::Kind kind)
    {
        viewport.status.setFilterKind(kind);
        viewport.status.setAdjusting(true);
        card = std::make_unique<AdjustCard>(viewport.status, *viewport.model, *ToolSettings::shared(),
                                            [this](const std::optional<Adjustment> &adjustment, bool final) {
                                                if (!final)
                                                    viewport.model->previewAdjustment(adjustment);
                                            });
        QCoreApplication::processEvents();
    }
    ~CardStage()
    {
        card.reset();
        viewport.model->previewAdjustment(std::nullopt);
    }
};

// Slider positions (of 10000) that give the two values the steps go between.
int position(double value, const Adjustment::Param &param)
{
    return int(std::lround((value - param.lower) / (param.upper - param.lower) * 10000));
}

void previewSteps(benchmark::State &state, Adjustment::Kind kind, double a, double b)
{
    CardStage stage(kind);
    ValueSlider *slider = stage.card->sliders().value(0);
    const Adjustment::Param &param = params(kind).first();
    bool flip = false;
    for (auto _ : state) {
        slider->setValue(position(flip ? a : b, param));
        stage.viewport.repaint(stage.viewport.visible());
        flip = !flip;
    }
}

void BM_PreviewBrightness(benchmark::State &state)
{
    previewSteps(state, Adjustment::Kind::tone, 10, 11);
}
BENCHMARK(BM_PreviewBrightness)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void BM_PreviewHueShift(benchmark::State &state)
{
    previewSteps(state, Adjustment::Kind::hue, 30, 31);
}
BENCHMARK(BM_PreviewHueShift)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void BM_PreviewBlur(benchmark::State &state)
{
    const double radius = double(state.range(0));
    previewSteps(state, Adjustment::Kind::blur, radius, radius - 1);
}
BENCHMARK(BM_PreviewBlur)->Arg(6)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(6);

// libvips on the same pixels: its own format written once, a copy's time taken off.
const QString &vipsPicture()
{
    static const QString file = [] {
        const QString png = BenchSupport::scratchFile(QStringLiteral("adjust-card.png"));
        const QString v = BenchSupport::scratchFile(QStringLiteral("adjust-card.v"));
        picture().convertToFormat(QImage::Format_ARGB32).save(png);
        BenchSupport::toolSeconds(QStringLiteral("vips"), {QStringLiteral("copy"), png, v});
        return v;
    }();
    return file;
}

void vips(benchmark::State &state, const QStringList &operation)
{
    const QString out = BenchSupport::scratchFile(QStringLiteral("adjust-card-out.v"));
    for (auto _ : state) {
        const double op = BenchSupport::toolSeconds(
            QStringLiteral("vips"), QStringList{operation.first(), vipsPicture(), out} + operation.mid(1));
        const double copy = BenchSupport::toolSeconds(QStringLiteral("vips"), {QStringLiteral("copy"), vipsPicture(), out});
        state.SetIterationTime(std::max(1e-6, op - copy));
    }
}

void BM_VipsLinear(benchmark::State &state)
{
    vips(state, {QStringLiteral("linear"), QStringLiteral("1.1"), QStringLiteral("10")});
}
BENCHMARK(BM_VipsLinear)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_VipsGaussblur(benchmark::State &state)
{
    vips(state, {QStringLiteral("gaussblur"), QString::number(state.range(0))});
}
BENCHMARK(BM_VipsGaussblur)->Arg(6)->Arg(100)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// One pointer move: the status announces it, the strip sets the one text that changed and is
// painted.
void BM_StripPointerUpdate(benchmark::State &state)
{
    auto model = CanvasModel::blank(6000, 4000, QColor(Qt::white));
    EditorStatus status;
    StatusStrip strip(*ToolSettings::shared(), *model, status, EditorActions{});
    strip.resize(1100, StatusStrip::stripHeight);
    strip.show();
    QCoreApplication::processEvents();
    double x = 100;
    for (auto _ : state) {
        status.setCursor(QPointF(x, 200.5));
        strip.repaint();
        x = x > 5000 ? 100 : x + 1;
    }
}
BENCHMARK(BM_StripPointerUpdate)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_BareLabelSetText(benchmark::State &state)
{
    QLabel label;
    label.resize(200, 32);
    label.show();
    QCoreApplication::processEvents();
    int x = 100;
    for (auto _ : state) {
        label.setText(QStringLiteral("%1, 200").arg(x));
        label.repaint();
        x = x > 5000 ? 100 : x + 1;
    }
}
BENCHMARK(BM_BareLabelSetText)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
