#pragma once

// A decode route that answers every header probe with the header a test gives and fails every
// decode: a helper's header as it reached the program, for code that decides from headers.

#include "platform/codec/DecodeRoute.h"

class StatedHeaderRoute : public DecodeRoute {
public:
    explicit StatedHeaderRoute(PictureHeader header) : m_header(header), m_previous(DecodeRoute::install(this)) {}
    ~StatedHeaderRoute() override { DecodeRoute::install(m_previous); }
    StatedHeaderRoute(const StatedHeaderRoute &) = delete;
    StatedHeaderRoute &operator=(const StatedHeaderRoute &) = delete;

    Result<DecodedPicture> decodePicture(const QByteArray &, const DecodeOptions &) override { return fail(failure()); }
    std::optional<PictureHeader> probePictureHeader(const QByteArray &, bool) override { return m_header; }
    Result<QImage> decodeSubsampledJPEG(const QByteArray &, int, const DecodeOptions &) override { return fail(failure()); }
    Result<QImage> decodeThumbnail(const QByteArray &, int, const DecodeOptions &) override { return fail(failure()); }
    std::optional<ImageMetadata> readPictureMetadata(const QByteArray &) override { return std::nullopt; }
    std::optional<ImageMetadata> readXmpPacket(const QByteArray &) override { return std::nullopt; }

    static Error failure() { return Error::make(ErrorCode::fileReadCorrupt, QStringLiteral("Stated header only.")); }

private:
    PictureHeader m_header;
    DecodeRoute *m_previous;
};
