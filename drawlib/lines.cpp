// Pixel processing, colours, points, spans, solid and styled lines, direct
// pixel access.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "kdx/export.h"
#include "lib_private.h"
#include "line_core.h"

namespace kdx::drawlib {
namespace {

// Sets a window's drawing state and draws points, spans and lines into its frame buffer. The
// exported entries look the window up among the registered ones, bound the request by the clip
// rectangle and the buffer, and then write pixels directly. A sloping line is described in closed
// form, the run of its pixels inside the buffer is found, and a walk with a running error term
// plots just that run. Colours, pixel operation and transparency persist in the window between
// calls, as does the style mask, which lets a pattern continue from one styled line to the next.
__extension__ typedef __int128 Wide;

constexpr int32_t kOutRight = 1;
constexpr int32_t kOutTop = 2;
constexpr int32_t kOutBottom = 4;
constexpr int32_t kOutLeft = 8;
constexpr int kMaxClipMoves = 5;

// Gives 0 for a point inside r and at most one bit per axis otherwise. With r covering 0..99 both
// ways, (120, -5) gives right plus top, 1 | 2 = 3.
int32_t OutCode(const ClipRect& r, int32_t x, int32_t y) {
    int32_t code = 0;
    if (x > r.xmax) {
        code = kOutRight;
    } else if (x < r.xmin) {
        code = kOutLeft;
    }
    if (y > r.ymax) {
        code |= kOutBottom;
    } else if (y < r.ymin) {
        code |= kOutTop;
    }
    return code;
}

// The intersection offset: truncated toward zero, then cut to 16 bits.
int32_t CutOffset(int64_t along, int64_t numerator, int64_t denominator) {
    // Both factors can need 33 bits, so the product is formed in 128 bits. The callers have ruled
    // out a zero denominator. An offset of 15 / 10 becomes 1 and -15 / 10 becomes -1, while 40000
    // does not fit 16 bits and comes out as -25536.
    const Wide q = static_cast<Wide>(along) * numerator / denominator;
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint64_t>(q) & 0xFFFF));
}

// Reduces the sum modulo 2^32, so an intersection beyond the 32-bit range wraps round.
int32_t Wrap(int64_t v) {
    return static_cast<int32_t>(static_cast<uint32_t>(v));
}

// Everything the stepping needs about one line. Pixel k (0 = first end) lies
// k steps along the major axis and n(k) steps along the minor axis, where
// n(k) = floor((2 minor k + major) / (2 major)): the minor step is taken on a
// tie, so a half-way pixel falls towards the end point.
struct LineGeometry {
    int64_t x1;
    int64_t y1;
    int64_t sx;
    int64_t sy;
    int64_t major;
    int64_t minor;
    bool xMajor;

    // Differences are taken in 64 bits because two 32-bit ends can lie almost 2^32 apart. A line
    // with equal differences counts as y-major. For (0, 0)-(4, 2), major is 4 and minor 2, so n(k)
    // = floor((4k + 4) / 8) gives 0, 1, 1, 2, 2 and the pixels (0,0), (1,1), (2,1), (3,2), (4,2).
    LineGeometry(int32_t ax, int32_t ay, int32_t bx, int32_t by)
        : x1(ax), y1(ay), sx(bx < ax ? -1 : 1), sy(by < ay ? -1 : 1) {
        const int64_t dx = std::abs(static_cast<int64_t>(bx) - ax);
        const int64_t dy = std::abs(static_cast<int64_t>(by) - ay);
        xMajor = dx > dy;
        major = xMajor ? dx : dy;
        minor = xMajor ? dy : dx;
    }

    int64_t MinorSteps(int64_t k) const {
        // A line of one point has no major length, and the division below would be by zero.
        if (major == 0) {
            return 0;
        }
        return static_cast<int64_t>((static_cast<Wide>(2 * minor) * k + major) / (2 * major));
    }
    int64_t X(int64_t k) const { return x1 + sx * (xMajor ? k : MinorSteps(k)); }
    int64_t Y(int64_t k) const { return y1 + sy * (xMajor ? MinorSteps(k) : k); }
    // Error term before pixel k's test: 2 minor (k + 1) - major - 2 major n(k).
    int64_t ErrorAt(int64_t k) const {
        // This must equal the value the loop would have reached by stepping from the first end, or
        // a run entered midway would bend elsewhere. In the (0, 0)-(4, 2) example the term starts
        // at 0, and the step to k = 1 makes it 0 - 8 + 4 = -4; the formula gives 4 * 2 - 4 - 8 * 1
        // = -4.
        return static_cast<int64_t>(static_cast<Wide>(2 * minor) * (k + 1) - major -
                                    static_cast<Wide>(2 * major) * MinorSteps(k));
    }
};

