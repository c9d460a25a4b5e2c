// A plain view of one frame buffer and the drawing state the shape primitives read.
// The shape routines draw through this view only; the module's exported entries fill
// it from a window record for each call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kdx::lib::shapes {

// Pixel processing operations: 10 XORs the colour into the pixel, any other value
// replaces it.
inline constexpr int32_t kPpopReplace = 0;
inline constexpr int32_t kPpopXor = 10;

// The fill pattern is 16 x 16 cells anchored to the frame buffer; cell (x, y) is
// element x * 16 + y (column-major).
inline constexpr int kPatternSide = 16;
inline constexpr int kPatternCells = kPatternSide * kPatternSide;
inline constexpr int kPatternBytes = 32;  // two bytes per pattern row

// An inclusive rectangle; it lets nothing through when xmin > xmax or ymin > ymax.
struct Rect {
    int32_t xmin;
    int32_t ymin;
    int32_t xmax;
    int32_t ymax;

    bool Contains(int64_t x, int64_t y) const {
        return x >= xmin && x <= xmax && y >= ymin && y <= ymax;
    }
};

struct RasterView {
    uint8_t* const* rows;  // start of row 0 .. height - 1; one byte per pixel
    intptr_t pitch;        // rows[y + 1] - rows[y]
    int32_t width;
    int32_t height;
    Rect clip;  // honoured while windowing is on
    bool windowing;
    int32_t ppop;
    uint32_t fcolor;  // the low byte is written
    uint32_t bcolor;
    bool transparent;        // styled gaps are left alone instead of painted in bcolor
    uint32_t* styleMask;     // running style bit shared by styled lines and polylines
    const int16_t* pattern;  // kPatternCells cells, 1 = foreground

    bool Xor() const { return ppop == kPpopXor; }
    uint8_t Fg() const { return static_cast<uint8_t>(fcolor); }
    uint8_t Bg() const { return static_cast<uint8_t>(bcolor); }
    uint8_t* At(int64_t x, int64_t y) const { return rows[y] + x; }

    Rect Buffer() const { return Rect{0, 0, width - 1, height - 1}; }

    // The rectangle no write may leave: the clip rectangle while windowing is on, the
    // frame buffer itself when it is off (then nothing else bounds the primitives),
    // and never anything outside the buffer.
    Rect Bounds() const {
        if (!windowing) {
            return Buffer();
        }
        return Rect{clip.xmin > 0 ? clip.xmin : 0, clip.ymin > 0 ? clip.ymin : 0,
                    clip.xmax < width - 1 ? clip.xmax : width - 1,
                    clip.ymax < height - 1 ? clip.ymax : height - 1};
    }
};

inline void PutPixel(uint8_t* p, uint8_t colour, bool xorIt) {
    *p = xorIt ? static_cast<uint8_t>(*p ^ colour) : colour;
}

// Fewer than 16 bytes: two stores of 8, 4 or 2 bytes that overlap in the
// middle, all of the same colour, instead of a call.
inline void FillShortBytes(uint8_t* p, size_t count, uint8_t colour) {
    const uint64_t eight = 0x0101010101010101ull * colour;
    if (count >= 8) {
        std::memcpy(p, &eight, 8);
        std::memcpy(p + count - 8, &eight, 8);
    } else if (count >= 4) {
        const auto four = static_cast<uint32_t>(eight);
        std::memcpy(p, &four, 4);
        std::memcpy(p + count - 4, &four, 4);
    } else if (count >= 2) {
        const auto two = static_cast<uint16_t>(eight);
        std::memcpy(p, &two, 2);
        std::memcpy(p + count - 2, &two, 2);
    } else if (count == 1) {
        *p = colour;
    }
}

// Rows of 16 to 256 bytes are filled by 16-byte stores written in line, the
// last one overlapping its neighbour; a rectangle of such rows fills about a
// quarter faster than with a memset call for each row. Longer rows call memset.
constexpr size_t kInlineFillMin = 16;
constexpr size_t kInlineFillMax = 256;

inline void FillBytes(uint8_t* p, size_t count, uint8_t colour) {
    if (count < kInlineFillMin) {
        FillShortBytes(p, count, colour);
        return;
    }
#if defined(__SSE2__)
    if (count <= kInlineFillMax) {
        const __m128i c = _mm_set1_epi8(static_cast<char>(colour));
        for (size_t i = 0; i + kInlineFillMin < count; i += kInlineFillMin) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i), c);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + count - kInlineFillMin), c);
        return;
    }
#endif
    std::memset(p, colour, count);
}

// `count` pixels from p, step bytes apart, in the foreground colour. Replace along
// a row is a fill and exclusive-or along a row works eight bytes at a time.
inline void WriteSpan(uint8_t* p, size_t count, intptr_t step, uint8_t colour, bool xorIt) {
    if (step == 1 && !xorIt) {
        FillBytes(p, count, colour);
        return;
    }
    if (step == 1) {
        const uint64_t repeated = 0x0101010101010101ull * colour;
        size_t i = 0;
        for (; i + 8 <= count; i += 8) {
            uint64_t word;
            std::memcpy(&word, p + i, sizeof word);
            word ^= repeated;
            std::memcpy(p + i, &word, sizeof word);
        }
        for (; i < count; ++i) {
            p[i] ^= colour;
        }
        return;
    }
    if (xorIt) {
        for (size_t i = 0; i < count; ++i, p += step) {
            *p ^= colour;
        }
        return;
    }
    for (size_t i = 0; i < count; ++i, p += step) {
        *p = colour;
    }
}

// The style bit after one pixel: it moves left and wraps round to bit 0; a mask of 0
// (never set) also continues with bit 0.
inline uint32_t NextStyleBit(uint32_t mask) {
    const uint32_t next = mask << 1;
    return next == 0 ? 1u : next;
}

// The style bit after `count` pixels, as if NextStyleBit had been applied that often.
inline uint32_t AdvanceStyleBit(uint32_t mask, uint64_t count) {
    if (count == 0) {
        return mask;
    }
    if (mask == 0) {
        mask = 1;
        --count;
    }
    const unsigned turn = static_cast<unsigned>(count % 32);
    return turn == 0 ? mask : (mask << turn) | (mask >> (32 - turn));
}

}  // namespace kdx::lib::shapes
