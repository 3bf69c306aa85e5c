// The photo editing host: one photo of the user's library, by its id, edited in the editor
// module. Exit 0 when the edit was committed, 1 when it was discarded, 2 for a usage error,
// an id that names no editable picture, or an editor that could not be loaded.
#include "HostArguments.h"
#include "HostSession.h"
#include "platform/decoding/DecoderPool.h"
#include "platform/photoediting/PhotoEditingExtension.h"
#include "platform/photoediting/PhotoExtensionLoader.h"
#include "platform/photos/PhotoImageManager.h"
#include "platform/photos/PhotoLibrary.h"
#include "platform/windows/ScreenFit.h"

#include <QApplication>

#include <cstdio>

namespace {

// An id from the command line as it may be shown: printable, and not endless.
QString shown(const QString &id)
{
    QString text;
    for (const QChar c : id.left(80))
        text += c.isPrint() ? c : QChar(u'?');
    return text + (id.size() > 80 ? QStringLiteral("…") : QString());
}

int refuse(const QString &reason)
{
    std::fprintf(stderr, "kolvane-photos-host: %s\n", qPrintable(reason));
    return HostArguments::refused;
}

// A failure after the photo was found: the user started this from a window, so it is shown too.
int failToStart(const QString &photoName, const QString &reason)
{
    HostSession::showOpeningFailure(photoName, reason);
    return HostArguments::refused;
}

} // namespace

int main(int argc, char **argv)
{
    // Read before Qt sees the arguments: Qt takes options of its own from them (some of which
    // would load code from elsewhere), so it gets the program's name alone.
    const std::optional<QString> id = HostArguments::parse(argc, argv);
    if (!id) {
        std::fputs(HostArguments::usage, stderr);
        return HostArguments::refused;
    }
    static int qtArgc = 1;
    static char *qtArgv[] = {argv[0], nullptr};
    // Every folder the shared code derives from the name stays the program's.
    QApplication::setApplicationName(QStringLiteral("Kolvane"));
    QApplication application(qtArgc, qtArgv);
    QApplication::setApplicationDisplayName(QStringLiteral("Kolvane Photos"));
    // Its window and alerts stay inside the screen, however small or scaled.
    ScreenFit::install();
    // The session ends the program, not its last window (an alert closing before the window shows).
    QApplication::setQuitOnLastWindowClosed(false);
    // The stand-in picture is decoded in the sandboxed helper, as every picture from outside.
    DecoderPool::installShared();

    // The id is outside input: the library's lookup alone maps it to a photo.
    PhotoLibrary &library = PhotoLibrary::shared();
    const std::optional<PhotoAsset> asset = library.fetchAsset(*id);
    if (!asset)
        return refuse(QStringLiteral("The library has no photo “%1”.").arg(shown(*id)));
    if (asset->mediaType == PhotoMediaType::video)
        return refuse(QStringLiteral("“%1” is a video: Kolvane Photos edits pictures only.").arg(asset->originalName));
    if (!library.canEditContent(*asset))
        return refuse(QStringLiteral("The photo “%1” may not be edited.").arg(asset->originalName));

    // The editor's code comes from one place, derived from this program's own file.
    static PhotoExtensionLoader loader;
    const Result<PhotoEditingExtension *> extension = loader.load();
    if (!extension)
        return failToStart(asset->originalName, extension.error().message);
    std::unique_ptr<PhotoEditingController> controller = (*extension)->makeController();
    if (!controller)
        return failToStart(asset->originalName, QStringLiteral("The photo editing module could not make an editor."));

    PhotoImageManager &images = PhotoImageManager::defaultManager();
    int exitCode = HostArguments::refused;
    {
        HostSession session(library, images, *controller, *asset);
        QObject::connect(&session, &HostSession::ended, &application, [&exitCode](int code) {
            exitCode = code;
            QApplication::exit(code);
        });
        session.start();
        QApplication::exec();
        // The window lets go of the editor's view before the editor goes.
        session.closeWindow();
    }
    controller.reset();
    (*extension)->waitForBackgroundWork(10000);
    images.waitForDone(10000);
    return exitCode;
}