// Steps k with lo <= k <= hi and a + s k inside [amin, amax].
void LimitAxis(int64_t a, int64_t s, int64_t amin, int64_t amax, int64_t& lo, int64_t& hi) {
    if (s > 0) {
        lo = std::max(lo, amin - a);
        hi = std::min(hi, amax - a);
    } else {
        lo = std::max(lo, a - amax);
        hi = std::min(hi, a - amin);
    }
}

// The pixels k of [0, last] that lie inside b form one run; false when none do.
bool VisibleRun(const LineGeometry& g, const ClipRect& b, int64_t last, int64_t& first,
                int64_t& final) {
    int64_t lo = 0;
    int64_t hi = last;
    if (g.xMajor) {
        LimitAxis(g.x1, g.sx, b.xmin, b.xmax, lo, hi);
    } else {
        LimitAxis(g.y1, g.sy, b.ymin, b.ymax, lo, hi);
    }
    if (lo > hi) {
        return false;
    }
    // n(k) never decreases, so the minor axis cuts the run at both ends.
    int64_t nLo = std::numeric_limits<int64_t>::min();
    int64_t nHi = std::numeric_limits<int64_t>::max();
    if (g.xMajor) {
        LimitAxis(g.y1, g.sy, b.ymin, b.ymax, nLo, nHi);
    } else {
        LimitAxis(g.x1, g.sx, b.xmin, b.xmax, nLo, nHi);
    }
    if (nLo > nHi) {
        return false;
    }
    int64_t a = lo;
    // One past the end stands for "no such k", which makes first greater than final in the closing
    // test.
    int64_t z = hi + 1;
    while (a < z) {  // first k with n(k) >= nLo
        const int64_t mid = a + (z - a) / 2;
        if (g.MinorSteps(mid) >= nLo) {
            z = mid;
        } else {
            a = mid + 1;
        }
    }
    first = a;
    // Here lo - 1 stands for "no such k".
    a = lo - 1;
    z = hi;
    while (a < z) {  // last k with n(k) <= nHi
        // Rounds up, so that mid is always above a; rounding down would repeat forever once z is a
        // + 1.
        const int64_t mid = z - (z - a) / 2;
        if (g.MinorSteps(mid) <= nHi) {
            a = mid;
        } else {
            z = mid - 1;
        }
    }
    final = a;
    return first <= final;
}

// The running address, steps and error term of a run of pixels.
struct Walk {
    uint8_t* p;
    ptrdiff_t majorStep;
    ptrdiff_t minorStep;
    int64_t e;
    int64_t twoMajor;
    int64_t twoMinor;
    int64_t count;
};

// Precondition: pixel first lies inside the buffer, since its address is taken here. Later rows
// are reached by adding the pitch and not through the row table, so the two must agree.
Walk StartWalk(const LibWindow& w, const LineGeometry& g, int64_t first, int64_t final) {
    const ptrdiff_t xStep = static_cast<ptrdiff_t>(g.sx) * w.bytesPerPixel;
    const ptrdiff_t yStep = static_cast<ptrdiff_t>(g.sy) * w.pitch;
    // From the first end the error term is the plain starting value; only a
    // run that starts further on needs the closed form.
    const bool fromStart = first == 0;
    const int64_t x = fromStart ? g.x1 : g.X(first);
    const int64_t y = fromStart ? g.y1 : g.Y(first);
    return Walk{PixelAt(w, static_cast<int32_t>(x), static_cast<int32_t>(y)),
                g.xMajor ? xStep : yStep,
                g.xMajor ? yStep : xStep,
                fromStart ? 2 * g.minor - g.major : g.ErrorAt(first),
                2 * g.major,
                2 * g.minor,
                final - first + 1};
}

