// The side panel's tabs against plain Qt doing the same job in the same run:
// - one layers revision on 100 layers redrawn in the Layers tab (rows updated in place, then
//   painted), against a QListWidget of the same 100 rows (icon and name) rebuilt and painted;
// - the end of an opacity drag on 20 layers of 6000 × 4000 (the refresh after an edit:
//   thumbnails of every layer and the frame), against QImage::scaled to 112 with smooth
//   transformation of each layer;
// - a 200-frame animation: opening the Frames tab and one playback step's redraw, against a
//   plain QListView of 200 rows opened and painted.
#include "editor/status/EditorStatus.h"
#include "model/CanvasModel.h"
#include "model/Layer.h"
#include "objects/ToolSettings.h"
#include "panels/FramesTab.h"
#include "panels/LayersTab.h"
#include "platform/DefaultsStore.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QListView>
#include <QListWidget>
#include <QPainter>
#include <QStringListModel>
#include <QUuid>

#include <memory>

namespace {

const QSize panel(246, 700);

std::unique_ptr<CanvasModel> layered(int count, int width, int height)
{
    auto model = CanvasModel::blank(width, height, QColor(Qt::white));
    const QImage picture = BenchSupport::photo(width, height, 7);
    for (int i = 1; i < count; ++i) {
        model->layers.push_back(Layer::fromImage(QUuid::createUuid(), QStringLiteral("Layer %1").arg(i), picture, width,
                                                 height, QPointF(0, 0), 1, true, {}, false));
    }
    model->refreshAfterEdit();
    return model;
}

void paint(QWidget &widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget.render(&image);
    benchmark::DoNotOptimize(image.constBits());
}

void BM_LayersTabRevision100(benchmark::State &state)
{
    auto model = layered(100, 400, 300);
    LayersTab tab(*model);
    tab.resize(panel);
    tab.show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        model->bumpLayersRevision();
        paint(tab);
    }
}
BENCHMARK(BM_LayersTabRevision100)->Unit(benchmark::kMillisecond);

void BM_ListWidgetRebuild100(benchmark::State &state)
{
    auto model = layered(100, 400, 300);
    QListWidget list;
    list.setIconSize(QSize(52, 38));
    list.resize(panel);
    list.show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        list.clear();
        for (int i = int(model->layers.size()) - 1; i >= 0; --i) {
            const Layer &layer = *model->layers[size_t(i)];
            list.addItem(new QListWidgetItem(QIcon(QPixmap::fromImage(layer.thumbnail)), layer.name));
        }
        paint(list);
    }
}
BENCHMARK(BM_ListWidgetRebuild100)->Unit(benchmark::kMillisecond);

// 20 layers of 6000 × 4000.
CanvasModel &bigModel()
{
    static std::unique_ptr<CanvasModel> model = layered(20, 6000, 4000);
    return *model;
}

void BM_OpacityDragEnd20Big(benchmark::State &state)
{
    CanvasModel &model = bigModel();
    for (auto _ : state)
        model.refreshAfterEdit();
}
BENCHMARK(BM_OpacityDragEnd20Big)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ScaledSmooth20Big(benchmark::State &state)
{
    CanvasModel &model = bigModel();
    for (auto _ : state) {
        for (const auto &layer : model.layers) {
            const QImage small = layer->backing().scaled(112, 112, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            benchmark::DoNotOptimize(small.constBits());
        }
    }
}
BENCHMARK(BM_ScaledSmooth20Big)->Unit(benchmark::kMillisecond)->Iterations(3);

std::unique_ptr<CanvasModel> animation(int frames)
{
    auto model = CanvasModel::blank(200, 150, QColor(Qt::white));
    for (int i = 1; i < frames; ++i)
        model->addFrame(true);
    return model;
}

struct Window {
    Window() : store(QStringLiteral("com.lowmarsh.kolvane.bench"), BenchSupport::scratchFolder()),
               settings(&store), status(&store, &settings) {}
    DefaultsStore store;
    ToolSettings settings;
    EditorStatus status;
};

void BM_FramesTabOpen200(benchmark::State &state)
{
    auto model = animation(200);
    Window window;
    for (auto _ : state) {
        FramesTab tab(*model, window.status, window.settings, EditorActions{});
        tab.resize(panel);
        tab.show();
        paint(tab);
    }
}
BENCHMARK(BM_FramesTabOpen200)->Unit(benchmark::kMillisecond);

void BM_FramesTabPlaybackStep200(benchmark::State &state)
{
    auto model = animation(200);
    Window window;
    FramesTab tab(*model, window.status, window.settings, EditorActions{});
    tab.resize(panel);
    tab.show();
    QCoreApplication::processEvents();
    int frame = 0;
    for (auto _ : state) {
        window.status.setPlayingFrame(frame++ % 200);
        paint(tab);
    }
}
BENCHMARK(BM_FramesTabPlaybackStep200)->Unit(benchmark::kMillisecond);

void BM_PlainListViewOpen200(benchmark::State &state)
{
    QStringList rows;
    for (int i = 0; i < 200; ++i)
        rows << QStringLiteral("Frame %1    100 ms").arg(i + 1);
    for (auto _ : state) {
        QStringListModel model(rows);
        QListView view;
        view.setModel(&model);
        view.resize(panel);
        view.show();
        paint(view);
    }
}
BENCHMARK(BM_PlainListViewOpen200)->Unit(benchmark::kMillisecond);

} // namespace
