#include "platform/filters/GaussianBlur.h"

#include "platform/filters/FilterThreads.h"
#include "platform/filters/StraightColor.h"

#include <array>
#include <cmath>
#include <complex>
#include <cstring>
#include <vector>

namespace Filters {

namespace {

// One premultiplied pixel, r g b a. Double precision: with a large sigma the recursive filter's
// poles lie close to 1, where single precision drifts by whole levels.
using Vec = double __attribute__((vector_size(32)));

inline Vec load(const std::uint8_t *p)
{
    return Vec{double(p[0]), double(p[1]), double(p[2]), double(p[3])};
}

inline Vec load(const std::uint16_t *p)
{
    constexpr double inv = 1.0 / 256.0;
    return Vec{p[0] * inv, p[1] * inv, p[2] * inv, p[3] * inv};
}

// The pass between the two directions keeps 8 fractional bits, far below a level.
inline void store(Vec v, std::uint16_t *p)
{
    for (int c = 0; c < 4; ++c) {
        const double s = v[c] * 256.0 + 0.5;
        p[c] = static_cast<std::uint16_t>(s < 0.0 ? 0.0 : (s > 65280.0 ? 65280.0 : s));
    }
}

inline void store(Vec v, std::uint8_t *p)
{
    const double a = v[3] < 0.0 ? 0.0 : (v[3] > 255.0 ? 255.0 : v[3]);
    const std::uint8_t alpha = static_cast<std::uint8_t>(a + 0.5);
    const double limit = alpha;
    for (int c = 0; c < 3; ++c)
        p[c] = static_cast<std::uint8_t>((v[c] < 0.0 ? 0.0 : (v[c] > limit ? limit : v[c])) + 0.5);
    p[3] = alpha;
}

// ---- sampled kernel ------------------------------------------------------------------------

struct Kernel {
    std::vector<double> weights;  // w[0] the centre, w[k] at ±k
    int radius() const { return int(weights.size()) - 1; }
};

std::vector<double> sampledWeights(double s)
{
    const int radius = std::max(1, int(std::ceil(4 * s)));
    std::vector<double> w(std::size_t(radius) + 1);
    double total = 0;
    for (int k = 0; k <= radius; ++k) {
        w[std::size_t(k)] = std::exp(-0.5 * k * k / (s * s));
        total += k ? 2 * w[std::size_t(k)] : w[0];
    }
    for (double &v : w)
        v /= total;
    return w;
}

double variance(const std::vector<double> &w)
{
    double v = 0;
    for (std::size_t k = 1; k < w.size(); ++k)
        v += 2 * double(k * k) * w[k];
    return v;
}

Kernel sampledKernel(double sigma)
{
    double width = sigma;
    if (sigma < 1) {
        // Sampling a narrow bell loses its tails: widen it until the discrete variance is right.
        double lo = sigma, hi = 2 * sigma + 0.5;
        for (int i = 0; i < 60; ++i) {
            const double mid = (lo + hi) / 2;
            (variance(sampledWeights(mid)) < sigma * sigma ? lo : hi) = mid;
        }
        width = (lo + hi) / 2;
    }
    const std::vector<double> w = sampledWeights(width);
    Kernel kernel;
    kernel.weights.assign(w.begin(), w.end());
    return kernel;
}

// ---- recursive filter ----------------------------------------------------------------------

// Deriche's fourth-order approximation: a causal part y+[n] = Σ n_i x[n−i] − Σ d_i y+[n−i] and an
// anticausal part y−[n] = Σ m_i x[n+i] − Σ d_i y−[n+i], summed. Coefficients from the two damped
// cosines of his fit, scaled to sigma and normalised to unit gain.
struct Recursive {
    std::array<double, 4> n{}, m{}, d{};  // m[0] multiplies x[n+1], d[0] y[n∓1]
    double causalRest = 0, anticausalRest = 0;  // steady output per unit of constant input
};

Recursive recursiveCoefficients(double sigma)
{
    using C = std::complex<double>;
    const double a0 = 1.680, a1 = 3.735, b0 = 1.783, b1 = 1.723, w0 = 0.6318, w1 = 1.997, c0 = -0.6803,
                 c1 = -0.2598;
    const double terms[2][4] = {{a0, a1, b0, w0}, {c0, c1, b1, w1}};
    std::array<C, 4> poles, alpha;
    for (int t = 0; t < 2; ++t) {
        const C p = std::exp(C(-terms[t][2] / sigma, terms[t][3] / sigma));
        const C al = C(terms[t][0], -terms[t][1]) / 2.0;
        poles[std::size_t(2 * t)] = p;
        poles[std::size_t(2 * t + 1)] = std::conj(p);
        alpha[std::size_t(2 * t)] = al;
        alpha[std::size_t(2 * t + 1)] = std::conj(al);
    }
    auto multiply = [](const std::vector<C> &a, const std::vector<C> &b) {
        std::vector<C> r(a.size() + b.size() - 1);
        for (std::size_t i = 0; i < a.size(); ++i)
            for (std::size_t j = 0; j < b.size(); ++j)
                r[i + j] += a[i] * b[j];
        return r;
    };
    std::vector<C> denominator{1};
    for (const C &p : poles)
        denominator = multiply(denominator, {1, -p});
    std::array<double, 4> n{}, m{}, d{};
    for (int k = 0; k < 4; ++k) {
        std::vector<C> rest{1};
        for (int j = 0; j < 4; ++j)
            if (j != k)
                rest = multiply(rest, {1, -poles[std::size_t(j)]});
        for (std::size_t i = 0; i < 4; ++i) {
            n[i] += (alpha[std::size_t(k)] * rest[i]).real();
            m[i] += (alpha[std::size_t(k)] * poles[std::size_t(k)] * rest[i]).real();
        }
    }
    for (std::size_t i = 0; i < 4; ++i)
        d[i] = denominator[i + 1].real();
    const double sumD = d[0] + d[1] + d[2] + d[3];
    const double gain = (n[0] + n[1] + n[2] + n[3] + m[0] + m[1] + m[2] + m[3]) / (1 + sumD);
    Recursive r;
    double sumN = 0, sumM = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        r.n[i] = n[i] / gain;
        r.m[i] = m[i] / gain;
        r.d[i] = d[i];
        sumN += n[i] / gain;
        sumM += m[i] / gain;
    }
    r.causalRest = sumN / (1 + sumD);
    r.anticausalRest = sumM / (1 + sumD);
    return r;
}

// ---- the two directions --------------------------------------------------------------------

// One line of `count` pixels at x[0], x[step], …; result written for [from, to) through `put`.
// The sampled kernel reads a padded copy so clamping costs nothing in the loop.
template <typename Get, typename Put>
void sampledLine(const Kernel &kernel, int count, int from, int to, std::vector<Vec> &padded, Get get, Put put)
{
    const int radius = kernel.radius();
    padded.resize(std::size_t(count + 2 * radius));
    const Vec first = get(0), last = get(count - 1);
    for (int i = 0; i < radius; ++i) {
        padded[std::size_t(i)] = first;
        padded[std::size_t(count + radius + i)] = last;
    }
    for (int i = 0; i < count; ++i)
        padded[std::size_t(radius + i)] = get(i);
    const double *w = kernel.weights.data();
    for (int i = from; i < to; ++i) {
        const Vec *c = padded.data() + radius + i;
        Vec sum = c[0] * w[0];
        for (int k = 1; k <= radius; ++k)
            sum += (c[-k] + c[k]) * w[k];
        put(i, sum);
    }
}

template <typename Get, typename Put>
void recursiveLine(const Recursive &f, int count, int from, int to, std::vector<Vec> &causal, Get get, Put put)
{
    causal.resize(std::size_t(count));
    Vec x0 = get(0), x1 = x0, x2 = x0, x3 = x0;
    Vec y1 = x0 * f.causalRest, y2 = y1, y3 = y1, y4 = y1;
    for (int i = 0; i < to; ++i) {
        const Vec x = get(i);
        x3 = x2;
        x2 = x1;
        x1 = x0;
        x0 = x;
        const Vec y = x0 * f.n[0] + x1 * f.n[1] + x2 * f.n[2] + x3 * f.n[3]
            - (y1 * f.d[0] + y2 * f.d[1] + y3 * f.d[2] + y4 * f.d[3]);
        y4 = y3;
        y3 = y2;
        y2 = y1;
        y1 = y;
        causal[std::size_t(i)] = y;
    }
    // Anticausal: x1 … x4 are the inputs one to four places ahead.
    Vec a1 = get(count - 1), a2 = a1, a3 = a1, a4 = a1;
    Vec z1 = a1 * f.anticausalRest, z2 = z1, z3 = z1, z4 = z1;
    for (int i = count - 1; i >= from; --i) {
        const Vec z = a1 * f.m[0] + a2 * f.m[1] + a3 * f.m[2] + a4 * f.m[3]
            - (z1 * f.d[0] + z2 * f.d[1] + z3 * f.d[2] + z4 * f.d[3]);
        z4 = z3;
        z3 = z2;
        z2 = z1;
        z1 = z;
        if (i < to)
            put(i, causal[std::size_t(i)] + z);
        a4 = a3;
        a3 = a2;
        a2 = a1;
        a1 = get(i);
    }
}

} // namespace

