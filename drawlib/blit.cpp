// Block transfers: within the frame buffer, between host memory and the
// frame buffer (optionally through the palette map), and the expansion of
// one-bit bitmaps into foreground and background pixels.
#include <algorithm>
#include <array>
#include <cstring>

#include "expand.h"
#include "kdx/byte_lookup.h"
#include "kdx/export.h"
#include "lib_private.h"

namespace kdx::drawlib {
namespace {

// A block of pixels with the offset of its first pixel in host memory.
struct Block {
    int64_t x;
    int64_t y;
    int64_t width;
    int64_t height;
    ptrdiff_t hostOffset;
};

// The buffer as seen by a transfer of b bytes per pixel.
ClipRect TransferBounds(const LibWindow& w, int32_t b) {
    const int32_t columns =
        static_cast<int32_t>(static_cast<int64_t>(w.limitX) * w.bytesPerPixel / b);
    return ClipRect{0, 0, columns - 1, w.info.height - 1};
}

// Cuts the block to r; a cut at the left or top moves the host side with it.
bool ClipBlock(Block& k, const ClipRect& r, int32_t b, int32_t hostPitch) {
    if (k.x < r.xmin) {
        const int64_t d = r.xmin - k.x;
        k.width -= d;
        k.hostOffset += static_cast<ptrdiff_t>(d * b);
        k.x = r.xmin;
    }
    if (k.x + k.width - 1 > r.xmax) {
        k.width = r.xmax - k.x + 1;
    }
    if (k.y < r.ymin) {
        const int64_t d = r.ymin - k.y;
        k.height -= d;
        k.hostOffset += static_cast<ptrdiff_t>(d * hostPitch);
        k.y = r.ymin;
    }
    if (k.y + k.height - 1 > r.ymax) {
        k.height = r.ymax - k.y + 1;
    }
    return k.width > 0 && k.height > 0;
}

ptrdiff_t HostStart(int32_t hx, int32_t hy, int32_t b, int32_t hostPitch) {
    return static_cast<ptrdiff_t>(hx) * b + static_cast<ptrdiff_t>(hy) * hostPitch;
}

bool Translates(const LibWindow& w, int32_t b, int32_t flags) {
    return b == 1 && (flags & kHostTranslate) != 0 && w.paletteMap != nullptr;
}

// Logical index to frame-buffer value: the low byte of the map's entry, read
// straight from the map, so a small block (a span of a shaded polygon, one
// pixel) does not pay for a table of all 256.
void CopyForward(uint8_t* to, const uint8_t* from, size_t count, const PaletteMap& map) {
    for (size_t i = 0; i < count; ++i) {
        to[i] = static_cast<uint8_t>(map.table[from[i]] & 0xFF);
    }
}

// Blocks of at least this many bytes are translated through a table of 256
// bytes built for the call, with the platform's vector lookup.
constexpr size_t kTableBlockBytes = 1024;

std::array<uint8_t, 256> ForwardTable(const PaletteMap& map) {
    std::array<uint8_t, 256> table{};
    for (size_t i = 0; i < table.size(); ++i) {
        table[i] = static_cast<uint8_t>(map.table[i] & 0xFF);
    }
    return table;
}

// Frame-buffer value back to logical index; the highest index wins a value
// that several share. Values outside 0..255 cannot occur in a byte.
std::array<uint8_t, 256> ReverseTable(const PaletteMap& map) {
    std::array<uint8_t, 256> table{};
    for (size_t i = 0; i < table.size(); ++i) {
        const int32_t v = map.table[i];
        if (v >= 0 && v < kPaletteSize) {
            table[static_cast<size_t>(v)] = static_cast<uint8_t>(i);
        }
    }
    return table;
}

}  // namespace
}  // namespace kdx::drawlib

using namespace kdx;
using namespace kdx::drawlib;

