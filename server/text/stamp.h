// The logo stamp: the text handler watches the host's text for the marker
// strings with which the host lays out its screen, and once both a horizontal
// and a vertical place are found it stamps a small one-bit logo into the
// drawing, once per binding.
#pragma once

#include <array>
#include <cstdint>

#include "../src/server_state.h"

namespace kdx::server::text {

constexpr int32_t kStampWidth = 64;
constexpr int32_t kStampHeight = 41;
constexpr int32_t kStampRowBytes = 8;

// Bit 0: the horizontal place is still to be found; bit 1: the vertical one.
// 0 means: stamp now.
constexpr int16_t kStampFindX = 1;
constexpr int16_t kStampFindY = 2;
constexpr int16_t kStampFindBoth = kStampFindX | kStampFindY;

// Module-wide, shared by every instance of the process (all 16-bit words).
struct StampState {
    int16_t state = 0;      // 0 at load, 3 at every binding
    int16_t countdown = 0;  // text records left in which a closing marker counts
    int16_t x = 0;
    int16_t y = 0;
    int16_t altY = 0;  // a second candidate row
};

StampState& Stamp();

// The 64 x 41 logo, 8 bytes a row, the most significant bit leftmost.
const std::array<uint8_t, kStampRowBytes * kStampHeight>& StampImage();

// The marker check of one text record: `w` is the text's first two bytes as a
// little-endian word, (x, y) the record's host position.
void CheckMarkers(const ServerInstance& instance, uint16_t w, int32_t x, int32_t y);

// Draws the stamp at the found place and reports it changed.
void DrawStamp(const ServerInstance& instance);

}  // namespace kdx::server::text
