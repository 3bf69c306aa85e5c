#include "platform/codec/CodecEngine.h"

#include "platform/SystemLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <mutex>

#include <dlfcn.h>

namespace {

std::atomic<const CodecEngine *> current{nullptr};
std::mutex loading;
bool tried = false;                   // guarded by loading
QString failure;                      // guarded by loading
QString pathForTests;                 // guarded by loading

// The stand-in's answers when the module could not be loaded.
Error unavailable()
{
    QString why;
    {
        const std::lock_guard held(loading);
        why = failure;
    }
    return Error::make(ErrorCode::unsupported, why,
                       QStringLiteral("Reinstall Kolvane: its picture libraries are incomplete."));
}

const CodecEngine &standIn()
{
    // Built on first use, while get() holds `loading`. That cannot deadlock: building only stores
    // the lambdas, and unavailable() runs when one of them is called. Each function pointer of the
    // table needs an entry here, since the struct gives them no default and an omitted one would
    // be indeterminate.
    static const CodecEngine engine = [] {
        CodecEngine e;
        e.decodePicture = [](const QByteArray &, const DecodeOptions &) -> Result<DecodedPicture> { return fail(unavailable()); };
        e.probePictureHeader = [](const QByteArray &, bool) -> std::optional<PictureHeader> { return std::nullopt; };
        e.decodeSubsampledJPEG = [](const QByteArray &, int, const DecodeOptions &) -> Result<QImage> { return fail(unavailable()); };
        e.decodeThumbnail = [](const QByteArray &, int, const DecodeOptions &) -> Result<QImage> { return fail(unavailable()); };
        e.readPictureMetadata = [](const QByteArray &) -> std::optional<ImageMetadata> { return std::nullopt; };
        e.readXmpPacket = [](const QByteArray &) -> std::optional<ImageMetadata> { return std::nullopt; };
        e.readPictureFacts = [](const QByteArray &, const DecodeOptions &) -> Result<QList<PictureFact>> { return fail(unavailable()); };
        e.decodedTypes = [] { return QSet<QString>(); };
        e.rawIdentifier = [](const QByteArray &) { return QString(); };
        e.encodePicture = [](const QList<TimedImage> &, int, const QString &, const std::optional<ImageMetadata> &,
                             double, PngWriting) -> Result<QByteArray> { return fail(unavailable()); };
        e.canEncodeHEIC = [] { return false; };
        e.metadataFromXmpPacket = [](const QByteArray &) -> std::optional<ImageMetadata> { return std::nullopt; };
        e.toXmpPacket = [](const ImageMetadata &) { return QByteArray(); };
        e.topLevelPaths = [](const ImageMetadata &) { return QStringList(); };
        e.topLevelTags = [](const ImageMetadata &) { return std::vector<MetadataTag>(); };
        e.tag = [](const ImageMetadata &, const QString &) -> std::optional<MetadataTag> { return std::nullopt; };
        e.sameMetadata = [](const ImageMetadata &, const ImageMetadata &) { return false; };
        e.setMetadataValue = [](const QString &, const QString &, const std::optional<ImageMetadata> &)
            -> std::optional<ImageMetadata> { return std::nullopt; };
        e.removeMetadataTag = [](const QString &, const std::optional<ImageMetadata> &)
            -> std::optional<ImageMetadata> { return std::nullopt; };
        // Gives no metadata instead of handing the input back, so a caller can't mistake
        // unstripped tags for stripped ones.
        e.stripLocationTags = [](const std::optional<ImageMetadata> &) -> std::optional<ImageMetadata> { return std::nullopt; };
        e.removeStructuralTags = [](const ImageMetadata &) -> std::optional<ImageMetadata> { return std::nullopt; };
        e.metadataFromBlocks = [](const QByteArray &, const QByteArray &, const QByteArray &)
            -> std::optional<ImageMetadata> { return std::nullopt; };
        e.exifLensModel = [](const QByteArray &) { return QString(); };
        e.embedMetadata = [](const QByteArray &, const QString &, const ImageMetadata &) -> Result<QByteArray> {
            return fail(unavailable());
        };
        e.metadataForWriting = [](const std::optional<ImageMetadata> &) -> std::optional<ImageMetadata> { return std::nullopt; };
        e.exifBlockForWriting = [](const ImageMetadata &) -> Result<QByteArray> { return fail(unavailable()); };
        return e;
    }();
    return engine;
}

QString quoted(const QString &text)
{
    return QStringLiteral("“%1”").arg(text);
}

// The module's engine, or the reason there is none. Called once, with `loading` held.
const CodecEngine *loadModule(const QString &file, QString &why)
{
    const auto refuse = [&](const QString &reason) -> const CodecEngine * {
        why = QStringLiteral("Kolvane’s picture libraries (%1) can’t be loaded: %2").arg(quoted(file), reason);
        return nullptr;
    };
    if (!QFileInfo(file).isFile())
        return refuse(QStringLiteral("there is no such file."));
    // Every symbol bound now: a library that does not fit fails here, in the loader's words,
    // not at some later call. Never closed: metadata the module made lives on in the program.
    void *handle = ::dlopen(QFile::encodeName(file).constData(), RTLD_NOW | RTLD_LOCAL);
    // dlerror() describes the latest failure, so it is read before any other loader call can
    // replace it.
    if (!handle)
        return refuse(QString::fromLocal8Bit(::dlerror()) + QLatin1Char('.'));
    using Entry = const CodecEngine *(*)();
    const auto entry = reinterpret_cast<Entry>(::dlsym(handle, CodecEngine::moduleEntry));
    const CodecEngine *engine = entry ? entry() : nullptr;
    if (!engine)
        return refuse(QStringLiteral("it has no engine."));
    // Both fields stand at the head of the struct, so they can be read before the rest of the
    // layout is relied on. The size catches a table that grew under the same version: one more
    // pointer adds 8 bytes on a 64-bit build. Swapping two entries keeps the size, so that needs a
    // new currentVersion.
    if (engine->version != CodecEngine::currentVersion || engine->size != int(sizeof(CodecEngine)))
        return refuse(QStringLiteral("it belongs to another version of the program."));
    return engine;
}

} // namespace

