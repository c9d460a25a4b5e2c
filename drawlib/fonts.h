// Loaded fonts: the FontRecord shared by the windows that install it, and the
// services the window code and text need from the font list.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "kdx/font_file.h"
#include "lib_private.h"

namespace kdx::drawlib {

constexpr size_t kFontFileNameRoom = 256;

struct FontRecord {
    FontRecord* next = nullptr;  // the list is newest first
    FontRecord* previous = nullptr;
    int32_t uses = 0;  // windows that have this font installed
    int16_t number = 0;
    std::vector<uint8_t> glyphs;  // empty for a font loaded for its metrics only
    uint32_t glyphToken = 0;      // non-zero exactly when the glyphs are loaded
    std::array<int16_t, fontfile::kCharacterCodes> width{};
    std::array<int16_t, fontfile::kCharacterCodes> offset{};
    int16_t cellWidth = 0;
    int16_t descriptorA = 0;
    int16_t proportional = 0;
    int16_t descriptorB = 0;
    int16_t descriptorC = 0;
    int16_t descriptorD = 0;
    int16_t descriptorE = 0;
    int16_t first = 0;
    int16_t last = 0;
    int16_t descriptorF = 0;
    int16_t height = 0;
    int16_t rowBytes = 0;
    std::array<char, fontfile::kNameRoom> name{};
    std::array<char, kFontFileNameRoom> fileName{};

    bool HasGlyphs() const { return glyphToken != 0; }

    // The picture of code c, or null when the font has no glyphs or c lies
    // outside first..last: such a character is never read from the bitmaps.
    const uint8_t* Glyph(uint8_t c) const {
        if (!HasGlyphs() || c < first || c > last) {
            return nullptr;
        }
        const size_t size = static_cast<size_t>(rowBytes) * static_cast<size_t>(height);
        return glyphs.data() + static_cast<size_t>(c - first) * size;
    }
};

// Gives up the window's installed font; the font is freed with its last user.
void ReleaseWindowFont(LibWindow& w);
// Frees every font that is still loaded (the module's end).
void FreeAllFonts();

}  // namespace kdx::drawlib
