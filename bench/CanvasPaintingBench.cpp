// The painting gestures on a 6000 × 4000 picture against their floors in the same run: a
// 2000-point brush drag (time and repainted area per event); the commit of a size-400 stroke
// through an antialiased selection against ImageMagick drawing the same polyline; the press of
// each painting tool (time and bytes allocated), and the blur brush's press to its first frame,
// against one copy of the layer; an airbrush tick at size 400 against ImageMagick drawing the
// same 4000 points; an eyedropper drag of 200 events against 200 plain QSaveFile writes of the
// settings file; an eraser drag at zoom 0.15 against `vips resize` to the reduced copy's size.
#include "canvas/CanvasScrollView.h"
#include "canvas/CanvasView.h"
#include "canvas/CenteringClipView.h"
#include "editor/status/EditorStatus.h"
#include "model/CanvasModel.h"
#include "objects/ToolSettings.h"
#include "platform/DefaultsStore.h"
#include "platform/UndoManager.h"

#include "BenchSupport.h"
#include "CanvasViewport.h"
#include "PaintArea.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUuid>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <numbers>

#include <sys/stat.h>

// ---- Bytes requested from the allocator while counting (the whole binary's malloc) ----------
namespace {
std::atomic<bool> counting{false};
std::atomic<long long> countedBytes{0};
} // namespace

extern "C" {
void *__libc_malloc(size_t size);
void *__libc_calloc(size_t count, size_t size);
void *__libc_realloc(void *pointer, size_t size);
void __libc_free(void *pointer);

void *malloc(size_t size) noexcept
{
    if (counting.load(std::memory_order_relaxed))
        countedBytes.fetch_add(static_cast<long long>(size), std::memory_order_relaxed);
    return __libc_malloc(size);
}
void *calloc(size_t count, size_t size) noexcept
{
    if (counting.load(std::memory_order_relaxed))
        countedBytes.fetch_add(static_cast<long long>(count * size), std::memory_order_relaxed);
    return __libc_calloc(count, size);
}
void *realloc(void *pointer, size_t size) noexcept
{
    if (counting.load(std::memory_order_relaxed))
        countedBytes.fetch_add(static_cast<long long>(size), std::memory_order_relaxed);
    return __libc_realloc(pointer, size);
}
void free(void *pointer) noexcept
{
    __libc_free(pointer);
}
}

// The benchmark's own key to the view's state fields (the tests have theirs).
struct CanvasViewProbe {
    static std::optional<DrawSpec> &pending(CanvasView &v) { return v.m_pending; }
    static QPointF &sprayPoint(CanvasView &v) { return v.m_sprayPoint; }
    static void stopAnts(CanvasView &v) { v.m_antsTimer->stop(); }
    static int screenCopyRenders(CanvasView &v) { return v.m_screenCopyRenders; }
};

