#pragma once

#include <QByteArray>

#include <cstddef>
#include <optional>

// The few facts of the first directory of a TIFF-structured block that decoding needs: an EXIF
// block of a JPEG, PNG or WebP file, or the start of a TIFF file. Reads only inside the block;
// anything malformed leaves the defaults.
struct ExifFacts {
    int orientation = 1;                 // 1 … 8; anything else reads as 1
    std::optional<double> xResolution;   // pixels per resolution unit
    int resolutionUnit = 2;              // 1 none, 2 inch, 3 centimetre
    bool hasMake = false;
    bool hasDngVersion = false;

    // `data` starts at the byte-order mark ("II" or "MM"); a leading "Exif\0\0" is skipped.
    static ExifFacts read(const unsigned char *data, std::size_t size);
    static ExifFacts read(const QByteArray &block);

    // The horizontal resolution in dots per inch, when the block states one in inches or
    // centimetres.
    std::optional<double> dpi() const;
};
