// Opening and closing the module on a window, the depth region with its depth
// buffer and private image buffer, and clearing them.
#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "kdx/export.h"
#include "kdx/heap.h"
#include "writers.h"

namespace kzf {
namespace {

using namespace kdx::zf;

// No buffer of the module is larger: a region whose buffer would need more
// fails like an exhausted allocation (and a size that 64 bits cannot count
// never reaches the allocator).
constexpr int64_t kMaxBufferBytes = int64_t{1} << 30;
constexpr int32_t kDepthCellBytes = 2;
constexpr int32_t kAlignMask = 3;  // rows padded to four cells or four bytes

// `bytes` counts bytes, not elements, so a depth buffer of 24 bytes becomes 12 cells of uint16_t.
// A size of zero or less gives null, just like one over the limit, and callers treat null as
// failure.
template <typename T>
std::unique_ptr<T[]> Allocate(int64_t bytes) {
    if (bytes <= 0 || bytes > kMaxBufferBytes) {
        return nullptr;
    }
    return kdx::heap::NewArray<T>(static_cast<size_t>(bytes) / sizeof(T));
}

// Corners are inclusive: x0 = 10 and width = 5 give xmax = 14. A width of 0 gives xmax = x0 - 1,
// an empty rectangle. The sums are made in 64 bits, but the corners must fit 32.
ClipRect Bounds(int64_t x0, int64_t y0, int64_t width, int64_t height) {
    return {static_cast<int32_t>(x0), static_cast<int32_t>(y0),
            static_cast<int32_t>(x0 + width - 1), static_cast<int32_t>(y0 + height - 1)};
}

// The rasters only point at memory owned by depthCells and privatePixels, so their pointers are
// cleared together with the owners. HasDepth and PrivatePixel rely on these nulls.
void ReleaseBuffers(ZfState& s) {
    s.depthCells.reset();
    s.depth.memory = nullptr;
    // Compared before privatePixels is reset; afterwards its address is gone and target would keep
    // a dangling pointer.
    if (s.target.memory == s.privatePixels.get()) {
        s.target.memory = nullptr;
    }
    s.privatePixels.reset();
    // Frame memory came in through the open parameters, so it is forgotten here, not freed.
    if ((s.mode & ZBUF_FRAME) != 0) {
        s.frame.memory = nullptr;
    }
}

void Close(ZfState& s) {
    ReleaseBuffers(s);
    s.clipIn = {};
    s.clipOut = {};
    s.dither = {};
    s.open = false;
    s.spanBuffer.reset();
    s.spanCapacity = 0;
    s.frameBounds = {};
}

int32_t Open(const ZfOpenParams& params) {
    ZfState& s = State();
    if (s.open) {
        Close(s);
    }
    ReleaseBuffers(s);
    s.params = params;
    s.frameBounds = Bounds(params.x0, params.y0, params.width, params.height);
    // With depth blanked first, the copies into target and frame start without memory or size too.
    s.depth = ZfRaster{};
    s.depth.aspect = 1.0F;
    s.target = s.depth;
    s.frame = s.depth;
    s.clip = {};
    s.dither = kDitherRows;

    ZfRaster& f = s.frame;
    f.width = params.width;
    f.height = params.height;
    f.xOrigin = params.x0;
    f.yOrigin = params.y0;
    // Rounded up to whole bytes: 8 bits give 1 byte, 15 bits give 2 and so 16 bits per element.
    f.bytesPerElement = (params.bitsPerPixel + 7) / 8;
    f.bitsPerElement = f.bytesPerElement * 8;
    f.pitch = params.pitch;
    f.size = int64_t{params.height} * params.pitch;
    f.memory = params.base;
    if (params.pitch <= 0) {
        return kOpenFailed;
    }
    // A frame of no width still gets a span buffer of one pixel, so that runs
    // always have room.
    const int64_t spanPixels = std::max<int64_t>(params.width, 1);
    const int64_t spanBytes = spanPixels * std::max<int32_t>(f.bytesPerElement, 1);
    s.spanBuffer = Allocate<uint8_t>(spanBytes);
    if (s.spanBuffer == nullptr) {
        return kOpenFailed;
    }
    s.spanCapacity = static_cast<int32_t>(spanPixels);
    // Set before the pixel depth is tested: a frame that is not 8 bits deep reports failure, yet
    // stays open with a run sender that drops shaded runs.
    s.open = true;
    s.mode = ZBUF_FRAME;
    s.target.bytesPerElement = f.bytesPerElement;
    s.target.bitsPerElement = f.bitsPerElement;
    s.writers = &WindowWriters();
    if (params.bitsPerPixel != 8) {
        s.runSender = &SendNothing;
        return kOpenFailed;
    }
    s.runSender = &SendWindowRun;
    return kOpenDone;
}

// The private image buffer covers the clip rectangle, rows padded to four bytes.
bool SetUpPrivateBuffer(ZfState& s) {
    const ClipRect& c = s.clip;
    const int64_t width = int64_t{c.xmax} - c.xmin + 1;
    const int64_t height = int64_t{c.ymax} - c.ymin + 1;
    // The left edge's offset within its group of four enters the padding: xmin = 5 and xmax = 14
    // give width 10 and pitch (1 + 10 + 3) & ~3 = 12. Column xmin still sits at byte 0 of its row.
    const int64_t pitch = ((c.xmin & kAlignMask) + width + kAlignMask) & ~int64_t{kAlignMask};
    // Dividing avoids forming a product that could overflow. The pitch is at least 4 here, so the
    // divisor is never zero, and passing the test also makes the narrowing to 32 bits below
    // lossless.
    if (pitch > kMaxBufferBytes || height > kMaxBufferBytes / pitch) {
        return false;
    }
    ZfRaster& t = s.target;
    t.xOrigin = c.xmin;
    t.yOrigin = c.ymin;
    t.width = static_cast<int32_t>(width);
    t.height = static_cast<int32_t>(height);
    t.bytesPerElement = 1;
    t.bitsPerElement = 8;
    t.pitch = pitch;
    t.size = height * pitch;
    s.privatePixels = Allocate<uint8_t>(t.size);
    t.memory = s.privatePixels.get();
    return t.memory != nullptr;
}

bool SetUpRegion(ZfState& s, uint32_t flags, int32_t x0, int32_t y0, int64_t w, int64_t h) {
    if (!s.open || h <= 0 || w <= 0) {
        return false;
    }
    ClipRect r = Bounds(x0, y0, w, h);
    if ((flags & ZBUF_FRAME) != 0) {
        const ClipRect& f = s.frameBounds;
        // Intersection with the frame: a request for columns -10 to 20 on a frame of 0 to 639
        // keeps 0 to 20. No overlap leaves min above max and fails before the clip is touched.
        r = {std::max(r.xmin, f.xmin), std::max(r.ymin, f.ymin), std::min(r.xmax, f.xmax),
             std::min(r.ymax, f.ymax)};
        if (r.xmin > r.xmax || r.ymin > r.ymax) {
            return false;
        }
    }
    s.clip = r;
    if ((flags & ZBUF_FRAME) != 0) {
        s.target = s.frame;
    }
    // Runs after the clip and target are set, because the buffer is sized from the clip and
    // overwrites the target's geometry. With both flags given, the private buffer therefore covers
    // only the part inside the frame.
    if ((flags & ZBUF_PRIVATE) != 0 && !SetUpPrivateBuffer(s)) {
        s.mode = 0;
        return false;
    }
    s.mode = flags;
    s.writers = (flags & ZBUF_PRIVATE) != 0 ? &PrivateWriters() : &WindowWriters();
    return true;
}

// The depth buffer of the unclipped request: its left edge aligned down to a
// multiple of four cells, rows padded to four cells. Computed in 64 bits.
bool AllocateDepth(ZfState& s, int32_t left, int32_t top, int64_t w, int64_t h) {
    if (h <= 0 || w <= 0) {
        return false;
    }
    // For left = 6 and w = 10 this is (10 + 2 + 3) & ~3 = 12 cells from column 4, covering 4 to
    // 15. The masks also align negative edges down: -3 starts at -4.
    const int64_t widthCells = (w + (left & kAlignMask) + kAlignMask) & ~int64_t{kAlignMask};
    const int64_t pitch = widthCells * kDepthCellBytes;
    if (pitch > kMaxBufferBytes || h > kMaxBufferBytes / pitch) {
        return false;
    }
    ZfRaster& d = s.depth;
    d.xOrigin = left & ~kAlignMask;
    d.yOrigin = top;
    d.width = static_cast<int32_t>(widthCells);
    d.height = static_cast<int32_t>(h);
    d.bytesPerElement = kDepthCellBytes;
    d.bitsPerElement = kDepthCellBytes * 8;
    d.pitch = pitch;
    d.size = h * pitch;
    s.depthCells = Allocate<uint16_t>(d.size);
    d.memory = s.depthCells.get();
    return d.memory != nullptr;
}

}  // namespace
}  // namespace kzf

