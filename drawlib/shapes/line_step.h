// Line clipping and the two line steppings of the library, bounded by a rectangle.
//
// Inside the bounds a line is stepped with a running address and no tests. When part
// of a line lies outside (possible only with windowing off, where nothing clips the
// line), the pixels are found from the closed form of the same stepping, so the
// pixels inside the buffer are exactly those of the unbounded walk, and the pixels
// outside are only counted (a styled line keeps its phase over them).
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>

#include "raster.h"

namespace kdx::lib::shapes {

__extension__ using Wide = __int128;

struct LineEnds {
    int64_t x1;
    int64_t y1;
    int64_t x2;
    int64_t y2;
};

// Clips a line to `clip` with outcodes; false when the line is rejected. The ends are
// moved at most five times; each intersection is cut to 16 bits.
bool ClipLine(const Rect& clip, LineEnds& line);

inline int64_t Abs64(int64_t v) {
    return v < 0 ? -v : v;
}

// The first and last step k in [0, count) at which start + step * k lies in [lo, hi];
// false when there is none.
inline bool StepRange(int64_t start, int64_t step, int64_t count, int64_t lo, int64_t hi,
                      int64_t& first, int64_t& last) {
    if (step > 0) {
        first = lo - start;
        last = hi - start;
    } else if (step < 0) {
        first = start - hi;
        last = start - lo;
    } else {
        first = 0;
        last = (start >= lo && start <= hi) ? count - 1 : -1;
    }
    if (first < 0) {
        first = 0;
    }
    if (last > count - 1) {
        last = count - 1;
    }
    return first <= last;
}

// Geometry shared by both steppings: the major axis is x when `xMajor`.
struct Stepping {
    int64_t x;
    int64_t y;
    int64_t sx;
    int64_t sy;
    int64_t major;
    int64_t minor;
    bool xMajor;
};

// Closed forms of the minor offset after k major steps.
// Solid lines step minor when the error 2 * minor - major, carried, reaches 0.
inline int64_t SolidMinorAt(const Stepping& s, int64_t k) {
    return static_cast<int64_t>((Wide{2} * s.minor * k + s.major) / (Wide{2} * s.major));
}
// Patterned lines step minor as soon as the error goes below 0.
inline int64_t PatternMinorAt(const Stepping& s, int64_t k) {
    return static_cast<int64_t>((Wide{s.minor} * k + s.major - 1) / s.major);
}

// Visits `count` pixels of a stepping whose pixels do not all lie inside `bounds`:
// plot(address, x, y) for those inside, skip(n) for runs outside, in walk order.
template <typename MinorAt, typename Plot, typename Skip>
void StepOutside(const RasterView& v, const Stepping& s, int64_t count, const Rect& bounds,
                 MinorAt minorAt, Plot plot, Skip skip) {
    const int64_t majorStart = s.xMajor ? s.x : s.y;
    const int64_t majorStep = s.xMajor ? s.sx : s.sy;
    const int64_t lo = s.xMajor ? bounds.xmin : bounds.ymin;
    const int64_t hi = s.xMajor ? bounds.xmax : bounds.ymax;
    int64_t first = 0;
    int64_t last = 0;
    if (!StepRange(majorStart, majorStep, count, lo, hi, first, last)) {
        skip(count);
        return;
    }
    skip(first);
    int64_t outside = 0;
    for (int64_t k = first; k <= last; ++k) {
        const int64_t m = s.major == 0 ? 0 : minorAt(s, k);
        const int64_t x = s.xMajor ? s.x + s.sx * k : s.x + s.sx * m;
        const int64_t y = s.xMajor ? s.y + s.sy * m : s.y + s.sy * k;
        if (bounds.Contains(x, y)) {
            skip(outside);
            outside = 0;
            plot(v.At(x, y), x, y);
        } else {
            ++outside;
        }
    }
    skip(outside + (count - 1 - last));
}

inline bool EndsInside(const LineEnds& l, const Rect& b) {
    return b.Contains(l.x1, l.y1) && b.Contains(l.x2, l.y2);
}

inline Stepping MakeStepping(const LineEnds& l) {
    const int64_t dx = Abs64(l.x2 - l.x1);
    const int64_t dy = Abs64(l.y2 - l.y1);
    const bool xMajor = dx >= dy;
    return Stepping{
        l.x1,  l.y1, l.x2 < l.x1 ? -1 : 1, l.y2 < l.y1 ? -1 : 1, xMajor ? dx : dy, xMajor ? dy : dx,
        xMajor};
}

// Address and coordinate offsets of one major and one minor step.
struct StepOffsets {
    intptr_t major;
    intptr_t minor;
    int64_t majorDx;
    int64_t majorDy;
    int64_t minorDx;
    int64_t minorDy;
};

inline StepOffsets MakeOffsets(const RasterView& v, const Stepping& s) {
    if (s.xMajor) {
        return StepOffsets{
            static_cast<intptr_t>(s.sx), static_cast<intptr_t>(s.sy) * v.pitch, s.sx, 0, 0, s.sy};
    }
    return StepOffsets{
        static_cast<intptr_t>(s.sy) * v.pitch, static_cast<intptr_t>(s.sx), 0, s.sy, s.sx, 0};
}

// A line's pixels lie in a new cache line every few steps. Asking for the
// line a few steps ahead before it is written lets the cache fetch several
// at once instead of one after another. Styled lines, whose pixels wait on
// their style bit, lose by it and go without.
constexpr int64_t kPrefetchSteps = 8;

// A hint only: the address is computed as an integer, may lie outside the
// buffer near a line's end, and is never read or written.
inline void PrefetchForWrite(const uint8_t* p, intptr_t offset) {
    __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(p) +
                                                     static_cast<uintptr_t>(offset)),
                       1);
}

