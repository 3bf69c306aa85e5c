#pragma once

#include "platform/EnumTable.h"

#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>

#include <optional>
#include <vector>

// One filter or colour adjustment of the adjust card with its slider values and scope. The
// canvas model names it CanvasModel::Adjustment.
struct Adjustment {
    enum class Kind {
        blur,
        motionBlur,
        pixelate,
        noise,
        sharpen,
        invert,
        grayscale,
        sepia,
        threshold,
        posterize,
        vignette,
        tone,
        levels,
        hue,
        warmth,
        exposure,
        vibrance,
        enhance,
    };

    // One slider: its title, closed range, starting value and unit ("px", "%", "°" or empty).
    struct Param {
        QString title;
        double lower = 0;
        double upper = 0;
        double initial = 0;
        QString unit;
        bool operator==(const Param &) const = default;
    };

    Kind kind = Kind::blur;
    std::vector<double> values;  // one per parameter, in order; missing ones read as initial
    bool allLayers = false;      // every layer of the active frame, or the active one
    bool inSelection = false;    // only inside the selection (everywhere without one)

    bool operator==(const Adjustment &) const = default;

    // The one reading of a value: missing or not finite → the parameter's initial value, any
    // other limited to its range. Every use of the values goes through here.
    static double value(Kind kind, const std::vector<double> &values, int index);
    double value(int index) const { return value(kind, values, index); }

    // True when applying would change nothing (read through value()).
    bool hasNoEffect() const;
};

QString rawValue(Adjustment::Kind kind);
template <>
std::optional<Adjustment::Kind> fromRawValue<Adjustment::Kind>(QStringView text);
template <>
const QList<Adjustment::Kind> &allCases<Adjustment::Kind>();

QString title(Adjustment::Kind kind);
// "Filters" for the first eleven kinds, "Adjustments" for the last seven.
QString heading(Adjustment::Kind kind);
const QList<Adjustment::Param> &params(Adjustment::Kind kind);
std::vector<double> initialValues(Adjustment::Kind kind);

// The kind applied to the part of `image` inside `rect` (canvas coordinates, y up; made whole
// pixels outwards and clipped to the picture). The result has the region's size and shows the
// region only; blurs read the pixels around it, with the picture's edges repeated outwards. A
// region under one pixel returns the image itself, unchanged and at full size.
QImage adjustImage(Adjustment::Kind kind, const std::vector<double> &values, const QImage &image,
                   const QRectF &rect);
