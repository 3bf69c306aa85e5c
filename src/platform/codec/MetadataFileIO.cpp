#include "platform/codec/MetadataFileIO.h"

#include "platform/codec/MetadataExiv2.h"
#include "platform/codec/XmpEnvironment.h"

#include <set>
#include <string>

#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace {

// The file's own XMP first; EXIF and IPTC facts fill in the properties it lacks.
std::optional<ImageMetadata> combined(const Exiv2::ExifData &exif, const Exiv2::IptcData &iptc,
                                      const Exiv2::XmpData &xmp)
{
    Exiv2::XmpData result = xmp;
    std::set<std::string> present;
    for (auto it = result.begin(); it != result.end(); ++it)
        present.insert(metadata_detail::topLevelKey(it->key()));

    auto mergeConverted = [&](const Exiv2::XmpData &converted) {
        std::set<std::string> added;
        for (auto it = converted.begin(); it != converted.end(); ++it) {
            const std::string top = metadata_detail::topLevelKey(it->key());
            if (present.count(top))
                continue;
            added.insert(top);
            result.add(*it);
        }
        present.insert(added.begin(), added.end());
    };

    if (!exif.empty()) {
        Exiv2::XmpData converted;
        Exiv2::copyExifToXmp(exif, converted);
        mergeConverted(converted);
    }
    if (!iptc.empty()) {
        Exiv2::XmpData converted;
        Exiv2::copyIptcToXmp(iptc, converted);
        mergeConverted(converted);
    }
    return ImageMetadata::fromXmpData(result);
}

const Exiv2::byte *bytesOf(const QByteArray &data)
{
    return reinterpret_cast<const Exiv2::byte *>(data.constData());
}

}  // namespace

std::optional<ImageMetadata> readPictureMetadata(const QByteArray &fileBytes)
{
    ensureXmpEnvironment();
    if (fileBytes.isEmpty())
        return std::nullopt;
    try {
        const auto toolkit = lockXmpToolkit();
        ScopedCNumericLocale cLocale;
        Exiv2::Image::AutoPtr image =
            Exiv2::ImageFactory::open(bytesOf(fileBytes), static_cast<long>(fileBytes.size()));
        if (!image.get())
            return std::nullopt;
        image->readMetadata();
        return combined(image->exifData(), image->iptcData(), image->xmpData());
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<ImageMetadata> metadataFromBlocks(const QByteArray &exifBlock,
                                                const QByteArray &xmpPacket,
                                                const QByteArray &iptcBlock)
{
    ensureXmpEnvironment();
    try {
        const auto toolkit = lockXmpToolkit();
        ScopedCNumericLocale cLocale;
        Exiv2::ExifData exif;
        Exiv2::IptcData iptc;
        Exiv2::XmpData xmp;
        QByteArray tiff = exifBlock;
        if (tiff.startsWith(QByteArrayLiteral("Exif\0\0")))
            tiff.remove(0, 6);
        if (!tiff.isEmpty()) {
            try {
                Exiv2::ExifParser::decode(exif, bytesOf(tiff), static_cast<uint32_t>(tiff.size()));
            } catch (...) {
                exif.clear();
            }
        }
        if (!iptcBlock.isEmpty()) {
            if (Exiv2::IptcParser::decode(iptc, bytesOf(iptcBlock),
                                          static_cast<uint32_t>(iptcBlock.size()))
                != 0)
                iptc.clear();
        }
        if (!xmpPacket.trimmed().isEmpty()) {
            if (Exiv2::XmpParser::decode(xmp, xmpPacket.toStdString()) != 0)
                xmp.clear();
        }
        return combined(exif, iptc, xmp);
    } catch (...) {
        return std::nullopt;
    }
}

Result<QByteArray> embedMetadata(const QByteArray &fileBytes, const QString &typeIdentifier,
                                 const ImageMetadata &metadata)
{
    ensureXmpEnvironment();
    int expected = Exiv2::ImageType::none;
    if (typeIdentifier == QLatin1String("public.jpeg"))
        expected = Exiv2::ImageType::jpeg;
    else if (typeIdentifier == QLatin1String("public.png"))
        expected = Exiv2::ImageType::png;
    else if (typeIdentifier == QLatin1String("public.tiff"))
        expected = Exiv2::ImageType::tiff;
    else
        return fail(ErrorCode::fileWriteUnknown,
                    QStringLiteral("Metadata cannot be written into this type of file."));
    if (fileBytes.isEmpty())
        return fail(ErrorCode::fileWriteUnknown, QStringLiteral("There is no picture to write metadata into."));

    try {
        const auto toolkit = lockXmpToolkit();
        ScopedCNumericLocale cLocale;
        Exiv2::Image::AutoPtr image =
            Exiv2::ImageFactory::open(bytesOf(fileBytes), static_cast<long>(fileBytes.size()));
        if (!image.get() || image->imageType() != expected)
            return fail(ErrorCode::fileWriteUnknown,
                        QStringLiteral("The encoded picture is not of the expected type."));
        image->readMetadata();
        // In a TIFF file the EXIF data also describes the pixel layout (strips, sizes), so it
        // stays; the encoder wrote nothing else there. JPEG and PNG lose any EXIF block.
        if (expected != Exiv2::ImageType::tiff)
            image->clearExifData();
        image->clearIptcData();
        image->clearXmpPacket();
        image->clearComment();
        image->setXmpData(metadata.xmpData());
        image->writeMetadata();

        Exiv2::BasicIo &io = image->io();
        if (io.open() != 0)
            return fail(ErrorCode::fileWriteUnknown, QStringLiteral("The metadata could not be written."));
        const long size = static_cast<long>(io.size());
        io.seek(0, Exiv2::BasicIo::beg);
        Exiv2::DataBuf buffer = io.read(size);
        io.close();
        if (buffer.size_ != size || size <= 0)
            return fail(ErrorCode::fileWriteUnknown, QStringLiteral("The metadata could not be written."));
        return QByteArray(reinterpret_cast<const char *>(buffer.pData_), buffer.size_);
    } catch (...) {
        return fail(ErrorCode::fileWriteUnknown, QStringLiteral("The metadata could not be written."));
    }
}