using namespace kdx::zf;

KDX_EXPORT int32_t KZF_Open(const ZfOpenParams* params) {
    if (params == nullptr) {
        return kOpenFailed;
    }
    return kzf::Open(*params);
}

KDX_EXPORT void KZF_Close() {
    kzf::Close(kzf::State());
}

// Opens the module on the window, then sets up the region, then the depth buffer, with a separate
// code for each failing step. Later steps do not undo earlier ones: after a region or depth
// failure the module is still open.
KDX_EXPORT int32_t KZF_OpenZBuffer(LibWindow* window, uint32_t flags, int32_t x0, int32_t y0,
                                   int32_t x1, int32_t y1) {
    kzf::ZfState& s = kzf::State();
    kdx::ModeInfo info{};
    // Zeroed before the query, so a mode query that fills nothing in is recognised by its pitch.
    info.pitch = 0;
    s.calls.getModeinfo(window, &info);
    if (info.pitch == 0) {
        return kZBufferNoPitch;
    }
    const ZfOpenParams params{window,  info.width, info.height, 0, 0, info.bitsPerPixel, info.pitch,
                              nullptr, 0};
    if (kzf::Open(params) != kOpenDone) {
        return kZBufferOpenFailed;
    }
    // Both corners belong to the region: 0 to 639 is 640 wide. Reversed corners such as x0 = 10,
    // x1 = 5 give -4, which SetUpRegion refuses.
    const int64_t w = int64_t{x1} - x0 + 1;
    const int64_t h = int64_t{y1} - y0 + 1;
    if (!kzf::SetUpRegion(s, flags, x0, y0, w, h)) {
        return kZBufferRegionFailed;
    }
    // Sized from the request, not from the clip, so the depth raster may reach beyond the frame.
    if ((flags & ZBUF_DEPTH) != 0 && !kzf::AllocateDepth(s, x0, y0, w, h)) {
        return kZBufferDepthFailed;
    }
    return kZBufferOk;
}

