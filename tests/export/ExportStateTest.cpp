// The export state: its size rules, and the estimate's quiet period, generations and failures,
// timed by the gaps that really happened.
#include "export/ExportState.h"

#include "files/EncodeForExport.h"
#include "model/CanvasModel.h"
#include "platform/ByteCountFormat.h"
#include "platform/MemoryBudget.h"
#include "platform/codec/PictureType.h"
#include "support/TestImages.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QSignalSpy>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>

namespace {

// Checks ExportState through what a caller can see: the stored options, the generation number, the
// signals, and the estimate as text and as bytes. The timing tests give the state a
// CountingEncoder, so the size shown tells which options were encoded and the counters tell how
// many encodes ran. An encode runs off the main thread and its result arrives later, so these
// tests poll with a time limit rather than read the estimate straight after a write. Size rules
// and option writes take effect at once and are checked without waiting. The memory cap and the
// running encodes belong to the whole process, not to one state.
CanvasSnapshot pictureOf(int width, int height)
{
    return CanvasSnapshot::fromImages({TimedImage{TestImages::filled(width, height, QColor(40, 120, 200)), 0.1}}, 0, true);
}

// Width and height stay unset here, which the size rules count on: a state nobody has resized
// reports no width, no height and 100 %.
ExportOptions pngOptions()
{
    ExportOptions options;
    options.type = PictureType::png();
    return options;
}

// An encoder that counts its encodes and can hold them until released. Its answer is
// 1000 × quality bytes, so each result tells which options it encoded. Shared with the tasks,
// which may outlive a test's state.
class CountingEncoder {
public:
    // The two failures take different routes: error comes back inside the Result, while throws
    // leaves the encoder as an exception.
    enum class Outcome { bytes, error, throws };

    static std::shared_ptr<CountingEncoder> make() { return std::make_shared<CountingEncoder>(); }

    // The returned function copies the shared pointer, so the counters, mutex and condition live
    // as long as any task still holds the function. It works on self alone, so self must point to
    // the object the method is called on.
    ExportState::Encoder encoder(const std::shared_ptr<CountingEncoder> &self)
    {
        return [self](const CanvasSnapshot &, const std::optional<ImageMetadata> &,
                      const ExportOptions &options) -> Result<QByteArray> {
            // Counted before the wait, so a test that sees started reach 1 knows the encode has
            // begun even while it is held.
            ++self->started;
            {
                std::unique_lock lock(self->m_mutex);
                // Goes straight through when nothing is held. The condition is tested again after
                // each wake-up, so a spurious one does not let the encode go on.
                self->m_released.wait(lock, [&] { return !self->m_held; });
            }
            // Counted before the outcome is chosen, so failed encodes count as finished too. The
            // result has not reached the state at this point, which is why tests wait a little
            // longer after seeing this number.
            ++self->finished;
            switch (self->outcome.load()) {
            case Outcome::error:
                return fail(ErrorCode::fileWriteUnknown, QStringLiteral("no"));
            case Outcome::throws:
                throw std::bad_alloc();
            case Outcome::bytes:
                break;
            }
            // The cast drops any fraction. Qualities 0.3, 0.5 and 0.7 give the 300, 500 and 700
            // bytes that the tests look for.
            return QByteArray(int(options.quality * 1000), 'x');
        };
    }

    // Stops only encodes that have not yet passed the wait, so tests call it before they make the
    // state. Each hold needs a release, or the task stays blocked.
    void hold()
    {
        std::lock_guard lock(m_mutex);
        m_held = true;
    }
    void release()
    {
        {
            std::lock_guard lock(m_mutex);
            m_held = false;
        }
        // Wakes every waiting encode, and does so after the lock is gone so that they need not
        // queue for the mutex.
        m_released.notify_all();
    }

    // Atomic because the encoding thread writes the counters while the test reads them from the
    // main thread.
    std::atomic<int> started{0};
    std::atomic<int> finished{0};
    std::atomic<Outcome> outcome{Outcome::bytes};

private:
    std::mutex m_mutex;
    std::condition_variable m_released;
    bool m_held = false;
};

} // namespace

