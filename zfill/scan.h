// Scan conversion of y-monotone polygons into bands, and the band fillers.
#pragma once

#include <cstdint>
#include <span>

#include "zf_state.h"

namespace kzf {

constexpr int64_t kFixOne = 65536;  // 1.0 in 16.16

// A vertex in 16.16 fixed point (value x 65536). Kept 64-bit so that
// differences and products of any two frame coordinates never overflow.
struct ZfFixVertex {
    int64_t x;
    int64_t y;
    int64_t z;
    int64_t shade;
};

// One band: `rows` rows from `top`; row k has its left end at x + k dx, its
// width w + k dwidth, depth z + k dz and shade + k dshade at the left end, and
// the per-pixel gradients dzdx and dshadedx. All values 16.16.
struct ZfTrapezoid {
    int32_t rows = 0;
    int32_t top = 0;
    int64_t x = 0;
    int64_t dx = 0;
    int64_t z = 0;
    int64_t dz = 0;
    int64_t shade = 0;  // the flat colour for flat bands
    int64_t dshade = 0;
    int64_t width = 0;
    int64_t dwidth = 0;
    int64_t dzdx = 0;
    int64_t dshadedx = 0;
};

using BandFiller = void (*)(const ZfTrapezoid& band, bool shaded);

// The filler for the current polygon's flags: screen door, mark, unmark or
// normal, in that order of precedence.
BandFiller ChooseBandFiller(uint32_t flags);

// True when the vertex after the top vertex lies on the left boundary.
bool OrientationHolds(std::span<const ZfVertex> vertices);

// Walks the list from its top vertex, forward as the left boundary and
// backward as the right one, and hands every band to `fill`. Fewer than two
// vertices draw nothing. Without a filler nothing is drawn and the answer
// tells whether every band is sound (the piece check of the decomposition);
// false also when the walk cannot go on (a list that is not y-monotone).
bool ScanConvert(std::span<const ZfFixVertex> list, bool shaded, uint32_t flatColour,
                 BandFiller fill);

// The convex fill: orientation test, the 16.16 vertex list in the order that
// puts the left boundary forward, and the flat or shaded converter. A polygon
// of more vertices than the list holds is drawn as a fan of triangles.
void ConvexFill(std::span<const ZfVertex> vertices);

// The fan fill: up to three vertices the convex fill, else the triangles
// (0, i, i + 1) one after the other.
void FanFill(std::span<const ZfVertex> vertices);

}  // namespace kzf
