// The writer families behind ZfWriterTable, the run senders, the depth spans
// shared by both families and the depth-tested lines.
#pragma once

#include <bit>
#include <cstdint>

#include "zf_state.h"

namespace kzf {

constexpr uint16_t kMarkBit = 0x8000;

// Installed by the region set-up: the window family unless the region has a
// private image buffer.
const ZfWriterTable& WindowWriters();
const ZfWriterTable& PrivateWriters();

// The run sender of an 8-bit frame, and the one that draws nothing.
void SendWindowRun(const uint8_t* pixels, int32_t x, int32_t y, int32_t length);
void SendNothing(const uint8_t* pixels, int32_t x, int32_t y, int32_t length);

// Palette index of a 16.16 shade at a dither threshold: bits 22 to 29 of the
// shade, one more (wrapping at 8 bits) when the fraction byte in bits 14 to
// 21 exceeds the threshold. Bit fields are taken from the two's-complement
// word, so negative shades are defined.
inline uint8_t ShadeColour(uint32_t shade, uint32_t threshold) {
    const uint32_t fraction = (shade >> 14) & 0xFF;
    return static_cast<uint8_t>((shade >> 22) + static_cast<uint32_t>(fraction > threshold));
}

// The dither word of pixel (x, y): its threshold in the low byte; rotating it
// left by 8 bits gives the next column's.
inline uint32_t DitherWord(const ZfState& s, int32_t x, int32_t y) {
    return std::rotl(s.dither[static_cast<uint32_t>(y) & 3], 8 * static_cast<int>(x & 3));
}
inline uint32_t DitherThreshold(const ZfState& s, int32_t x, int32_t y) {
    return DitherWord(s, x, y) & 0xFF;
}

// Depth spans over `count` cells from `cell`, the cell of (x, y). A pixel
// passes when its cell is less than or equal to the upper 16 bits of its
// depth; passing pixels take the depth. Callers keep the span inside the
// depth raster.
void FlatDepthSpan(int32_t count, int32_t x, int32_t y, uint32_t depth, uint32_t depthStep,
                   uint16_t* cell);

// The mark-clearing line of both families: bit 15 cleared in every cell the
// marked line visits.
void MarkClearingLine(const ZfVertex& a, const ZfVertex& b);

// The line members of each family (lines.cpp).
void WindowDepthLine(const ZfVertex& a, const ZfVertex& b);
void WindowMarkedLine(const ZfVertex& a, const ZfVertex& b);
void PrivateDepthLine(const ZfVertex& a, const ZfVertex& b);
void PrivateScreenDoorLine(const ZfVertex& a, const ZfVertex& b);
void PrivateMarkedLine(const ZfVertex& a, const ZfVertex& b);

// A pixel of the private image buffer, or null outside it.
uint8_t* PrivatePixel(const ZfState& s, int64_t x, int64_t y);

}  // namespace kzf
