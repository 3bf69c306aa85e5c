// Video control in the editor window: the playback of the document's video, its keys and
// commands, and Edit This Frame.
#include "editor/EditorWindowController.h"

#include "platform/beep/SystemBeep.h"
#include "editor/shell/EditorShell.h"
#include "editor/status/EditorStatus.h"
#include "objects/PhotoRef.h"
#include "objects/ToolSettings.h"
#include "viewer/VideoPlayback.h"
#include "files/VideoTimeText.h"

#include <QFileInfo>

namespace {

// Shown both when the frame can't be requested and when the answer comes back without a picture.
const QString unreadableFrame = QStringLiteral("This frame could not be read");

} // namespace

// Can be called with no video present; it then does nothing.
void EditorWindowController::stopVideo()
{
    // The local shared pointer keeps the playback alive until both calls are done, even if the
    // status held the last other reference.
    if (const std::shared_ptr<VideoPlayback> playback = m_status->video()) {
        playback->stop();
        m_status->setVideo(nullptr);
    }
}

// Called for a document of either kind: one without a video ends up with no playback at all.
void EditorWindowController::setUpVideo()
{
    // Comes before the early return, so moving from a video to a still picture also stops the old
    // playback.
    stopVideo();
    const ImageDocument *document = m_imageDocument;
    if (!document || !document->video)
        return;
    const ToolSettings &settings = *ToolSettings::shared();
    // Also feeds the default for muting below. If nothing was chosen in this window, a video
    // starts muted when autoplay and muted autoplay are both on; with autoplay off it starts with
    // sound.
    const bool wantsPlay = settings.autoPlayVideos();
    // The muting chosen in this window carries on to its next video.
    const bool muted = m_windowMuted.value_or(settings.autoPlayVideos() && settings.autoPlayMuted());
    std::shared_ptr<VideoPlayback> playback = VideoPlayback::make(*document->video, wantsPlay, muted);
    // The callback is stored in the playback, which others may hold longer than this window lives.
    // QPointer turns null when the window is destroyed, and the callback then does nothing.
    const QPointer<EditorWindowController> self(this);
    playback->onMuteChange = [self](bool mutedNow) {
        if (self)
            self->m_windowMuted = mutedNow;
    };
    // The callback is set before the status gets the playback. The local pointer is empty after
    // the move and must not be used below.
    m_status->setVideo(std::move(playback));
}

// Any speed other than 0 counts as playing, a negative one included.
bool EditorWindowController::videoIsPlaying() const
{
    const std::shared_ptr<VideoPlayback> &playback = m_status->video();
    return playback && playback->speed() != 0;
}

// Returns whether the key was used: false for a key with no meaning here, or when there is no
// video. The menu commands below call it too, so keys and menu behave alike.
bool EditorWindowController::handleVideoKey(int key)
{
    const std::shared_ptr<VideoPlayback> playback = m_status->video();
    if (!playback)
        return false;
    // Read once, before anything changes it, because it decides what the arrows and Space do.
    const bool playing = playback->isPlaying();
    switch (key) {
    case Qt::Key_Right:
        // The arrow changes the speed while playing and moves by one step while stopped.
        playing ? playback->changeSpeed(1) : playback->step(1);
        return true;
    case Qt::Key_Left:
        playing ? playback->changeSpeed(-1) : playback->step(-1);
        return true;
    case Qt::Key_Space:
        // Starts again at speed 1 whatever the speed was before: a video stopped at 3 doesn't
        // return to 3.
        playback->setSpeed(playing ? 0 : 1);
        return true;
    default:
        return false;
    }
}

void EditorWindowController::videoPlayPause(QAction *)
{
    handleVideoKey(Qt::Key_Space);
}

// On a stopped video this steps forward instead, just as the right arrow does.
void EditorWindowController::videoFaster(QAction *)
{
    handleVideoKey(Qt::Key_Right);
}

void EditorWindowController::videoSlower(QAction *)
{
    handleVideoKey(Qt::Key_Left);
}

void EditorWindowController::editThisFrame(QAction *)
{
    editShownFrame();
}

