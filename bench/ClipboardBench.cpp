// The clipboard with a 24-megapixel picture, on the main thread as the commands do it:
// - Copy of a photo layer in an editor window (the layer's image, then PNG and TIFF), against
//   `vips pngsave` plus `vips tiffsave` (LZW with the horizontal predictor, as ours writes it)
//   of the same pixels in the same run; the counters split how long the main thread is blocked.
// - Paste of the same photo as PNG from the clipboard until the canvas has painted the floating
//   selection, against `vips pngload` of the same bytes.
//
// Run it on a Full HD screen, as a window would open on one:
//   QT_QPA_PLATFORM="offscreen:configfile=tests/editor/offscreen-1920x1080.json" build/bin/kolvane_bench_ClipboardBench
#include "canvas/CanvasView.h"
#include "documents/ImageDocument.h"
#include "editor/EditorWindowController.h"
#include "editor/Pasteboard.h"
#include "files/LayerPNG.h"
#include "model/CanvasModel.h"
#include "model/FloatingSelection.h"
#include "platform/codec/PictureDecoder.h"
#include "platform/codec/PictureEncoder.h"
#include "platform/codec/PictureType.h"
#include "viewer/PasteboardReaders.h"

#include "BenchDocuments.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QMimeData>
#include <QStandardPaths>

namespace {

// Two benchmarks drive a real editor window through its copy and paste commands, and two time the
// vips program on the same pixels written to scratch files. They share one photo and one PNG
// encoding of it, each built on first use and kept for the whole process. A PhotoWindow has to
// stand before the clipboard or the canvas is touched, and a null window ends the benchmark with
// an error. The editor runs are measured in wall-clock time; the vips runs report the seconds
// toolSeconds returns, so preparing their input files never counts.
constexpr int width = 6000;
constexpr int height = 4000;

// Built at the first call and shared afterwards, so the editor and vips work on identical pixels.
// The first calls come before the timed loops, which keeps generating the picture out of the
// results.
const QImage &photo()
{
    static const QImage image = BenchSupport::photo(width, height, 5);
    return image;
}

const QByteArray &photoPNG()
{
    static const QByteArray bytes = *encodePicture({TimedImage{photo(), 0.1}}, 0, PictureType::png(), std::nullopt, 1);
    return bytes;
}

// Qt's processEvents does not deliver deferred deletes when no event loop is running, so they are
// sent explicitly. Three rounds are made because handling one batch can post further events.
void settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

// A shown editor window on the photo.
struct PhotoWindow {
    // Member order matters: the documents exist before the editor's window maker is installed, and
    // both are in place when the constructor body opens a document.
    BenchSupport::ImageDocuments documents{QStringLiteral("clipboard")};
    ImageDocument::WindowControllerMaker previousMaker = EditorWindowController::install();
    EditorWindowController *window = nullptr;

    PhotoWindow()
    {
        // The picture is handed over through a static, so it must be set before the document is
        // opened.
        ImageDocument::nextImage = photo();
        // A failed open leaves window null, which the benchmarks test before using it.
        Result<Document *> made = documents.controller.openUntitledDocumentAndDisplay(true);
        if (made)
            for (WindowController *controller : (*made)->windowControllers())
                window = qobject_cast<EditorWindowController *>(controller);
        // Ten calls of three rounds give thirty turns of event handling, so that opening and first
        // painting are over before a measurement starts.
        for (int i = 0; i < 10; ++i)
            settle();
    }
    ~PhotoWindow()
    {
        // The loop runs over a copy of the list, because closing a document may change the
        // controller's own list.
        for (Document *document : QList(documents.controller.documents()))
            document->close();
        // Pending deletions are delivered before the previous maker is put back, while the
        // documents member is still alive.
        settle();
        ImageDocument::setWindowControllerMaker(std::move(previousMaker));
    }
};

// Notes a paint of the canvas view.
class PaintWatch : public QObject {
public:
    // The filter sets this and never clears it; whoever waits for a paint must reset it first.
    bool painted = false;

protected:
    // The filter sees the event before the view does and returns false, so the view still paints.
    // A loop that tests the flag after processEvents has therefore waited for the painting as
    // well.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && qobject_cast<CanvasView *>(watched))
            painted = true;
        return false;
    }
};

