/*
 * Takes a screenshot with the help of one shared State and turns it into a new untitled document.
 * captureScreen sets the flag, hides the windows and schedules runScreencapture, which hands the
 * capture tool a callback. The outcomes it handles, and the early exit before it, go through
 * finishCapture, which clears the flag and brings the windows back. A grabbed picture is written
 * as a PNG first, so it takes the same read, delete and decode path as a file from the tool.
 * Failure alerts follow finishCapture, once the windows are back.
 */
#include "app/ScreenCapture.h"

#include "app/AppDelegate.h"
#include "documents/BackgroundReading.h"
#include "documents/DocumentController.h"
#include "documents/ImageDocument.h"
#include "documents/Prompter.h"
#include "files/LayerPNG.h"
#include "platform/StandardFolders.h"
#include "platform/beep/SystemBeep.h"
#include "platform/capture/CaptureTool.h"
#include "platform/codec/PictureDecoder.h"
#include "platform/windows/WindowGeometry.h"
#include "platform/windows/WindowFrame.h"
#include "platform/windows/WindowTabs.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPointer>
#include <QScreen>
#include <QUuid>
#include <QWidget>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ScreenCapture {

namespace {

// The pointers are guarded because a window or screen may be destroyed while the capture waits;
// they then read as null.
struct State {
    bool inProgress = false;
    // Our windows that stepped aside, front-most first, and the one that was active.
    QList<QPointer<QWidget>> hidden;
    QPointer<QWidget> active;
    QPointer<QScreen> mainScreen;
};

State &state()
{
    static State current;
    return current;
}

// Windows of other types, such as popups, tool tips and splash screens, are left alone. Hidden
// ones are too: showWindows would otherwise show a window that was not on screen before.
bool stepsAside(const QWidget *window)
{
    if (!window->isWindow() || !window->isVisible())
        return false;
    const Qt::WindowType type = window->windowType();
    return type == Qt::Window || type == Qt::Dialog || type == Qt::Tool || type == Qt::Sheet;
}

void hideWindows()
{
    State &current = state();
    current.hidden.clear();
    current.active = QApplication::activeWindow();
    // The stacking is approximated: the active window first, then the tab frames in WindowTabs'
    // order, then the remaining top-level widgets. A widget met twice keeps its first, more
    // forward place.
    QList<QWidget *> order;
    if (current.active)
        order << current.active.data();
    for (QWidget *window : WindowTabs::shared().windows())
        if (QWidget *frame = WindowTabs::shared().frameOf(window); frame && !order.contains(frame))
            order << frame;
    for (QWidget *window : QApplication::topLevelWidgets())
        if (!order.contains(window))
            order << window;
    for (QWidget *window : std::as_const(order)) {
        if (!stepsAside(window))
            continue;
        current.hidden << window;
        window->hide();
    }
}

void showWindows()
{
    State &current = state();
    const QList<QPointer<QWidget>> hidden = std::exchange(current.hidden, {});
    // Back to front, so the front-most ends in front.
    for (auto it = hidden.crbegin(); it != hidden.crend(); ++it) {
        if (QWidget *window = it->data()) {
            window->show();
            window->raise();
        }
    }
    // Activated last, since showing the others may have moved the focus. A window destroyed
    // meanwhile is null here.
    if (QWidget *active = current.active.data(); active && active->isVisible()) {
        active->raise();
        active->activateWindow();
    }
    current.active = nullptr;
}

// While the capture waits, Escape in any of our windows cancels it.
class EscapeCancels : public QObject {
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The type test comes first because the cast to QKeyEvent is valid for key events alone.
        // The key is swallowed when cancel() returns true; otherwise it goes on to the widget as
        // usual.
        if (event->type() == QEvent::KeyPress && watched->isWidgetType()
            && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape && state().inProgress
            && CaptureTool::cancel())
            return true;
        return QObject::eventFilter(watched, event);
    }
};

EscapeCancels &escapeCancels()
{
    static EscapeCancels filter;
    return filter;
}

void showFailure(const QString &reason)
{
    Alert alert;
    alert.message = QStringLiteral("The screenshot could not be taken.");
    alert.informativeText = reason;
    alert.buttons = {QStringLiteral("OK")};
    Prompter::shared().run(alert);
}

} // namespace

Result<void> writeCaptureFile(const QString &path, const QImage &picture)
{
    const Result<QByteArray> png = encodeLayerPNG(picture);
    if (!png)
        return fail(png.error());
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return fail(ErrorCode::fileWriteUnknown,
                    QStringLiteral("“%1” could not be made: %2.").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    const char *data = png->constData();
    qsizetype left = png->size();
    // write may take fewer bytes than offered: of 100000 with 65536 taken, data moves on by 65536
    // and 34464 are left for the next round. A call interrupted before it wrote anything (EINTR)
    // is repeated.
    while (left > 0) {
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            // Saved at once, because close and unlink may overwrite errno before the message is
            // built.
            const int error = errno;
            ::close(fd);
            ::unlink(native.constData());
            return fail(ErrorCode::fileWriteUnknown,
                        QStringLiteral("“%1” could not be written: %2.").arg(path, QString::fromLocal8Bit(std::strerror(error))));
        }
        data += written;
        left -= written;
    }
    // Some file systems report a failed write only at close, so a file whose close fails is
    // removed as incomplete.
    if (::close(fd) != 0) {
        ::unlink(native.constData());
        return fail(ErrorCode::fileWriteUnknown, QStringLiteral("“%1” could not be written.").arg(path));
    }
    return {};
}

