// Circles of a given radius with a 32-bit line style. One octant is traced once into a
// point list, which is then walked eight times, alternately forward and backward,
// with the octant symmetries.
#include <array>
#include <memory>
#include <new>

#include "kdx/heap.h"
#include "shapes.h"

namespace kdx::lib::shapes {

namespace {

struct OctantPoint {
    int64_t x;
    int64_t y;
};

// How one walk maps a list entry (X, Y): swap exchanges X and Y before the signs are
// applied, giving the pixel (cx + sx * first, cy + sy * second).
struct OctantMap {
    bool swap;
    int sx;
    int sy;
};

constexpr int kWalks = 8;

// The point list takes 32 bytes per unit of radius. A list for a radius beyond this
// (128 MB) is refused like one that cannot be allocated, rather than left to exhaust
// the memory of the process.
constexpr int64_t kMaxListRadius = int64_t{1} << 22;
constexpr int64_t kLocalRadius = 255;
constexpr int64_t kLocalPoints = 2 * (kLocalRadius + 1);

// The solid drawing needs no particular order.
constexpr OctantMap kSolidWalks[kWalks] = {
    {false, 1, 1},   {true, 1, 1},   {true, -1, 1}, {false, -1, 1},
    {false, -1, -1}, {true, -1, -1}, {true, 1, -1}, {false, 1, -1},
};

// The styled drawing runs from the bottom point (cx, cy + r) through the right, top
// and left points back to the bottom, so the style follows the circle.
constexpr OctantMap kStyledWalks[kWalks] = {
    {true, 1, 1},   {false, 1, 1},   {false, 1, -1}, {true, 1, -1},
    {true, -1, -1}, {false, -1, -1}, {false, -1, 1}, {true, -1, 1},
};

// Traces the octant from (r, 0) towards the diagonal: visit(x, y) for each point.
template <typename Visit>
void TraceOctant(int64_t r, Visit visit) {
    int64_t x = r;
    int64_t y = 0;
    int64_t d = 2 - 2 * r;
    visit(x, y);
    while (x > y) {
        bool diagonal = false;
        if (d < 0) {
            if (2 * (d + x) - 1 > 0) {
                diagonal = true;
            } else {
                ++y;
                d += 2 * y + 1;
            }
        } else {
            if (2 * (d - y) - 1 <= 0) {
                diagonal = true;
            } else {
                --x;
                d += 1 - 2 * x;
            }
        }
        if (diagonal) {
            ++y;
            --x;
            d += 2 * (y - x) + 2;
        }
        visit(x, y);
    }
}

// Appends the octant to `list`; the last entry is repeated. Returns the number of
// entries; `list` has room for 2 * (r + 1).
int64_t BuildOctant(int64_t r, OctantPoint* list) {
    int64_t n = 0;
    TraceOctant(r, [&](int64_t x, int64_t y) { list[n++] = OctantPoint{x, y}; });
    list[n] = list[n - 1];
    return n + 1;
}

// Visits the eight walks over the list in order: visit(X, Y, walk).
template <typename Visit>
void WalkOctants(const OctantPoint* list, int64_t count, Visit visit) {
    const int64_t last = count - 1;
    for (int walk = 0; walk < kWalks; ++walk) {
        if (walk % 2 == 0) {
            // A forward walk after a backward one does not repeat a point on the diagonal.
            int64_t i = (walk > 0 && list[0].x == list[0].y) ? 1 : 0;
            for (; i <= last; ++i) {
                visit(list[i].x, list[i].y, walk);
            }
        } else {
            int64_t i = (list[last].x == list[last].y) ? last - 1 : last;
            for (; i >= 0; --i) {
                visit(list[i].x, list[i].y, walk);
            }
        }
    }
}

void Pixel(int64_t cx, int64_t cy, const OctantMap& m, int64_t x, int64_t y, int64_t& px,
           int64_t& py) {
    px = cx + m.sx * (m.swap ? y : x);
    py = cy + m.sy * (m.swap ? x : y);
}

// A solid circle wholly inside the bounds, written as it is traced: each point
// with its seven mirror images, in no particular order (the colour replaces,
// so a pixel written twice is the same).
void PlotSymmetric(const RasterView& v, int64_t cx, int64_t cy, int64_t r, uint8_t fg) {
    TraceOctant(r, [&](int64_t x, int64_t y) {
        uint8_t* const belowY = v.At(cx, cy + y);
        uint8_t* const aboveY = v.At(cx, cy - y);
        uint8_t* const belowX = v.At(cx, cy + x);
        uint8_t* const aboveX = v.At(cx, cy - x);
        belowY[x] = fg;
        belowY[-x] = fg;
        aboveY[x] = fg;
        aboveY[-x] = fg;
        belowX[y] = fg;
        belowX[-y] = fg;
        aboveX[y] = fg;
        aboveX[-y] = fg;
    });
}

// Outcodes of the circle's corners: which sides of the clip rectangle they lie past.
int Side(const Rect& c, int64_t x, int64_t y) {
    return (x > c.xmax ? 1 : x < c.xmin ? 8 : 0) | (y > c.ymax ? 4 : y < c.ymin ? 2 : 0);
}

}  // namespace

int32_t DrawCircle(const RasterView& v, int32_t radius, int32_t cx, int32_t cy, uint32_t style) {
    if (radius < 0) {
        return 0;  // a negative radius has no circle
    }
    const int64_t r = radius;
    const int codeLow = Side(v.clip, cx - r, cy - r);
    const int codeHigh = Side(v.clip, cx + r, cy + r);
    if (v.windowing && (codeLow & codeHigh) != 0) {
        return 0;
    }
    const bool solid = style == 0xFFFFFFFFu && v.ppop == kPpopReplace &&
                       (!v.windowing || (codeLow | codeHigh) == 0);

    const Rect bounds = v.Bounds();
    const uint8_t fg = v.Fg();
    if (solid && bounds.Contains(cx - r, cy - r) && bounds.Contains(cx + r, cy + r)) {
        PlotSymmetric(v, cx, cy, r, fg);  // needs no point list
        return 0;
    }
    if (r > kMaxListRadius) {
        return kCircleNoMemory;
    }
    const int64_t room = 2 * (r + 1);
    // Circles up to kLocalRadius trace into a list on the stack.
    std::array<OctantPoint, kLocalPoints> local;
    std::unique_ptr<OctantPoint[]> allocated;
    OctantPoint* list = local.data();
    if (room > kLocalPoints) {
        allocated = kdx::heap::NewArray<OctantPoint>(static_cast<size_t>(room));
        if (!allocated) {
            return kCircleNoMemory;
        }
        list = allocated.get();
    }
    const int64_t count = BuildOctant(r, list);

    if (solid) {
        // Windowing is off and the circle leaves the buffer: keep to the buffer.
        WalkOctants(list, count, [&](int64_t x, int64_t y, int walk) {
            int64_t px = 0;
            int64_t py = 0;
            Pixel(cx, cy, kSolidWalks[walk], x, y, px, py);
            if (bounds.Contains(px, py)) {
                *v.At(px, py) = fg;
            }
        });
        return 0;
    }
    // Styled: a phase of its own, restarted at every call; the window's style bit is
    // neither used nor changed. Clipped points still move the phase on.
    const uint8_t bg = v.Bg();
    const bool xorIt = v.Xor();
    uint32_t bit = 1;
    WalkOctants(list, count, [&](int64_t x, int64_t y, int walk) {
        int64_t px = 0;
        int64_t py = 0;
        Pixel(cx, cy, kStyledWalks[walk], x, y, px, py);
        if (bounds.Contains(px, py)) {
            if ((style & bit) != 0) {
                PutPixel(v.At(px, py), fg, xorIt);
            } else if (!v.transparent) {
                PutPixel(v.At(px, py), bg, xorIt);
            }
        }
        bit = NextStyleBit(bit);
    });
    return 0;
}

}  // namespace kdx::lib::shapes
