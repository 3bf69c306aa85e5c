/*
 * Checks colour picking at two levels: SamplerOverlay by itself over grabs with known pixels, and
 * ScreenColorSampler as a whole with its grabber and beep replaced by the tests' own functions. A
 * grab pairs a screen's rectangle in points with its image in device pixels, and the overlay goes
 * through that pair from a point to a colour. The tests collect the callback's answers in a
 * vector, so a missing or a second answer shows up as a wrong length.
 */
#include "platform/sampler/SamplerOverlay.h"
#include "platform/sampler/ScreenColorSampler.h"

#include "support/TestImages.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

// Two screens side by side, the second at two device pixels per point.
QList<SamplerOverlay::Grab> twoScreens()
{
    QImage left = TestImages::filled(100, 80, QColor(0x33, 0x66, 0xCC));
    left.setPixelColor(10, 20, QColor(0xFF, 0x00, 0x00));
    QImage right = TestImages::filled(200, 160, QColor(0x00, 0x80, 0x00));
    // Point (30, 40) of this screen covers device pixels 60 to 61 across and 80 to 81 down. The
    // last of the four is blue and the first is translucent, so reading another pixel or blending
    // them gives a different colour.
    right.setPixelColor(2 * 30 + 1, 2 * 40 + 1, QColor(0x00, 0x00, 0xFF));
    right.setPixelColor(2 * 30, 2 * 40, QColor(0xAA, 0xBB, 0xCC, 0x80));
    return {{QRect(0, 0, 100, 80), left}, {QRect(100, 0, 100, 80), right}};
}

TEST(SamplerOverlay, GivesTheGrabbedPixelUnderAPointOpaque)
{
    std::vector<std::optional<QColor>> answers;
    auto *overlay = new SamplerOverlay(twoScreens(), [&](std::optional<QColor> c) { answers.push_back(c); });
    EXPECT_EQ(overlay->colorAt(QPoint(10, 20)), QColor(0xFF, 0x00, 0x00));
    EXPECT_EQ(overlay->colorAt(QPoint(11, 20)), QColor(0x33, 0x66, 0xCC));
    // The second screen: the point's first device pixel, made opaque.
    const std::optional<QColor> half = overlay->colorAt(QPoint(130, 40));
    ASSERT_TRUE(half);
    EXPECT_EQ(half->alpha(), 255);
    EXPECT_EQ(overlay->colorAt(QPoint(150, 10)), QColor(0x00, 0x80, 0x00));
    // The two screens end at x = 200, so no grab holds this point.
    EXPECT_FALSE(overlay->colorAt(QPoint(250, 10)));
    delete overlay;
    EXPECT_EQ(answers, (std::vector<std::optional<QColor>>{std::nullopt})) << "gone without a pick: none, once";
}

struct EndCase {
    const char *name;
    std::function<void(SamplerOverlay &)> act;
    std::optional<QColor> answer;
};

TEST(SamplerOverlay, AnswersExactlyOnceForAPickAnEscapeOrARightClick)
{
    const EndCase cases[] = {
        {"left click", [](SamplerOverlay &o) { QTest::mouseClick(&o, Qt::LeftButton, {}, QPoint(11, 20)); },
         QColor(0x33, 0x66, 0xCC)},
        {"right click", [](SamplerOverlay &o) { QTest::mouseClick(&o, Qt::RightButton, {}, QPoint(11, 20)); }, std::nullopt},
        {"escape", [](SamplerOverlay &o) { QTest::keyClick(&o, Qt::Key_Escape); }, std::nullopt},
    };
    for (const EndCase &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::optional<QColor>> answers;
        // The overlay deletes itself once it has answered, and the QPointer turns null when it
        // does.
        QPointer<SamplerOverlay> overlay = new SamplerOverlay(twoScreens(), [&](std::optional<QColor> colour) {
            answers.push_back(colour);
        });
        overlay->show();
        c.act(*overlay);
        // A deferred delete waits for an event loop, and none is running here, so it is delivered
        // by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(overlay);
        // Compared after the overlay is gone, so a further answer from its destructor would be
        // counted too.
        EXPECT_EQ(answers, std::vector<std::optional<QColor>>{c.answer});
    }
}

TEST(ScreenColorSampler, AnEmptyGrabGivesNoneWithABeepWhenNoPortalAnswers)
{
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    int beeps = 0;
    // The beep is static state and refers to a local variable, so it has to be cleared before the
    // test returns.
    ScreenColorSampler::setBeep([&] { ++beeps; });
    // One null pixmap: the grab returns a list, but there is no picture in it to pick from.
    const auto previous = ScreenColorSampler::setGrabber([] { return QList<QPixmap>{QPixmap()}; });
    std::vector<std::optional<QColor>> answers;
    ScreenColorSampler::show([&](std::optional<QColor> c) { answers.push_back(c); });
    // Lets events run for a while, so that an answer given later, or a second one, is seen.
    QTest::qWait(50);
    EXPECT_EQ(answers, std::vector<std::optional<QColor>>{std::nullopt});
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    ScreenColorSampler::setGrabber(previous);
    ScreenColorSampler::setBeep({});
}

TEST(ScreenColorSampler, TheOverlayCoversTheDesktopAndPicksFromTheGrab)
{
    const auto previous = ScreenColorSampler::setGrabber([] {
        QList<QPixmap> grabs;
        for (QScreen *screen : QGuiApplication::screens()) {
            // The size is in device pixels: a screen of 800 × 600 points at ratio 2 needs a pixmap
            // of 1600 × 1200.
            QPixmap pixmap(screen->geometry().size() * screen->devicePixelRatio());
            pixmap.fill(QColor(0x20, 0x40, 0x60));
            grabs.append(pixmap);
        }
        return grabs;
    });
    std::vector<std::optional<QColor>> answers;
    ScreenColorSampler::show([&](std::optional<QColor> c) { answers.push_back(c); });
    // No events are handled in between, so the overlay has to be the active popup by the time show
    // returns.
    auto *overlay = dynamic_cast<SamplerOverlay *>(QApplication::activePopupWidget());
    ASSERT_TRUE(overlay);
    EXPECT_EQ(overlay->geometry(), QGuiApplication::primaryScreen()->virtualGeometry());
    QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(40, 30));
    EXPECT_EQ(answers, std::vector<std::optional<QColor>>{QColor(0x20, 0x40, 0x60)});
    ScreenColorSampler::setGrabber(previous);
}

} // namespace