// Stops the video, asks the playback for the frame at that time and lets openGrabbedFrame open it
// as a new picture. It returns before the frame has arrived.
void EditorWindowController::editShownFrame()
{
    const std::shared_ptr<VideoPlayback> playback = m_status->video();
    if (!playback || !playback->ready()) {
        systemBeep();
        return;
    }
    const ImageDocument *document = m_imageDocument;
    QString title = document ? document->displayName() : QString();
    if (title.isEmpty())
        title = QStringLiteral("Video");
    // A video of the photo library has no folder to save beside.
    const QUrl url = playback->source().url;
    std::optional<QUrl> folder;
    // A local /films/clip.mp4 gives the folder /films. Other addresses just lose their file name.
    if (!PhotoRef::fromUrl(url))
        folder = url.isLocalFile() ? QUrl::fromLocalFile(QFileInfo(url.toLocalFile()).path()) : url.adjusted(QUrl::RemoveFilename);

    // Stopped before the time is read, so the position can't run on between the reading and the
    // request.
    playback->setSpeed(0);
    const double seconds = playback->time();
    // If this fails, the video stays stopped and the window gets a beep and a note.
    const std::optional<QUrl> asset = playback->currentAsset();
    if (!asset) {
        systemBeep();
        m_status->setNote(unreadableFrame);
        return;
    }
    // The playback reads the frame off the main thread and answers on it.
    const QPointer<EditorWindowController> self(this);
    // Title and folder are captured by value because this function's locals are gone when the
    // answer comes.
    playback->grabFrame(*asset, seconds, [self, title, folder](std::optional<QImage> image, double at) {
        openGrabbedFrame(self, image, at, title, folder);
    });
}

// Needs no living window: the controller is used just for the note, so a frame that arrives after
// the window closed is still opened.
void EditorWindowController::openGrabbedFrame(const QPointer<EditorWindowController> &controller,
                                              const std::optional<QImage> &image, double seconds, const QString &title,
                                              const std::optional<QUrl> &folder)
{
    // Both an absent image and an empty one count as a failed read.
    if (!image || image->isNull()) {
        systemBeep();
        if (controller)
            controller->m_status->setNote(unreadableFrame);
        return;
    }
    // The time in the title is the one reported with the frame, not the one asked for.
    EditorShell::call(&EditorShell::openImageAsNewPicture, *image, title + QStringLiteral(" \u2013 ") + frameTimeText(seconds),
                      folder);
}

// Being listed doesn't enable a command by itself; validateMenu goes on to its later tests. A new
// command that should work during a video must be added here.
const QSet<QString> &EditorWindowController::videoAllowedActions()
{
    static const QSet<QString> actions{
        // Viewer and browsing.
        QStringLiteral("goBack"), QStringLiteral("nextPicture"), QStringLiteral("previousPicture"),
        QStringLiteral("firstPicture"), QStringLiteral("lastPicture"), QStringLiteral("toggleStartInViewer"),
        QStringLiteral("toggleReverseBrowsing"),
        // Video.
        QStringLiteral("videoPlayPause"), QStringLiteral("videoFaster"), QStringLiteral("videoSlower"),
        QStringLiteral("editThisFrame"), QStringLiteral("combineDown"),
        // Tools and colours.
        QStringLiteral("chooseTool"), QStringLiteral("chooseSize"), QStringLiteral("chooseShapeStyle"),
        QStringLiteral("chooseLeftColor"), QStringLiteral("chooseRightColor"), QStringLiteral("pickLeftColor"),
        QStringLiteral("pickRightColor"), QStringLiteral("swapColors"), QStringLiteral("resetColors"),
        QStringLiteral("saveLeftColor"), QStringLiteral("chooseStamp"), QStringLiteral("importStamp"),
        // Metadata.
        QStringLiteral("showMetadata"), QStringLiteral("toggleStripOnSave"),
        // View.
        QStringLiteral("toggleSidePanel"), QStringLiteral("toggleToolBar"), QStringLiteral("toggleAutoHide"),
        QStringLiteral("toggleFocus"), QStringLiteral("toggleFullViewOnStart"), QStringLiteral("choosePanelSide"),
        QStringLiteral("toggleSnaps"), QStringLiteral("toggleFullScreenFocus"), QStringLiteral("toggleMaximize"),
        QStringLiteral("toggleGrid"), QStringLiteral("toggleKeepObjects"), QStringLiteral("toggleOnionSkin"),
    };
    return actions;
}
