#pragma once

// The limits every decoder fuzz target uses: small enough that libFuzzer's memory limit is
// never reached by a legitimate picture, so any huge allocation is a finding.

#include "platform/codec/DecoderSupport.h"
#include "platform/codec/PictureDecoder.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

inline Decoding::Request fuzzRequest()
{
    Decoding::Request request;
    request.limits.maxPixels = qint64(1) << 22;
    request.limits.maxTotalBytes = qint64(256) << 20;
    return request;
}

inline QByteArray fuzzBytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}
