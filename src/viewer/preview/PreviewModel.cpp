#include "viewer/preview/PreviewModel.h"

#include "files/FileRead.h"
#include "files/KVPFile.h"
#include "files/PictureFile.h"
#include "files/VideoPrefetch.h"
#include "model/CanvasSnapshot.h"
#include "objects/ToolSettings.h"
#include "platform/CanvasPainter.h"
#include "platform/Dispatch.h"
#include "platform/StartupMarks.h"
#include "platform/beep/SystemBeep.h"
#include "platform/codec/DecodeRoute.h"
#include "platform/codec/ExifOrientation.h"
#include "platform/codec/PictureDecoder.h"
#include "platform/codec/PictureType.h"
#include "platform/media/MediaAsset.h"
#include "platform/windows/WindowGeometry.h"
#include "viewer/VideoFiles.h"
#include "viewer/VideoPlayback.h"
#include "viewer/preview/PreviewPrefetch.h"

#include <QPainter>
#include <QPointer>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace {

constexpr int thumbnailPoints = 480;
const QSizeF videoPlaceholder(1280, 720);

bool isPackage(const QUrl &url)
{
    return PictureFile::typeForFileName(url.fileName()) == PictureType::layerPackage();
}

// A package's size and its active frame flattened and reduced; none when it does not read.
struct PackagePicture {
    QSizeF size;
    QImage image;
};