namespace {

constexpr int width = 6000;
constexpr int height = 4000;

const QImage &photo()
{
    static const QImage picture = BenchSupport::photo(width, height, 3);
    return picture;
}

// Counts the bytes requested while it lives.
class AllocationCount {
public:
    AllocationCount()
    {
        countedBytes = 0;
        counting = true;
    }
    ~AllocationCount() { counting = false; }
    long long bytes() const { return countedBytes.load(); }
};


std::unique_ptr<CanvasModel> onePhotoLayer()
{
    auto model = CanvasModel::blank(width, height);
    model->layers.clear();
    model->layers.push_back(Layer::fromImage(QUuid::createUuid(), QStringLiteral("Photo"), photo(), width, height,
                                             QPointF(0, 0), 1, true, {}, false));
    model->setActiveIndex(0);
    return model;
}

// The one-layer photo in the 1920 × 1080 window.
struct Viewport : CanvasViewport {
    explicit Viewport(double zoom) : CanvasViewport(onePhotoLayer(), zoom, false) {}
};

void useTool(Tool tool, double size)
{
    ToolSettings &settings = *ToolSettings::shared();
    settings.setTool(tool);
    settings.setSize(size);
    settings.setPrimary(QColor(200, 60, 30));
    settings.setAntialias(true);
    settings.setTolerance(20);
}

// A zigzag of `count` points about `centre`, `step` apart along x.
QList<QPointF> zigzag(QPointF centre, int count, double step, double amplitude)
{
    QList<QPointF> points;
    for (int i = 0; i < count; ++i)
        points.append(centre + QPointF((i - count / 2) * step, amplitude * std::sin(i / 40.0)));
    return points;
}

// ---- A 2000-point brush drag -----------------------------------------------------------------

// One iteration is one drag event with the repaint it causes. Counters: the handling alone
// and the area repainted per event, as a share of the viewport.
void BM_BrushDragEvent(benchmark::State &state)
{
    const double zoom = state.range(0) / 100.0;
    useTool(Tool::brush, 20);
    Viewport viewport(zoom);
    CanvasViewProbe::stopAnts(*viewport.canvas);
    const QList<QPointF> points = zigzag(viewport.middle(), 2001, 0.4 / zoom, 200 / zoom);
    viewport.press(points.first());
    QCoreApplication::processEvents();
    PaintArea painted;
    viewport.canvas->installEventFilter(&painted);
    qint64 handling = 0;
    int i = 1;
    QElapsedTimer timer;
    for (auto _ : state) {
        timer.start();
        viewport.drag(points[i++]);
        handling += timer.nsecsElapsed();
        QCoreApplication::processEvents();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
    viewport.canvas->removeEventFilter(&painted);
    viewport.release(points.last());
    const QRect visible = viewport.canvas->visibleRegion().boundingRect();
    state.counters["zoom"] = zoom;
    state.counters["handling_us"] = double(handling) / 1e3 / double(state.iterations());
    state.counters["area_share"] =
        double(painted.area) / double(state.iterations()) / (double(visible.width()) * visible.height());
}
BENCHMARK(BM_BrushDragEvent)->Arg(100)->Arg(15)->Iterations(2000)->UseManualTime()->Unit(benchmark::kMicrosecond);

// ---- The commit of a size-400 stroke through an antialiased selection ----------------------

QList<QPointF> commitPolyline()
{
    QList<QPointF> points;
    for (int i = 0; i <= 20; ++i)
        points.append(QPointF(400 + i * 260, i % 2 ? 1000 : 3000));
    return points;
}

DrawSpec commitSpec()
{
    QPainterPath path;
    const QList<QPointF> points = commitPolyline();
    path.moveTo(points.first());
    for (qsizetype i = 1; i < points.size(); ++i)
        path.lineTo(points[i]);
    return DrawSpec{.path = path, .stroke = QColor(200, 60, 30), .lineWidth = 400, .antialias = true,
                    .lineCap = Qt::RoundCap, .lineJoin = Qt::RoundJoin};
}

// Arg 1: the whole commit (bake, paint, undo step, thumbnails); 0: the painting alone.
void BM_CommitThroughSelection(benchmark::State &state)
{
    const bool whole = state.range(0) != 0;
    Viewport viewport(0.15);
    CanvasModel &model = *viewport.model;
    QPainterPath ellipse;
    ellipse.addEllipse(QRectF(300, 300, 5400, 3400));
    model.selection = Selection::fromPath(ellipse, true, width, height);
    CanvasViewProbe::stopAnts(*viewport.canvas);
    const DrawSpec spec = commitSpec();
    for (auto _ : state) {
        if (whole) {
            const CanvasSnapshot before = model.snapshot();
            CanvasViewProbe::pending(*viewport.canvas) = spec;
            viewport.canvas->commitStroke(before, QStringLiteral("Brush"));
        } else {
            viewport.canvas->paintPending(model.activeLayer(), std::nullopt, spec);
        }
    }
}
BENCHMARK(BM_CommitThroughSelection)->Arg(1)->Arg(0)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

double magickDrawSeconds(const QStringList &draw)
{
    return BenchSupport::magickDrawSeconds(BenchSupport::magickCopy(photo(), QStringLiteral("painting-photo")), draw);
}

void BM_MagickPolyline(benchmark::State &state)
{
    if (QStandardPaths::findExecutable(QStringLiteral("convert")).isEmpty())
        return state.SkipWithError("ImageMagick is not installed");
    QStringList points;
    for (const QPointF &p : commitPolyline())
        points << QStringLiteral("%1,%2").arg(p.x()).arg(height - p.y());
    const QStringList draw = {QStringLiteral("-stroke"), QStringLiteral("#C83C1E"), QStringLiteral("-strokewidth"),
                              QStringLiteral("400"), QStringLiteral("-fill"), QStringLiteral("none"),
                              QStringLiteral("-draw"),
                              QStringLiteral("stroke-linecap round stroke-linejoin round polyline ")
                                  + points.join(QLatin1Char(' '))};
    for (auto _ : state)
        state.SetIterationTime(magickDrawSeconds(draw));
}
BENCHMARK(BM_MagickPolyline)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// ---- The press of each painting tool ---------------------------------------------------------

const Tool pressTools[] = {Tool::pencil, Tool::brush,    Tool::highlighter, Tool::blur,       Tool::eraser,
                           Tool::spray,  Tool::fill,     Tool::magicWand,   Tool::eyedropper, Tool::cutout};

// The press, then one drag event: time and bytes requested by each, with the picture fresh
// for every round.
void BM_ToolPress(benchmark::State &state)
{
    const Tool tool = pressTools[state.range(0)];
    useTool(tool, 24);
    long long pressBytes = 0;
    long long dragBytes = 0;
    double dragSeconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto viewport = std::make_unique<Viewport>(0.25);
        const QPointF p = viewport->middle();
        state.ResumeTiming();
        {
            AllocationCount count;
            viewport->press(p);
            pressBytes += count.bytes();
        }
        state.PauseTiming();
        {
            QElapsedTimer timer;
            timer.start();
            AllocationCount count;
            viewport->drag(p + QPointF(30, 10));
            dragBytes += count.bytes();
            dragSeconds += double(timer.nsecsElapsed()) / 1e9;
        }
        viewport->release(p + QPointF(30, 10));
        viewport.reset();
        state.ResumeTiming();
    }
    const double n = double(state.iterations());
    const double layer = double(width) * height * 4;
    state.SetLabel(rawValue(tool).toStdString());
    state.counters["press_layers"] = double(pressBytes) / n / layer;
    state.counters["drag_layers"] = double(dragBytes) / n / layer;
    state.counters["drag_ms"] = dragSeconds / n * 1e3;
}
BENCHMARK(BM_ToolPress)->DenseRange(0, 9)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// The blur brush's press with the frame that shows its first dab (the blur made under it), at
// a strength of 8 (the sampled kernel, made tile by tile) and 20 (the recursive filter, made
// whole at the first need); the brush's (argument 0) for the frame's own cost; against one copy
// of the layer below.
void BM_BlurPressToFirstFrame(benchmark::State &state)
{
    useTool(state.range(0) ? Tool::blur : Tool::brush, 24);
    const double strength = ToolSettings::shared()->blurStrength();
    if (state.range(0))
        ToolSettings::shared()->setBlurStrength(double(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        auto viewport = std::make_unique<Viewport>(0.25);
        const QPointF p = viewport->middle();
        const QRect shown = viewport->visible();
        state.ResumeTiming();
        viewport->press(p);
        viewport->repaint(shown);
        state.PauseTiming();
        viewport->release(p);
        viewport.reset();
        state.ResumeTiming();
    }
    ToolSettings::shared()->setBlurStrength(strength);
    state.counters["strength"] = double(state.range(0));
}
BENCHMARK(BM_BlurPressToFirstFrame)->Arg(0)->Arg(8)->Arg(20)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor: one copy of the layer.
void BM_LayerCopy(benchmark::State &state)
{
    long long bytes = 0;
    for (auto _ : state) {
        AllocationCount count;
        QImage copy = photo().copy();
        benchmark::DoNotOptimize(copy.bits());
        bytes += count.bytes();
    }
    state.counters["layers"] = double(bytes) / double(state.iterations()) / (double(width) * height * 4);
}
BENCHMARK(BM_LayerCopy)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- An airbrush tick at size 400 -----------------------------------------------------------

void BM_AirbrushTick(benchmark::State &state)
{
    useTool(Tool::spray, 400);
    Viewport viewport(0.25);
    const QPointF p = viewport.middle();
    viewport.press(p);  // the first dab (and the layer's one copy) outside the timing
    for (auto _ : state)
        viewport.canvas->sprayDab();
    viewport.release(p);
    state.counters["dots"] = CanvasView::sprayShape(400).dots;
}
BENCHMARK(BM_AirbrushTick)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MagickPoints(benchmark::State &state)
{
    if (QStandardPaths::findExecutable(QStringLiteral("convert")).isEmpty())
        return state.SkipWithError("ImageMagick is not installed");
    QRandomGenerator rng(11);
    QStringList points;
    for (int i = 0; i < 4000; ++i) {
        const double a = rng.bounded(2 * std::numbers::pi);
        const double d = std::sqrt(rng.generateDouble()) * 200;
        points << QStringLiteral("point %1,%2").arg(int(3000 + d * std::cos(a))).arg(int(2000 + d * std::sin(a)));
    }
    const QStringList draw = {QStringLiteral("-fill"), QStringLiteral("#C83C1E"), QStringLiteral("-draw"),
                              points.join(QLatin1Char(' '))};
    for (auto _ : state)
        state.SetIterationTime(magickDrawSeconds(draw));
}
BENCHMARK(BM_MagickPoints)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// ---- An eyedropper drag of 200 events ---------------------------------------------------------

ino_t inodeOf(const QString &path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

// Each event in a turn of its own, as the window system delivers them: the colour is stored
// each time and the settings file is rewritten once per turn.
void BM_EyedropperDrag(benchmark::State &state)
{
    useTool(Tool::eyedropper, 1);
    Viewport viewport(0.25);
    const QString file = ToolSettings::shared()->defaults()->filePath();
    const QPointF p = viewport.middle();
    int writes = 0;
    for (auto _ : state) {
        viewport.press(p);
        QCoreApplication::processEvents();
        for (int i = 1; i <= 200; ++i) {
            const ino_t before = inodeOf(file);
            viewport.drag(p + QPointF(i * 3, i));
            QCoreApplication::processEvents();
            writes += inodeOf(file) != before;  // an atomic write replaces the file
        }
        viewport.release(p);
        QCoreApplication::processEvents();
    }
    state.counters["event_us"] = benchmark::Counter(double(state.iterations()) * 200,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["writes_per_drag"] = double(writes) / double(state.iterations());
}
BENCHMARK(BM_EyedropperDrag)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor: 200 plain atomic writes of the same file's bytes.
void BM_SettingsFileWrites(benchmark::State &state)
{
    (void)ToolSettings::shared()->defaults()->flush();
    QFile in(ToolSettings::shared()->defaults()->filePath());
    QByteArray bytes;
    if (in.open(QIODevice::ReadOnly))
        bytes = in.readAll();
    const QString path = BenchSupport::scratchFile(QStringLiteral("plain.plist"));
    for (auto _ : state)
        for (int i = 0; i < 200; ++i) {
            QSaveFile out(path);
            if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
                return state.SkipWithError("could not write");
        }
    state.counters["bytes"] = double(bytes.size());
}
BENCHMARK(BM_SettingsFileWrites)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- An eraser drag at zoom 0.15 ----------------------------------------------------------

// Every segment gives the layer a new version, so the reduced copy is made again at the repaint.
void BM_EraserDragZoomedOut(benchmark::State &state)
{
    useTool(Tool::eraser, 40);
    Viewport viewport(0.15);
    CanvasViewProbe::stopAnts(*viewport.canvas);
    const QList<QPointF> points = zigzag(viewport.middle(), 401, 6, 600);
    viewport.press(points.first());
    QCoreApplication::processEvents();
    PaintArea painted;
    viewport.canvas->installEventFilter(&painted);
    const int rendersBefore = CanvasViewProbe::screenCopyRenders(*viewport.canvas);
    int i = 1;
    for (auto _ : state) {
        viewport.drag(points[i++]);
        QCoreApplication::processEvents();
    }
    viewport.canvas->removeEventFilter(&painted);
    const int renders = CanvasViewProbe::screenCopyRenders(*viewport.canvas) - rendersBefore;
    viewport.release(points.last());
    const std::optional<QImage> copy = viewport.canvas->screenCopy();
    state.counters["copy_width"] = copy ? copy->width() : 0;
    state.counters["copies_per_event"] = double(renders) / double(state.iterations());
    state.counters["painted_px_per_event"] = double(painted.area) / double(state.iterations());
}
BENCHMARK(BM_EraserDragZoomedOut)->Iterations(50)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_VipsResizeToCopy(benchmark::State &state)
{
    const QString vips = QStandardPaths::findExecutable(QStringLiteral("vips"));
    if (vips.isEmpty())
        return state.SkipWithError("vips is not installed");
    Viewport viewport(0.15);
    const std::optional<QImage> copy = viewport.canvas->screenCopy();
    if (!copy)
        return state.SkipWithError("no reduced copy at 0.15");
    const double factor = double(copy->width()) / width;
    const QString raw = BenchSupport::scratchFile(QStringLiteral("photo.rgba"));
    const QString in = BenchSupport::scratchFile(QStringLiteral("photo.v"));
    const QString out = BenchSupport::scratchFile(QStringLiteral("photo-small.v"));
    {
        QFile file(raw);
        if (!file.open(QIODevice::WriteOnly))
            return state.SkipWithError("no scratch file");
        for (int y = 0; y < height; ++y)
            file.write(reinterpret_cast<const char *>(photo().constScanLine(y)), qint64(width) * 4);
    }
    BenchSupport::toolSeconds(vips, {QStringLiteral("rawload"), raw, in, QString::number(width),
                                     QString::number(height), QStringLiteral("4")});
    for (auto _ : state)
        state.SetIterationTime(
            BenchSupport::toolSeconds(vips, {QStringLiteral("resize"), in, out, QString::number(factor)}));
    state.counters["factor"] = factor;
}
BENCHMARK(BM_VipsResizeToCopy)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace
