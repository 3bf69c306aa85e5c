// The colour and stamp controls against plain Qt doing the same job in the same run: a drag of
// 120 moves in the colour picker's field with the colour block and its coin board showing,
// each move's main-thread time split into the settings' work and the repaint, against the same
// drag in QColorDialog's own field; and the stamp picker opened with the 36 presets and 50
// stamps of the user's (25 of them pictures) up to its first paint, against the same grid of
// cells drawing images prepared beforehand.
#include "controls/ColorBlock.h"
#include "controls/LMColorPicker.h"
#include "controls/SaturationField.h"
#include "controls/StampPicker.h"
#include "objects/PresetStamp.h"
#include "objects/StampStore.h"
#include "objects/ToolSettings.h"
#include "panels/smallviews/SelectableCard.h"
#include "platform/DefaultsStore.h"

#include "BenchStamps.h"
#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QColorDialog>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QUuid>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

using BenchSupport::fiftyStamps;

constexpr int moves = 120;

// The field's point for move i: a loop over the field.
QPoint along(int i, QSize size)
{
    const double t = double(i) / moves;
    return QPoint(int(size.width() * (0.1 + 0.8 * t)), int(size.height() * (0.5 + 0.4 * std::sin(t * 6.283))));
}

struct DragTimes {
    double work = 0;     // ms, the handler and the settings' changes
    double store = 0;    // ms, the settings file written (once a turn, queued on the store)
    double repaint = 0;  // ms, the rest of the turn: the repaints
    double worst = 0;    // ms, the slowest event, all together

    void add(const DragTimes &one)
    {
        work += one.work;
        store += one.store;
        repaint += one.repaint;
        worst = std::max(worst, one.worst);
    }
};

DragTimes drag(QWidget &target, QObject *store = nullptr)
{
    DragTimes times;
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(along(0, target.size())), target.mapToGlobal(QPointF(along(0, target.size()))),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&target, &press);
    QApplication::processEvents();
    QElapsedTimer clock;
    for (int i = 1; i <= moves; ++i) {
        const QPointF at(along(i, target.size()));
        QMouseEvent move(QEvent::MouseMove, at, target.mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        clock.start();
        QApplication::sendEvent(&target, &move);
        const double work = clock.nsecsElapsed() / 1e6;
        clock.start();
        if (store)
            QCoreApplication::sendPostedEvents(store, QEvent::MetaCall);
        const double written = clock.nsecsElapsed() / 1e6;
        clock.start();
        QApplication::processEvents();
        const double repaint = clock.nsecsElapsed() / 1e6;
        times.work += work;
        times.store += written;
        times.repaint += repaint;
        times.worst = std::max(times.worst, work + written + repaint);
    }
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(along(moves, target.size())),
                        target.mapToGlobal(QPointF(along(moves, target.size()))), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&target, &release);
    QApplication::processEvents();
    return times;
}

void report(benchmark::State &state, const DragTimes &sum, int runs)
{
    state.counters["work_ms_per_event"] = sum.work / (runs * moves);
    state.counters["store_ms_per_event"] = sum.store / (runs * moves);
    state.counters["repaint_ms_per_event"] = sum.repaint / (runs * moves);
    state.counters["worst_ms"] = sum.worst;
}

void BM_PickerFieldDrag(benchmark::State &state)
{
    DefaultsStore store(QStringLiteral("com.lowmarsh.kolvane.bench"), BenchSupport::scratchFolder() + QStringLiteral("/drag"));
    ToolSettings settings(&store);
    QWidget window;
    auto *row = new QHBoxLayout(&window);
    row->addWidget(new ColorBlock(settings));
    auto *picker = new LMColorPicker(settings, ColorTarget::left);
    row->addWidget(picker);
    window.show();
    QApplication::processEvents();
    DragTimes sum;
    int runs = 0;
    for (auto _ : state) {
        sum.add(drag(*picker->field(), &store));
        ++runs;
    }
    report(state, sum, runs);
}
BENCHMARK(BM_PickerFieldDrag)->Unit(benchmark::kMillisecond);

void BM_QColorDialogFieldDrag(benchmark::State &state)
{
    QColorDialog dialog;
    dialog.setOptions(QColorDialog::NoButtons | QColorDialog::DontUseNativeDialog | QColorDialog::ShowAlphaChannel);
    dialog.show();
    QApplication::processEvents();
    QWidget *field = nullptr;
    for (QWidget *child : dialog.findChildren<QWidget *>())
        if (QLatin1String(child->metaObject()->className()) == QLatin1String("QtPrivate::QColorPicker")
            || QLatin1String(child->metaObject()->className()) == QLatin1String("QColorPicker"))
            field = child;
    if (!field) {
        state.SkipWithError("no colour field in the dialog");
        return;
    }
    DragTimes sum;
    int runs = 0;
    for (auto _ : state) {
        sum.add(drag(*field));
        ++runs;
    }
    report(state, sum, runs);
}
BENCHMARK(BM_QColorDialogFieldDrag)->Unit(benchmark::kMillisecond);

void BM_StampPickerFirstPaint(benchmark::State &state)
{
    StampStore &store = fiftyStamps();
    DefaultsStore defaults(QStringLiteral("com.lowmarsh.kolvane.bench"), BenchSupport::scratchFolder() + QStringLiteral("/stamp"));
    ToolSettings settings(&defaults);
    for (auto _ : state) {
        StampPicker picker(settings, store, {});
        picker.show();
        picker.repaint();
        for (QWidget *cell : picker.findChildren<QWidget *>())
            if (cell->isVisible())
                cell->repaint();
        benchmark::DoNotOptimize(picker.width());
    }
    state.counters["stamps"] = double(store.customs().size());
}
BENCHMARK(BM_StampPickerFirstPaint)->Unit(benchmark::kMillisecond);

// The floor: the same 86 cells, each drawing an image made beforehand on its card.
class PreparedCell : public QWidget {
public:
    explicit PreparedCell(const QImage &image) : m_image(image) { setFixedSize(34, 34); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        paintSelectableCard(painter, QRectF(rect()), false, 8, palette());
        painter.drawImage(QRectF(5, 5, 24, 24), m_image);
    }

private:
    QImage m_image;
};

void BM_StampGridPreparedImages(benchmark::State &state)
{
    StampStore &store = fiftyStamps();
    std::vector<QImage> images;
    for (PresetStamp preset : allCases<PresetStamp>())
        images.push_back(templateImage(art(preset), 24).image);
    for (const StampStore::Custom &custom : store.customs())
        images.push_back(templateImage(custom.art, 24).image);
    for (auto _ : state) {
        QWidget grid;
        auto *layout = new QGridLayout(&grid);
        layout->setSpacing(4);
        for (size_t i = 0; i < images.size(); ++i)
            layout->addWidget(new PreparedCell(images[i]), int(i / 8), int(i % 8));
        grid.show();
        grid.repaint();
        for (QWidget *cell : grid.findChildren<QWidget *>())
            cell->repaint();
    }
}
BENCHMARK(BM_StampGridPreparedImages)->Unit(benchmark::kMillisecond);

} // namespace
