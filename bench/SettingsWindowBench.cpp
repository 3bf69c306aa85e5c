// The Settings window: its first show (the measuring pass, the live view and the first paint)
// and a later one, against the same controls built once into a plain widget and painted.
#include "app/SettingsView.h"
#include "objects/ToolSettings.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

namespace {

// Settings of a home of the run's own, never the user's.
ToolSettings &settings()
{
    static bool placed = [] {
        const QString root = BenchSupport::scratchFile(QStringLiteral("settings-home"));
        QDir().mkpath(root);
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(root + QStringLiteral("/config")));
        qputenv("XDG_DATA_HOME", QFile::encodeName(root + QStringLiteral("/data")));
        return true;
    }();
    (void)placed;
    return *ToolSettings::shared();
}

void paintNow(QWidget *window)
{
    (void)window->grab();
    QApplication::processEvents();
}

void BM_SettingsFirstShow(benchmark::State &state)
{
    settings();
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        SettingsView::show();
        paintNow(SettingsView::window());
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        SettingsView::window()->close();
    }
}
BENCHMARK(BM_SettingsFirstShow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_SettingsLaterShow(benchmark::State &state)
{
    settings();
    SettingsView::show();
    SettingsView::window()->close();
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        SettingsView::show();
        paintNow(SettingsView::window());
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        SettingsView::window()->close();
    }
}
BENCHMARK(BM_SettingsLaterShow)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_SameControlsInAPlainWidget(benchmark::State &state)
{
    ToolSettings &shared = settings();
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        auto *view = new SettingsView(shared, std::nullopt, false, SettingsView::FileManagerEntries{});
        view->show();
        paintNow(view);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        delete view;
    }
}
BENCHMARK(BM_SameControlsInAPlainWidget)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