TEST(ExportState, SizeRules)
{
    struct Case {
        const char *name;
        QSize original;
        bool keepRatio;
        std::function<void(ExportState &)> change;
        // An empty optional means that the side is not stored at all, which differs from storing
        // the original's size.
        std::optional<int> width;
        std::optional<int> height;
        // Follows the width alone: 500 of 1000 gives 50, 1 of 1000 gives 0, and a missing width
        // gives 100 whatever the height is.
        int percent;
    };
    const QSize photo(1000, 750);
    // In the last row 300 wide would need a height of 30000, so the height stops at 20000 and the
    // width keeps its 300. In the 1 % row, 7.5 high rounds to 8.
    const Case cases[] = {
        {"333 wide in proportion: 249.75 rounds up", photo, true, [](ExportState &s) { s.setWidth(333); }, 333, 250, 33},
        {"1 wide: 0.75 rounds to 1", photo, true, [](ExportState &s) { s.setWidth(1); }, 1, 1, 0},
        {"0 wide is stored as 1", photo, true, [](ExportState &s) { s.setWidth(0); }, 1, 1, 0},
        {"-5 wide is stored as 1", photo, false, [](ExportState &s) { s.setWidth(-5); }, 1, std::nullopt, 0},
        {"25000 wide is stored as 20000", photo, true, [](ExportState &s) { s.setWidth(25000); }, 20000, 15000, 2000},
        {"375 high in proportion", photo, true, [](ExportState &s) { s.setHeight(375); }, 500, 375, 50},
        {"without proportions the height stays absent", photo, false, [](ExportState &s) { s.setWidth(500); }, 500,
         std::nullopt, 50},
        {"33 %: 247.5 rounds away from zero", photo, true, [](ExportState &s) { s.setPercent(33); }, 330, 248, 33},
        {"0 % counts as 1 %", photo, true, [](ExportState &s) { s.setPercent(0); }, 10, 8, 1},
        {"a percentage scales both sides without proportions too", photo, false,
         [](ExportState &s) { s.setPercent(200); }, 2000, 1500, 200},
        {"no width is 100 %", photo, true, [](ExportState &) {}, std::nullopt, std::nullopt, 100},
        {"a height alone leaves the percentage at 100", photo, false, [](ExportState &s) { s.setHeight(300); },
         std::nullopt, 300, 100},
        {"the proportion gives way at 20000", QSize(100, 10000), true, [](ExportState &s) { s.setWidth(300); }, 300,
         20000, 300},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ExportState state(pictureOf(c.original.width(), c.original.height()), std::nullopt, pngOptions());
        state.setKeepRatio(c.keepRatio);
        // Read after setKeepRatio, as the spy is made after it, so that only the row's own change
        // is counted.
        const int before = state.generation();
        QSignalSpy announced(&state, &ExportState::optionsChanged);
        c.change(state);
        const int assignments = announced.count();
        EXPECT_EQ(state.generation() - before, assignments) << "one request per assignment";
        // Zero is allowed for the row that changes nothing. With proportions kept, a new width
        // also sets the height, and both must arrive in a single assignment.
        EXPECT_LE(assignments, 1) << "one assignment, not two";
        EXPECT_EQ(state.options().width, c.width);
        EXPECT_EQ(state.options().height, c.height);
        EXPECT_EQ(state.percent(), c.percent);
    }
}

TEST(ExportState, KeepProportionsAndEveryOptionWrite)
{
    ExportState state(pictureOf(40, 30), std::nullopt, pngOptions());
    EXPECT_EQ(state.generation(), 1) << "the constructor's one request";
    EXPECT_EQ(state.estimated(), QStringLiteral("…"));
    EXPECT_EQ(state.original(), QSize(40, 30));
    EXPECT_FALSE(state.hasMetadata());

    QSignalSpy ratio(&state, &ExportState::keepRatioChanged);
    state.setKeepRatio(false);
    EXPECT_EQ(ratio.count(), 1);
    EXPECT_EQ(state.generation(), 1) << "toggling Keep proportions asks for no estimate";

    // Each write is one announced assignment and one request, equal values included.
    QSignalSpy announced(&state, &ExportState::optionsChanged);
    const std::function<void()> writes[] = {
        [&] { state.setType(PictureType::png()); },
        [&] { state.setQuality(0.92); },
        [&] { state.setSmooth(true); },
        [&] { state.setAllFrames(true); },
        [&] { state.setTransparent(false); },
        [&] { state.setBackground(QColor(10, 20, 30)); },
        [&] { state.setMetadata(MetadataPolicy::strip); },
        [&] { state.setOptions(state.options()); },
    };
    // Starts at the constructor's request, which came before the spy existed. The signal count
    // therefore runs one behind: after the first write the generation is 2 and the count is 1.
    int expected = 1;
    for (const auto &write : writes) {
        write();
        ++expected;
        EXPECT_EQ(state.generation(), expected);
        EXPECT_EQ(announced.count(), expected - 1);
    }

    // Written with half its opacity, the colour is stored opaque.
    state.setBackground(QColor(200, 40, 60, 128));
    // QColor compares alpha as well, and three arguments mean alpha 255, so a stored 128 would
    // fail here.
    EXPECT_EQ(state.options().background, QColor(200, 40, 60));
}

