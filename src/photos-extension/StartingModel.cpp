/*
 * Picks the picture a session opens with by trying the sources from best to plainest and wrapping
 * the first usable one in a new model.
 */
#include "photos-extension/StartingModel.h"

#include "files/PictureFile.h"
#include "model/CanvasModel.h"

#include <QUrl>

namespace StartingModel {

std::unique_ptr<CanvasModel> make(const PhotoEditingInput &input, const QImage &placeholder)
{
    if (!input.fullSizeImagePath.isEmpty()) {
        Result<PictureFile> picture = PictureFile::open(QUrl::fromLocalFile(input.fullSizeImagePath));
        // Videos fall through to the placeholder just like unreadable files.
        if (picture && !picture->incomplete && !picture->video)
            return std::make_unique<CanvasModel>(picture->snapshot);
    }
    if (!placeholder.isNull())
        return std::make_unique<CanvasModel>(CanvasSnapshot::fromImages({TimedImage{placeholder, 0.1}}, 0));
    return CanvasModel::blank(800, 600);
}

} // namespace StartingModel
