#include "platform/filters/GaussianBlur.h"

#include "platform/filters/FilterThreads.h"
#include "platform/filters/LargeBuffer.h"
#include "platform/filters/StraightColor.h"

#include <array>
#include <cmath>
#include <complex>
#include <cstddef>
#include <cstring>
#include <memory>
#include <vector>

namespace Filters {

namespace {

// One premultiplied pixel, r g b a. The sampled kernel sums in single precision; the recursive
// filter needs double: with a large sigma its poles lie close to 1, where single precision
// drifts by whole levels.
using Vec4f = float __attribute__((vector_size(16)));
using Vec4d = double __attribute__((vector_size(32)));

using Vec4u8 = std::uint8_t __attribute__((vector_size(4)));
using Vec4u16 = std::uint16_t __attribute__((vector_size(8)));
using Vec4i = std::int32_t __attribute__((vector_size(16)));

// One pixel into single-precision lanes in one conversion (the same values as converting each
// channel).
inline Vec4f loadFloat(const std::uint8_t *p)
{
    Vec4u8 raw;
    std::memcpy(&raw, p, sizeof raw);
    return __builtin_convertvector(raw, Vec4f);
}

template <typename V>
inline V load(const std::uint8_t *p)
{
    using T = decltype(V{}[0]);
    return V{T(p[0]), T(p[1]), T(p[2]), T(p[3])};
}

template <typename V>
inline V load(const std::uint16_t *p)
{
    constexpr auto inv = decltype(V{}[0])(1.0 / 256.0);
    return V{decltype(inv)(p[0]) * inv, decltype(inv)(p[1]) * inv, decltype(inv)(p[2]) * inv,
             decltype(inv)(p[3]) * inv};
}

template <typename V>
inline void store(const V &v, std::uint16_t *p)
{
    for (int c = 0; c < 4; ++c) {
        const double s = double(v[c]) * 256.0 + 0.5;
        p[c] = static_cast<std::uint16_t>(s < 0.0 ? 0.0 : (s > 65280.0 ? 65280.0 : s));
    }
}

inline void store(const Vec4f &v, std::uint8_t *p)
{
    const float a = v[3] < 0.0f ? 0.0f : (v[3] > 255.0f ? 255.0f : v[3]);
    const float alpha = float(static_cast<std::uint8_t>(a + 0.5f));
    // Colour no brighter than its alpha; the alpha lane itself comes out as `alpha` again.
    const Vec4f zero = {0, 0, 0, 0}, limit = {alpha, alpha, alpha, 255.0f};
    Vec4f x = v < zero ? zero : v;
    x = x > limit ? limit : x;
    const Vec4u8 out = __builtin_convertvector(__builtin_convertvector(x + 0.5f, Vec4i), Vec4u8);
    std::memcpy(p, &out, sizeof out);
}

template <typename V>
inline void store(const V &v, std::uint8_t *p)
{
    const double a = double(v[3]) < 0.0 ? 0.0 : (double(v[3]) > 255.0 ? 255.0 : double(v[3]));
    const std::uint8_t alpha = static_cast<std::uint8_t>(a + 0.5);
    const double limit = alpha;
    for (int c = 0; c < 3; ++c) {
        const double x = double(v[c]);
        p[c] = static_cast<std::uint8_t>((x < 0.0 ? 0.0 : (x > limit ? limit : x)) + 0.5);
    }
    p[3] = alpha;
}

// The sampled kernel's sums: out[f] = c[f]·w0 + Σk (c[f − k·stride] + c[f + k·stride])·wk over
// `floats` values from `centre`, each value on its own with the same operations in the same
// order, so the lane width (four or eight) and the split change no result. No fused
// multiply-add: the AVX2 copy would round differently from the plain one.
using Vec8f = float __attribute__((vector_size(32)));

template <typename V>
[[gnu::always_inline]] inline void taps(const float *centre, float *out, int floats, std::ptrdiff_t stride,
                                        const float *w, int radius)
{
    constexpr int lanes = int(sizeof(V) / sizeof(float));
    const auto at = [](const float *p) {
        V v;
        std::memcpy(&v, p, sizeof v);
        return v;
    };
    int f = 0;
    for (; f + lanes <= floats; f += lanes) {
        V acc = at(centre + f) * w[0];
        for (int k = 1; k <= radius; ++k)
            acc += (at(centre + f - k * stride) + at(centre + f + k * stride)) * w[k];
        std::memcpy(out + f, &acc, sizeof acc);
    }
    if constexpr (lanes > 4) {
        for (; f < floats; f += 4) {
            Vec4f acc;
            std::memcpy(&acc, centre + f, sizeof acc);
            acc *= w[0];
            for (int k = 1; k <= radius; ++k) {
                Vec4f a, b;
                std::memcpy(&a, centre + f - k * stride, sizeof a);
                std::memcpy(&b, centre + f + k * stride, sizeof b);
                acc += (a + b) * w[k];
            }
            std::memcpy(out + f, &acc, sizeof acc);
        }
    }
}

void tapsPlain(const float *centre, float *out, int floats, std::ptrdiff_t stride, const float *w, int radius)
{
    taps<Vec4f>(centre, out, floats, stride, w, radius);
}

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx2"))) void tapsAvx2(const float *centre, float *out, int floats, std::ptrdiff_t stride,
                                              const float *w, int radius)
{
    taps<Vec8f>(centre, out, floats, stride, w, radius);
}
#endif

void runTaps(const float *centre, float *out, int floats, std::ptrdiff_t stride, const float *w, int radius)
{
#if defined(__x86_64__) || defined(__i386__)
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2) {
        tapsAvx2(centre, out, floats, stride, w, radius);
        return;
    }
#endif
    tapsPlain(centre, out, floats, stride, w, radius);
}

