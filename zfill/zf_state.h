// The module-wide state of the z-fill module. The module serves one window at
// a time; everything below belongs to that window and is replaced by the
// next open.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "bound_entries.h"
#include "kdx/kdx_zf.h"

namespace kzf {

using kdx::zf::ZfOpenParams;
using kdx::zf::ZfPolygon;
using kdx::zf::ZfVertex;

// Inclusive corners.
struct ClipRect {
    int32_t xmin = 0;
    int32_t ymin = 0;
    int32_t xmax = 0;
    int32_t ymax = 0;
};

// A raster description. Sizes are 64-bit: a region's geometry is computed
// without overflow before anything is allocated.
struct ZfRaster {
    int32_t width = 0;
    int32_t height = 0;
    int32_t xOrigin = 0;
    int32_t yOrigin = 0;
    float aspect = 0.0F;  // kept as the others keep it; nothing reads it
    int32_t bytesPerElement = 0;
    int32_t bitsPerElement = 0;
    int64_t pitch = 0;  // bytes per row
    int64_t size = 0;   // bytes
    void* memory = nullptr;
};

// The operations every pixel of the module ends in, chosen once when the
// region is set up: the window family (through KDX_LIB) or the private-buffer
// family (bytes of the private image). Depth and shade arguments are 16.16.
struct ShadedSpan {
    int32_t count;
    int32_t x;
    int32_t y;
    uint32_t depth;
    uint32_t depthStep;
    uint32_t shade;
    uint32_t shadeStep;
    uint32_t dither;  // threshold of the first pixel in the low byte
};

struct ZfWriterTable {
    void (*setColour)(uint32_t colour);
    void (*point)(int32_t x, int32_t y);
    void (*flatRun)(int32_t x, int32_t y, int32_t length);
    void (*line)(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    void (*shadedSpan)(const ShadedSpan& span);
    void (*depthLine)(const ZfVertex& a, const ZfVertex& b);
    void (*screenDoorLine)(const ZfVertex& a, const ZfVertex& b);
    void (*markedLine)(const ZfVertex& a, const ZfVertex& b);
};

// Hands a run of pixels of one row to the window.
using RunSender = void (*)(const uint8_t* pixels, int32_t x, int32_t y, int32_t length);

// The four row words of the 4 x 4 ordered dither; the threshold of column x
// is byte (x AND 3) of the row word rotated left by 8 x (x AND 3) bits.
constexpr std::array<uint32_t, 4> kDitherRows = {0x0F8F2FAFu, 0xCF4FEF6Fu, 0x3FBF1F9Fu,
                                                 0xFF7FDF5Fu};

// Polygons of more vertices than this never reach the vertex list of the scan
// converter: they are drawn as a fan of triangles.
constexpr uint32_t kMaxListVertices = 256;

struct ZfState {
    // Process attaches not yet matched by a detach: the module binds at the
    // first one and releases at the last one.
    int32_t attachCount = 0;
    LibEntries lib{};
    LibCalls calls = MakeLibCalls(LibEntries{});

    bool open = false;
    ZfOpenParams params{};
    ClipRect frameBounds;
    ClipRect clip;
    uint32_t mode = 0;
    ZfRaster depth;
    ZfRaster target;
    ZfRaster frame;
    std::unique_ptr<uint16_t[]> depthCells;
    std::unique_ptr<uint8_t[]> privatePixels;
    const ZfWriterTable* writers = nullptr;
    RunSender runSender = nullptr;
    // One shaded run before it is sent; runs longer than it are sent in parts.
    std::unique_ptr<uint8_t[]> spanBuffer;
    int32_t spanCapacity = 0;
    std::array<uint32_t, 4> dither{};
    uint8_t colour = 0;  // current colour of the writers

    // Of the current polygon.
    uint32_t flags = 0;
    uint32_t screenDoorLimit = 0;

    // Clipping buffers, grown as a polygon needs (each stage at most doubles).
    std::vector<ZfVertex> clipIn;
    std::vector<ZfVertex> clipOut;
};

// The one state of the module; inline, as the pixel loops ask for it per row.
inline ZfState& State() {
    static ZfState state;
    return state;
}

// The depth cell of pixel (x, y); callers keep (x, y) inside the depth raster.
inline uint16_t* DepthCell(const ZfState& s, int32_t x, int32_t y) {
    auto* cells = static_cast<uint8_t*>(s.depth.memory);
    return reinterpret_cast<uint16_t*>(cells + (int64_t{y} - s.depth.yOrigin) * s.depth.pitch +
                                       (int64_t{x} - s.depth.xOrigin) * 2);
}

inline bool HasDepth(const ZfState& s) {
    return s.depth.memory != nullptr;
}

}  // namespace kzf
