#pragma once

#include <QImage>

// One decoded frame of a picture and the seconds it shows.
struct TimedImage {
    QImage image;
    double delay = 0.1;

    bool operator==(const TimedImage &other) const
    {
        return delay == other.delay && image == other.image;
    }
};
