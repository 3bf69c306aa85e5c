/*
 * Reads ICC profiles and converts 8-bit pixels to sRGB through Little CMS. Each function opens the
 * profile from its bytes and lets owning handles close it on every return path. RGB images are
 * converted in place and left untouched on failure, while CMYK rows go to a separate buffer and
 * always get a result, by plain arithmetic if the profile is of no use.
 */
#include "platform/codec/ColorProfile.h"

#include <lcms2.h>

#include <memory>

namespace {

struct ProfileCloser {
    void operator()(void *profile) const { cmsCloseProfile(profile); }
};
struct TransformCloser {
    void operator()(void *transform) const { cmsDeleteTransform(transform); }
};
using Profile = std::unique_ptr<void, ProfileCloser>;
using Transform = std::unique_ptr<void, TransformCloser>;

Profile open(const QByteArray &icc)
{
    // The upper bound of 64 MiB also keeps the size within the 32-bit count the library takes.
    if (icc.isEmpty() || icc.size() > 64 * 1024 * 1024)
        return nullptr;
    return Profile(cmsOpenProfileFromMem(icc.constData(), cmsUInt32Number(icc.size())));
}

} // namespace

QString ColorProfile::description(const QByteArray &icc)
{
    const Profile profile = open(icc);
    if (!profile)
        return {};
    wchar_t buffer[256] = {};
    const cmsUInt32Number length = cmsGetProfileInfo(profile.get(), cmsInfoDescription, "en", "US", buffer,
                                                     sizeof(buffer) / sizeof(buffer[0]));
    if (length == 0)
        return {};
    return QString::fromWCharArray(buffer).trimmed();
}

bool ColorProfile::convertToSRGB(QImage &image, const QByteArray &icc)
{
    // Straight alpha is required: premultiplied colours are scaled by their alpha, and a profile's
    // curves would give wrong results on them.
    if (image.isNull() || image.format() != QImage::Format_RGBA8888)
        return false;
    const Profile source = open(icc);
    if (!source || cmsGetColorSpace(source.get()) != cmsSigRgbData)
        return false;
    const Profile srgb(cmsCreate_sRGBProfile());
    // The flag carries alpha across, as a colour transform does not convert it. Input and output
    // share one layout, which lets each row be its own destination.
    const Transform transform(cmsCreateTransform(source.get(), TYPE_RGBA_8, srgb.get(), TYPE_RGBA_8,
                                                 INTENT_PERCEPTUAL, cmsFLAGS_COPY_ALPHA));
    if (!transform)
        return false;
    const int width = image.width();
    for (int y = 0; y < image.height(); ++y) {
        uchar *row = image.scanLine(y);
        cmsDoTransform(transform.get(), row, row, cmsUInt32Number(width));
    }
    return true;
}

void ColorProfile::cmykRowsToSRGB(const unsigned char *cmyk, qsizetype cmykStride, unsigned char *rgba,
                                  qsizetype rgbaStride, int width, int height, bool inverted,
                                  const QByteArray &icc)
{
    const Profile source = open(icc);
    Transform transform;
    if (source && cmsGetColorSpace(source.get()) == cmsSigCmykData) {
        const Profile srgb(cmsCreate_sRGBProfile());
        // The reversed layout tells the library that 255 means no ink. If no transform can be made
        // the pointer stays null and the loop below falls back to arithmetic.
        transform.reset(cmsCreateTransform(source.get(), inverted ? TYPE_CMYK_8_REV : TYPE_CMYK_8, srgb.get(),
                                           TYPE_RGBA_8, INTENT_PERCEPTUAL, 0));
    }
    for (int y = 0; y < height; ++y) {
        const unsigned char *in = cmyk + y * cmykStride;
        unsigned char *out = rgba + y * rgbaStride;
        if (transform) {
            cmsDoTransform(transform.get(), in, out, cmsUInt32Number(width));
            // This transform does not copy alpha, so the fourth byte is set to opaque by hand.
            for (int x = 0; x < width; ++x)
                out[4 * x + 3] = 255;
            continue;
        }
        for (int x = 0; x < width; ++x) {
            int c = in[4 * x], m = in[4 * x + 1], yy = in[4 * x + 2], k = in[4 * x + 3];
            if (!inverted) {
                c = 255 - c;
                m = 255 - m;
                yy = 255 - yy;
                k = 255 - k;
            }
            // Here each value is the amount of paper left: 255 = no ink.
            out[4 * x] = static_cast<unsigned char>((c * k + 127) / 255);
            out[4 * x + 1] = static_cast<unsigned char>((m * k + 127) / 255);
            out[4 * x + 2] = static_cast<unsigned char>((yy * k + 127) / 255);
            out[4 * x + 3] = 255;
        }
    }
}
