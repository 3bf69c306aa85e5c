// Object shadows and drawing against ImageMagick's shadow of the same picture.
#include "objects/ObjectDrawing.h"
#include "platform/CanvasPainter.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// A filled 2000 × 2000 rectangle with a shadow of blur 8 (a Gaussian of sigma 4), distance 5.
MarkObject bigSquare()
{
    MarkObject object;
    object.tool = Tool::rectangle;
    object.a = QPointF(0, 0);
    object.b = QPointF(2000, 2000);
    object.left = QStringLiteral("#3060C0");
    object.style = ShapeStyle::fill;
    object.shadow = ObjectShadow{8, 5, 0.5};
    return object;
}

void BM_ShadowRender2000(benchmark::State &state)
{
    const MarkObject object = bigSquare();
    for (auto _ : state) {
        shadowCache().remove(object.id);
        benchmark::DoNotOptimize(object.shadowImage());
    }
    state.SetItemsProcessed(state.iterations() * 2000 * 2000);
}
BENCHMARK(BM_ShadowRender2000)->Unit(benchmark::kMillisecond);

// ImageMagick's shadow of the same square (sigma 4, 50 %, offset 4,4) laid under it, read from
// and written to its own MPC format so that file formats cost little; a plain copy of the file
// is subtracted.
void BM_MagickShadow2000(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("in.png"));
    const QString mpc = dir.filePath(QStringLiteral("in.mpc"));
    const QString out = dir.filePath(QStringLiteral("out.mpc"));
    QImage picture(2000, 2000, QImage::Format_ARGB32);
    picture.fill(QColor(48, 96, 192));
    picture.save(png);
    if (QProcess::execute(QStringLiteral("convert"), {png, mpc}) != 0) {
        state.SkipWithError("convert is not available");
        return;
    }
    const QStringList shadow{mpc,
                             QStringLiteral("("), QStringLiteral("+clone"), QStringLiteral("-background"),
                             QStringLiteral("black"), QStringLiteral("-shadow"), QStringLiteral("50x4+4+4"),
                             QStringLiteral(")"), QStringLiteral("+swap"), QStringLiteral("-background"),
                             QStringLiteral("none"), QStringLiteral("-layers"), QStringLiteral("merge"),
                             QStringLiteral("+repage"), out};
    for (auto _ : state) {
        const double withShadow = BenchSupport::convertSeconds(shadow);
        const double copy = BenchSupport::convertSeconds({mpc, out});
        state.SetIterationTime(std::max(0.0, withShadow - copy));
    }
    state.SetItemsProcessed(state.iterations() * 2000 * 2000);
}
BENCHMARK(BM_MagickShadow2000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// Twenty objects of every kind spread over a 6000 × 4000 layer, half of them with shadows.
QList<MarkObject> mixedObjects()
{
    const QList<Tool> tools{Tool::text, Tool::line, Tool::arrow, Tool::rectangle, Tool::roundedRect,
                            Tool::ellipse, Tool::marker, Tool::bubble, Tool::loupe, Tool::stamp};
    QList<MarkObject> objects;
    for (int i = 0; i < 20; ++i) {
        MarkObject object;
        object.tool = tools[i % tools.size()];
        const double x = 200 + (i % 5) * 1100;
        const double y = 300 + (i / 5) * 900;
        object.a = QPointF(x, y);
        object.b = QPointF(x + 700, y + 500);
        object.left = QStringLiteral("#C03030");
        object.right = QStringLiteral("#F0F0A0");
        object.size = 6;
        object.style = ShapeStyle::both;
        object.text = QStringLiteral("Note %1\nsecond line").arg(i);
        object.font.size = 48;
        object.number = i + 1;
        if (object.tool == Tool::marker)
            object.size = 80;
        if (object.tool == Tool::loupe) {
            object.size = 300;
            object.b = QPointF(x + 400, y + 400);
        }
        if (object.tool == Tool::text)
            object.b = object.a = QPointF(x, y + 500);
        if (object.tool == Tool::bubble)
            object.tail = QPointF(x - 100, y - 150);
        if (object.tool == Tool::stamp)
            object.stamp = StampArt{QStringLiteral("M 0 0 L 1 0 L 0.5 1 Z"), std::nullopt, 1.4};
        if (i % 2 == 0)
            object.shadow = ObjectShadow{8, 5, 0.5};
        objects.append(object);
    }
    return objects;
}

void BM_Draw20ObjectsOn24Megapixels(benchmark::State &state)
{
    // The same objects (and ids) in every run, so their shadows come from the cache.
    static const QList<MarkObject> objects = mixedObjects();
    const qint64 rendersBefore = shadowRenderCount();
    QImage layer(6000, 4000, QImage::Format_RGBA8888_Premultiplied);
    for (auto _ : state) {
        layer.fill(Qt::transparent);
        CanvasPainter canvas(&layer);
        for (const MarkObject &object : objects)
            drawWithShadow(canvas.painter(), object);
    }
    state.counters["shadowRenders"] = double(shadowRenderCount() - rendersBefore);
}
BENCHMARK(BM_Draw20ObjectsOn24Megapixels)->Unit(benchmark::kMillisecond);

// The floor of the same run: clearing the layer alone.
void BM_Clear24Megapixels(benchmark::State &state)
{
    QImage layer(6000, 4000, QImage::Format_RGBA8888_Premultiplied);
    for (auto _ : state) {
        layer.fill(Qt::transparent);
        benchmark::DoNotOptimize(layer.constBits());
    }
}
BENCHMARK(BM_Clear24Megapixels)->Unit(benchmark::kMillisecond);

} // namespace