// The run of pixels inside b. A line whose two ends lie inside b lies wholly
// inside it, so the common case needs no search.
bool RunInside(const LineGeometry& g, const ClipRect& b, int32_t x2, int32_t y2, int64_t last,
               int64_t& first, int64_t& final) {
    // The test uses the real end of the line even when last stops short of it. A last of -1 then
    // yields an empty run with a count of 0.
    if (Inside(b, static_cast<int32_t>(g.x1), static_cast<int32_t>(g.y1)) && Inside(b, x2, y2)) {
        first = 0;
        final = last;
        return true;
    }
    return VisibleRun(g, b, last, first, final);
}

// The pixel operation is a template argument, which keeps its test out of the loop. The error is
// tested before it is advanced, in the order ErrorAt assumes.
template <bool kXor>
void SolidRun(Walk walk, uint8_t colour) {
    uint8_t* p = walk.p;
    int64_t e = walk.e;
    for (int64_t i = 0; i < walk.count; ++i) {
        Plot<kXor>(p, colour);
        if (e >= 0) {
            p += walk.minorStep;
            e -= walk.twoMajor;
        }
        p += walk.majorStep;
        e += walk.twoMinor;
    }
}

// Returns the mask for the pixel after the run. A style of 5 has bits 0 and 2 set, so from mask 1
// the first and third pixels get fore, the second gets back or is left alone, and the pattern
// repeats after 32 pixels.
template <bool kXor, bool kTransparent>
uint32_t StyledRun(Walk walk, uint32_t style, uint32_t mask, uint8_t fore, uint8_t back) {
    uint8_t* p = walk.p;
    int64_t e = walk.e;
    for (int64_t i = 0; i < walk.count; ++i) {
        if ((style & mask) != 0) {
            Plot<kXor>(p, fore);
        } else if constexpr (!kTransparent) {
            Plot<kXor>(p, back);
        }
        mask <<= 1;
        // The bit has left the top of the word and the pattern starts over.
        if (mask == 0) {
            mask = 1;
        }
        if (e >= 0) {
            p += walk.minorStep;
            e -= walk.twoMajor;
        }
        p += walk.majorStep;
        e += walk.twoMinor;
    }
    return mask;
}

// Index of the last pixel to step. With major 4 a negative limit gives 4, a limit of 4 gives 3 and
// leaves out the end pixel, and a limit of 0 gives -1, an empty line.
int64_t LastPixel(const LineGeometry& g, int64_t pixels) {
    return pixels < 0 ? g.major : std::min(g.major, pixels - 1);
}

bool Drawable(const LibWindow& w) {
    return w.info.frameBuffer != nullptr && w.limitX > 0;
}

}  // namespace

// Moves one outside end at a time onto an edge of r, the first end before the second and the x
// edges before the y edges. With r covering 0..99, (-10, 0)-(10, 20) becomes (0, 10)-(10, 20). The
// ends are changed in place and may already have moved when the result is false.
bool ClipLineOutcodes(const ClipRect& r, int32_t& x1, int32_t& y1, int32_t& x2, int32_t& y2) {
    int32_t c1 = OutCode(r, x1, y1);
    int32_t c2 = OutCode(r, x2, y2);
    if ((c1 | c2) == 0) {
        return true;
    }
    // Both ends lie beyond the same edge, so no part of the line can reach r.
    if ((c1 & c2) != 0) {
        return false;
    }
    // The slope is taken once, from the ends the caller passed.
    const int64_t dx = static_cast<int64_t>(x2) - x1;
    const int64_t dy = static_cast<int64_t>(y2) - y1;
    // An offset cut to 16 bits can throw an end outside again, so the number of moves is limited
    // to make sure the loop ends.
    for (int move = 0; move < kMaxClipMoves; ++move) {
        // At least one code is non-zero here. A zero c1 therefore never equals code, and the
        // comparison below picks the right end.
        const int32_t code = c1 != 0 ? c1 : c2;
        int32_t nx = 0;
        int32_t ny = 0;
        if ((code & (kOutLeft | kOutRight)) != 0) {
            if (dx == 0) {
                return false;
            }
            nx = (code & kOutLeft) != 0 ? r.xmin : r.xmax;
            ny = Wrap(static_cast<int64_t>(y1) + CutOffset(static_cast<int64_t>(nx) - x1, dy, dx));
        } else {
            if (dy == 0) {
                return false;
            }
            ny = (code & kOutTop) != 0 ? r.ymin : r.ymax;
            nx = Wrap(static_cast<int64_t>(x1) + CutOffset(static_cast<int64_t>(ny) - y1, dx, dy));
        }
        if (code == c1) {
            x1 = nx;
            y1 = ny;
            c1 = OutCode(r, x1, y1);
        } else {
            x2 = nx;
            y2 = ny;
            c2 = OutCode(r, x2, y2);
        }
        if ((c1 | c2) == 0) {
            return true;
        }
        if ((c1 & c2) != 0) {
            return false;
        }
    }
    return false;
}

