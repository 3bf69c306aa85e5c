// Saving a 24-megapixel, five-layer picture from the Save command to the written file, the
// questions answered at once, against ImageMagick flattening the same five layers and writing
// one PNG in the same run. Reported apart: the main-thread time before the first question
// (the see-through check's composite for a JPEG file, nothing for a PNG one).
#include "documents/ImageDocument.h"
#include "documents/Prompter.h"
#include "documents/Recovery.h"
#include "model/CanvasModel.h"
#include "platform/DefaultsStore.h"
#include "platform/codec/PictureEncoder.h"
#include "platform/codec/PictureType.h"

#include "BenchPicture.h"
#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QFile>

#include <optional>

namespace {

constexpr int width = 6000;
constexpr int height = 4000;

// Answers every question with the button that goes on saving, and notes when the first came.
class SavingPrompter : public Prompter {
public:
    QElapsedTimer *clock = nullptr;
    std::optional<qint64> firstQuestionNs;
    AlertAnswer run(const Alert &alert) override
    {
        if (!firstQuestionNs && clock)
            firstQuestionNs = clock->nsecsElapsed();
        for (const QString &title : {QStringLiteral("Overwrite"), QStringLiteral("Save as PNG"), QStringLiteral("Save as JPEG")})
            if (const qsizetype index = alert.buttons.indexOf(title); index >= 0)
                return AlertAnswer{int(index), false};
        return AlertAnswer{};
    }
};

void saveFiveLayers(benchmark::State &state, const QString &type, bool seeThrough)
{
    DefaultsStore settings(QStringLiteral("bench.save"), BenchSupport::scratchFile(QStringLiteral("save-defaults")));
    DefaultsStore *previousSettings = ImageDocument::setSaveSettings(&settings);
    Recovery recovery(BenchSupport::scratchFile(QStringLiteral("save-recovery")));
    Recovery *previousRecovery = Recovery::setShared(&recovery);
    SavingPrompter prompter;
    Prompter *previousPrompter = Prompter::install(&prompter);

    CanvasSnapshot picture = BenchSupport::fiveLayerPicture(width, height);
    if (seeThrough) {
        // A see-through corner in the bottom layer; the check then has to composite.
        QImage &bottom = picture.frames[0].layers[0].pixels;
        bottom.setPixelColor(0, 0, Qt::transparent);
    }
    std::unique_ptr<ImageDocument> document = std::move(*ImageDocument::make());
    document->installCanvas(std::make_unique<CanvasModel>(picture));
    const QString file = BenchSupport::scratchFile(QStringLiteral("saved.") + fileExtensionForType(type));
    document->setFileURL(QUrl::fromLocalFile(file));
    document->setFileType(type);

    double beforeQuestion = 0;
    for (auto _ : state) {
        state.PauseTiming();
        document->acceptedLoss.reset();
        prompter.firstQuestionNs.reset();
        state.ResumeTiming();
        QElapsedTimer clock;
        prompter.clock = &clock;
        clock.start();
        bool saved = false;
        document->saveDocument([&saved](bool ok) { saved = ok; });
        if (!saved) {
            state.SkipWithError("not saved");
            break;
        }
        beforeQuestion += double(prompter.firstQuestionNs.value_or(0)) / 1e6;
    }
    state.counters["ms before first question"] = beforeQuestion / double(state.iterations());
    state.counters["bytes"] = double(QFile(file).size());
    Prompter::install(previousPrompter);
    Recovery::setShared(previousRecovery);
    ImageDocument::setSaveSettings(previousSettings);
}

void BM_SavePNG24MPFiveLayers(benchmark::State &state)
{
    saveFiveLayers(state, PictureType::png(), false);
}
BENCHMARK(BM_SavePNG24MPFiveLayers)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_SaveJPEGWithSeeThroughCheck24MPFiveLayers(benchmark::State &state)
{
    saveFiveLayers(state, PictureType::jpeg(), true);
}
BENCHMARK(BM_SaveJPEGWithSeeThroughCheck24MPFiveLayers)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_MagickFlattenFiveLayersToPNG24MP(benchmark::State &state)
{
    // ImageMagick's own pixel caches, so that its time is the flattening and PNG writing, less
    // its reading of the caches.
    const CanvasSnapshot &picture = BenchSupport::fiveLayerPicture(width, height);
    QStringList caches;
    double cacheRead = 0;
    for (int l = 0; l < 5; ++l) {
        const QString png = BenchSupport::scratchFile(QStringLiteral("save-layer%1.png").arg(l));
        QFile out(png);
        out.open(QIODevice::WriteOnly);
        out.write(*encodePicture({TimedImage{picture.frames[0].layers[l].pixels, 0.1}}, 0, PictureType::png(),
                                 std::nullopt, 1));
        out.close();
        const QString mpc = BenchSupport::scratchFile(QStringLiteral("save-layer%1.mpc").arg(l));
        BenchSupport::convertSeconds({png, mpc});
        caches << mpc;
        cacheRead += BenchSupport::convertSeconds({mpc, BenchSupport::scratchFile(QStringLiteral("save-copy%1.mpc").arg(l))});
    }
    for (auto _ : state) {
        QStringList arguments = caches;
        arguments << QStringLiteral("-background") << QStringLiteral("none") << QStringLiteral("-flatten")
                  << BenchSupport::scratchFile(QStringLiteral("save-magick.png"));
        state.SetIterationTime(std::max(0.0, BenchSupport::convertSeconds(arguments) - cacheRead));
    }
    state.counters["bytes"] = double(QFile(BenchSupport::scratchFile(QStringLiteral("save-magick.png"))).size());
}
BENCHMARK(BM_MagickFlattenFiveLayersToPNG24MP)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