KDX_EXPORT void LIB_Bitblt(LibWindow* w, int32_t width, int32_t height, int32_t sx, int32_t sy,
                           int32_t dx, int32_t dy) {
    w = Registered(w);
    if (w == nullptr || w->info.frameBuffer == nullptr) {
        return;
    }
    // Both blocks are cut to the buffer; a cut moves source and destination alike.
    int64_t x0 = sx, y0 = sy, x1 = dx, y1 = dy, cw = width, ch = height;
    const int64_t left = std::max<int64_t>({0, -x0, -x1});
    const int64_t top = std::max<int64_t>({0, -y0, -y1});
    x0 += left, x1 += left, cw -= left;
    y0 += top, y1 += top, ch -= top;
    cw = std::min({cw, w->limitX - x0, w->limitX - x1});
    ch = std::min({ch, w->info.height - y0, w->info.height - y1});
    if (cw <= 0 || ch <= 0) {
        return;
    }
    const size_t rowBytes = static_cast<size_t>(cw) * static_cast<size_t>(w->bytesPerPixel);
    const auto copyRow = [&](int64_t i) {
        // memmove keeps a move to the right within the same rows intact too.
        std::memmove(PixelAt(*w, static_cast<int32_t>(x1), static_cast<int32_t>(y1 + i)),
                     PixelAt(*w, static_cast<int32_t>(x0), static_cast<int32_t>(y0 + i)), rowBytes);
    };
    // A block moved down over itself is copied from its bottom row upward.
    if (sy < dy) {
        for (int64_t i = ch - 1; i >= 0; --i) {
            copyRow(i);
        }
    } else {
        for (int64_t i = 0; i < ch; ++i) {
            copyRow(i);
        }
    }
}

KDX_EXPORT void LIB_Host2GspXY(LibWindow* w, const void* host, int32_t hostPitch,
                               int32_t /*unused1*/, int32_t /*unused2*/, int32_t hx, int32_t hy,
                               int32_t x, int32_t y, int32_t width, int32_t height, int32_t bits,
                               int32_t flags) {
    w = Registered(w);
    const int32_t b = (bits + 7) / 8;
    if (w == nullptr || host == nullptr || b <= 0 || w->info.frameBuffer == nullptr) {
        return;
    }
    Block k{x, y, width, height, HostStart(hx, hy, b, hostPitch)};
    // The clip bottom limits the rows whether windowing is on or off.
    if (k.y + k.height > w->clip.ymax) {
        k.height = static_cast<int64_t>(w->clip.ymax) - k.y + 1;
    }
    if (k.height <= 0 || !ClipBlock(k, TransferBounds(*w, b), b, hostPitch)) {
        return;
    }
    const auto* source = static_cast<const uint8_t*>(host) + k.hostOffset;
    const size_t rowBytes = static_cast<size_t>(k.width) * static_cast<size_t>(b);
    const bool translate = Translates(*w, b, flags);
    const auto rows = static_cast<size_t>(k.height);
    if (translate && rowBytes * rows >= kTableBlockBytes) {
        const std::array<uint8_t, 256> table = ForwardTable(*w->paletteMap);
        kdx::bytes::LookUpBlock(w->rows[static_cast<size_t>(k.y)] + k.x * b, w->pitch, source,
                                hostPitch, rowBytes, rows, table.data());
        return;
    }
    for (int64_t i = 0; i < k.height; ++i, source += hostPitch) {
        uint8_t* to = w->rows[static_cast<size_t>(k.y + i)] + k.x * b;
        if (translate) {
            CopyForward(to, source, rowBytes, *w->paletteMap);
        } else {
            std::memcpy(to, source, rowBytes);
        }
    }
}