// Computes in one step what StyledRun does pixel by pixel. For a mask with a single bit the shift
// and restart amount to a rotation: bit 30 advanced by 3 goes to bit 33 - 32 = 1.
uint32_t AdvanceStyleMask(uint32_t mask, uint64_t count) {
    if (count == 0) {
        return mask;
    }
    if (mask == 0) {  // the first shift leaves 0, which restarts at bit 0
        mask = 1;
        --count;
    }
    const unsigned turn = static_cast<unsigned>(count % 32);
    // A turn of 0 is handled apart because shifting a 32-bit value by 32 is undefined.
    return turn == 0 ? mask : (mask << turn) | (mask >> (32 - turn));
}

void StepSolidLine(LibWindow& w, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int64_t pixels) {
    if (!Drawable(w)) {
        return;
    }
    const LineGeometry g(x1, y1, x2, y2);
    int64_t first = 0;
    int64_t final = 0;
    // Bounds the line by the buffer alone; a caller that wants the clip rectangle has to cut the
    // ends beforehand.
    if (!RunInside(g, BufferRect(w), x2, y2, LastPixel(g, pixels), first, final)) {
        return;
    }
    const Walk walk = StartWalk(w, g, first, final);
    if (IsXor(w.ppop)) {
        SolidRun<true>(walk, LowByte(w.fcolor));
    } else {
        SolidRun<false>(walk, LowByte(w.fcolor));
    }
}

void StepStyledLine(LibWindow& w, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t style,
                    int64_t pixels) {
    const LineGeometry g(x1, y1, x2, y2);
    const int64_t last = LastPixel(g, pixels);
    int64_t first = 0;
    int64_t final = 0;
    if (!Drawable(w) || !RunInside(g, BufferRect(w), x2, y2, last, first, final)) {
        // Nothing is written, but the mask still moves over all last + 1 pixels.
        w.styleMask = AdvanceStyleMask(w.styleMask, static_cast<uint64_t>(last + 1));
        return;
    }
    // Pixels outside the buffer are stepped without being written, so the
    // pattern keeps its phase.
    uint32_t mask = AdvanceStyleMask(w.styleMask, static_cast<uint64_t>(first));
    const Walk walk = StartWalk(w, g, first, final);
    const uint8_t fore = LowByte(w.fcolor);
    const uint8_t back = LowByte(w.bcolor);
    const bool xorMode = IsXor(w.ppop);
    if (w.transparent != 0) {
        mask = xorMode ? StyledRun<true, true>(walk, style, mask, fore, back)
                       : StyledRun<false, true>(walk, style, mask, fore, back);
    } else {
        mask = xorMode ? StyledRun<true, false>(walk, style, mask, fore, back)
                       : StyledRun<false, false>(walk, style, mask, fore, back);
    }
    // Adds the pixels behind the visible run. Together with those before and inside it the mask
    // has advanced by last + 1, wherever the line crosses the buffer.
    w.styleMask = AdvanceStyleMask(mask, static_cast<uint64_t>(last - final));
}