// The photo's pixels as a vips image of three bands (ours writes an opaque picture as RGB too).
QString vipsPhoto(const QString &vips)
{
    // A file that already exists is taken as it is, so the conversion below runs once for a given
    // scratch file.
    const QString rgb = BenchSupport::scratchFile(QStringLiteral("clipboard-photo-rgb.v"));
    if (QFile::exists(rgb))
        return rgb;
    const QString raw = BenchSupport::scratchFile(QStringLiteral("clipboard-photo.rgba"));
    const QString rgba = BenchSupport::scratchFile(QStringLiteral("clipboard-photo.v"));
    {
        // The inner scope closes the file, which flushes it before vips reads it.
        QFile file(raw);
        file.open(QIODevice::WriteOnly);
        // This format stores the bytes as R, G, B, A with straight alpha, matching the four bands
        // that rawload is told to expect.
        const QImage straight = photo().convertToFormat(QImage::Format_RGBA8888);
        // Rows are written one at a time so that padding at the end of a scan line stays out: 6000
        // × 4 = 24,000 bytes a row, 96,000,000 in all.
        for (int y = 0; y < height; ++y)
            file.write(reinterpret_cast<const char *>(straight.constScanLine(y)), qint64(width) * 4);
    }
    BenchSupport::toolSeconds(vips, {QStringLiteral("rawload"), raw, rgba, QString::number(width), QString::number(height),
                                     QStringLiteral("4")});
    // Three bands starting at band 0 keep red, green and blue and drop alpha.
    BenchSupport::toolSeconds(vips, {QStringLiteral("extract_band"), rgba, rgb, QStringLiteral("0"), QStringLiteral("--n"),
                                     QStringLiteral("3")});
    return rgb;
}

