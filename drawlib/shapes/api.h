// The shape entries of the drawing library for the modules and programs that bind it
// by name: the pattern descriptor and the entry types.
#pragma once

#include <cstddef>
#include <cstdint>

struct LibWindow;

namespace kdx {

// The argument of LIB_SetPatn. Only the last field is read: the address of 32 bytes
// of pattern bits, two per row, top row first, the highest bit of each byte the
// leftmost column. The address is pointer-width, so the record is 24 bytes on a
// 64-bit build; the three leading words keep their places.
struct PatternDesc {
    int32_t reserved0;
    int32_t reserved1;
    int32_t reserved2;
    const uint8_t* bits;
};
static_assert(offsetof(PatternDesc, reserved2) == 8);
static_assert(offsetof(PatternDesc, bits) == (sizeof(void*) == 8 ? 16 : 12));

namespace lib {
using DrawRect = void (*)(LibWindow* w, int32_t width, int32_t height, int32_t x, int32_t y);
using FrameRect = void (*)(LibWindow* w, int32_t width, int32_t height, int32_t x, int32_t y,
                           int32_t bandWidth, int32_t bandHeight);
using SetPatn = void (*)(LibWindow* w, const PatternDesc* desc);
using PatnLine = void (*)(LibWindow* w, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
using PatnHline = void (*)(LibWindow* w, int32_t x, int32_t y, int32_t length);
using PatnFillRect = void (*)(LibWindow* w, int32_t width, int32_t height, int32_t x, int32_t y);
using DrawPolyline = void (*)(LibWindow* w, int32_t segments, const int32_t* points);
using StyledPolyline = void (*)(LibWindow* w, int32_t segments, const int32_t* points,
                                uint32_t style, int32_t restart);
using DrawOval = void (*)(LibWindow* w, int32_t width, int32_t height, int32_t x, int32_t y);
using FillOval = DrawOval;
using PatnOval = DrawOval;
using PatnFillOval = DrawOval;
using FrameOval = FrameRect;
using PatnFrameOval = FrameRect;
using DrawCircle = int32_t (*)(LibWindow* w, int32_t radius, int32_t cx, int32_t cy,
                               uint32_t style);
}  // namespace lib

}  // namespace kdx
