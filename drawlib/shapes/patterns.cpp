// The 16 x 16 fill pattern: unpacking and the patterned span, fill and line. The
// pattern is anchored to the frame buffer: pixel (x, y) takes cell (x mod 16, y mod
// 16) whatever shape it belongs to, so neighbouring shapes join seamlessly.
#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>

#include "kdx/heap.h"
#include "line_step.h"
#include "shapes.h"

namespace kdx::lib::shapes {

namespace {

constexpr int kPatternMask = kPatternSide - 1;
constexpr int kBitsPerByte = 8;

using PatternRow = std::array<uint8_t, kPatternSide>;

// The colours of one pattern row (y mod 16), worked out once per span. A background
// cell always paints bcolor: the transparency switch does not apply to patterns.
PatternRow RowColours(const RasterView& v, int64_t y) {
    PatternRow row{};
    const int cellY = static_cast<int>(y & kPatternMask);
    for (int cellX = 0; cellX < kPatternSide; ++cellX) {
        row[cellX] = v.pattern[cellX * kPatternSide + cellY] != 0 ? v.Fg() : v.Bg();
    }
    return row;
}

uint8_t CellColour(const RasterView& v, int64_t x, int64_t y) {
    const int cell = static_cast<int>((x & kPatternMask) * kPatternSide + (y & kPatternMask));
    return v.pattern[cell] != 0 ? v.Fg() : v.Bg();
}

// Writes the pixels first .. last of row y, which the caller has bounded.
void WritePatternSpan(const RasterView& v, int64_t y, int64_t first, int64_t last) {
    const PatternRow row = RowColours(v, y);
    uint8_t* p = v.At(first, y);
    int64_t x = first;
    if (v.Xor()) {
        for (; x <= last; ++x, ++p) {
            *p ^= row[x & kPatternMask];
        }
        return;
    }
    // Align to a pattern column of 0, then copy whole pattern rows.
    for (; x <= last && (x & kPatternMask) != 0; ++x, ++p) {
        *p = row[x & kPatternMask];
    }
    for (; last - x + 1 >= kPatternSide; x += kPatternSide, p += kPatternSide) {
        std::memcpy(p, row.data(), kPatternSide);
    }
    for (; x <= last; ++x, ++p) {
        *p = row[x & kPatternMask];
    }
}

// The columns a patterned span of row y covers, cut to the bounds; false for none.
// With windowing on a negative length covers the |length| pixels left of x (x itself
// excluded); with windowing off it draws nothing.
bool PatternSpanColumns(const RasterView& v, const Rect& b, int32_t x, int32_t length,
                        int64_t& first, int64_t& last) {
    first = x;
    int64_t end = int64_t{x} + length;  // one past the span
    if (v.windowing && end < first) {
        std::swap(first, end);
    }
    first = std::max<int64_t>(first, b.xmin);
    last = std::min<int64_t>(end - 1, b.xmax);
    return first <= last;
}

// Whole-area fills copy prepared rows: one row image per pattern row, each the width
// of the span, built once per call.
constexpr int64_t kMinRowsForImages = 2 * kPatternSide;
constexpr int64_t kMinColumnsForImages = 4 * kPatternSide;

// False, without drawing, when there is no memory for the row images.
bool FillFromRowImages(const RasterView& v, int64_t top, int64_t bottom, int64_t first,
                       int64_t last) {
    const size_t count = static_cast<size_t>(last - first + 1);
    auto images = kdx::heap::NewArray<uint8_t>(count * kPatternSide);
    if (!images) {
        return false;
    }
    for (int r = 0; r < kPatternSide; ++r) {
        const PatternRow row = RowColours(v, r);
        uint8_t* image = images.get() + count * static_cast<size_t>(r);
        // One period of the row, then doubled until the image is full.
        size_t filled = std::min<size_t>(count, kPatternSide);
        for (size_t i = 0; i < filled; ++i) {
            image[i] = row[(first + static_cast<int64_t>(i)) & kPatternMask];
        }
        while (filled < count) {
            const size_t more = std::min(filled, count - filled);
            std::memcpy(image + filled, image, more);
            filled += more;
        }
    }
    for (int64_t y = top; y <= bottom; ++y) {
        std::memcpy(v.At(first, y), images.get() + count * static_cast<size_t>(y & kPatternMask),
                    count);
    }
    return true;
}

}  // namespace

void UnpackPattern(const uint8_t* bits, int16_t* cells) {
    for (int r = 0; r < kPatternSide; ++r) {
        for (int c = 0; c < kPatternSide; ++c) {
            const uint8_t byte = bits[2 * r + c / kBitsPerByte];
            const int bit = (kBitsPerByte - 1) - c % kBitsPerByte;
            cells[c * kPatternSide + r] = static_cast<int16_t>((byte >> bit) & 1);
        }
    }
}

// One patterned span per row, top row first; only the rows inside the bounds can
// write anything.
void PatnHline(const RasterView& v, int32_t x, int32_t y, int32_t length) {
    const Rect b = v.Bounds();
    int64_t first = 0;
    int64_t last = 0;
    if (y < b.ymin || y > b.ymax || !PatternSpanColumns(v, b, x, length, first, last)) {
        return;
    }
    WritePatternSpan(v, y, first, last);
}

// One patterned span per row, top row first: every row covers the same columns, and
// only the rows inside the bounds can write anything.
void PatnFillRect(const RasterView& v, int32_t width, int32_t height, int32_t x, int32_t y) {
    const Rect b = v.Bounds();
    const int64_t top = std::max<int64_t>(y, b.ymin);
    const int64_t bottom = std::min<int64_t>(int64_t{y} + height - 1, b.ymax);
    int64_t first = 0;
    int64_t last = 0;
    if (bottom < top || !PatternSpanColumns(v, b, x, width, first, last)) {
        return;
    }
    if (!v.Xor() && bottom - top + 1 >= kMinRowsForImages &&
        last - first + 1 >= kMinColumnsForImages &&
        FillFromRowImages(v, top, bottom, first, last)) {
        return;
    }
    for (int64_t row = top; row <= bottom; ++row) {
        WritePatternSpan(v, row, first, last);
    }
}

void PatnLine(const RasterView& v, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    LineEnds l{x1, y1, x2, y2};
    if (v.windowing && !ClipLine(v.clip, l)) {
        return;
    }
    const bool xorIt = v.Xor();
    StepPatternLine(v, l, v.Bounds(), [&](uint8_t* p, int64_t x, int64_t y) {
        PutPixel(p, CellColour(v, x, y), xorIt);
    });
}

}  // namespace kdx::lib::shapes