const CodecEngine &CodecEngine::get()
{
    if (const CodecEngine *engine = current.load(std::memory_order_acquire))
        return *engine;
    const std::lock_guard held(loading);
    // Threads that waited for the lock during the first load find `tried` set and go straight to
    // the published pointer. A failed load is not repeated either.
    if (!tried) {
        tried = true;
        QString why;
        const CodecEngine *engine = loadModule(pathForTests.isEmpty() ? modulePath() : pathForTests, why);
        if (!engine) {
            failure = why;
            SystemLog::warning(why);
            engine = &standIn();
        }
        // The release store pairs with the acquire loads, so a thread that sees the pointer also
        // sees the filled table behind it.
        current.store(engine, std::memory_order_release);
    }
    return *current.load(std::memory_order_acquire);
}

QString CodecEngine::loadFailure()
{
    (void)get();
    // Locked only after get() has returned, since get() may take the same mutex.
    const std::lock_guard held(loading);
    return failure;
}

void CodecEngine::installBuiltIn(const CodecEngine *engine)
{
    // The engine must not be null and must live as long as the process, because get() hands it out
    // by reference. Setting `tried` stops a later get() from loading the module.
    const std::lock_guard held(loading);
    tried = true;
    current.store(engine, std::memory_order_release);
}

QString CodecEngine::modulePath()
{
    // The program may decode before it has an application object.
    const QString folder = QCoreApplication::instance() ? QCoreApplication::applicationDirPath()
                                                        : QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
    // cleanPath() works on the text alone, so the file need not exist: a program in
    // /opt/kolvane/bin gives /opt/kolvane/lib/kolvane/plugins/kolvane-codecs.so.
    return QDir::cleanPath(folder + QStringLiteral("/../lib/kolvane/plugins/kolvane-codecs.so"));
}

void CodecEngine::setModulePathForTests(const QString &path)
{
    // Once `tried` is set, a new path is stored but has no effect, as get() won't load again.
    const std::lock_guard held(loading);
    pathForTests = path;
}
