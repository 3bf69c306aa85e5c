/*
 * Builds a DNG in memory by giving libtiff callbacks that work on a byte array instead of a file.
 * The read, write and seek callbacks share one MemoryFile and its current position. makeDng writes
 * the preview directory and then the mosaic into it, and this order matters: the sub-directory tag
 * set on the preview makes libtiff hang the next directory written below it. The finished bytes
 * are taken once libtiff has closed.
 */
#include "support/DngFixture.h"

#include <tiffio.h>

#include <cstring>
#include <vector>

namespace DecodeFixtures {

namespace {

struct MemoryFile {
    QByteArray bytes;
    toff_t at = 0;
};

tmsize_t memRead(thandle_t h, void *buf, tmsize_t n)
{
    auto *m = static_cast<MemoryFile *>(h);
    // The subtraction is signed so that a position past the end gives 0 bytes rather than a huge
    // count. With 100 bytes held and the position at 90, a request for 20 returns 10.
    const tmsize_t available = std::max<tmsize_t>(0, tmsize_t(m->bytes.size()) - tmsize_t(m->at));
    n = std::min(n, available);
    std::memcpy(buf, m->bytes.constData() + m->at, size_t(n));
    m->at += toff_t(n);
    return n;
}
tmsize_t memWrite(thandle_t h, void *buf, tmsize_t n)
{
    auto *m = static_cast<MemoryFile *>(h);
    // Grows the array only when the write ends past it. Writes inside it overwrite in place, which
    // libtiff needs to go back and fill in directory offsets.
    if (qsizetype(m->at + toff_t(n)) > m->bytes.size())
        m->bytes.resize(qsizetype(m->at + toff_t(n)));
    std::memcpy(m->bytes.data() + m->at, buf, size_t(n));
    m->at += toff_t(n);
    return n;
}
toff_t memSeek(thandle_t h, toff_t off, int whence)
{
    auto *m = static_cast<MemoryFile *>(h);
    // Whatever is neither SEEK_SET nor SEEK_CUR counts from the end.
    m->at = whence == SEEK_SET ? off : whence == SEEK_CUR ? m->at + off : toff_t(m->bytes.size()) + off;
    return m->at;
}
int memClose(thandle_t) { return 0; }
toff_t memSize(thandle_t h) { return toff_t(static_cast<MemoryFile *>(h)->bytes.size()); }
// Returning 0 tells libtiff that mapping is not available, so it uses the read callback.
int memMap(thandle_t, void **, toff_t *) { return 0; }
void memUnmap(thandle_t, void *, toff_t) {}

} // namespace

QByteArray makeDng(int width, int height, int orientation)
{
    MemoryFile file;
    TIFF *tiff = TIFFClientOpen("dng", "w", &file, memRead, memWrite, memSeek, memClose, memSize, memMap, memUnmap);
    if (!tiff)
        return {};
    static const uint8_t version[4] = {1, 4, 0, 0};
    // Preview: 8 × 6 pure red RGB, the first directory, as cameras write it.
    TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, FILETYPE_REDUCEDIMAGE);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, 8);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, 6);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(tiff, TIFFTAG_MAKE, "Kolvane");
    TIFFSetField(tiff, TIFFTAG_MODEL, "Test Camera");
    TIFFSetField(tiff, TIFFTAG_UNIQUECAMERAMODEL, "Kolvane Test Camera");
    TIFFSetField(tiff, TIFFTAG_DNGVERSION, version);
    TIFFSetField(tiff, TIFFTAG_DNGBACKWARDVERSION, version);
    // 1 is the TIFF default, so leaving the tag out means the same.
    if (orientation != 1)
        TIFFSetField(tiff, TIFFTAG_ORIENTATION, uint16_t(orientation));
    static const float matrix[9] = {1.0f, 0, 0, 0, 1.0f, 0, 0, 0, 1.0f};
    TIFFSetField(tiff, TIFFTAG_COLORMATRIX1, 9, matrix);
    TIFFSetField(tiff, TIFFTAG_CALIBRATIONILLUMINANT1, 21);
    static const float neutral[3] = {1.0f, 1.0f, 1.0f};
    TIFFSetField(tiff, TIFFTAG_ASSHOTNEUTRAL, 3, neutral);
    // One placeholder offset: libtiff puts the next directory's real offset here when it writes
    // it.
    uint64_t subOffsets[1] = {0};
    TIFFSetField(tiff, TIFFTAG_SUBIFD, 1, subOffsets);
    for (int y = 0; y < 6; ++y) {
        uint8_t row[8 * 3];
        for (int x = 0; x < 8; ++x) {
            row[3 * x] = 255;
            row[3 * x + 1] = 0;
            row[3 * x + 2] = 0;
        }
        TIFFWriteScanline(tiff, row, uint32_t(y), 0);
    }
    // Ends the preview and clears the tags, so the mosaic has to state all of its own.
    TIFFWriteDirectory(tiff);
    // The raw mosaic: RGGB, a flat mid level.
    TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, 0);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, 32803);  // colour filter array
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, height);
    static const uint16_t repeat[2] = {2, 2};
    // The 2 × 2 cell row by row: 0 is red, 1 green, 2 blue.
    static const uint8_t pattern[4] = {0, 1, 1, 2};
    TIFFSetField(tiff, TIFFTAG_CFAREPEATPATTERNDIM, repeat);
    TIFFSetField(tiff, TIFFTAG_CFAPATTERN, 4, pattern);
    const uint32_t white = 4095;
    TIFFSetField(tiff, TIFFTAG_WHITELEVEL, 1, &white);
    // One row serves for every line; 2048 is about half the white level of 4095.
    std::vector<uint16_t> row(size_t(width), 2048);
    for (int y = 0; y < height; ++y)
        TIFFWriteScanline(tiff, row.data(), uint32_t(y), 0);
    TIFFWriteDirectory(tiff);
    TIFFClose(tiff);
    return file.bytes;
}

} // namespace DecodeFixtures