// Drops only the region's buffers; the span buffer, writers and clip stay and the module remains
// open.
KDX_EXPORT void KZF_CloseZBuffer() {
    kzf::ReleaseBuffers(kzf::State());
}

KDX_EXPORT void KZF_Clear(uint32_t flags, int32_t colour, int32_t depthByte) {
    kzf::ZfState& s = kzf::State();
    const auto colourByte = static_cast<uint8_t>(colour);
    if ((flags & ZBUF_PRIVATE) != 0 && s.privatePixels != nullptr &&
        s.target.memory == s.privatePixels.get()) {
        std::memset(s.target.memory, colourByte, static_cast<size_t>(s.target.size));
    }
    if ((flags & ZBUF_DEPTH) != 0 && kzf::HasDepth(s)) {
        // The byte fills both halves of each cell: 0x12 gives 0x1212. Since a pixel passes when
        // its cell is not above its depth, 0 lets every depth pass.
        std::memset(s.depth.memory, static_cast<uint8_t>(depthByte),
                    static_cast<size_t>(s.depth.size));
    }
    if ((flags & ZBUF_FRAME) != 0 && s.open && s.writers != nullptr) {
        // The area polygons can reach: the clip rectangle without its last
        // column and row.
        const kzf::ClipRect& c = s.clip;
        // Taken in 64 bits, as a clip spanning the whole 32-bit range would overflow; the call
        // below caps it at the largest int32_t.
        const int64_t width = int64_t{c.xmax} - c.xmin;
        const int64_t height = int64_t{c.ymax} - c.ymin;
        constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
        s.writers->setColour(colourByte);
        s.calls.fillRect(s.params.window, static_cast<int32_t>(std::min(width, kMax)),
                         static_cast<int32_t>(std::min(height, kMax)), c.xmin, c.ymin);
    }
}
