#pragma once

#include "platform/filters/StraightColor.h"

#include <concepts>
#include <cstdint>
#include <cstring>

// Eight lanes are two SSE registers on plain x86-64, one AVX register where the chain runs its
// AVX2 copy. GCC notes that such vectors cross function boundaries differently with and without
// AVX; here they never cross one (the lane code is inlined into the chain's loops), and the note
// is given where the templates are instantiated, at the end of the including file, so it stays
// off from here on (as for the filter library itself).
#pragma GCC diagnostic ignored "-Wpsabi"

namespace Filters {

// Eight pixels' straight colour, one vector per component, so the colour chain keeps eight
// pixels in flight (vector instructions of whatever width the target has). Every lane computes
// exactly what the scalar StraightColor code computes: the same operations in the same order,
// so the two paths give the same bytes.
constexpr int laneCount = 8;
using FloatLanes = float __attribute__((vector_size(4 * laneCount)));
using IntLanes = std::int32_t __attribute__((vector_size(4 * laneCount)));
using WordLanes = std::uint32_t __attribute__((vector_size(4 * laneCount)));

struct ColorLanes {
    FloatLanes r, g, b, a;

    StraightColor lane(int i) const { return {r[i], g[i], b[i], a[i]}; }
    void setLane(int i, const StraightColor &c)
    {
        r[i] = c.r;
        g[i] = c.g;
        b[i] = c.b;
        a[i] = c.a;
    }
};

[[gnu::always_inline]] inline FloatLanes splat(float v)
{
    return FloatLanes{} + v;
}

// Lane by lane: `yes` where the mask (a comparison's result) is set, `no` elsewhere.
[[gnu::always_inline]] inline FloatLanes select(const IntLanes &mask, const FloatLanes &yes, const FloatLanes &no)
{
    return mask ? yes : no;
}

// `v` where the mask is set, 0 elsewhere.
[[gnu::always_inline]] inline FloatLanes keep(const IntLanes &mask, const FloatLanes &v)
{
    return (FloatLanes)((IntLanes)v & mask);
}

// a < b ? a : b and a > b ? a : b, lane by lane (b where either is NaN, as the expressions give).
[[gnu::always_inline]] inline FloatLanes minLanes(const FloatLanes &a, const FloatLanes &b)
{
    return a < b ? a : b;
}

[[gnu::always_inline]] inline FloatLanes maxLanes(const FloatLanes &a, const FloatLanes &b)
{
    return a > b ? a : b;
}

[[gnu::always_inline]] inline FloatLanes luma(const ColorLanes &c)
{
    return c.g + 0.2126f * (c.r - c.g) + 0.0722f * (c.b - c.g);
}

[[gnu::always_inline]] inline FloatLanes clampUnit(const FloatLanes &v)
{
    return keep(v > 0.f, minLanes(v, splat(1.f)));  // NaN becomes 0
}

// Eight premultiplied RGBA pixels, each as unpremultiplied() reads it.
[[gnu::always_inline]] inline ColorLanes unpremultipliedLanes(const std::uint8_t *p)
{
    IntLanes r, g, b, a;
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    WordLanes words;
    std::memcpy(&words, p, sizeof words);
    r = (IntLanes)(words & 0xffu);
    g = (IntLanes)((words >> 8) & 0xffu);
    b = (IntLanes)((words >> 16) & 0xffu);
    a = (IntLanes)(words >> 24);
#else
    for (int i = 0; i < laneCount; ++i) {
        r[i] = p[i * 4];
        g[i] = p[i * 4 + 1];
        b[i] = p[i * 4 + 2];
        a[i] = p[i * 4 + 3];
    }
#endif
    const FloatLanes af = __builtin_convertvector(a, FloatLanes);
    const IntLanes visible = a != 0;
    const FloatLanes inv = 1.f / af;  // infinite where transparent; masked away below
    return {keep(visible, __builtin_convertvector(r, FloatLanes) * inv),
            keep(visible, __builtin_convertvector(g, FloatLanes) * inv),
            keep(visible, __builtin_convertvector(b, FloatLanes) * inv), af * (1.f / 255.f)};
}

// Eight pixels written as storePremultiplied() writes each.
[[gnu::always_inline]] inline void storePremultipliedLanes(const ColorLanes &c, std::uint8_t *p)
{
    const IntLanes a = __builtin_convertvector(clampUnit(c.a) * 255.f + 0.5f, IntLanes);
    const FloatLanes scale = __builtin_convertvector(a, FloatLanes);
    const IntLanes r = __builtin_convertvector(clampUnit(c.r) * scale + 0.5f, IntLanes);
    const IntLanes g = __builtin_convertvector(clampUnit(c.g) * scale + 0.5f, IntLanes);
    const IntLanes b = __builtin_convertvector(clampUnit(c.b) * scale + 0.5f, IntLanes);
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    const WordLanes words = (WordLanes)r | ((WordLanes)g << 8) | ((WordLanes)b << 16) | ((WordLanes)a << 24);
    std::memcpy(p, &words, sizeof words);
#else
    for (int i = 0; i < laneCount; ++i) {
        p[i * 4] = std::uint8_t(r[i]);
        p[i * 4 + 1] = std::uint8_t(g[i]);
        p[i * 4 + 2] = std::uint8_t(b[i]);
        p[i * 4 + 3] = std::uint8_t(a[i]);
    }
#endif
}

// Whether the filter has lane code of its own (else it runs its scalar code once per lane).
template <typename Op>
constexpr bool hasLaneCode = requires(const Op &op, const ColorLanes &c) {
    { op(c) } -> std::same_as<ColorLanes>;
};

// A filter applied to eight pixels: its own lane code when it has one, else its scalar code
// once per lane.
template <typename Op>
ColorLanes applyToLanes(const Op &op, const ColorLanes &c)
{
    if constexpr (hasLaneCode<Op>) {
        return op(c);
    } else {
        ColorLanes out = c;
        for (int i = 0; i < laneCount; ++i)
            out.setLane(i, op(c.lane(i)));
        return out;
    }
}

} // namespace Filters