KDX_EXPORT void LIB_Gsp2HostXY(LibWindow* w, uint32_t offset, int32_t /*unused*/, void* host,
                               int32_t hostPitch, int32_t x, int32_t y, int32_t hx, int32_t hy,
                               int32_t width, int32_t height, int32_t bits, int32_t flags) {
    w = Registered(w);
    const int32_t b = (bits + 7) / 8;
    if (w == nullptr || host == nullptr || b <= 0 || w->info.frameBuffer == nullptr) {
        return;
    }
    Block k{x, y, width, height, HostStart(hx, hy, b, hostPitch)};
    if (offset != 0) {
        const auto pitch = static_cast<uint32_t>(w->pitch);
        k.y += offset / pitch;
        k.x += offset % pitch;
    }
    ClipRect bounds = TransferBounds(*w, b);
    if (w->windowing != 0) {
        bounds = Intersect(w->clip, bounds);
    }
    if (!ClipBlock(k, bounds, b, hostPitch)) {
        return;
    }
    auto* dest = static_cast<uint8_t*>(host) + k.hostOffset;
    const size_t rowBytes = static_cast<size_t>(k.width) * static_cast<size_t>(b);
    if (Translates(*w, b, flags)) {
        const std::array<uint8_t, 256> table = ReverseTable(*w->paletteMap);
        kdx::bytes::LookUpBlock(dest, hostPitch, w->rows[static_cast<size_t>(k.y)] + k.x * b,
                                w->pitch, rowBytes, static_cast<size_t>(k.height), table.data());
        return;
    }
    for (int64_t i = 0; i < k.height; ++i, dest += hostPitch) {
        std::memcpy(dest, w->rows[static_cast<size_t>(k.y + i)] + k.x * b, rowBytes);
    }
}

KDX_EXPORT void LIB_Host2GspXYexp(LibWindow* w, const void* bitmap, int32_t pitchBits,
                                  int32_t /*unused1*/, int32_t /*unused2*/, int32_t bx, int32_t by,
                                  int32_t x, int32_t y, int32_t width, int32_t height, int32_t bits,
                                  int32_t msbFirst) {
    w = Registered(w);
    if (bits != 1 || w == nullptr || bitmap == nullptr || w->info.frameBuffer == nullptr) {
        return;
    }
    // Bytes of one bitmap row, from the width before any clipping.
    const int64_t n = (static_cast<int64_t>(width) + 7) / 8;
    int64_t cw = width, ch = height, top = y, row0 = by;
    if (w->windowing != 0) {
        if (static_cast<int64_t>(x) + cw > w->clip.xmax) {
            cw = static_cast<int64_t>(w->clip.xmax) - x + 1;
        }
        if (top < w->clip.ymin) {
            row0 += w->clip.ymin - top;
            ch -= w->clip.ymin - top;
            top = w->clip.ymin;
        }
        if (top + ch > w->clip.ymax) {
            ch = static_cast<int64_t>(w->clip.ymax) - top + 1;
        }
    }
    if (cw <= 0 || n <= 0) {
        return;
    }
    // The pitch places the first row only; the rows follow n bytes apart.
    const auto* first = static_cast<const uint8_t*>(bitmap) +
                        static_cast<ptrdiff_t>(row0 * (pitchBits / 8) + bx / 8);
    // Bytes of an expanded row written: the width, and no more than the
    // row's 8 n pixels, cut to the buffer on both sides.
    const int64_t bpp = w->bytesPerPixel;
    const int64_t start = static_cast<int64_t>(x) * bpp;
    const int64_t kFirst = std::max<int64_t>(0, -start);
    const int64_t kEnd = std::min({cw * bpp, 8 * n, static_cast<int64_t>(w->limitX) * bpp - start});
    const int64_t rowFirst = std::max<int64_t>(top, 0);
    const int64_t rowEnd = std::min<int64_t>(top + ch, w->info.height);
    if (kFirst >= kEnd) {
        return;
    }
    // Opaque whatever the window's transparency: text alone honours it.
    const expand::RowFn expandRow = expand::PickRow<false>(w->ppop, msbFirst != 0);
    const expand::Colours colours = expand::Spread(LowByte(w->fcolor), LowByte(w->bcolor));
    for (int64_t row = rowFirst; row < rowEnd; ++row) {
        uint8_t* to = w->rows[static_cast<size_t>(row)] + (start + kFirst);
        expandRow(to, first + (row - top) * n, kFirst, kEnd, colours);
    }
}