// The stepping of a solid line wholly inside the bounds, by address alone:
// the same pixels as StepSolidLine, four to a turn of the loop with one
// prefetch for the four (styled lines, whose pixels also wait on their style
// bit, do better without it). A line in the cache is bound by the instructions
// per pixel, and this leaves little more than the store and the error test;
// it is about a quarter faster than one pixel a turn.
template <bool kPrefetch = true, typename Put>
void StepSolidInside(uint8_t* p, const Stepping& s, const StepOffsets& o, int64_t count, Put put) {
    const int64_t up = 2 * s.minor;
    const int64_t down = 2 * s.major;
    const intptr_t ahead = kPrefetchSteps * o.major;
    int64_t e = up - s.major;
    const auto step = [&] {
        put(p);
        if (e >= 0) {
            p += o.minor;
            e -= down;
        }
        p += o.major;
        e += up;
    };
    for (; count >= 4; count -= 4) {
        if constexpr (kPrefetch) {
            PrefetchForWrite(p, ahead);
        }
        step();
        step();
        step();
        step();
    }
    for (; count > 0; --count) {
        step();
    }
}

// Shallow lines along x are written a run of pixels at a time. The run at
// minor offset j starts at the first step k whose minor offset SolidMinorAt(k)
// reaches j, k = ceil((2j - 1) major / (2 minor)); the starts are carried as
// quotient and remainder, so exactly the stepping's pixels are lit. Runs pay
// for two divisions a line and a fill a run: they win from runs of about eight
// pixels (a rise of 1 in 10: 1.5 times as fast over 100 pixels, 1.7 over 500;
// 1 in 20: 2.3 and 2.6 times) and lose on short and steeper lines, which keep
// the pixel stepping.
// Exclusive-or keeps it too: the fills' stores overlap.
constexpr int64_t kRunsMinMajor = 32;
constexpr int64_t kRunsMinRun = 8;