TEST(ExportState, ANewStateShowsItsSizeAQuietPeriodAndTheEncodeLater)
{
    auto encodes = CountingEncoder::make();
    QElapsedTimer clock;
    // Started before the state is made, so the measured time can only be longer than the state's
    // own delay. A slow machine cannot make the lower bound below fail.
    clock.start();
    ExportOptions options = pngOptions();
    options.quality = 0.5;
    ExportState state(pictureOf(20, 10), std::nullopt, options, encodes->encoder(encodes));
    EXPECT_EQ(state.estimated(), QStringLiteral("…"));
    ASSERT_TRUE(waitUntil([&] { return state.estimated() != QStringLiteral("…"); }, 5000));
    EXPECT_GE(clock.elapsed(), ExportState::estimateDelayMs);
    EXPECT_EQ(state.estimated(), formattedFileSize(500));
    EXPECT_EQ(state.estimatedBytes(), 500);
    EXPECT_EQ(encodes->started.load(), 1);
}

TEST(ExportState, ChangesInsideTheQuietPeriodStartOneEncodeChangesFurtherApartOneEach)
{
    for (const int apart : {100, 500}) {
        SCOPED_TRACE(testing::Message() << apart << " ms apart");
        auto encodes = CountingEncoder::make();
        ExportState state(pictureOf(20, 10), std::nullopt, pngOptions(), encodes->encoder(encodes));
        // Keeps each announced text, so a 300-byte size shown only briefly is still caught after
        // 700 has replaced it.
        QStringList texts;
        QObject::connect(&state, &ExportState::estimatedChanged, [&] { texts.append(state.estimated()); });
        QElapsedTimer clock;
        clock.start();
        state.setQuality(0.3);
        waitFor(apart);
        // Measured because a wait may last longer than asked; the branches below go by this value,
        // not by apart.
        const qint64 gap = clock.elapsed();
        state.setQuality(0.7);
        ASSERT_TRUE(waitUntil([&] { return state.estimated() == formattedFileSize(700); }, 5000));
        // Outlasts another quiet period, so a surplus encode would have started before the count
        // is read.
        waitFor(ExportState::estimateDelayMs + 100);  // nothing further starts

        // The constructor's request and the first change lie closer together than the quiet
        // period whatever the machine's load; only the measured gap between the changes decides.
        if (gap < ExportState::estimateDelayMs - 20) {
            EXPECT_EQ(encodes->started.load(), 1);
            EXPECT_FALSE(texts.contains(formattedFileSize(300)));
        } else if (gap > ExportState::estimateDelayMs + 20) {
            EXPECT_EQ(encodes->started.load(), 2);
        }
        EXPECT_EQ(texts.last(), formattedFileSize(700));
    }
}

TEST(ExportState, AChangeDuringAnEncodeDropsItsResultAndWaitsForTheNewerOne)
{
    auto encodes = CountingEncoder::make();
    // Held before the state exists, so the first encode cannot slip through before the options
    // change.
    encodes->hold();
    ExportOptions options = pngOptions();
    options.quality = 0.3;
    ExportState state(pictureOf(20, 10), std::nullopt, options, encodes->encoder(encodes));
    QStringList texts;
    QObject::connect(&state, &ExportState::estimatedChanged, [&] { texts.append(state.estimated()); });
    ASSERT_TRUE(waitUntil([&] { return encodes->started.load() == 1; }, 5000));

    // Makes the held encode's 300 bytes out of date while it is still running, and begins a new
    // quiet period.
    state.setQuality(0.7);
    encodes->release();
    ASSERT_TRUE(waitUntil([&] { return encodes->finished.load() >= 1; }, 5000));
    waitFor(50);  // the stale result reaches the main thread
    // The pause above has to end before the newer encode delivers, or the text would already show
    // 700 bytes.
    EXPECT_EQ(state.estimated(), QStringLiteral("…")) << "the running encode's result is dropped";

    ASSERT_TRUE(waitUntil([&] { return state.estimated() != QStringLiteral("…"); }, 5000));
    EXPECT_EQ(encodes->started.load(), 2) << "the running encode was not cancelled";
    EXPECT_EQ(state.estimated(), formattedFileSize(700));
    EXPECT_FALSE(texts.contains(formattedFileSize(300)));
}

