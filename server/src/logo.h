// The server's logo: bitmap resource 102, shown centred in the window after
// the first batches that drew.
#pragma once

#include <array>
#include <cstdint>

#include "server_state.h"

namespace kdx::server {

// 5 x 7 glyphs of "k", "d" and "x", one row a byte, leftmost pixel in bit 4:
// the word of the logo, and of the stamp the text handler draws.
constexpr int kGlyphWidth = 5;
constexpr int kGlyphHeight = 7;
using WordmarkGlyph = std::array<uint8_t, kGlyphHeight>;
inline constexpr std::array<WordmarkGlyph, 3> kWordmark = {{
    {0b10000, 0b10000, 0b10010, 0b10100, 0b11000, 0b10100, 0b10010},
    {0b00001, 0b00001, 0b01101, 0b10011, 0b10001, 0b10011, 0b01101},
    {0b00000, 0b00000, 0b10001, 0b01010, 0b00100, 0b01010, 0b10001},
}};

constexpr win32::WORD kLogoResource = 102;

// Copies the logo straight into the instance's window (not into the frame
// buffer: the next refresh of that area covers it).
void ShowLogo(const ServerInstance& instance);

}  // namespace kdx::server