// ---- sampled kernel ------------------------------------------------------------------------

struct Kernel {
    std::vector<double> weights;  // w[0] the centre, w[k] at ±k
    std::vector<float> floatWeights;  // the same in the precision the sums use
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
    kernel.floatWeights.assign(w.begin(), w.end());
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

// Horizontal, for the recursive filter: one row of `count` pixels from `in`, the columns
// [from, to) written to `out` (indexed from the row's start), read from a padded copy so that
// clamping costs nothing.
void recursiveRow(const Recursive &f, const std::uint8_t *in, int count, int from, int to, std::uint16_t *out,
                  std::vector<Vec4d> &x, std::vector<Vec4d> &y)
{
    // x[i + 4] is pixel i; four copies of the end pixels on each side.
    x.resize(std::size_t(count + 8));
    y.resize(std::size_t(count + 8));
    for (int i = 0; i < count; ++i)
        x[std::size_t(i + 4)] = load<Vec4d>(in + std::size_t(i) * 4);
    const Vec4d first = x[4], last = x[std::size_t(count + 3)];
    for (int i = 0; i < 4; ++i) {
        x[std::size_t(i)] = first;
        x[std::size_t(count + 4 + i)] = last;
        y[std::size_t(i)] = first * f.causalRest;
    }
    for (int i = 4; i < to + 4; ++i)
        // The newest output enters last, so the chain from one pixel to the next is one
        // multiply and one subtraction.
        y[std::size_t(i)] = (x[std::size_t(i)] * f.n[0] + x[std::size_t(i - 1)] * f.n[1]
                             + x[std::size_t(i - 2)] * f.n[2] + x[std::size_t(i - 3)] * f.n[3]
                             - (y[std::size_t(i - 2)] * f.d[1] + y[std::size_t(i - 3)] * f.d[2]
                                + y[std::size_t(i - 4)] * f.d[3]))
            - y[std::size_t(i - 1)] * f.d[0];
    // Anticausal, kept in four rotating values.
    Vec4d z1 = last * f.anticausalRest, z2 = z1, z3 = z1, z4 = z1;
    for (int i = count - 1; i >= from; --i) {
        const std::size_t j = std::size_t(i + 4);
        const Vec4d z = (x[j + 1] * f.m[0] + x[j + 2] * f.m[1] + x[j + 3] * f.m[2] + x[j + 4] * f.m[3]
                         - (z2 * f.d[1] + z3 * f.d[2] + z4 * f.d[3]))
            - z1 * f.d[0];
        z4 = z3;
        z3 = z2;
        z2 = z1;
        z1 = z;
        if (i < to)
            store(y[j] + z, out + std::size_t(i) * 4);
    }
}

// Vertical, over a strip of columns walked together so the arithmetic runs across neighbours.
constexpr int strip = 64;

// Rows of a strip; grows when needed and is never cleared (every row is written before it is read).
template <typename V>
struct Rows {
    std::unique_ptr<V[]> data;
    std::size_t capacity = 0;
    void resize(int rows)
    {
        const std::size_t needed = std::size_t(rows) * strip;
        if (needed > capacity) {
            data.reset(new V[needed]);
            capacity = needed;
        }
    }
    V *operator[](int row) { return data.get() + std::size_t(row) * strip; }
};

struct Between {
    const std::uint16_t *data;
    std::size_t across;  // values per row
    int rows;
    const std::uint16_t *at(int row, int x) const
    {
        return data + across * std::size_t(std::clamp(row, 0, rows - 1)) + std::size_t(x) * 4;
    }
};

void recursiveStrip(const Recursive &f, const Between &in, int x0, int width, int from, int to, const WritableRows &out,
                    Rows<Vec4d> &x, Rows<Vec4d> &y)
{
    const int count = in.rows;
    // x row r + 4 is input row r, with four copies of the end rows on each side.
    x.resize(count + 8);
    y.resize(to + 4);
    for (int r = -4; r < count + 4; ++r) {
        Vec4d *c = x[r + 4];
        for (int i = 0; i < width; ++i)
            c[i] = load<Vec4d>(in.at(r, x0 + i));
        for (int i = width; i < strip; ++i)
            c[i] = Vec4d{0, 0, 0, 0};
    }
    for (int r = 0; r < 4; ++r)
        for (int i = 0; i < strip; ++i)
            y[r][i] = x[4][i] * f.causalRest;
    for (int r = 4; r < to + 4; ++r) {
        const Vec4d *x0r = x[r], *x1 = x[r - 1], *x2 = x[r - 2], *x3 = x[r - 3];
        const Vec4d *y1 = y[r - 1], *y2 = y[r - 2], *y3 = y[r - 3], *y4 = y[r - 4];
        Vec4d *yr = y[r];
        for (int i = 0; i < strip; ++i)
            yr[i] = x0r[i] * f.n[0] + x1[i] * f.n[1] + x2[i] * f.n[2] + x3[i] * f.n[3]
                - (y1[i] * f.d[0] + y2[i] * f.d[1] + y3[i] * f.d[2] + y4[i] * f.d[3]);
    }
    // Anticausal in a ring of four rows: slot k holds z[r + 1 + k] of the current row r.
    Vec4d ring[4][strip];
    for (auto &slot : ring)
        for (int i = 0; i < strip; ++i)
            slot[i] = x[count + 3][i] * f.anticausalRest;
    int head = 0;  // the slot of z[r + 1]
    for (int r = count - 1; r >= from; --r) {
        const Vec4d *a1 = x[r + 5], *a2 = x[r + 6], *a3 = x[r + 7], *a4 = x[r + 8];
        const Vec4d *z1 = ring[head], *z2 = ring[(head + 1) & 3], *z3 = ring[(head + 2) & 3];
        Vec4d *z4 = ring[(head + 3) & 3];  // the oldest: replaced by z[r]
        for (int i = 0; i < strip; ++i)
            z4[i] = a1[i] * f.m[0] + a2[i] * f.m[1] + a3[i] * f.m[2] + a4[i] * f.m[3]
                - (z1[i] * f.d[0] + z2[i] * f.d[1] + z3[i] * f.d[2] + z4[i] * f.d[3]);
        head = (head + 3) & 3;
        if (r < to) {
            const Vec4d *yr = y[r + 4];
            std::uint8_t *o = out(r - from) + std::size_t(x0) * 4;
            for (int i = 0; i < width; ++i)
                store(yr[i] + z4[i], o + std::size_t(i) * 4);
        }
    }
}

// The sampled kernel over tiles of `strip` columns by `block` rows of the result: each tile's
// rows are filtered across into a buffer that stays in the cache, with `radius` rows more above
// and below, and the tile is filtered down from there. Pixels beyond the picture repeat its edge.
// The tiles depend on the picture only, and every value takes the same operations wherever it
// lies, so neither the split nor the thread count changes a result.
constexpr int block = 64;

bool sampledTiles(const Kernel &kernel, const QImage &source, const QRect &r, QImage &out)
{
    const int radius = kernel.radius();
    const int strips = FilterThreads::pieces(r.width(), strip);
    const int blocks = FilterThreads::pieces(r.height(), block);
    const int W = source.width(), H = source.height();
    const WritableRows outRows(out);
    return FilterThreads::forEach(strips * blocks, [&](int piece) {
        const int x0 = r.left() + (piece / blocks) * strip, y0 = r.top() + (piece % blocks) * block;
        const int width = std::min(strip, r.right() + 1 - x0), height = std::min(block, r.bottom() + 1 - y0);
        const int rows = height + 2 * radius, span = width + 2 * radius;
        thread_local std::vector<Vec4f> padded, across;
        padded.resize(std::size_t(span));
        across.resize(std::size_t(rows) * strip);
        const int left = x0 - radius;
        const bool inside = left >= 0 && left + span <= W;
        for (int i = 0; i < rows; ++i) {
            const std::uint8_t *row = source.constScanLine(std::clamp(y0 - radius + i, 0, H - 1));
            if (inside) {
                for (int j = 0; j < span; ++j)
                    padded[std::size_t(j)] = loadFloat(row + std::size_t(left + j) * 4);
            } else {
                for (int j = 0; j < span; ++j)
                    padded[std::size_t(j)] = loadFloat(row + std::size_t(std::clamp(left + j, 0, W - 1)) * 4);
            }
            runTaps(reinterpret_cast<const float *>(padded.data() + radius),
                    reinterpret_cast<float *>(across.data() + std::size_t(i) * strip), width * 4, 4,
                    kernel.floatWeights.data(), radius);
        }
        Vec4f sum[strip];
        for (int y = 0; y < height; ++y) {
            runTaps(reinterpret_cast<const float *>(across.data() + std::size_t(y + radius) * strip),
                    reinterpret_cast<float *>(sum), width * 4, strip * 4, kernel.floatWeights.data(), radius);
            std::uint8_t *o = outRows(y0 - r.top() + y) + std::size_t(x0 - r.left()) * 4;
            for (int x = 0; x < width; ++x)
                store(sum[x], o + std::size_t(x) * 4);
        }
    });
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
    if (!useRecursive) {
        QImage out = LargeBuffer::image(r.width(), r.height());
        if (out.isNull() || !sampledTiles(kernel, source, r, out))
            return {};
        return out;
    }
    const int margin = int(std::ceil(6 * s)) + 4;
    const QRect domain = r.adjusted(-margin, -margin, margin, margin).intersected(source.rect());

    QImage out = LargeBuffer::image(r.width(), r.height());
    // Horizontal pass over every row of the domain, for the region's columns only.
    const std::size_t across = std::size_t(r.width()) * 4;
    const LargeBuffer::Pointer betweenMemory =
        LargeBuffer::allocate(across * std::size_t(domain.height()) * sizeof(std::uint16_t));
    if (out.isNull() || !betweenMemory)
        return {};
    std::uint16_t *const between = static_cast<std::uint16_t *>(betweenMemory.get());
    const int xFrom = r.left() - domain.left(), xTo = r.right() + 1 - domain.left();
    constexpr int rowsPerPiece = 16;
    if (!FilterThreads::forEach(FilterThreads::pieces(domain.height(), rowsPerPiece), [&](int piece) {
        std::vector<Vec4d> x, y;
        const int y1 = std::min(domain.height(), (piece + 1) * rowsPerPiece);
        for (int row = piece * rowsPerPiece; row < y1; ++row) {
            const std::uint8_t *in = source.constScanLine(domain.top() + row) + std::size_t(domain.left()) * 4;
            std::uint16_t *dst = between + across * std::size_t(row) - std::size_t(xFrom) * 4;
            recursiveRow(recursive, in, domain.width(), xFrom, xTo, dst, x, y);
        }
    }))
        return {};

    const Between in{between, across, domain.height()};
    const int yFrom = r.top() - domain.top(), yTo = r.bottom() + 1 - domain.top();
    const WritableRows outRows(out);
    constexpr int stripsPerPiece = 1;
    const int strips = FilterThreads::pieces(r.width(), strip);
    if (!FilterThreads::forEach(FilterThreads::pieces(strips, stripsPerPiece), [&](int piece) {
        Rows<Vec4d> x, y;
        for (int k = piece * stripsPerPiece; k < std::min(strips, (piece + 1) * stripsPerPiece); ++k) {
            const int x0 = k * strip, width = std::min(strip, r.width() - x0);
            recursiveStrip(recursive, in, x0, width, yFrom, yTo, outRows, x, y);
        }
    }))
        return {};
    return out;
}

} // namespace Filters