TEST(ExportState, AStateDestroyedDuringAnEncodeEndsAtOnceAndTheEncodeFinishesUnseen)
{
    auto encodes = CountingEncoder::make();
    encodes->hold();
    auto state = std::make_unique<ExportState>(pictureOf(20, 10), std::nullopt, pngOptions(), encodes->encoder(encodes));
    ASSERT_TRUE(waitUntil([&] { return encodes->started.load() == 1; }, 5000));

    QElapsedTimer clock;
    clock.start();
    // The encode is still held here and is released only further down, so a destructor that waited
    // for it would never return.
    state.reset();
    EXPECT_LT(clock.elapsed(), 1000) << "the main thread does not wait for the encode";
    EXPECT_EQ(encodes->finished.load(), 0);

    // What the program waits for before it ends: the encode its state no longer sees.
    EXPECT_FALSE(ExportState::waitForRunningEstimates(100));
    encodes->release();
    EXPECT_TRUE(ExportState::waitForRunningEstimates(5000));
    EXPECT_EQ(encodes->finished.load(), 1);
    waitFor(50);  // its result finds no state
}

TEST(ExportState, AFailedEncodeShowsCantEncode)
{
    using Outcome = CountingEncoder::Outcome;
    for (const Outcome outcome : {Outcome::error, Outcome::throws}) {
        SCOPED_TRACE(outcome == Outcome::error ? "an error" : "an exception");
        auto encodes = CountingEncoder::make();
        // Set before the state is made, because the first estimate is requested by the
        // constructor.
        encodes->outcome = outcome;
        ExportState state(pictureOf(20, 10), std::nullopt, pngOptions(), encodes->encoder(encodes));
        ASSERT_TRUE(waitUntil([&] { return state.estimated() != QStringLiteral("…"); }, 5000));
        EXPECT_EQ(state.estimated(), QStringLiteral("Can't encode"));
        EXPECT_FALSE(state.estimatedBytes());
    }
}

TEST(ExportState, AnOutputLargerThanTheMemoryBudgetIsRefusedBeforeItIsMade)
{
    MemoryBudget::setCap(1);  // the floor: 64 MiB
    ExportState state(pictureOf(100, 100), std::nullopt, pngOptions());
    // The square picture keeps its proportions, so the height becomes 8000 too. At 4 bytes a pixel
    // that is 256,000,000 bytes, against a cap of 67,108,864.
    state.setWidth(8000);  // 8000 × 8000, 256 MB for each bitmap
    ASSERT_TRUE(waitUntil([&] { return state.estimated() != QStringLiteral("…"); }, 10000));
    EXPECT_EQ(state.estimated(), QStringLiteral("Can't encode"));
    MemoryBudget::setCap(0);

    // Encodes directly because the state shows only a general text, while the error itself names
    // the size. The cap is lifted inside the lambda, before an assertion can leave the test.
    const Result<QByteArray> refused = [&] {
        MemoryBudget::setCap(1);
        Result<QByteArray> bytes = encodeForExport(state.snapshot(), std::nullopt, state.options());
        MemoryBudget::setCap(0);
        return bytes;
    }();
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, QStringLiteral("There is not enough memory to export the picture at 8000 × 8000 pixels."));
}

TEST(ExportState, TheEstimateEncodesThePictureAsItWasWhenTheStateWasMade)
{
    CanvasModel model(pictureOf(64, 48));
    // Taken from the same unedited model as the state's own snapshot, so its encoded size is the
    // one the estimate must match.
    const CanvasSnapshot before = model.snapshot();
    ExportState state(model.snapshot(), std::nullopt, pngOptions());
    model.newLayer();
    model.fill(Qt::red, 0, false, QPointF(5, 5));  // an edit of the live picture after the state was made
    const Result<QByteArray> old = encodeForExport(before, std::nullopt, pngOptions());
    const Result<QByteArray> now = encodeForExport(model.snapshot(), std::nullopt, pngOptions());
    ASSERT_TRUE(old && now);
    // If the edit left the encoded size unchanged, the last check could not tell the old picture
    // from the new one.
    ASSERT_NE(old->size(), now->size());

    ASSERT_TRUE(waitUntil([&] { return state.estimatedBytes().has_value(); }, 5000));
    EXPECT_EQ(*state.estimatedBytes(), old->size());
}
