// Axis-parallel ellipses given by their bounding box. One quadrant is traced by an
// error-minimising walk and every point found is mirrored into the four quadrants.
#include <algorithm>
#include <cstdlib>

#include "shapes.h"

namespace kdx::lib::shapes {

namespace {

// Box coordinates are cut to 16 bits, so radii stay below 2^15 + 1 and every term of
// the walk (up to about 2^61) fits the 64-bit error; 32 bits would overflow for radii
// above 1023.
int64_t Cut16(int64_t v) {
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint64_t>(v) & 0xFFFFu));
}

int64_t Magnitude(int64_t v) {
    return v < 0 ? -v : v;
}

enum class Step { kA, kB, kBoth };

// Ties go to the diagonal step.
Step ChooseStep(int64_t eA, int64_t eB, int64_t eAB) {
    const int64_t a = Magnitude(eA);
    const int64_t b = Magnitude(eB);
    const int64_t ab = Magnitude(eAB);
    if (a < b) {
        return a < ab ? Step::kA : Step::kBoth;
    }
    return b < ab ? Step::kB : Step::kBoth;
}

// One quadrant's walk from the end of the longer axis: u runs along the shorter
// axis from 0, v along the longer one from its radius down to 0. Every step
// moves at least one of them towards its end, so the walk is over after
// longR + shortR + 1 points; the cap only guards against a walk that strays.
template <typename Plot>
void WalkFromLongerAxis(int64_t longR, int64_t shortR, Plot plot) {
    const int64_t long2 = longR * longR;
    const int64_t short2 = shortR * shortR;
    const int64_t maxPoints = 2 * (longR + shortR) + 4;
    int64_t u = 0;
    int64_t v = longR;
    int64_t e = 0;
    for (int64_t n = 0; n < maxPoints && v >= 0; ++n) {
        plot(u, v);
        const int64_t stepU = (2 * u + 1) * long2;
        const int64_t stepV = (2 * v - 1) * short2;
        const Step s = ChooseStep(e + stepU, e - stepV, e + stepU - stepV);
        if (s != Step::kB) {
            ++u;
            e += stepU;
        }
        if (s != Step::kA) {
            --v;
            e -= stepV;
        }
    }
}

// Centre and radii of the ellipse in a box whose corners are cut to 16 bits.
struct Ellipse {
    int64_t cx;
    int64_t cy;
    int64_t rx;
    int64_t ry;
};

Ellipse EllipseOf(int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
    x1 = Cut16(x1);
    y1 = Cut16(y1);
    x2 = Cut16(x2);
    y2 = Cut16(y2);
    return Ellipse{(x1 + x2) >> 1,  // arithmetic: the floor of the half
                   (y1 + y2) >> 1, std::abs((x2 - x1) >> 1), std::abs((y1 - y2) >> 1)};
}

// Calls quadrant(cx, cy, x, y) for each point of one quadrant, from the end of the
// longer axis to the end of the shorter one.
template <typename Quadrant>
void WalkEllipse(const Ellipse& e, Quadrant quadrant) {
    if (e.ry > e.rx) {
        WalkFromLongerAxis(e.ry, e.rx, [&](int64_t u, int64_t v) { quadrant(e.cx, e.cy, u, v); });
    } else {
        WalkFromLongerAxis(e.rx, e.ry, [&](int64_t u, int64_t v) { quadrant(e.cx, e.cy, v, u); });
    }
}

template <typename Quadrant>
void WalkEllipse(int64_t x1, int64_t y1, int64_t x2, int64_t y2, Quadrant quadrant) {
    WalkEllipse(EllipseOf(x1, y1, x2, y2), quadrant);
}

// The walk keeps u within the shorter radius and v within the longer one
// (checked exhaustively for radii up to 700 and on a sample up to 2^15); the
// test for an ellipse wholly inside the bounds keeps a margin of two pixels
// on top of that.
constexpr int64_t kWalkMargin = 2;

bool WhollyInside(const Ellipse& e, const Rect& bounds) {
    const int64_t reachX = e.rx + kWalkMargin;
    const int64_t reachY = e.ry + kWalkMargin;
    return bounds.Contains(e.cx - reachX, e.cy - reachY) &&
           bounds.Contains(e.cx + reachX, e.cy + reachY);
}

// The four mirror images of each point, written by `put`; tested against the
// bounds only when the ellipse may leave them.
template <typename Put>
void OutlineWith(const RasterView& v, const Ellipse& e, const Rect& bounds, Put put) {
    if (WhollyInside(e, bounds)) {
        WalkEllipse(e, [&](int64_t cx, int64_t cy, int64_t x, int64_t y) {
            uint8_t* const below = v.At(cx, cy + y);
            uint8_t* const above = v.At(cx, cy - y);
            put(below + x);
            put(below - x);
            put(above + x);
            put(above - x);
        });
        return;
    }
    const auto plot = [&](int64_t x, int64_t y) {
        if (bounds.Contains(x, y)) {
            put(v.At(x, y));
        }
    };
    WalkEllipse(e, [&](int64_t cx, int64_t cy, int64_t x, int64_t y) {
        plot(cx + x, cy + y);
        plot(cx - x, cy + y);
        plot(cx + x, cy - y);
        plot(cx - x, cy - y);
    });
}

// Points on an axis (x = 0 or y = 0) are written twice, so XOR cancels the four ends.
void Outline(const RasterView& v, int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
    const Ellipse e = EllipseOf(x1, y1, x2, y2);
    const Rect bounds = v.Bounds();
    const uint8_t c = v.Fg();
    if (v.Xor()) {
        OutlineWith(v, e, bounds, [c](uint8_t* p) { *p ^= c; });
    } else {
        OutlineWith(v, e, bounds, [c](uint8_t* p) { *p = c; });
    }
}

}  // namespace

void DrawOval(const RasterView& v, int32_t width, int32_t height, int32_t x, int32_t y) {
    Outline(v, x, y, int64_t{x} + width, int64_t{y} + height);
}

// Spans of 2 * x pixels from cx - x, below and then above the centre; the centre row
// is filled twice (and so cancels under XOR).
void FillOval(const RasterView& v, int32_t width, int32_t height, int32_t x, int32_t y) {
    WalkEllipse(x, y, int64_t{x} + width, int64_t{y} + height,
                [&](int64_t cx, int64_t cy, int64_t px, int64_t py) {
                    FillRowSpan(v, cy + py, cx - px, cx + px - 1);
                    FillRowSpan(v, cy - py, cx - px, cx + px - 1);
                });
}

// A thick ring of outlines, two per band step, shrinking the box by one in each
// direction per step; min(bandWidth, bandHeight) steps.
void FrameOval(const RasterView& v, int32_t width, int32_t height, int32_t x, int32_t y,
               int32_t bandWidth, int32_t bandHeight) {
    for (int64_t bw = bandWidth, bh = bandHeight; bw > 0 && bh > 0; --bw, --bh) {
        const int64_t top = y + ((bh + 1) >> 1);
        const int64_t bottom = top + height - bh;
        const int64_t left = x + ((bw + 1) >> 1);
        Outline(v, left, top, left + width - bw, bottom);
        const int64_t left2 = x + (bw >> 1);
        Outline(v, left2, top, left2 + width - bw + 1, bottom);
    }
}

}  // namespace kdx::lib::shapes