// The 64-bit ends let callers pass a start plus a length without overflow. After the cut both ends
// lie inside the buffer and fit 32 bits again.
void DrawHSpan(LibWindow& w, const ClipRect& bounds, int64_t x0, int64_t x1, int32_t y) {
    if (y < bounds.ymin || y > bounds.ymax) {
        return;
    }
    const int64_t start = std::max<int64_t>(x0, bounds.xmin);
    const int64_t end = std::min<int64_t>(x1, bounds.xmax);
    if (end < start) {
        return;
    }
    FillSpan(PixelAt(w, static_cast<int32_t>(start), y), static_cast<int32_t>(end - start + 1),
             w.bytesPerPixel, LowByte(w.fcolor), IsXor(w.ppop));
}

void DrawVSpan(LibWindow& w, const ClipRect& bounds, int32_t x, int64_t y0, int64_t y1) {
    if (x < bounds.xmin || x > bounds.xmax) {
        return;
    }
    const int64_t start = std::max<int64_t>(y0, bounds.ymin);
    const int64_t end = std::min<int64_t>(y1, bounds.ymax);
    if (end < start) {
        return;
    }
    // Works like the horizontal span, but the step from one pixel to the next is a whole row.
    FillSpan(PixelAt(w, x, static_cast<int32_t>(start)), static_cast<int32_t>(end - start + 1),
             w.pitch, LowByte(w.fcolor), IsXor(w.ppop));
}

}  // namespace kdx::drawlib

using namespace kdx;
using namespace kdx::drawlib;

namespace {

// Colour index k of an extended colour entry: out-of-range indices use entry 0.
int32_t MapIndex(int32_t index) {
    return index >= 0 && index < kPaletteSize ? index : 0;
}

void SetForegroundIndex(LibWindow& w, int32_t index) {
    // The index is kept as given, even when it is out of range or the window has no palette map;
    // without a map the current colour stays in force.
    w.fcolorIndex = index;
    if (w.paletteMap != nullptr) {
        w.fcolor = w.paletteMap->table[static_cast<size_t>(MapIndex(index))];
    }
}

void SetBackgroundIndex(LibWindow& w, int32_t index) {
    w.bcolorIndex = index;
    if (w.paletteMap != nullptr) {
        w.bcolor = w.paletteMap->table[static_cast<size_t>(MapIndex(index))];
    }
}

}  // namespace

// The value is stored unchecked. The drawing code here tests only for XOR, so any other value
// makes it replace pixels.
KDX_EXPORT LibWindow* LIB_SetPpop(LibWindow* w, int32_t ppop) {
    w = Registered(w);
    if (w != nullptr) {
        w->ppop = ppop;
    }
    return w;
}

KDX_EXPORT LibWindow* LIB_TranspOn(LibWindow* w) {
    w = Registered(w);
    if (w != nullptr) {
        w->transparent = 1;
    }
    return w;
}

KDX_EXPORT LibWindow* LIB_TranspOff(LibWindow* w) {
    w = Registered(w);
    if (w != nullptr) {
        w->transparent = 0;
    }
    return w;
}

// Takes a frame-buffer value and not a palette index, and leaves fcolorIndex alone. An
// unregistered window gives null.
KDX_EXPORT LibWindow* LIB_SetFcolor(LibWindow* w, int32_t value) {
    w = Registered(w);
    if (w != nullptr) {
        w->fcolor = value;
    }
    return w;
}

KDX_EXPORT LibWindow* LIB_SetBcolor(LibWindow* w, int32_t value) {
    w = Registered(w);
    if (w != nullptr) {
        w->bcolor = value;
    }
    return w;
}

KDX_EXPORT LibWindow* LIB_SetColors(LibWindow* w, int32_t foreground, int32_t background) {
    w = Registered(w);
    if (w != nullptr) {
        w->fcolor = foreground;
        w->bcolor = background;
    }
    return w;
}

KDX_EXPORT void LIB_SetFcolorExt(LibWindow* w, int32_t index) {
    w = Registered(w);
    if (w != nullptr) {
        SetForegroundIndex(*w, index);
    }
}

KDX_EXPORT void LIB_SetBcolorExt(LibWindow* w, int32_t index) {
    w = Registered(w);
    if (w != nullptr) {
        SetBackgroundIndex(*w, index);
    }
}

KDX_EXPORT void LIB_SetColorsExt(LibWindow* w, int32_t foreground, int32_t background) {
    w = Registered(w);
    if (w != nullptr) {
        SetForegroundIndex(*w, foreground);
        SetBackgroundIndex(*w, background);
    }
}

