// The ten views: integer transforms from world units to window pixels, the
// 4 x 4 zone grid of each view, the module's clip rectangle and the current
// view, and the line clipper.
#pragma once

#include <array>
#include <cstdint>

#include "kdx/kdx_dl.h"
#include "records.h"

struct LibWindow;

namespace kdl {

using kdx::dl::kViewCount;
using kdx::dl::ViewGeometry;
using kdx::dl::ViewRect;

// State values of a view.
constexpr int32_t kViewFree = -1;
constexpr int32_t kViewCreated = 0;
constexpr int32_t kViewSet = 1;
constexpr int32_t kViewActive = 2;
constexpr int32_t kViewFrozen = 3;
constexpr int32_t kNoView = -1;

// x0, y0, x1, y1, inclusive.
struct Rect16 {
    int16_t x0;
    int16_t y0;
    int16_t x1;
    int16_t y1;
};

struct ViewRecord {
    ViewGeometry geometry{};  // viewport, window and world extents
    uint32_t scale = 0;       // pixels per world unit, 16.16
    // The offsets of x' = (x * scale + xOffset) >> 16 and
    // y' = (yOffset - y * scale) >> 16, kept 64 bits wide: with a zoomed
    // window far from the origin the 32-bit products would wrap.
    int64_t xOffset = 0;
    int64_t yOffset = 0;
    int16_t unitsPerPixel = 0;
    // Zone splits (x, y): 0, quarter, half, three quarters, whole extent.
    std::array<int16_t, 10> splits{};
    int32_t state = kViewFree;
    LibWindow* libWindow = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    Rect16 subClip{-1, 0, 0, 0};  // x0 < 0: none
};

// Pixel coordinates of a world point in a view, exact for every 16-bit input.
struct Pixel {
    int32_t x;
    int32_t y;
};
Pixel ToScreen(const ViewRecord& view, int32_t x, int32_t y);

// Zone number 0..15 of a world point, and the mask of the zones a box covers
// (0 when its corners are in decreasing order).
int ZoneOf(const ViewRecord& view, int32_t x, int32_t y);
uint16_t ZoneMaskOfBox(const ViewRecord& view, int32_t ax, int32_t ay, int32_t bx, int32_t by);
// Column and row 0..3 of a coordinate in one axis (0 for x, 1 for y).
int ZoneColumn(const ViewRecord& view, int axis, int32_t value);

// Cohen-Sutherland against an inclusive rectangle; the line is changed in
// place, true when a part of it is visible.
bool ClipLine(const Rect16& rect, int32_t line[4]);

// The module's view of index v when it exists (0..9 and not free), else null.
ViewRecord* LiveView(int32_t v);
// The same when the view also has a transform (it was set at least once);
// drawing, redraw and pick go through such views only.
ViewRecord* DrawableView(int32_t v);

// Sets the clip of view v (or, for -1 - v, forces it); the previous current
// view or -1. Also called by the drawing code before it draws in a view.
int32_t SetClipRect(int32_t v);

// Every view becomes free, whatever window it was made for.
void MarkAllViewsFree();

}  // namespace kdl
