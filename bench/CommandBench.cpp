// The editor window's commands measured: one validation pass over a menu of every editor
// command (tags and represented objects as the menus carry them) on a 24-megapixel picture of
// 10 layers and 3 frames, against a pass that only sets the same items' enabled state; and an
// export through the save panel of a 24-megapixel picture as JPEG at quality 0.92 against
// `cjpeg -quality 92` of the same pixels, with the longest time the main thread went without
// running its event loop meanwhile.
//
//   QT_QPA_PLATFORM="offscreen:configfile=tests/editor/offscreen-1920x1080.json" build/bin/kolvane_bench_CommandBench
#include "app/AppDelegate.h"
#include "app/MainMenu.h"
#include "documents/PanelRegistry.h"
#include "documents/SavePanel.h"
#include "editor/ActionPayload.h"
#include "editor/EditorWindowController.h"
#include "files/MetadataStore.h"
#include "model/Adjustment.h"
#include "model/CanvasModel.h"
#include "objects/ColorString.h"
#include "objects/CropShape.h"
#include "objects/PresetStamp.h"
#include "platform/Dispatch.h"
#include "platform/codec/ImageMetadata.h"
#include "platform/codec/PictureType.h"
#include "platform/commands/CommandRouter.h"

#include "BenchDocuments.h"

#include <benchmark/benchmark.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QTimer>

#include <malloc.h>

#include <memory>

namespace {

// Two validation benchmarks send menu items through the shared CommandRouter against a
// deliberately loaded window, and each has a partner that merely toggles the same items. The
// export benchmark replaces the save panel with one that answers by itself, runs the real export
// command, then turns the event loop until the background work is idle. Its partner hands the same
// generated photo to cjpeg. Setting opens the windows and must outlive them: documents are closed
// and events settled before it restores the previous window maker.
constexpr int width = 6000;
constexpr int height = 4000;

// Deferred deletes are sent explicitly because a bare processEvents leaves them waiting. Repeating
// the pair three times catches events posted by the handlers themselves.
void settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

// The documents get editor windows while it lives.
struct Setting {
    // The documents come first and the maker is installed second, so both are ready when window()
    // is called. The destructor hands back whatever maker was installed before, so benchmarks do
    // not affect one another.
    BenchSupport::ImageDocuments documents{QStringLiteral("commands")};
    ImageDocument::WindowControllerMaker previousMaker = EditorWindowController::install();
    ~Setting() { ImageDocument::setWindowControllerMaker(std::move(previousMaker)); }