inline bool SteppedInRuns(const Stepping& s) {
    return s.xMajor && s.minor > 0 && s.major >= kRunsMinMajor && s.minor * kRunsMinRun <= s.major;
}

inline void StepSolidRuns(uint8_t* p, const Stepping& s, const StepOffsets& o, int64_t count,
                          uint8_t colour) {
    const int64_t twiceMinor = 2 * s.minor;
    int64_t quotient = s.major / twiceMinor;  // start of the run at offset 1: (2 - 1) major
    int64_t remainder = s.major % twiceMinor;
    const int64_t quotientStep = (2 * s.major) / twiceMinor;
    const int64_t remainderStep = (2 * s.major) % twiceMinor;
    int64_t start = 0;
    for (;;) {
        const int64_t next = std::min(count, quotient + (remainder > 0 ? 1 : 0));
        const int64_t n = next - start;
        FillBytes(o.major > 0 ? p : p - (n - 1), static_cast<size_t>(n), colour);
        start = next;
        if (start >= count) {
            return;
        }
        p += o.major * n + o.minor;
        quotient += quotientStep;
        remainder += remainderStep;
        if (remainder >= twiceMinor) {
            remainder -= twiceMinor;
            ++quotient;
        }
    }
}

// The stepping of solid and styled lines: `count` pixels from (x1, y1) towards
// (x2, y2), count being major + 1 for a whole line and major for a polyline segment.
// The minor step is taken on a tie, so a half-way pixel falls towards the end point.
template <typename Plot, typename Skip>
void StepSolidLine(const RasterView& v, const LineEnds& l, int64_t count, const Rect& bounds,
                   Plot plot, Skip skip) {
    if (count <= 0) {
        return;
    }
    const Stepping s = MakeStepping(l);
    if (!EndsInside(l, bounds)) {
        StepOutside(v, s, count, bounds, SolidMinorAt, plot, skip);
        return;
    }
    const StepOffsets o = MakeOffsets(v, s);
    uint8_t* p = v.At(s.x, s.y);
    int64_t x = s.x;
    int64_t y = s.y;
    int64_t e = 2 * s.minor - s.major;
    for (int64_t k = 0; k < count; ++k) {
        plot(p, x, y);
        if (e >= 0) {
            p += o.minor;
            x += o.minorDx;
            y += o.minorDy;
            e -= 2 * s.major;
        }
        p += o.major;
        x += o.majorDx;
        y += o.majorDy;
        e += 2 * s.minor;
    }
}

// The stepping of patterned lines, drawn from the end with the smaller y: the minor
// step is taken as soon as the running error goes below 0, so the line from (0, 0)
// to (4, 1) already steps down at its second pixel. Both ends are drawn.
template <typename Plot>
void StepPatternLine(const RasterView& v, LineEnds l, const Rect& bounds, Plot plot) {
    if (l.y1 > l.y2) {
        l = LineEnds{l.x2, l.y2, l.x1, l.y1};
    }
    const Stepping s = MakeStepping(l);
    const int64_t count = s.major + 1;
    if (!EndsInside(l, bounds)) {
        StepOutside(v, s, count, bounds, PatternMinorAt, plot, [](int64_t) {});
        return;
    }
    const StepOffsets o = MakeOffsets(v, s);
    uint8_t* p = v.At(s.x, s.y);
    int64_t x = s.x;
    int64_t y = s.y;
    int64_t e = 0;
    for (int64_t k = 0; k < count; ++k) {
        plot(p, x, y);
        e -= 2 * s.minor;
        if (e < 0) {
            e += 2 * s.major;
            p += o.minor;
            x += o.minorDx;
            y += o.minorDy;
        }
        p += o.major;
        x += o.majorDx;
        y += o.majorDy;
    }
}

