// Pixel storage of windows, the screen and bitmaps.
#include "window/surface.h"

#include <algorithm>

namespace kdx::window {
namespace {

// No surface holds more than this; larger requests are refused.
constexpr uint64_t kMaxSurfaceBytes = uint64_t{512} << 20;

}  // namespace

// kMono shares the 1-byte answer with kIndex8 because its pixels are stored one to a byte, not
// packed eight to a byte.
int BytesPerPixel(PixelFormat format) {
    switch (format) {
        case PixelFormat::kRgb565:
            return 2;
        case PixelFormat::kRgb888:
            return 3;
        case PixelFormat::kXrgb8888:
            return 4;
        case PixelFormat::kMono:
        case PixelFormat::kIndex8:
            break;
    }
    return 1;
}

int BitsPerPixel(PixelFormat format) {
    return format == PixelFormat::kMono ? 1 : 8 * BytesPerPixel(format);
}

// For kXrgb8888 the mask leaves out the unused top byte, so both 24- and 32-bit formats compare on
// the same colour bits.
uint32_t ValueMask(PixelFormat format) {
    switch (format) {
        case PixelFormat::kMono:
            return 0x1;
        case PixelFormat::kIndex8:
            return 0xFF;
        case PixelFormat::kRgb565:
            return 0xFFFF;
        case PixelFormat::kRgb888:
        case PixelFormat::kXrgb8888:
            break;
    }
    return 0xFFFFFF;
}

bool IsTrueColour(PixelFormat format) {
    return format != PixelFormat::kMono && format != PixelFormat::kIndex8;
}

// Rows are not padded: 3 pixels of kRgb888 make a stride of 9 bytes. A zero side gives an empty
// surface and still succeeds; a refusal leaves out unchanged.
bool MakeSurface(PixelFormat format, int width, int height, Surface& out) {
    if (width < 0 || height < 0) {
        return false;
    }
    // The 64-bit product keeps large sizes from wrapping before the limit test: 16384 x 16384 at 4
    // bytes is 1 GiB and is refused.
    const uint64_t stride = static_cast<uint64_t>(width) * BytesPerPixel(format);
    if (stride * static_cast<uint64_t>(height) > kMaxSurfaceBytes) {
        return false;
    }
    Surface s;
    s.format = format;
    s.width = width;
    s.height = height;
    s.stride = static_cast<size_t>(stride);
    s.bits.assign(static_cast<size_t>(stride * height), 0);
    out = std::move(s);
    return true;
}

void CopyOverlap(const Surface& from, Surface& to) {
    const int rows = std::min(from.height, to.height);
    // As strides have no padding, the smaller one is exactly the bytes of the shared columns.
    const size_t bytes = std::min(from.stride, to.stride);
    if (bytes == 0) {
        return;
    }
    for (int y = 0; y < rows; ++y) {
        std::memcpy(to.Row(y), from.Row(y), bytes);
    }
}

}  // namespace kdx::window