    // A shown window on a new untitled picture of the photo.
    EditorWindowController *window()
    {
        // Seed 3 is also used for the cjpeg input, so both exports encode the same pixels. The
        // image must be set before the document opens.
        ImageDocument::nextImage = BenchSupport::photo(width, height, 3);
        Result<Document *> made = documents.controller.openUntitledDocumentAndDisplay(true);
        if (!made)
            return nullptr;
        auto *document = qobject_cast<ImageDocument *>(*made);
        for (WindowController *controller : document->windowControllers())
            if (auto *editor = qobject_cast<EditorWindowController *>(controller)) {
                editor->showWindow();
                settle();
                return editor;
            }
        // Reached when the document has no editor window; callers treat null as a reason to skip.
        return nullptr;
    }
};

// Every editor command as the menus carry it: one item per selector, and one per tag or
// represented object where the menus offer several.
std::vector<std::unique_ptr<QAction>> everyEditorItem()
{
    // The vector owns the actions, so they live exactly as long as the benchmark that asked for
    // them.
    std::vector<std::unique_ptr<QAction>> items;
    // The selector doubles as the visible text. Data is set only when a valid value is given, so
    // an item without one keeps whatever make() left there.
    auto add = [&](const QString &selector, std::optional<int> tag = std::nullopt, const QVariant &data = {}) {
        items.emplace_back(ActionPayload::make(selector, nullptr, tag));
        items.back()->setText(selector);
        if (data.isValid())
            items.back()->setData(data);
    };
    // Each selector first gets one item without tag or object. Selectors that also appear in the
    // groups below therefore occur once bare and again for each choice.
    for (const QString &selector : EditorWindowController::actions().keys())
        add(selector);
    for (Tool tool : allCases<Tool>())
        add(QStringLiteral("chooseTool"), std::nullopt, rawValue(tool));
    for (int size : {1, 2, 3, 4, 6, 8, 12, 16, 24, 32, 48, 64})
        add(QStringLiteral("chooseSize"), size);
    for (ShapeStyle style : allCases<ShapeStyle>())
        add(QStringLiteral("chooseShapeStyle"), std::nullopt, rawValue(style));
    // Eight colours with a left and a right item each add sixteen items.
    for (const char *colour : {"#000000", "#FFFFFF", "#FF3B30", "#FF9500", "#FFCC00", "#34C759", "#007AFF", "#AF52DE"}) {
        add(QStringLiteral("chooseLeftColor"), std::nullopt, QString::fromLatin1(colour));
        add(QStringLiteral("chooseRightColor"), std::nullopt, QString::fromLatin1(colour));
    }
    for (BackStyle style : allCases<BackStyle>())
        add(QStringLiteral("chooseBackStyle"), std::nullopt, rawValue(style));
    for (PresetStamp preset : allCases<PresetStamp>())
        add(QStringLiteral("chooseStamp"), std::nullopt, QVariant::fromValue(art(preset)));
    for (CropShape shape : allCases<CropShape>())
        add(QStringLiteral("chooseCropShape"), std::nullopt, rawValue(shape));
    for (int tag = 0; tag < 6; ++tag)
        add(QStringLiteral("alignObjects"), tag);
    for (int tag = 0; tag < 2; ++tag)
        add(QStringLiteral("spaceObjects"), tag);
    for (int tag = 0; tag < 4; ++tag)
        add(QStringLiteral("orderObjects"), tag);
    for (int tag = 0; tag < 2; ++tag)
        add(QStringLiteral("choosePanelSide"), tag);
    for (int percent : {25, 50, 75, 150, 200, 300, 400})
        add(QStringLiteral("rescale"), percent);
    for (Adjustment::Kind kind : allCases<Adjustment::Kind>())
        add(QStringLiteral("showFilter"), std::nullopt, rawValue(kind));
    // The application's and the platform's, which the window's responders answer or pass on.
    for (const char *selector : {"undo", "redo", "saveDocument", "saveDocumentAs", "revertDocumentToSaved",
                                 "performClose", "performMiniaturize", "performZoom", "toggleFullScreen",
                                 "addToPhotos", "share"})
        add(QString::fromLatin1(selector));
    return items;
}

// The picture the pass runs on: 10 layers in each of 3 frames, objects, a selection and
// metadata with a place in it.
EditorWindowController *busyWindow(Setting &setting)
{
    EditorWindowController *window = setting.window();
    if (!window)
        return nullptr;
    CanvasModel &model = *window->imageDocument()->canvas();
    // Nine duplicates and the layer the picture opened with make ten.
    for (int i = 0; i < 9; ++i)
        model.duplicateLayer();
    // Two added frames and the first make three. The layers must be duplicated beforehand, since
    // nothing later adds any: ten layers in each frame rest on addFrame(true) carrying them over.
    model.addFrame(true);
    model.addFrame(true);
    MarkObject box;
    box.tool = Tool::rectangle;
    box.style = ShapeStyle::fill;
    box.left = box.right = QStringLiteral("#FF0000");
    QList<QUuid> ids;
    for (int i = 0; i < 5; ++i) {
        // One box object is reused as a template, so each copy needs an id of its own; with a
        // shared id the selection below could not tell them apart.
        box.id = QUuid::createUuid();
        // Boxes are 100 wide at steps of 200, leaving gaps of 100: the first spans x from 100 to
        // 200, the fifth from 900 to 1000.
        box.a = QPointF(100 + i * 200, 100);
        box.b = QPointF(200 + i * 200, 200);
        model.activeLayer().objects.append(box);
        ids.append(box.id);
    }
    // The objects were appended straight to the layer's list, so the layer is told of the change
    // before anything is selected.
    model.activeLayer().objectsDidChange();
    // Three of the five are selected, so commands that depend on a selection of several objects
    // meet one, with unselected objects beside it.
    model.selectObjects(ids.mid(0, 3));
    window->imageDocument()->metadata()->setValue(ImageMetadata::fromXmpPacket(
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
        "<rdf:Description rdf:about=\"\" xmlns:photoshop=\"http://ns.adobe.com/photoshop/1.0/\" "
        "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" photoshop:Headline=\"Quay\" photoshop:City=\"Lyon\" "
        "dc:format=\"image/jpeg\"/></rdf:RDF></x:xmpmeta>"));
    settle();
    return window;
}

double heapKB()
{
    const struct mallinfo2 info = mallinfo2();
    // Large allocations are mapped separately by glibc and are missing from uordblks, so hblkhd is
    // added to cover both kinds.
    return double(info.uordblks + info.hblkhd) / 1024.0;
}

void BM_ValidationPassEveryEditorItem24MP10Layers3Frames(benchmark::State &state)
{
    Setting setting;
    EditorWindowController *window = busyWindow(setting);
    if (!window) {
        state.SkipWithError("no window");
        return;
    }
    const std::vector<std::unique_ptr<QAction>> items = everyEditorItem();
    CommandRouter &router = CommandRouter::shared();
    for (const auto &item : items)  // the first pass makes the items checkable and titled
        router.validate(item.get());
    // Taken after the warm-up pass, so what that pass allocates for the items is not charged to
    // the repeated passes.
    const double heapBefore = heapKB();
    int enabled = 0;
    for (auto _ : state) {
        // Reset at each pass, so the counter reports one pass and does not grow with the number of
        // iterations.
        enabled = 0;
        for (const auto &item : items)
            enabled += router.validate(item.get()) ? 1 : 0;
    }
    state.counters["items"] = double(items.size());
    state.counters["enabled"] = enabled;
    // This is the growth over all the timed passes together, not per pass; a figure that rises
    // with the iteration count would mean that validation retains memory.
    state.counters["heap KB kept"] = heapKB() - heapBefore;
    window->imageDocument()->close();
    settle();
}
BENCHMARK(BM_ValidationPassEveryEditorItem24MP10Layers3Frames)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The floor: the same items' enabled state set, nothing decided.
void BM_SettingTheSameItemsEnabledState(benchmark::State &state)
{
    const std::vector<std::unique_ptr<QAction>> items = everyEditorItem();
    bool on = false;
    for (auto _ : state) {
        // The state flips between passes because QAction::setEnabled returns early when nothing
        // changes, and the loop would then measure almost nothing.
        on = !on;
        for (const auto &item : items)
            item->setEnabled(on);
    }
    state.counters["items"] = double(items.size());
}
BENCHMARK(BM_SettingTheSameItemsEnabledState)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Every command item of the menu bar (its submenus included), in order.
QList<QAction *> commandItems(const QList<QMenu *> &menus)
{
    QList<QAction *> items;
    // A std::function held by reference lets the lambda call itself for submenus. Items are
    // appended depth first, which keeps the order of the bar.
    std::function<void(const QMenu *)> walk = [&](const QMenu *menu) {
        for (QAction *action : menu->actions()) {
            // An action that opens a submenu is replaced by that menu's items and not listed
            // itself. Separators and actions without an object name are left out, since the name
            // is what marks a command here.
            if (auto *sub = action->menu<QMenu *>())
                walk(sub);
            else if (!action->isSeparator() && !action->objectName().isEmpty())
                items << action;
        }
    };
    for (const QMenu *menu : menus)
        walk(menu);
    return items;
}

// The whole bar validated as its menus would be, on the same busy picture, with the
// application's responders behind the window's.
void BM_ValidationPassWholeMenuBar24MP10Layers3Frames(benchmark::State &state)
{
    Setting setting;
    EditorWindowController *window = busyWindow(setting);
    if (!window) {
        state.SkipWithError("no window");
        return;
    }
    // Declared after the setting, so the delegate is destroyed first, while the documents still
    // exist.
    AppDelegate delegate;
    CommandRouter &router = CommandRouter::shared();
    // Both of the delegate's responders are registered before the first validation; without them,
    // commands the window does not handle would find no application target.
    router.addApplicationResponder(&delegate, &delegate.responder());
    router.addApplicationResponder(&delegate, &delegate.applicationResponder());
    const QList<QMenu *> menus = MainMenu::mainMenu();
    const QList<QAction *> items = commandItems(menus);
    // One untimed pass does the first-time work, as in the benchmark above, so the loop measures
    // repeated validation.
    for (QAction *item : items)
        router.validate(item);
    int enabled = 0;
    for (auto _ : state) {
        enabled = 0;
        for (QAction *item : items)
            enabled += router.validate(item) ? 1 : 0;
    }
    state.counters["items"] = double(items.size());
    state.counters["enabled"] = enabled;
    // The item list holds plain pointers gathered from these menus, so nothing may use it after
    // this.
    qDeleteAll(menus);
    window->imageDocument()->close();
    settle();
}
BENCHMARK(BM_ValidationPassWholeMenuBar24MP10Layers3Frames)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Its floor: the same items' enabled state set.
void BM_SettingTheWholeBarsEnabledState(benchmark::State &state)
{
    const QList<QMenu *> menus = MainMenu::mainMenu();
    const QList<QAction *> items = commandItems(menus);
    bool on = false;
    for (auto _ : state) {
        // Alternating the value makes consecutive passes real changes, which setEnabled would
        // otherwise skip.
        on = !on;
        for (QAction *item : items)
            item->setEnabled(on);
    }
    state.counters["items"] = double(items.size());
    qDeleteAll(menus);
}
BENCHMARK(BM_SettingTheWholeBarsEnabledState)->Unit(benchmark::kMicrosecond)->UseRealTime();

// A save panel that answers at once with one file.
class AnsweringPanel : public SavePanel {
public:
    explicit AnsweringPanel(QString path) : m_path(std::move(path)) {}
    // The URL is set before returning true, so the caller finds a chosen file as if a user had
    // accepted the panel. No nested event loop runs, so the time of a dialog does not enter the
    // measurement.
    bool run() override
    {
        setURL(QUrl::fromLocalFile(m_path));
        return true;
    }

private:
    QString m_path;
};

void BM_ExportThroughTheSavePanel24MPJPEG(benchmark::State &state)
{
    Setting setting;
    EditorWindowController *window = setting.window();
    if (!window) {
        state.SkipWithError("no window");
        return;
    }
    const QString target = BenchSupport::scratchFile(QStringLiteral("export-24mp.jpg"));
    // The maker is swapped for the length of the loop and the previous one restored after it. The
    // lambda holds its own copy of the path and builds a new panel at each call.
    const PanelRegistry::Maker previous = PanelRegistry::setMaker(
        QStringLiteral("NSSavePanel"), QStringLiteral("savePanel"), [target] { return new AnsweringPanel(target); });
    ExportOptions options;
    options.type = PictureType::jpeg();
    // The same setting as the 92 given to cjpeg, on a scale where 1 stands for 100.
    options.quality = 0.92;
    options.background = QColor(255, 255, 255);
    // Both times are maxima over all the iterations, not averages, so one slow run decides the
    // counter.
    double longestBlock = 0, call = 0;
    int runs = 0;
    for (auto _ : state) {
        // Removing the last result makes the existence check below prove that this iteration wrote
        // the file.
        QFile::remove(target);
        QElapsedTimer timer;
        timer.start();
        window->exportWithSavePanel(options);
        call = std::max(call, double(timer.nsecsElapsed()) / 1e6);
        // The main thread's longest stretch between two turns of its loop while the copy is made.
        QElapsedTimer gap;
        // The clock starts once the command has returned, so the time spent inside it appears in
        // the other counter and not in this one.
        gap.start();
        QTimer ticker;
        // Each tick records the time since the one before. Ticks at 1, 2 and 40 ms give a longest
        // stretch of 38 ms; an unhindered loop still shows about 1 ms, the timer's interval.
        ticker.setInterval(1);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            longestBlock = std::max(longestBlock, double(gap.nsecsElapsed()) / 1e6);
            gap.restart();
        });
        ticker.start();
        // The background queue is polled between short turns of the event loop. Blocking here
        // until it was idle would stop the ticker and count the waiting itself as a blocked main
        // thread.
        while (!Dispatch::waitUntilIdle(Dispatch::Priority::userInitiated, 0))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        ticker.stop();
        ++runs;
        if (!QFile::exists(target)) {
            state.SkipWithError("no file written");
            break;
        }
    }
    PanelRegistry::setMaker(QStringLiteral("NSSavePanel"), QStringLiteral("savePanel"), previous);
    state.counters["main thread in the command ms"] = call;
    state.counters["longest main-thread block ms"] = longestBlock;
    // Megabytes are 1024 × 1024 bytes here and in the cjpeg benchmark, so the two sizes compare
    // directly. The file is the last iteration's.
    state.counters["file MB"] = double(QFile(target).size()) / (1024.0 * 1024.0);
    window->imageDocument()->close();
    settle();
}
BENCHMARK(BM_ExportThroughTheSavePanel24MPJPEG)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_Cjpeg92SamePixels24MP(benchmark::State &state)
{
    // The input is generated once and an existing file is reused. It is made before the loop, so
    // neither the photo nor the conversion to three channels, which is all PPM can hold, enters
    // cjpeg's time.
    const QString ppm = BenchSupport::scratchFile(QStringLiteral("export-24mp.ppm"));
    if (!QFile::exists(ppm))
        BenchSupport::photo(width, height, 3).convertToFormat(QImage::Format_RGB888).save(ppm, "PPM");
    const QString out = BenchSupport::scratchFile(QStringLiteral("cjpeg-24mp.jpg"));
    for (auto _ : state)
        state.SetIterationTime(BenchSupport::toolSeconds(
            QStringLiteral("cjpeg"), {QStringLiteral("-quality"), QStringLiteral("92"), QStringLiteral("-outfile"), out, ppm}));
    state.counters["file MB"] = double(QFile(out).size()) / (1024.0 * 1024.0);
}
BENCHMARK(BM_Cjpeg92SamePixels24MP)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
