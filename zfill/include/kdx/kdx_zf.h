// The z-fill module's interface for the server, the tests and the tools that
// bind it by name: the records that cross the module border, the flags of its
// entries and the types of the entries themselves.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kdx/binding.h"

struct LibWindow;

namespace kdx::zf {

// ---- Records ----------------------------------------------------------------------------

// One polygon vertex, four signed 16-bit fields. x is a frame column, y a frame
// row (growing downwards), z a depth from 0 to 32767 (larger is nearer) and
// shade a colour in 1/64 steps: palette index in bits 6 to 13, fraction in
// bits 0 to 5.
struct ZfVertex {
    int16_t x;
    int16_t y;
    int16_t z;
    int16_t shade;
};
static_assert(sizeof(ZfVertex) == 8);
static_assert(offsetof(ZfVertex, z) == 4);
static_assert(offsetof(ZfVertex, shade) == 6);

// The head of a polygon record; `count` vertices follow it directly, at
// offset 16 (PolygonVertices).
struct ZfPolygon {
    uint32_t count;
    uint32_t flags;
    uint32_t edgeMask;  // bit i: the edge from vertex i to i + 1; all ones: every edge
    int32_t reserved;   // not read; carried into a clipped polygon
};
static_assert(sizeof(ZfPolygon) == 16);
static_assert(offsetof(ZfPolygon, flags) == 4);
static_assert(offsetof(ZfPolygon, edgeMask) == 8);
static_assert(offsetof(ZfPolygon, reserved) == 12);
static_assert(alignof(ZfVertex) <= alignof(ZfPolygon));

inline ZfVertex* PolygonVertices(ZfPolygon* polygon) {
    return reinterpret_cast<ZfVertex*>(reinterpret_cast<unsigned char*>(polygon) +
                                       sizeof(ZfPolygon));
}
inline const ZfVertex* PolygonVertices(const ZfPolygon* polygon) {
    return reinterpret_cast<const ZfVertex*>(reinterpret_cast<const unsigned char*>(polygon) +
                                             sizeof(ZfPolygon));
}

// The record KZF_Open takes. The window and the frame address are pointer-width.
struct ZfOpenParams {
    LibWindow* window;
    int32_t width;
    int32_t height;
    int32_t x0;
    int32_t y0;
    int32_t bitsPerPixel;  // only 8 is accepted
    int32_t pitch;         // bytes per frame row, greater than 0
    void* base;            // recorded only
    int32_t reserved;      // copied, never read
};

// ---- Flags ------------------------------------------------------------------------------

// KZF_OpenZBuffer and KZF_Clear.
constexpr uint32_t ZBUF_PRIVATE = 0x10;
constexpr uint32_t ZBUF_FRAME = 0x20;
constexpr uint32_t ZBUF_DEPTH = 0x40;

// Polygon flags.
constexpr uint32_t ZP_FILL = 1u << 0;
constexpr uint32_t ZP_CLIP = 1u << 1;
constexpr uint32_t ZP_CONVEX = 1u << 2;
constexpr uint32_t ZP_GOURAUD = 1u << 3;
constexpr uint32_t ZP_MARK = 1u << 5;
constexpr uint32_t ZP_UNMARK = 1u << 6;
constexpr uint32_t ZP_HIDDEN_LINE = 1u << 7;
constexpr int ZP_FLAT_COLOUR_SHIFT = 8;    // bits 8 to 15
constexpr int ZP_LINE_COLOUR_SHIFT = 16;   // bits 16 to 23
constexpr int ZP_TRANSPARENCY_SHIFT = 24;  // bits 24 to 27
constexpr uint32_t ZP_TRANSPARENCY_MASK = 0xFu << ZP_TRANSPARENCY_SHIFT;
constexpr uint32_t ZP_WIREFRAME = 1u << 28;
constexpr uint32_t ZP_CLIP_TEST = 1u << 29;
constexpr uint32_t ZP_SCREEN_DOOR = 1u << 30;

constexpr uint32_t kEveryEdge = 0xFFFFFFFFu;

// Palette index of a flat colour, a line colour and a transparency level in
// the flags word.
constexpr uint32_t FlatColour(uint32_t flags) {
    return (flags >> ZP_FLAT_COLOUR_SHIFT) & 0xFF;
}
constexpr uint32_t LineColour(uint32_t flags) {
    return (flags >> ZP_LINE_COLOUR_SHIFT) & 0xFF;
}
constexpr uint32_t Transparency(uint32_t flags) {
    return (flags & ZP_TRANSPARENCY_MASK) >> ZP_TRANSPARENCY_SHIFT;
}

// ---- Results ----------------------------------------------------------------------------

constexpr int32_t kOpenDone = 1;
constexpr int32_t kOpenFailed = -1;

constexpr int32_t kZBufferOk = 0;
constexpr int32_t kZBufferNoPitch = -1;
constexpr int32_t kZBufferOpenFailed = -2;
constexpr int32_t kZBufferRegionFailed = -3;
constexpr int32_t kZBufferDepthFailed = -4;

// ---- Entry types, as taken by name ------------------------------------------------------

using OpenProc = int32_t (*)(const ZfOpenParams* params);
using CloseProc = void (*)();
using OpenZBufferProc = int32_t (*)(LibWindow* window, uint32_t flags, int32_t x0, int32_t y0,
                                    int32_t x1, int32_t y1);
using CloseZBufferProc = void (*)();
using ClearProc = void (*)(uint32_t flags, int32_t colour, int32_t depthByte);
using FillPolygonProc = void (*)(ZfPolygon* polygon);
using GetVersionInfoProc = int32_t (*)(VersionInfo* info);

}  // namespace kdx::zf