KDX_EXPORT void LIB_DrawPoint(LibWindow* w, int32_t x, int32_t y) {
    w = Registered(w);
    if (w == nullptr || !Inside(DrawBounds(*w), x, y)) {
        return;
    }
    uint8_t* p = PixelAt(*w, x, y);
    if (IsXor(w->ppop)) {
        Plot<true>(p, LowByte(w->fcolor));
    } else {
        Plot<false>(p, LowByte(w->fcolor));
    }
}

KDX_EXPORT void LIB_DrawHline(LibWindow* w, int32_t x, int32_t y, int32_t length) {
    w = Registered(w);
    if (w != nullptr) {
        // The sum is made in 64 bits. x = 5 with length 3 covers columns 5 to 7, and a length of
        // zero or less ends before it starts and draws nothing.
        DrawHSpan(*w, DrawBounds(*w), x, static_cast<int64_t>(x) + length - 1, y);
    }
}

KDX_EXPORT void LIB_DrawVline(LibWindow* w, int32_t x, int32_t y, int32_t length) {
    w = Registered(w);
    if (w != nullptr) {
        DrawVSpan(*w, DrawBounds(*w), x, y, static_cast<int64_t>(y) + length - 1);
    }
}

KDX_EXPORT void LIB_DrawLine(LibWindow* w, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    w = Registered(w);
    if (w == nullptr) {
        return;
    }
    const ClipRect bounds = DrawBounds(*w);
    // Axis-parallel lines go to the span code, which wants its ends in ascending order. A single
    // point is taken here as a vertical span of one pixel.
    if (x1 == x2) {
        DrawVSpan(*w, bounds, x1, std::min(y1, y2), std::max(y1, y2));
        return;
    }
    if (y1 == y2) {
        DrawHSpan(*w, bounds, std::min(x1, x2), std::max(x1, x2), y1);
        return;
    }
    // Sloping lines are cut before they are stepped, so with windowing on the slope is taken anew
    // from the rounded ends, and the pixels can differ slightly from those of the uncut line.
    if (w->windowing != 0 && !ClipLineOutcodes(bounds, x1, y1, x2, y2)) {
        return;
    }
    StepSolidLine(*w, x1, y1, x2, y2);
}

KDX_EXPORT void LIB_StyledLine(LibWindow* w, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                               uint32_t style, int32_t restart) {
    w = Registered(w);
    if (w == nullptr) {
        return;
    }
    // Without a restart the pattern goes on where the previous styled line left the mask.
    if (restart != 0) {
        w->styleMask = 1;
    }
    // Stepping begins at the cut end, so pixels removed here do not advance the pattern, and a
    // rejected line leaves the mask unchanged.
    if (w->windowing != 0 && !ClipLineOutcodes(DrawBounds(*w), x1, y1, x2, y2)) {
        return;
    }
    StepStyledLine(*w, x1, y1, x2, y2, style);
}

// Overwrites the pixel whatever the pixel operation is, but still respects the clip rectangle when
// windowing is on.
KDX_EXPORT void LIB_PutPixel(LibWindow* w, int32_t value, int32_t x, int32_t y) {
    w = Registered(w);
    if (w != nullptr && Inside(DrawBounds(*w), x, y)) {
        *PixelAt(*w, x, y) = LowByte(value);
    }
}

KDX_EXPORT uint32_t LIB_GetPixel(LibWindow* w, int32_t x, int32_t y) {
    w = Registered(w);
    // Reading is bounded by the buffer only; the clip rectangle does not hide pixels. The 0
    // returned for a refused read looks the same as a pixel of value 0.
    if (w == nullptr || !Inside(BufferRect(*w), x, y)) {
        return 0;
    }
    const uint8_t* p = PixelAt(*w, x, y);
    switch (w->bytesPerPixel) {
        case 1:
            return *p;
        case 2: {
            uint16_t v;
            // Copying the bytes avoids reading through a pointer of another type, which would also
            // require an aligned address.
            std::memcpy(&v, p, sizeof v);
            return v;
        }
        case 4: {
            uint32_t v;
            std::memcpy(&v, p, sizeof v);
            return v;
        }
        default:
            return 0;
    }
}