// The snapshot's active frame flattened, its longer side at most maxPixelSize; null when it
// cannot be made.
QImage flattened(const CanvasSnapshot &snapshot, int maxPixelSize)
{
    if (snapshot.frames.isEmpty())
        return {};
    const int width = std::max(1, snapshot.width);
    const int height = std::max(1, snapshot.height);
    QImage flat(width, height, QImage::Format_RGBA8888_Premultiplied);
    if (flat.isNull())
        return {};
    flat.fill(Qt::transparent);
    {
        CanvasPainter cp(&flat);
        cp.painter().setRenderHint(QPainter::SmoothPixmapTransform);
        const int active = std::clamp(snapshot.activeFrame, 0, int(snapshot.frames.size()) - 1);
        snapshot.frames[active].draw(cp.painter(), width, height);
    }
    if (std::max(width, height) > maxPixelSize) {
        flat = flat.scaled(maxPixelSize, maxPixelSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        flat.convertTo(QImage::Format_RGBA8888_Premultiplied);
    }
    return flat;
}

std::optional<PackagePicture> readPackage(const QString &path, int maxPixelSize)
{
    Result<QByteArray> bytes = FileRead::readWhole(path, FileRead::maxPictureFileBytes());
    if (!bytes)
        return std::nullopt;
    Result<KVPFile::Contents> contents = KVPFile::read(*bytes);
    if (!contents)
        return std::nullopt;
    QImage flat = flattened(contents->snapshot, maxPixelSize);
    if (flat.isNull())
        return std::nullopt;
    return PackagePicture{QSizeF(std::max(1, contents->snapshot.width), std::max(1, contents->snapshot.height)), flat};
}

std::optional<QSizeF> displaySize(double width, double height)
{
    if (width > 0 && height > 0 && std::isfinite(width) && std::isfinite(height))
        return QSizeF(width, height);
    return std::nullopt;
}

// A video's poster fitted into the preview.
QImage fittedPoster(const QImage &poster, int maxPixelSize)
{
    if (poster.isNull() || std::max(poster.width(), poster.height()) <= maxPixelSize)
        return poster;
    return poster.scaled(maxPixelSize, maxPixelSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

} // namespace

PreviewModel::PreviewModel(QList<QUrl> files, QObject *parent) : QObject(parent), m_files(std::move(files))
{
    load();
}

PreviewModel::~PreviewModel()
{
    dropPlayer();
}

std::optional<QUrl> PreviewModel::currentURL() const
{
    if (m_index < 0 || m_index >= m_files.size())
        return std::nullopt;
    return m_files[m_index];
}

void PreviewModel::load()
{
    const std::optional<QUrl> url = currentURL();
    if (!url)
        return;
    if (isVideo(*url)) {
        loadVideo(*url);
        return;
    }
    const int maximum = maximumThumbnailPixels();
    const int token = m_index;
    setImage(QImage());
    setProblem(std::nullopt);
    if (isPackage(*url)) {
        // Our own package: its size lies inside the property list, read with its layers.
        m_pixelsRead = true;
        setPixels(std::nullopt);
        loadPackage(*url, token);
        changed();
        return;
    }
    m_pixelsRead = true;
    KOLVANE_STARTUP_MARK_ONCE("first preview size asked for");
    // A preview start has been sizing its picture and making its thumbnail since its
    // application object was made: taken when it is this file at this size.
    std::shared_ptr<const PreviewPrefetch::Ahead> ahead = PreviewPrefetch::take(url->toLocalFile(), maximum);
    setPixels(ahead ? ahead->pixelSize() : imagePixelSize(*url));
    KOLVANE_STARTUP_MARK_ONCE("first preview size read");
    if (!m_pixels)
        setProblem(notAPicture);
    const QPointer<PreviewModel> self(this);
    Dispatch::async(Dispatch::Priority::userInitiated, [self, url = *url, maximum, token, ahead = std::move(ahead)] {
        QImage image = ahead ? ahead->thumbnail() : thumbnail(url, maximum);
        KOLVANE_STARTUP_MARK_ONCE("first preview thumbnail made");
        Dispatch::toMain([self, image = std::move(image), token] {
            if (!self || self->m_index != token)
                return;
            // A late image never clears a problem: the file stays one we cannot open.
            self->setImage(image);
            if (image.isNull())
                self->setProblem(notAPicture);
            self->changed();
        });
    });
    changed();
}

void PreviewModel::loadPackage(const QUrl &url, int token)
{
    const QPointer<PreviewModel> self(this);
    const int maximum = maximumThumbnailPixels();
    Dispatch::async(Dispatch::Priority::userInitiated, [self, path = url.toLocalFile(), maximum, token] {
        std::optional<PackagePicture> picture = readPackage(path, maximum);
        Dispatch::toMain([self, picture = std::move(picture), token] {
            if (!self || self->m_index != token)
                return;
            if (picture) {
                self->setPixels(picture->size);
                self->setImage(picture->image);
            } else {
                self->setProblem(notAPicture);
            }
            self->changed();
        });
    });
}

void PreviewModel::loadVideo(const QUrl &url)
{
    const int token = m_index;
    setImage(QImage());
    setProblem(std::nullopt);
    // The panel is sized for the placeholder until the real size is read; the caption names
    // no size before that.
    setPixels(videoPlaceholder);
    m_pixelsRead = false;
    const ToolSettings &settings = *ToolSettings::shared();
    const bool muted = settings.autoPlayVideos() && settings.autoPlayMuted();
    std::shared_ptr<VideoPlayback> player = VideoPlayback::make(VideoSource{url, videoPlaceholder, 0, 30}, false, muted);
    const VideoPlayback *identity = player.get();
    // A player that fails (a codec it has no decoder for, say) leaves the same notice as a
    // video whose size cannot be read.
    // Handled once the player's own signal is over, since dropping the player deletes it.
    connect(
        player.get(), &VideoPlayback::failedChanged, this,
        [this, identity] {
            if (m_player.get() == identity && m_player->failed())
                failVideo();
        },
        Qt::QueuedConnection);
    setPlayer(std::move(player));
    changed();

    // Measured, then its poster made, in the video helper; the poster shows until the player's
    // first frame.
    const QPointer<PreviewModel> self(this);
    const int maximum = maximumThumbnailPixels();
    Dispatch::async(Dispatch::Priority::userInitiated, [self, path = url.toLocalFile(), token, identity, maximum] {
        const auto current = [self, token, identity] {
            return self && self->m_index == token && self->m_player.get() == identity;
        };
        // The size first: the panel fits itself and starts playing without waiting for the poster.
        const auto measuredAs = [self, current](std::optional<QSizeF> size) {
            Dispatch::toMain([self, current, size] {
                if (!current())
                    return;
                if (!size) {
                    self->failVideo();
                    return;
                }
                self->m_pixelsRead = true;
                self->setPixels(*size);
                self->changed();
                if (ToolSettings::shared()->autoPlayVideos() && self->m_player)
                    self->m_player->setSpeed(1);
            });
        };
        const auto posterIs = [self, current](QImage poster) {
            Dispatch::toMain([self, current, poster = std::move(poster)] {
                if (!current() || poster.isNull())
                    return;
                self->setImage(poster);
                self->changed();
            });
        };
        // The panel's first video has been read since the request that opened it came in.
        if (std::optional<Result<PictureFile>> read = VideoPrefetch::take(path); read && *read && (*read)->video) {
            measuredAs(displaySize((*read)->video->size.width(), (*read)->video->size.height()));
            posterIs(flattened((*read)->snapshot, maximum));
            return;
        }
        MediaAsset asset(path);
        Result<VideoSizeAndDuration> measured =
            blockingLoad<VideoSizeAndDuration>([&] { return asset.loadSizeAndDuration(); });
        const std::optional<QSizeF> size = measured ? displaySize(measured->width, measured->height) : std::nullopt;
        measuredAs(size);
        if (!size)
            return;
        Result<QImage> poster = blockingLoad<QImage>([&] { return asset.posterImage(); });
        if (poster)
            posterIs(fittedPoster(*poster, maximum));
    });
}

void PreviewModel::failVideo()
{
    // The notice instead of the poster.
    setImage(QImage());
    setProblem(cannotPlay);
    dropPlayer();
    // The placeholder was never the video's size.
    if (!m_pixelsRead)
        setPixels(std::nullopt);
    changed();
}

void PreviewModel::step(int n)
{
    const qint64 next = qint64(m_index) + n;
    if (next < 0 || next >= m_files.size()) {
        systemBeep();
        return;
    }
    dropPlayer();
    m_index = int(next);
    Q_EMIT indexChanged();
    load();
}

QString PreviewModel::caption() const
{
    const std::optional<QUrl> url = currentURL();
    if (!url)
        return {};
    QStringList parts{url->fileName()};
    if (m_files.size() > 1)
        parts.append(QStringLiteral("%1 of %2").arg(m_index + 1).arg(m_files.size()));
    if (m_pixels && m_pixelsRead) {
        // Whole numbers, fractions dropped.
        auto whole = [](double v) { return QString::number(std::isfinite(v) ? std::trunc(v) : 0, 'f', 0); };
        parts.append(whole(m_pixels->width()) + QStringLiteral(" × ") + whole(m_pixels->height()));
    }
    return parts.join(QStringLiteral(" · "));
}

void PreviewModel::dropPlayer()
{
    if (!m_player)
        return;
    m_player->setSpeed(0);
    m_player->stop();
    setPlayer(nullptr);
}

std::optional<QSizeF> PreviewModel::imagePixelSize(const QUrl &url)
{
    if (!url.isLocalFile())
        return std::nullopt;
    // The decoder helper reads the headers from the file itself: nothing of it is read here.
    const std::optional<PictureHeader> header = probePictureFileHeader(url.toLocalFile());
    if (!header || !header->width || !header->height || *header->width <= 0 || *header->height <= 0)
        return std::nullopt;
    QSizeF size(double(*header->width), double(*header->height));
    if (orientationSwapsAxes(header->orientation))
        size.transpose();
    return size;
}

QImage PreviewModel::thumbnail(const QUrl &url, int maxPixelSize)
{
    if (!url.isLocalFile() || maxPixelSize < 1)
        return {};
    Result<QImage> image = decodeFileThumbnail(url.toLocalFile(), maxPixelSize);
    return image ? *image : QImage();
}

int PreviewModel::maximumThumbnailPixels()
{
    const QScreen *screen = WindowGeometry::mainScreen();
    if (!screen)
        return 2 * thumbnailPoints;
    return int(std::lround(thumbnailPoints * screen->devicePixelRatio()));
}

void PreviewModel::setImage(const QImage &image)
{
    if (image.isNull() && m_image.isNull())
        return;
    m_image = image;
    Q_EMIT imageChanged();
}

void PreviewModel::setPixels(const std::optional<QSizeF> &pixels)
{
    if (pixels == m_pixels)
        return;
    m_pixels = pixels;
    Q_EMIT pixelsChanged();
}

void PreviewModel::setProblem(const std::optional<QString> &problem)
{
    if (problem == m_problem)
        return;
    m_problem = problem;
    Q_EMIT problemChanged();
}

void PreviewModel::setPlayer(std::shared_ptr<VideoPlayback> player)
{
    if (player == m_player)
        return;
    m_player = std::move(player);
    Q_EMIT playerChanged();
}

void PreviewModel::changed()
{
    if (onChange)
        onChange();
}