// Steps a solid line or segment whose pixels all lie inside the bounds, in the
// foreground colour; the raster operation is chosen once per line.
inline void StepSolidInsideBounds(const RasterView& v, const LineEnds& l, int64_t count) {
    const Stepping s = MakeStepping(l);
    uint8_t* const p = v.At(s.x, s.y);
    const StepOffsets o = MakeOffsets(v, s);
    const uint8_t c = v.Fg();
    if (v.Xor()) {
        StepSolidInside(p, s, o, count, [c](uint8_t* q) { *q ^= c; });
    } else if (SteppedInRuns(s)) {
        StepSolidRuns(p, s, o, count, c);
    } else {
        StepSolidInside(p, s, o, count, [c](uint8_t* q) { *q = c; });
    }
}

// Steps a solid line or segment in the foreground colour; the raster operation is
// chosen once per line, not per pixel.
inline void StepSolid(const RasterView& v, const LineEnds& l, int64_t count) {
    if (count <= 0) {
        return;
    }
    const Rect bounds = v.Bounds();
    if (EndsInside(l, bounds)) {
        StepSolidInsideBounds(v, l, count);
        return;
    }
    const uint8_t c = v.Fg();
    const auto skip = [](int64_t) {};
    if (v.Xor()) {
        StepSolidLine(
            v, l, count, bounds, [c](uint8_t* p, int64_t, int64_t) { *p ^= c; }, skip);
    } else {
        StepSolidLine(
            v, l, count, bounds, [c](uint8_t* p, int64_t, int64_t) { *p = c; }, skip);
    }
}

// Steps a styled line or segment: fcolor where the style has the running bit set,
// else bcolor unless transparent; the running bit moves on after every pixel stepped,
// inside the bounds or not, and is stored back in the window.
template <bool kXor, bool kTransparent>
void StepStyledAs(const RasterView& v, const LineEnds& l, int64_t count, uint32_t style) {
    uint32_t mask = *v.styleMask;
    const uint8_t fg = v.Fg();
    const uint8_t bg = v.Bg();
    // By value: a store through p could otherwise change the colours for the
    // compiler, which would read them again for every pixel.
    const auto put = [=](uint8_t* p, bool on) {
        if constexpr (kTransparent) {
            if (on) {
                PutPixel(p, fg, kXor);
            }
        } else {
            PutPixel(p, on ? fg : bg, kXor);
        }
    };
    const Rect bounds = v.Bounds();
    if (count > 0 && EndsInside(l, bounds) && std::has_single_bit(mask)) {
        // A single running bit, as it is after any pixel, moves one place to
        // the left a pixel and wraps round: the style is turned so that its
        // bit 0 is the first pixel's and turns one place a pixel, which the
        // four-pixel stepping carries more cheaply than the bit.
        const Stepping s = MakeStepping(l);
        StepSolidInside<false>(
            v.At(s.x, s.y), s, MakeOffsets(v, s), count,
            [put, bits = std::rotr(style, std::countr_zero(mask))](uint8_t* p) mutable {
                put(p, (bits & 1u) != 0);
                bits = std::rotr(bits, 1);
            });
        *v.styleMask = std::rotl(mask, static_cast<int>(count % 32));
        return;
    }
    StepSolidLine(
        v, l, count, bounds,
        [&](uint8_t* p, int64_t, int64_t) {
            put(p, (style & mask) != 0);
            mask = NextStyleBit(mask);
        },
        [&](int64_t n) { mask = AdvanceStyleBit(mask, static_cast<uint64_t>(n)); });
    *v.styleMask = mask;
}

// The raster operation and transparency are chosen once per line, not per pixel.
inline void StepStyled(const RasterView& v, const LineEnds& l, int64_t count, uint32_t style) {
    if (v.Xor()) {
        v.transparent ? StepStyledAs<true, true>(v, l, count, style)
                      : StepStyledAs<true, false>(v, l, count, style);
    } else {
        v.transparent ? StepStyledAs<false, true>(v, l, count, style)
                      : StepStyledAs<false, false>(v, l, count, style);
    }
}

}  // namespace kdx::lib::shapes
