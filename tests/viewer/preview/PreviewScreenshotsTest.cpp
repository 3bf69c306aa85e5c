// The panel as a user sees it on a real X server, light and dark: a landscape and a portrait
// photo, the problem text, a playing video with its bar, a long name shortened in the middle and
// an AV1 clip the player cannot play.
// With KOLVANE_SCREENSHOTS set, each is saved there from the window's own grab (tools/screenshots.sh
// runs it at 1x and at QT_SCALE_FACTOR=2).
#include "PreviewFixture.h"

#include "objects/ToolSettings.h"
#include "support/TestPalettes.h"
#include "support/VideoFixtures.h"
#include "support/Waiting.h"
#include "viewer/MediaPlayback.h"
#include "viewer/preview/PreviewCaption.h"
#include "viewer/preview/PreviewModel.h"
#include "viewer/preview/PreviewPanel.h"
#include "viewer/preview/PreviewView.h"

#include <QDir>
#include <QPixmap>

#include <cmath>
#include <functional>

namespace {

using PreviewScreenshotsUnderX11 = PreviewFixture;

void save(const QString &name)
{
    const QString folder = qEnvironmentVariable("KOLVANE_SCREENSHOTS");
    if (folder.isEmpty())
        return;
    PreviewPanel *panel = PreviewPanel::current();
    const QPixmap shot = panel->grab();
    const int ratio = int(std::lround(shot.devicePixelRatio()));
    EXPECT_TRUE(shot.save(QDir(folder).filePath(QStringLiteral("%1@%2x.png").arg(name).arg(ratio))));
}

} // namespace

TEST_F(PreviewScreenshotsUnderX11, TheCasesOnScreen)
{
    const VideoPlayback::Factory factory = VideoPlayback::setFactory(&MediaPlayback::make);
    const bool autoPlay = ToolSettings::shared()->autoPlayVideos();
    ToolSettings::shared()->setAutoPlayVideos(true);
    const QString landscape = picture(QStringLiteral("harbour at dusk.jpg"), 1600, 1200);
    const QString portrait = picture(QStringLiteral("tower.jpg"), 1600, 1200, 6);
    const QString text = textFile(QStringLiteral("notes.txt"));
    const QString longName = picture(
        QStringLiteral("a very long file name from the camera roll of the summer holiday 2026 IMG_4711.png"), 900, 600);
    struct Case {
        const char *name;
        QStringList files;
        std::function<bool()> ready;
    };
    auto imageShown = [] { return !PreviewPanel::currentModel()->image().isNull(); };
    const Case cases[] = {
        {"landscape", {landscape, portrait}, imageShown},
        {"portrait", {portrait}, imageShown},
        {"problem", {text}, [] { return PreviewPanel::currentModel()->problem().has_value(); }},
        {"video",
         {VideoFixtures::path(VideoFixtures::Clip::grey30Mp4)},
         [] {
             const auto *playback = qobject_cast<MediaPlayback *>(PreviewPanel::currentModel()->player());
             return playback && playback->mediaPlayer().playbackState() == QMediaPlayer::PlayingState
                    && playback->time() > 0.3;
         }},
        {"long-name", {longName}, imageShown},
        // A video the player has no decoder for.
        {"av1", {VideoFixtures::path(VideoFixtures::Clip::av1Mp4)},
         [] { return PreviewPanel::currentModel()->problem().has_value(); }},
    };
    for (const bool dark : {false, true}) {
        const TestPalettes::ScopedAppPalette palette(dark ? TestPalettes::dark() : TestPalettes::light());
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            PreviewPanel::show(urls(c.files), QPointF(200, 150));
            ASSERT_TRUE(PreviewPanel::current());
            ASSERT_TRUE(waitUntil(c.ready, 20000));
            waitFor(200);
            EXPECT_TRUE(PreviewPanel::current()->isVisible());
            save(QStringLiteral("preview-%1-%2").arg(QString::fromLatin1(c.name), dark ? QStringLiteral("dark") : QStringLiteral("light")));
        }
    }
    PreviewPanel::show(urls({longName}), QPointF(200, 150));
    ASSERT_TRUE(waitUntil(imageShown, 20000));
    PreviewCaption *caption = PreviewPanel::current()->view()->caption();
    EXPECT_TRUE(caption->shownText().contains(QStringLiteral("…")));
    EXPECT_TRUE(caption->shownText().endsWith(QStringLiteral("900 × 600")));
    PreviewPanel::close();
    ToolSettings::shared()->setAutoPlayVideos(autoPlay);
    VideoPlayback::setFactory(factory);
}