QImage GaussianBlur::apply(const QImage &image, const QRect &region) const
{
    const QRect r = region.intersected(image.rect());
    if (r.isEmpty())
        return {};
    if (!std::isfinite(sigma) || sigma <= 0)
        return croppedRegion(image, r);
    const QImage source = premultipliedRgba(image);
    const double s = std::min(sigma, 2000.0);
    const bool useRecursive = method == Method::recursive || (method == Method::automatic && s >= recursiveFrom);
    const Kernel kernel = useRecursive ? Kernel{} : sampledKernel(s);
    const Recursive recursive = useRecursive ? recursiveCoefficients(s) : Recursive{};

    // Beyond this margin the weights are far below a level, so clamping at the margin's edge
    // (rather than at the picture's) changes nothing visible.
    const int margin = useRecursive ? int(std::ceil(6 * s)) + 4 : kernel.radius();
    const QRect domain = r.adjusted(-margin, -margin, margin, margin).intersected(source.rect());

    QImage out(r.size(), QImage::Format_RGBA8888_Premultiplied);
    if (out.isNull())
        return {};
    // Horizontal pass over every row of the domain, for the region's columns only.
    const std::size_t across = std::size_t(r.width()) * 4;
    std::vector<std::uint16_t> between;
    try {
        between.resize(across * std::size_t(domain.height()));
    } catch (const std::bad_alloc &) {
        return {};
    }
    const int xFrom = r.left() - domain.left(), xTo = r.right() + 1 - domain.left();
    constexpr int rowsPerPiece = 8;
    FilterThreads::forEach(FilterThreads::pieces(domain.height(), rowsPerPiece), [&](int piece) {
        std::vector<Vec> scratch;
        const int y1 = std::min(domain.height(), (piece + 1) * rowsPerPiece);
        for (int y = piece * rowsPerPiece; y < y1; ++y) {
            const std::uint8_t *row = source.constScanLine(domain.top() + y) + std::size_t(domain.left()) * 4;
            std::uint16_t *dst = between.data() + across * std::size_t(y) - std::size_t(xFrom) * 4;
            auto get = [row](int i) { return load(row + std::size_t(i) * 4); };
            auto put = [dst](int i, Vec v) { store(v, dst + std::size_t(i) * 4); };
            if (useRecursive)
                recursiveLine(recursive, domain.width(), xFrom, xTo, scratch, get, put);
            else
                sampledLine(kernel, domain.width(), xFrom, xTo, scratch, get, put);
        }
    });

    // Vertical pass in strips of columns: each strip walks its columns together, so the loads
    // and the arithmetic run across neighbouring pixels.
    constexpr int strip = 16;
    const int yFrom = r.top() - domain.top(), yTo = r.bottom() + 1 - domain.top();
    FilterThreads::forEach(FilterThreads::pieces(r.width(), strip), [&](int piece) {
        const int x0 = piece * strip, width = std::min(strip, r.width() - x0);
        using Pixels = std::array<Vec, strip>;
        std::vector<Pixels> column(std::size_t(domain.height()));
        for (int y = 0; y < domain.height(); ++y) {
            const std::uint16_t *p = between.data() + across * std::size_t(y) + std::size_t(x0) * 4;
            for (int x = 0; x < width; ++x)
                column[std::size_t(y)][std::size_t(x)] = load(p + std::size_t(x) * 4);
            for (int x = width; x < strip; ++x)
                column[std::size_t(y)][std::size_t(x)] = Vec{0, 0, 0, 0};
        }
        auto put = [&](int y, const Pixels &v) {
            std::uint8_t *o = out.scanLine(y - yFrom) + std::size_t(x0) * 4;
            for (int x = 0; x < width; ++x)
                store(v[std::size_t(x)], o + std::size_t(x) * 4);
        };
        const int count = domain.height();
        if (!useRecursive) {
            const int radius = kernel.radius();
            const double *w = kernel.weights.data();
            for (int y = yFrom; y < yTo; ++y) {
                Pixels sum;
                const Pixels &c = column[std::size_t(y)];
                for (int x = 0; x < strip; ++x)
                    sum[std::size_t(x)] = c[std::size_t(x)] * w[0];
                for (int k = 1; k <= radius; ++k) {
                    const Pixels &above = column[std::size_t(std::max(0, y - k))];
                    const Pixels &below = column[std::size_t(std::min(count - 1, y + k))];
                    for (int x = 0; x < strip; ++x)
                        sum[std::size_t(x)] += (above[std::size_t(x)] + below[std::size_t(x)]) * w[k];
                }
                put(y, sum);
            }
            return;
        }
        const Recursive &f = recursive;
        std::vector<Pixels> causal(static_cast<std::size_t>(yTo));
        Pixels x1 = column[0], x2 = x1, x3 = x1, y1, y2, y3, y4;
        for (int x = 0; x < strip; ++x)
            y1[std::size_t(x)] = x1[std::size_t(x)] * f.causalRest;
        y2 = y3 = y4 = y1;
        for (int y = 0; y < yTo; ++y) {
            const Pixels &x0 = column[std::size_t(y)];
            Pixels &yNow = causal[std::size_t(y)];
            for (std::size_t x = 0; x < strip; ++x)
                yNow[x] = x0[x] * f.n[0] + x1[x] * f.n[1] + x2[x] * f.n[2] + x3[x] * f.n[3]
                    - (y1[x] * f.d[0] + y2[x] * f.d[1] + y3[x] * f.d[2] + y4[x] * f.d[3]);
            x3 = x2;
            x2 = x1;
            x1 = x0;
            y4 = y3;
            y3 = y2;
            y2 = y1;
            y1 = yNow;
        }
        const Pixels &last = column[std::size_t(count - 1)];
        Pixels a1 = last, a2 = last, a3 = last, a4 = last, z1, z2, z3, z4, sum;
        for (int x = 0; x < strip; ++x)
            z1[std::size_t(x)] = last[std::size_t(x)] * f.anticausalRest;
        z2 = z3 = z4 = z1;
        for (int y = count - 1; y >= yFrom; --y) {
            Pixels z;
            for (std::size_t x = 0; x < strip; ++x)
                z[x] = a1[x] * f.m[0] + a2[x] * f.m[1] + a3[x] * f.m[2] + a4[x] * f.m[3]
                    - (z1[x] * f.d[0] + z2[x] * f.d[1] + z3[x] * f.d[2] + z4[x] * f.d[3]);
            z4 = z3;
            z3 = z2;
            z2 = z1;
            z1 = z;
            if (y < yTo) {
                for (std::size_t x = 0; x < strip; ++x)
                    sum[x] = causal[std::size_t(y)][x] + z[x];
                put(y, sum);
            }
            a4 = a3;
            a3 = a2;
            a2 = a1;
            a1 = column[std::size_t(y)];
        }
    });
    return out;
}

} // namespace Filters
