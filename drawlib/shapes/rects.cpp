// Outline, filled and framed rectangles.
#include <algorithm>
#include <cstring>

#include "shapes.h"

namespace kdx::lib::shapes {

// Each edge leaves out one corner, so every outline pixel is written exactly once
// and XOR cancels none of them.
void DrawRect(const RasterView& v, int32_t width, int32_t height, int32_t x, int32_t y) {
    const int64_t right = int64_t{x} + width - 1;
    const int64_t bottom = int64_t{y} + height - 1;
    FillRowSpan(v, y, x, right - 1);                // top, without its right end
    FillColumnSpan(v, right, y, bottom - 1);        // right, without its bottom end
    FillRowSpan(v, bottom, int64_t{x} + 1, right);  // bottom, without its left end
    FillColumnSpan(v, x, int64_t{y} + 1, bottom);   // left, without its top end
}

// Cutting the rectangle to the bounds lets through exactly what the clip tests pass.
void FillRect(const RasterView& v, int32_t width, int32_t height, int32_t x, int32_t y) {
    const Rect b = v.Bounds();
    const int64_t left = std::max<int64_t>(x, b.xmin);
    const int64_t right = std::min<int64_t>(int64_t{x} + width - 1, b.xmax);
    const int64_t top = std::max<int64_t>(y, b.ymin);
    const int64_t bottom = std::min<int64_t>(int64_t{y} + height - 1, b.ymax);
    if (right < left || bottom < top) {
        return;
    }
    const size_t count = static_cast<size_t>(right - left + 1);
    const auto rows = static_cast<size_t>(bottom - top + 1);
    if (static_cast<intptr_t>(count) == v.pitch) {
        // Whole rows lie back to back: one span covers the rectangle.
        WriteSpan(v.At(left, top), count * rows, 1, v.Fg(), v.Xor());
        return;
    }
    // The view's fields are read once: after each row's fill the compiler
    // could not tell that they stayed as they were.
    const uint8_t colour = v.Fg();
    const bool xorIt = v.Xor();
    const intptr_t pitch = v.pitch;
    uint8_t* p = v.At(left, top);
    for (size_t row = 0; row < rows; ++row, p += pitch) {
        WriteSpan(p, count, 1, colour, xorIt);
    }
}

// Four filled bands: top and bottom across the whole width, left and right between
// them. They do not overlap while height >= 2 * bandHeight and width >= 2 * bandWidth.
void FrameRect(const RasterView& v, int32_t width, int32_t height, int32_t x, int32_t y,
               int32_t bandWidth, int32_t bandHeight) {
    const int32_t sideHeight = static_cast<int32_t>(int64_t{height} - 2 * int64_t{bandHeight});
    FillRect(v, width, bandHeight, x, y);
    FillRect(v, bandWidth, sideHeight, x, static_cast<int32_t>(int64_t{y} + bandHeight));
    FillRect(v, width, bandHeight, x, static_cast<int32_t>(int64_t{y} + height - bandHeight));
    FillRect(v, bandWidth, sideHeight, static_cast<int32_t>(int64_t{x} + width - bandWidth),
             static_cast<int32_t>(int64_t{y} + bandHeight));
}

}  // namespace kdx::lib::shapes
