// The program's entry: the command line, then the decoder pool, the application object, the
// document controller and the application delegate (in that order, kept for the whole
// process), the launch, and the event loop.
#include "app/AppDelegate.h"
#include "app/AppIcon.h"
#include "app/CommandLine.h"
#include "app/DeferredRegistration.h"
#include "app/PictureController.h"
#include "app/ServiceProvider.h"
#include "app/ServiceRegistration.h"
#include "export/BatchConverter.h"
#include "files/PhotosLibrary.h"
#include "files/VideoHeadStart.h"
#include "files/VideoPrefetch.h"
#include "platform/Dispatch.h"
#include "platform/ReadAhead.h"
#include "platform/StartupMarks.h"
#include "platform/decoding/DecoderPool.h"
#include "platform/instance/InstancePlaces.h"
#include "viewer/FolderBrowser.h"
#include "viewer/preview/PreviewModel.h"
#include "viewer/preview/PreviewPrefetch.h"

#include <QApplication>
#include <QDir>
#include <QFile>

#include <cstdio>
#include <vector>

namespace {

// Never released: they live as long as the process.
QApplication *applicationObject = nullptr;
PictureController *documentController = nullptr;
AppDelegate *appDelegate = nullptr;

} // namespace

int main(int argc, char **argv)
{
    StartupMarks::mark("main");
    // Read before Qt sees the arguments: it would take its own options out of them, even after
    // "--", so Qt gets the program's name and the Qt options given before "--" alone.
    const std::expected<CommandLine, QString> line = CommandLine::parse(argc, argv, QDir::currentPath());
    if (!line) {
        std::fprintf(stderr, "%s\n", line.error().toLocal8Bit().constData());
        return CommandLine::usageExitCode;
    }
    if (line->help || line->version) {
        const QString text = line->help ? CommandLine::helpText() : CommandLine::versionText();
        std::fputs(text.toLocal8Bit().constData(), stdout);
        return 0;
    }
    // The first file named is read into the page cache from now on, beside the rest of the start:
    // when the decoder helper is ready for it, its bytes are in memory.
    if (!line->files.isEmpty() && line->files.first().isLocalFile())
        ReadAhead::file(line->files.first().toLocalFile());
    // Qt's FFmpeg media back end ignores a video's rotation and fails without a sound device.
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "gstreamer");
    // From here on every picture from outside is decoded in a sandboxed helper process. The
    // helpers start first, as they take longer to be ready than the application object: a
    // start with a picture gets two, for its full decode and its quick copy. A start with a
    // video gets its video helper instead, which measures the video and makes its poster from
    // now on, beside the rest of the start.
    const bool videoFirst = !line->files.isEmpty() && line->files.first().isLocalFile()
                            && VideoPrefetch::isVideo(line->files.first().toLocalFile());
    // A start while a copy runs hands its files to that copy, which gives a video its head
    // start there. A service call then decodes nothing here, so it starts no helper ahead (one
    // is started on demand if the hand-off fails).
    const bool primaryElsewhere = !line->newInstance && InstancePlaces::primaryRunning();
    const bool handedOff = line->service && primaryElsewhere;
    DecoderPool::installShared(videoFirst || handedOff ? 0 : line->files.isEmpty() ? 1 : 2);
    if (videoFirst && !primaryElsewhere)
        VideoHeadStart::begin(line->files.first().toLocalFile());
    StartupMarks::mark("decoder pool installed");
    // Qt gets the program's name and its own options from before "--", nothing else.
    static std::vector<QByteArray> qtStrings;
    static std::vector<char *> qtArgv;
    qtStrings.push_back(QByteArray(argv[0]));
    for (const QString &argument : line->qtArguments)
        qtStrings.push_back(QFile::encodeName(argument));
    for (QByteArray &text : qtStrings)
        qtArgv.push_back(text.data());
    qtArgv.push_back(nullptr);
    static int qtArgc = int(qtStrings.size());
    QApplication::setApplicationName(QStringLiteral("Kolvane"));
    applicationObject = new QApplication(qtArgc, qtArgv.data());
    // The windows belong to the desktop entry the registration writes.
    QGuiApplication::setDesktopFileName(QStringLiteral("com.lowmarsh.kolvane"));
    StartupMarks::mark("application object made");
    // A preview's picture is sized and its thumbnail made from now on, beside the launch and
    // the panel (the thumbnail's size needs the screen, which needs the application object).
    if (line->service == QLatin1String("preview") && !primaryElsewhere && !line->files.isEmpty()
        && line->files.first().isLocalFile())
        PreviewPrefetch::start(line->files.first().toLocalFile(), PreviewModel::maximumThumbnailPixels());
    // Layer packages in the photo library get their thumbnails from the package reader.
    PhotosLibrary::installThumbnailMakers();
    AppIcon::installIfNone();
    // The first document controller made is the shared one: before anything touches documents.
    documentController = new PictureController;
    documentController->setStartedAsSeparateInstance(line->newInstance);
    // Files are read and decoded on workers: the windows never wait for a decoder helper.
    documentController->setReadsInBackground(true);
    appDelegate = new AppDelegate;
    StartupMarks::mark("delegate made");
    AppDelegate::registerServices = [] {
        DeferredRegistration::schedule(DeferredRegistration::delayMs, &ServiceRegistration::schedule);
    };
    // A service's pointer is where it was at start.
    std::optional<InstanceMessage> service;
    if (line->service)
        service = ServiceProvider::request(*line->service, line->files);
    appDelegate->launch(line->files, service);
    StartupMarks::mark("launched; event loop starts");
    const int result = QApplication::exec();
    // No decode outlives the window: a busy helper is killed now, not after its time limit.
    DecoderPool::endHelpers();
    // A read-ahead decode still running must not outlive the program's static data, nor a
    // picture still being converted the application object.
    FolderBrowser::waitForAllWork();
    Dispatch::waitForUserWork(5000);
    // A batch run stops after its files in hand, which are written out first: no temporary stays.
    BatchConverter::stopAllAndWait();
    // A registration still writing the desktop's files ends while the application object exists;
    // one still waiting for its time is queued now.
    DeferredRegistration::flush();
    ServiceRegistration::queue().waitUntilIdle(10000);
    return result;
}
