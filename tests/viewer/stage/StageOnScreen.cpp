/*
 * Puts a video stage in a real window and reads back what the screen shows of it, so that tests
 * judge pixels and not playback state. The constructor builds the window, a canvas and the stage
 * over it, and waits until the window is exposed. frameOnScreen grabs the rectangle the frame is
 * fitted into, and frameNumberOnScreen reads a number from a crop of that grab. The free functions
 * open a file's video source and make a player that a stage can be built on.
 */
#include "StageOnScreen.h"

#include "files/PictureFile.h"
#include "support/VideoFixtures.h"
#include "support/Waiting.h"
#include "viewer/stage/PlayerSurface.h"

#include <gtest/gtest.h>

#include <QPixmap>
#include <QScreen>
#include <QTest>

StageOnScreen::StageOnScreen(const std::shared_ptr<VideoPlayback> &playback, QSize size)
    : window(std::make_unique<QWidget>())
{
    window->resize(size);
    canvas = new QWidget(window.get());
    canvas->setGeometry(QRect(QPoint(), size));
    canvas->setFocusPolicy(Qt::StrongFocus);
    stage = new VideoStage(playback, [this] { ++edits; }, canvas, {}, window.get());
    stage->setGeometry(QRect(QPoint(), size));
    window->move(40, 40);
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->activateWindow();
    canvas->setFocus();
}

StageOnScreen::~StageOnScreen() = default;

QImage StageOnScreen::frameOnScreen() const
{
    VideoSurface *surface = stage->surface();
    const QImage &shown = surface->shownImage();
    if (shown.isNull())
        return {};
    const QRect fitted = surface->fittedRect(QSizeF(shown.size())).toAlignedRect();
    const QRect global(surface->mapToGlobal(fitted.topLeft()), fitted.size());
    QScreen *screen = window->screen();
    // The grab takes coordinates relative to its screen: on a screen that starts at x 1920, global
    // x 1960 becomes 40.
    const QPoint origin = screen->geometry().topLeft();
    return screen->grabWindow(0, global.x() - origin.x(), global.y() - origin.y(), global.width(), global.height()).toImage();
}

int StageOnScreen::frameNumberOnScreen(int count) const
{
    // Right of the large play button and above the control bar, away from the corner box.
    const QImage frame = frameOnScreen();
    if (frame.isNull())
        return -1;
    // On an 800 by 450 frame this is the 200 by 180 area from (560, 112).
    const QRect clear(frame.width() * 70 / 100, frame.height() * 25 / 100, frame.width() * 25 / 100, frame.height() * 40 / 100);
    return VideoFixtures::frameNumber(frame.copy(clear), count);
}

VideoSource videoSourceOf(const QString &path)
{
    const Result<PictureFile> opened = PictureFile::open(QUrl::fromLocalFile(path));
    EXPECT_TRUE(opened) << (opened ? "" : opened.error().message.toStdString());
    return opened && opened->video ? *opened->video : VideoSource{};
}

std::shared_ptr<MediaPlayback> readyMediaPlayback(const VideoSource &source)
{
    auto playback = std::make_shared<MediaPlayback>(source, false, true);
    EXPECT_TRUE(waitUntil([&] { return playback->ready(); }, 10000));
    return playback;
}
