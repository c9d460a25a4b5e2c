// The shape primitives of the drawing library over a RasterView: rectangles, the fill
// pattern, polylines, ellipses and circles, with the points, spans and lines they are
// built from. Every routine clips (windowing on) or bounds itself by the frame buffer
// (windowing off); callers need not clip.
#pragma once

#include <algorithm>
#include <cstdint>

#include "line_step.h"
#include "raster.h"

namespace kdx::lib::shapes {

// Points, spans and lines.
// Inline, so that a point drawn through an exported entry reads only the few
// fields of the view it needs.
inline void DrawPoint(const RasterView& v, int32_t x, int32_t y) {
    if (v.Bounds().Contains(x, y)) {
        PutPixel(v.At(x, y), v.Fg(), v.Xor());
    }
}
// Spans over the inclusive range first .. last of one row or column. Clamping a
// span to the bounds leaves exactly the pixels that the clip tests let through
// with windowing on, and keeps a span inside the buffer with windowing off.
// Inline, so that a span drawn through an exported entry is one fill after a
// few tests.
inline void FillRowSpan(const RasterView& v, int64_t y, int64_t first, int64_t last) {
    const Rect b = v.Bounds();
    if (y < b.ymin || y > b.ymax) {
        return;
    }
    first = std::max<int64_t>(first, b.xmin);
    last = std::min<int64_t>(last, b.xmax);
    if (last >= first) {
        WriteSpan(v.At(first, y), static_cast<size_t>(last - first + 1), 1, v.Fg(), v.Xor());
    }
}
void FillColumnSpan(const RasterView& v, int64_t x, int64_t first, int64_t last);
inline void DrawHline(const RasterView& v, int32_t x, int32_t y, int32_t length) {
    FillRowSpan(v, y, x, int64_t{x} + length - 1);
}
void DrawVline(const RasterView& v, int32_t x, int32_t y, int32_t length);
// Any line: spans for lines along an axis, the clipper for the others.
void DrawLineAnyhow(const RasterView& v, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
// Inline for the same reason as DrawPoint: a slanted line with both ends inside
// the bounds, the common case, is stepped at once.
inline void DrawLine(const RasterView& v, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    const LineEnds l{x1, y1, x2, y2};
    if (x1 != x2 && y1 != y2 && EndsInside(l, v.Bounds())) {
        StepSolidInsideBounds(v, l, MakeStepping(l).major + 1);
        return;
    }
    DrawLineAnyhow(v, x1, y1, x2, y2);
}
void StyledLine(const RasterView& v, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t style,
                int32_t restart);

// Rectangles; (x, y) is the top-left corner.
void DrawRect(const RasterView& v, int32_t width, int32_t height, int32_t x, int32_t y);
void FillRect(const RasterView& v, int32_t width, int32_t height, int32_t x, int32_t y);
void FrameRect(const RasterView& v, int32_t width, int32_t height, int32_t x, int32_t y,
               int32_t bandWidth, int32_t bandHeight);

// The pattern: 32 bytes, two per row, top row first, the high bit of each byte the
// leftmost column, unpacked into column-major cells.
void UnpackPattern(const uint8_t* bits, int16_t* cells);
void PatnHline(const RasterView& v, int32_t x, int32_t y, int32_t length);
void PatnFillRect(const RasterView& v, int32_t width, int32_t height, int32_t x, int32_t y);
void PatnLine(const RasterView& v, int32_t x1, int32_t y1, int32_t x2, int32_t y2);

// Polylines through n + 1 points of (x, y) int32 pairs.
void DrawPolyline(const RasterView& v, int32_t n, const int32_t* points);
void StyledPolyline(const RasterView& v, int32_t n, const int32_t* points, uint32_t style,
                    int32_t restart);

// Ellipses in the box (x, y, x + width, y + height).
void DrawOval(const RasterView& v, int32_t width, int32_t height, int32_t x, int32_t y);
void FillOval(const RasterView& v, int32_t width, int32_t height, int32_t x, int32_t y);
void FrameOval(const RasterView& v, int32_t width, int32_t height, int32_t x, int32_t y,
               int32_t bandWidth, int32_t bandHeight);

// Circles: 0 when done (or nothing to draw), kCircleNoMemory when the point list could
// not be allocated (or would exceed 128 MB, a radius above 2^22).
inline constexpr int32_t kCircleNoMemory = 1;
int32_t DrawCircle(const RasterView& v, int32_t radius, int32_t cx, int32_t cy, uint32_t style);

}  // namespace kdx::lib::shapes
