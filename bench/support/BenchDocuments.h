#pragma once

#include "BenchSupport.h"
#include "documents/DocumentController.h"
#include "documents/ImageDocument.h"
#include "documents/Recovery.h"
#include "platform/DefaultsStore.h"
#include "platform/codec/PictureEncoder.h"
#include "platform/codec/PictureType.h"

#include <QFile>
#include <QUrl>

#include <memory>

namespace BenchSupport {

// Image documents through a document controller of their own, with the recovery store on a
// scratch folder in place of the shared one while it lives.
struct ImageDocuments {
    explicit ImageDocuments(const QString &name)
        : store(QStringLiteral("bench.") + name, scratchFile(name + QStringLiteral("-defaults"))),
          controller(&store),
          recovery(scratchFile(name + QStringLiteral("-Recovery")))
    {
        recovery.mouseButtonsDown = [] { return false; };
        previous = Recovery::setShared(&recovery);
        controller.setDocumentMaker(
            &ImageDocument::makeDocument,
            PictureType::png());
    }
    ~ImageDocuments() { Recovery::setShared(previous); }

    // The document of a file, read but without windows; none when it does not open.
    ImageDocument *open(const QString &path)
    {
        ImageDocument *opened = nullptr;
        controller.openDocumentWithContentsOfURL(QUrl::fromLocalFile(path), false,
                                                 [&](Document *document, bool, const std::optional<Error> &) {
                                                     opened = qobject_cast<ImageDocument *>(document);
                                                 });
        return opened;
    }

    DefaultsStore store;
    DocumentController controller;
    Recovery recovery;
    Recovery *previous = nullptr;
};

// A photo of that size as a JPEG file of the run's scratch folder, written once per name.
inline QString jpegPhotoFile(const QString &name, int width, int height, int seed)
{
    const QString file = scratchFile(name);
    if (!QFile::exists(file)) {
        QFile out(file);
        out.open(QIODevice::WriteOnly);
        out.write(*encodePicture({TimedImage{photo(width, height, seed), 0.1}}, 0, PictureType::jpeg(), std::nullopt, 0.92));
    }
    return file;
}

// djpeg decoding the file to a scratch file, at a scale ("1/2", "1/8") or in full.
inline double djpegSeconds(const QString &file, const QString &scale = {})
{
    QStringList arguments;
    if (!scale.isEmpty())
        arguments << QStringLiteral("-scale") << scale;
    arguments << QStringLiteral("-outfile") << scratchFile(QStringLiteral("djpeg-out.ppm")) << file;
    return toolSeconds(QStringLiteral("djpeg"), arguments);
}

} // namespace BenchSupport
