// The tool options row and the Stamps menu against plain Qt doing the same job in the same run:
// 600 assignments to the settings (the 28 tools in turn, then a size drag of 572 steps) with the
// row refreshed in place, each assignment's main-thread time up to its repaint, against the
// row built afresh on every assignment as the row's description reads literally; and the Stamps
// menu with the 36 presets and 50 stamps of the user's (25 of them pictures) from its
// aboutToShow to its first paint, against a QMenu of as many items with icons made beforehand.
#include "controls/ToolMenus.h"
#include "controls/ToolOptions.h"
#include "objects/PresetStamp.h"
#include "objects/StampStore.h"
#include "objects/ToolSettings.h"
#include "platform/DefaultsStore.h"

#include "BenchStamps.h"
#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QPixmap>
#include <QUuid>
#include <QVBoxLayout>

#include <functional>
#include <memory>

namespace {

using BenchSupport::fiftyStamps;

constexpr int assignments = 600;

// Assignment i of the run: the tools first, then a drag of the pencil's size.
void assign(ToolSettings &settings, int i)
{
    const QList<Tool> &tools = allCases<Tool>();
    if (i < tools.size()) {
        settings.setTool(tools[i]);
        return;
    }
    if (i == tools.size())
        settings.setTool(Tool::pencil);
    settings.setSize(1 + (i * 7) % 100 + 0.3);
}

struct RowTimes {
    double perAssignment = 0;  // ms, the settings' work, the row's refresh and its repaint
    double worst = 0;          // ms
    int widgetsMade = 0;       // after the first build
};

RowTimes runAssignments(ToolSettings &settings, QWidget &host, const std::function<void()> &afterEach)
{
    RowTimes times;
    const int before = int(host.findChildren<QWidget *>().size());
    QElapsedTimer clock;
    double total = 0;
    for (int i = 0; i < assignments; ++i) {
        clock.start();
        assign(settings, i);
        if (afterEach)
            afterEach();
        QApplication::processEvents();
        host.repaint();
        const double ms = clock.nsecsElapsed() / 1e6;
        total += ms;
        times.worst = std::max(times.worst, ms);
    }
    times.perAssignment = total / assignments;
    times.widgetsMade = int(host.findChildren<QWidget *>().size()) - before;
    return times;
}

DefaultsStore &benchDefaults()
{
    static DefaultsStore defaults(QStringLiteral("com.lowmarsh.kolvane.bench"),
                                  BenchSupport::scratchFolder() + QStringLiteral("/deck"));
    return defaults;
}

StampStore &noStamps()
{
    static StampStore store(BenchSupport::scratchFolder() + QStringLiteral("/no-stamps"));
    return store;
}

void report(benchmark::State &state, const RowTimes &sum, int runs)
{
    state.counters["ms_per_assignment"] = sum.perAssignment / runs;
    state.counters["worst_ms"] = sum.worst;
    state.counters["widgets_made"] = sum.widgetsMade;
}

void BM_OptionsRowRefreshedInPlace(benchmark::State &state)
{
    ToolSettings settings(&benchDefaults());
    QWidget host;
    auto *layout = new QVBoxLayout(&host);
    layout->addWidget(new ToolOptions(settings, noStamps()));
    host.resize(1200, 40);
    host.show();
    QApplication::processEvents();
    RowTimes sum;
    int runs = 0;
    for (auto _ : state) {
        const RowTimes one = runAssignments(settings, host, {});
        sum.perAssignment += one.perAssignment;
        sum.worst = std::max(sum.worst, one.worst);
        sum.widgetsMade += one.widgetsMade;
        ++runs;
    }
    report(state, sum, runs);
}
BENCHMARK(BM_OptionsRowRefreshedInPlace)->Unit(benchmark::kMillisecond);

void BM_OptionsRowBuiltAfresh(benchmark::State &state)
{
    ToolSettings settings(&benchDefaults());
    QWidget host;
    auto *layout = new QVBoxLayout(&host);
    host.resize(1200, 40);
    host.show();
    std::unique_ptr<ToolOptions> row;
    const auto rebuild = [&] {
        row.reset();
        row = std::make_unique<ToolOptions>(settings, noStamps());
        layout->addWidget(row.get());
    };
    rebuild();
    QApplication::processEvents();
    RowTimes sum;
    int runs = 0;
    for (auto _ : state) {
        const RowTimes one = runAssignments(settings, host, rebuild);
        sum.perAssignment += one.perAssignment;
        sum.worst = std::max(sum.worst, one.worst);
        ++runs;
    }
    row.reset();
    report(state, sum, runs);
}
BENCHMARK(BM_OptionsRowBuiltAfresh)->Unit(benchmark::kMillisecond);

// From the opening (aboutToShow refills it) to the menu painted once.
double openAndPaint(QMenu &menu)
{
    QElapsedTimer clock;
    clock.start();
    menu.popup(QPoint(20, 20));
    menu.repaint();
    const double ms = clock.nsecsElapsed() / 1e6;
    menu.hide();
    QApplication::processEvents();
    return ms;
}

void timeOpenings(benchmark::State &state, QMenu &menu)
{
    double total = 0;
    int runs = 0;
    for (auto _ : state) {
        total += openAndPaint(menu);
        ++runs;
    }
    state.counters["open_ms"] = total / runs;
    state.counters["items"] = double(menu.actions().size());
}

void BM_StampsMenuOpened(benchmark::State &state)
{
    StampMenu menu(fiftyStamps(), nullptr, nullptr);
    timeOpenings(state, menu);
}
BENCHMARK(BM_StampsMenuOpened)->Unit(benchmark::kMillisecond);

void BM_MenuOfPreparedIcons(benchmark::State &state)
{
    QMenu menu;
    for (const StampStore::Custom &custom : fiftyStamps().customs())
        menu.addAction(QIcon(QPixmap::fromImage(templateImage(custom.art, 16).image)), QStringLiteral("My Stamp"));
    menu.addSeparator();
    for (PresetStamp preset : allCases<PresetStamp>())
        menu.addAction(QIcon(QPixmap::fromImage(templateImage(art(preset), 16).image)), title(preset));
    menu.addSeparator();
    menu.addAction(QStringLiteral("Stamp from File…"));
    timeOpenings(state, menu);
}
BENCHMARK(BM_MenuOfPreparedIcons)->Unit(benchmark::kMillisecond);

} // namespace
