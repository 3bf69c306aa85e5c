#pragma once

#include <QImage>
#include <QSizeF>
#include <QString>

#include <memory>
#include <optional>

// The picture a preview start names, its size read and its thumbnail made in the decoder
// helpers from the process's first moments, beside the rest of the start (the application
// object, the panel, its fonts), as the model would ask for them once its panel is made. The
// preview's model of the same file, unchanged since, at the same thumbnail size takes the
// result instead of asking again; any other reads as always. One prefetch at a time.
namespace PreviewPrefetch {

// A prefetch taken by its reader: each answer waits for its own request.
class Ahead {
public:
    virtual ~Ahead() = default;
    // PreviewModel::imagePixelSize of the file.
    virtual std::optional<QSizeF> pixelSize() const = 0;
    // PreviewModel::thumbnail of the file at the size asked for.
    virtual QImage thumbnail() const = 0;
};

// Reads the picture at `path` on two workers, replacing a prefetch not taken; false (and nothing
// started) when `path` is no regular file, or names a video or a layer package, which the
// preview reads its own way.
bool start(const QString &path, int maxPixelSize);

// The prefetch of exactly this file, unchanged since it started, at this size, handed over
// once; null otherwise. Waits for its size (the caller needed it next) and looks at the file
// again after. Any thread.
std::shared_ptr<const Ahead> take(const QString &path, int maxPixelSize);

// Lets go of a prefetch nobody took (its workers finish on their own). Any thread.
void drop();

} // namespace PreviewPrefetch
