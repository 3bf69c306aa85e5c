#pragma once

// The image data of a plain 8-bit RGB or RGBA PNG (each row a filter byte and the filtered
// pixels), inflated in one call and unfiltered into a picture of 32-bit RGBA pixels, in place:
// the inflated rows are laid at the end of the picture's own memory, and no row's pixels are
// written over inflated bytes still to be read. So the 72 MB of a 24 MP picture's inflated rows
// cost no memory of their own, nor its pages' faults. An RGBA picture can come out
// premultiplied, each row once the row below it has been read, as Qt's conversion makes it:
// a conversion afterwards would be a pass of its own over the picture, and one into new memory
// where the picture lies in memory it does not own (the decoder helper's answer).
//
// One thread does the rows: spread over several, each a block behind the row above, they took
// twice as long as one on a machine with more work than cores, waiting on threads put aside.

#include <QImage>

#include <cstddef>
#include <cstdint>

class PngRows {
public:
    // `bytesPerPixel` is 3 (RGB: every alpha comes out 255) or 4 (RGBA).
    PngRows(int width, int height, int bytesPerPixel, bool premultiply);

    // An uninitialised Format_RGBA8888 picture of the size, with room behind its last row for
    // the inflated rows; a null image when memory runs out. Until decode() succeeds its rows may
    // be written by any other reader of the file.
    QImage allocate();

    // Inflates the zlib stream into the picture allocate() made and unfilters it. False when the
    // stream is damaged, ends early or runs long, or a row's filter type does not exist: the
    // picture's bytes are then anything.
    bool decode(const std::uint8_t *data, std::size_t size);

    // Whether decode() makes the pixels premultiplied (an RGB picture's are the same either way).
    bool premultiplies() const { return m_premultiply; }

private:
    int m_width;
    int m_height;
    int m_bytesPerPixel;
    bool m_premultiply;
    std::uint8_t *m_buffer = nullptr;
    std::size_t m_capacity = 0;
    std::size_t m_bytesPerLine = 0;
};
