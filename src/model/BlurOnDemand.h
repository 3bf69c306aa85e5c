#pragma once

#include "platform/filters/GaussianBlur.h"

#include <QImage>
#include <QRect>

#include <vector>

// A Gaussian blur of a picture's region made only where it is asked for, in 64 × 64 tiles, each
// pixel the same as Filters::GaussianBlur gives when it blurs the whole region in one go. The
// sampled kernel's pixels depend on the picture alone, so its tiles are made one by one; the
// recursive filter's depend on the rows and columns it runs over, so it is made whole the
// first time anything is asked for.
class BlurOnDemand {
public:
    // `picture`'s blur with `sigma` over `region` (picture coordinates, inside the picture).
    BlurOnDemand(const QImage &picture, const QRect &region, double sigma);

    // A region-sized picture for fill() to write into, its pixels not made yet; null when the
    // memory cannot be had.
    QImage canvas() const;
    // Makes `target`'s pixels within `rect` (region coordinates) the blur's; those made before
    // are kept. A part whose blur cannot be made gets the picture's own pixels.
    void fill(QImage &target, const QRect &rect);
    // Lets go of the picture, which until then shares the memory of the layer it came from;
    // fill() does nothing afterwards.
    void release() { m_source = QImage(); }

private:
    static constexpr int tile = 64;
    void make(QImage &target, const QRect &rect);  // one rectangle of tiles, none made yet
    char &done(int column, int row) { return m_done[std::size_t(row) * std::size_t(m_columns) + std::size_t(column)]; }

    QImage m_source;
    QRect m_region;
    Filters::GaussianBlur m_blur;
    bool m_byTiles;
    int m_columns;
    int m_rows;
    std::vector<char> m_done;  // per tile, row by row
};