namespace {

// Links in the folder's path are resolved so that two spellings of one folder compare equal.
// canonicalFilePath is empty for a path that does not exist; the cleaned path is used then.
QString canonicalFolder(const QString &path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(path) : canonical;
}

// A capture file is ours to delete when it is a regular file (not a link) directly in our
// temporary folder or in the system's; a portal that saved into the user's pictures keeps it.
bool isOursToDelete(const QString &path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    // The parent must equal the folder exactly: with /tmp as the temporary folder, /tmp/a.png
    // matches and /tmp/sub/a.png does not.
    const QString folder = canonicalFolder(QFileInfo(path).absolutePath());
    if (folder == canonicalFolder(QDir::tempPath()))
        return true;
    const Result<QString> ours = StandardFolders::temporaryFolder();
    return ours && folder == canonicalFolder(*ours);
}

// The captured picture, or none when its bytes are no picture the decoders read.
std::optional<QImage> firstFrame(const QByteArray &bytes)
{
    const Result<DecodedPicture> decoded = decodePicture(bytes);
    if (!decoded || decoded->frames.isEmpty())
        return std::nullopt;
    return decoded->frames.first().image;
}

} // namespace

bool captureInProgress()
{
    return state().inProgress;
}

void captureScreen(CaptureMode mode)
{
    State &current = state();
    if (current.inProgress)
        return;
    // Screen access is granted or not needed here: a desktop that refuses answers through its
    // portal when asked.
    current.inProgress = true;
    current.mainScreen = WindowGeometry::mainScreen();
    hideWindows();
    qApp->installEventFilter(&escapeCancels());
    AppDelegate::schedule(hideDelayMs, [mode] { runScreencapture(mode); });
}

void runScreencapture(CaptureMode mode)
{
    const Result<QString> folder = StandardFolders::temporaryFolder();
    if (!folder) {
        finishCapture(QString());
        showFailure(folder.error().message);
        return;
    }
    const QString output = *folder + QStringLiteral("/Kolvane-") +
                           QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".png");
    // The screen is the one noted before the windows were hidden, or null if it has gone since.
    // The callback copies the output path, so it does not depend on this function still running.
    CaptureTool::run(mode, state().mainScreen, [output](CaptureTool::Outcome outcome) {
        using Kind = CaptureTool::Outcome::Kind;
        switch (outcome.kind) {
        case Kind::picture:
            if (const Result<void> written = writeCaptureFile(output, outcome.picture); !written) {
                finishCapture(output);
                showFailure(written.error().message);
                return;
            }
            finishCapture(output);
            return;
        case Kind::file:
            // The tool named this file itself, so it may lie outside our temporary folder;
            // isOursToDelete then decides whether it goes.
            finishCapture(outcome.file);
            return;
        case Kind::cancelled:
            finishCapture(output);
            return;
        case Kind::failed:
            finishCapture(output);
            showFailure(outcome.reason);
            return;
        }
    });
}

void finishCapture(const QString &path)
{
    State &current = state();
    // Cleared before the picture is decoded: a new capture may start while a worker still reads
    // this one.
    current.inProgress = false;
    qApp->removeEventFilter(&escapeCancels());
    showWindows();

    // A cancelled capture wrote nothing: no message, no sound. (Only a regular file is read: a
    // pipe put in its place would never end.)
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = file.readAll();
    const bool readWhole = file.error() == QFileDevice::NoError;
    file.close();
    if (!readWhole)
        return;
    if (isOursToDelete(path))
        (void)QFile::remove(path);

    const auto opened = [](const std::optional<QImage> &picture) {
        if (!picture) {
            systemBeep();
            return;
        }
        // A shared slot that the new document takes its picture from. It is emptied right after,
        // so that a later untitled document does not start with this picture.
        ImageDocument::nextImage = *picture;
        AppDelegate::openUntitledDocument();
        ImageDocument::nextImage.reset();
    };
    DocumentController *controller = DocumentController::shared();
    if (!controller || !controller->readsInBackground()) {
        opened(firstFrame(bytes));
        return;
    }
    // Its helper may be slow or stuck: decoded on a worker, shown once it is in, and called off
    // by the progress's Cancel.
    readInBackground<std::optional<QImage>>(
        controller, OpenProgress::message(QFileInfo(path).fileName()), [bytes] { return firstFrame(bytes); },
        [opened](std::optional<std::optional<QImage>> picture) {
            // The outer optional is empty when the reading was called off; an empty inner one
            // means bytes that could not be decoded and ends in the beep.
            if (picture)  // not called off
                opened(*picture);
        });
}

} // namespace ScreenCapture
