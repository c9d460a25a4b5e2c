// Pixel storage of windows, the screen and bitmaps, in the screen's format.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace kdx::window {

// kMono: one byte per pixel holding 0 or 1 (a monochrome bitmap).
// kIndex8: system-palette indices of a palette device.
// kRgb565, kRgb888 (blue, green, red bytes), kXrgb8888: true colour.
enum class PixelFormat : uint8_t { kMono, kIndex8, kRgb565, kRgb888, kXrgb8888 };

int BytesPerPixel(PixelFormat format);
int BitsPerPixel(PixelFormat format);  // as the platform reports it (1, 8, 16, 24, 32)
uint32_t ValueMask(PixelFormat format);
bool IsTrueColour(PixelFormat format);

struct Surface {
    PixelFormat format = PixelFormat::kMono;
    int width = 0;
    int height = 0;
    size_t stride = 0;
    std::vector<uint8_t> bits;

    uint8_t* Row(int y) { return bits.data() + static_cast<size_t>(y) * stride; }
    const uint8_t* Row(int y) const { return bits.data() + static_cast<size_t>(y) * stride; }
    bool Contains(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
};

// A zero-filled surface; false when the size is negative or too large.
bool MakeSurface(PixelFormat format, int width, int height, Surface& out);
// Copies the overlapping top-left part of `from` into `to` (same format).
void CopyOverlap(const Surface& from, Surface& to);

// Pixel access of one storage width, chosen once per call by WithAccess.
struct Access1 {
    static constexpr int kBytes = 1;
    static uint32_t Load(const uint8_t* row, int x) { return row[x]; }
    static void Store(uint8_t* row, int x, uint32_t v) { row[x] = static_cast<uint8_t>(v); }
};
struct Access2 {
    static constexpr int kBytes = 2;
    static uint32_t Load(const uint8_t* row, int x) {
        uint16_t v;
        std::memcpy(&v, row + 2 * static_cast<size_t>(x), 2);
        return v;
    }
    static void Store(uint8_t* row, int x, uint32_t v) {
        const auto w = static_cast<uint16_t>(v);
        std::memcpy(row + 2 * static_cast<size_t>(x), &w, 2);
    }
};
struct Access3 {
    static constexpr int kBytes = 3;
    static uint32_t Load(const uint8_t* row, int x) {
        const uint8_t* p = row + 3 * static_cast<size_t>(x);
        return p[0] | (p[1] << 8) | (static_cast<uint32_t>(p[2]) << 16);
    }
    static void Store(uint8_t* row, int x, uint32_t v) {
        uint8_t* p = row + 3 * static_cast<size_t>(x);
        p[0] = static_cast<uint8_t>(v);
        p[1] = static_cast<uint8_t>(v >> 8);
        p[2] = static_cast<uint8_t>(v >> 16);
    }
};
struct Access4 {
    static constexpr int kBytes = 4;
    static uint32_t Load(const uint8_t* row, int x) {
        uint32_t v;
        std::memcpy(&v, row + 4 * static_cast<size_t>(x), 4);
        return v;
    }
    static void Store(uint8_t* row, int x, uint32_t v) {
        std::memcpy(row + 4 * static_cast<size_t>(x), &v, 4);
    }
};

template <class Fn>
decltype(auto) WithAccess(PixelFormat format, Fn&& fn) {
    switch (format) {
        case PixelFormat::kRgb565:
            return fn(Access2{});
        case PixelFormat::kRgb888:
            return fn(Access3{});
        case PixelFormat::kXrgb8888:
            return fn(Access4{});
        case PixelFormat::kMono:
        case PixelFormat::kIndex8:
            break;
    }
    return fn(Access1{});
}

inline uint32_t LoadPixel(const Surface& s, int x, int y) {
    return WithAccess(s.format, [&](auto a) { return decltype(a)::Load(s.Row(y), x); });
}
inline void StorePixel(Surface& s, int x, int y, uint32_t v) {
    WithAccess(s.format, [&](auto a) { decltype(a)::Store(s.Row(y), x, v); });
}

}  // namespace kdx::window