void BM_CopyLayer24MP(benchmark::State &state)
{
    PhotoWindow setting;
    if (!setting.window)
        return state.SkipWithError("no window");
    CanvasModel &model = *setting.window->imageDocument()->canvas();
    for (auto _ : state)
        setting.window->perform(QStringLiteral("copy"));
    // The command's result is not returned here, so success is judged by the PNG on the clipboard
    // after the loop.
    if (!QGuiApplication::clipboard()->mimeData()->hasFormat(QStringLiteral("image/png")))
        state.SkipWithError("nothing copied");

    // Where the blocked time goes, once.
    QElapsedTimer timer;
    // These steps repeat the parts of a copy one by one outside the timed loop. They are single
    // samples, not averages, and all the encoders get the same image, so taking it is counted
    // once.
    timer.start();
    const QImage image = model.selectionImage(false);
    const double take = double(timer.nsecsElapsed()) / 1e6;
    timer.restart();
    const Result<QByteArray> png = encodeLayerPNG(image);
    const double pngMs = double(timer.nsecsElapsed()) / 1e6;
    timer.restart();
    const Result<QByteArray> tiff = encodePicture({TimedImage{image, 0.1}}, 0, PictureType::tiff(), std::nullopt, 1);
    const double tiffMs = double(timer.nsecsElapsed()) / 1e6;
    // What the export's PNG level would cost.
    timer.restart();
    const Result<QByteArray> normal = encodePicture({TimedImage{image, 0.1}}, 0, PictureType::png(), std::nullopt, 1);
    state.counters["export-level PNG ms"] = double(timer.nsecsElapsed()) / 1e6;
    // An encoding that failed is reported as 0 MB.
    state.counters["export-level PNG MB"] = normal ? double(normal->size()) / 1e6 : 0;
    state.counters["layer image ms"] = take;
    state.counters["PNG ms"] = pngMs;
    state.counters["TIFF ms"] = tiffMs;
    state.counters["PNG MB"] = png ? double(png->size()) / 1e6 : 0;
    state.counters["TIFF MB"] = tiff ? double(tiff->size()) / 1e6 : 0;
}
BENCHMARK(BM_CopyLayer24MP)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_VipsPngSavePlusTiffSave24MP(benchmark::State &state)
{
    const QString vips = QStandardPaths::findExecutable(QStringLiteral("vips"));
    if (vips.isEmpty())
        return state.SkipWithError("vips is not installed");
    const QString in = vipsPhoto(vips);
    const QString png = BenchSupport::scratchFile(QStringLiteral("clipboard-vips.png"));
    const QString tiff = BenchSupport::scratchFile(QStringLiteral("clipboard-vips.tif"));
    double pngSeconds = 0, tiffSeconds = 0;
    for (auto _ : state) {
        const double p = BenchSupport::toolSeconds(vips, {QStringLiteral("pngsave"), in, png});
        const double t = BenchSupport::toolSeconds(vips, {QStringLiteral("tiffsave"), in, tiff, QStringLiteral("--compression"),
                                                          QStringLiteral("lzw"), QStringLiteral("--predictor"),
                                                          QStringLiteral("horizontal")});
        pngSeconds += p;
        tiffSeconds += t;
        // The two tools run one after the other, so an iteration counts as their sum, while the
        // separate totals feed the counters. Three runs totalling 1.5 s of pngsave would show 1.5
        // × 1000 / 3 = 500 ms.
        state.SetIterationTime(p + t);
    }
    state.counters["pngsave ms"] = pngSeconds * 1e3 / double(state.iterations());
    state.counters["tiffsave ms"] = tiffSeconds * 1e3 / double(state.iterations());
    state.counters["PNG MB"] = double(QFile(png).size()) / 1e6;
    state.counters["TIFF MB"] = double(QFile(tiff).size()) / 1e6;
}
BENCHMARK(BM_VipsPngSavePlusTiffSave24MP)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PastePNG24MPToTheScreen(benchmark::State &state)
{
    PhotoWindow setting;
    if (!setting.window)
        return state.SkipWithError("no window");
    CanvasModel &model = *setting.window->imageDocument()->canvas();
    auto *data = new QMimeData;
    data->setData(QStringLiteral("image/png"), photoPNG());
    // The clipboard takes ownership of the mime data and keeps it, so one call serves all the
    // iterations.
    QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
    PaintWatch watch;
    setting.window->canvasView()->installEventFilter(&watch);
    double decodeMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The last round's floating selection is removed and its repaint let through before the
        // flag is cleared. Otherwise that leftover paint could end the next wait before the paste
        // was on screen.
        model.floating.reset();
        settle();
        watch.painted = false;
        state.ResumeTiming();
        setting.window->perform(QStringLiteral("paste"));
        QElapsedTimer timer;
        timer.start();
        // The ten-second limit keeps a paste that never paints from hanging the run; the check
        // below then reports it.
        while (!watch.painted && timer.elapsed() < 10000)
            QCoreApplication::processEvents();
        state.PauseTiming();
        if (!model.floating || !watch.painted) {
            state.SkipWithError("nothing pasted or painted");
            break;
        }
        QElapsedTimer decode;
        // The same bytes are decoded once more with the benchmark's clock paused, which shows how
        // much of a paste is decoding.
        decode.start();
        (void)decodePastedPicture(photoPNG());
        decodeMs += double(decode.nsecsElapsed()) / 1e6;
        state.ResumeTiming();
    }
    setting.window->canvasView()->removeEventFilter(&watch);
    state.counters["decode alone ms"] = decodeMs / double(state.iterations());
    state.counters["PNG MB"] = double(photoPNG().size()) / 1e6;
}
BENCHMARK(BM_PastePNG24MPToTheScreen)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_VipsPngLoad24MP(benchmark::State &state)
{
    const QString vips = QStandardPaths::findExecutable(QStringLiteral("vips"));
    if (vips.isEmpty())
        return state.SkipWithError("vips is not installed");
    const QString in = BenchSupport::scratchFile(QStringLiteral("clipboard-photo.png"));
    {
        QFile file(in);
        file.open(QIODevice::WriteOnly);
        file.write(photoPNG());
    }
    const QString out = BenchSupport::scratchFile(QStringLiteral("clipboard-loaded.v"));
    for (auto _ : state)
        state.SetIterationTime(BenchSupport::toolSeconds(vips, {QStringLiteral("pngload"), in, out}));
}
BENCHMARK(BM_VipsPngLoad24MP)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
