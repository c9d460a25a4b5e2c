// Small font resource files written by the tests themselves, byte by byte at
// the format's offsets (not through the project's own encoder), and a plain
// picture of every glyph to compare drawn cells with.
#pragma once

#include <array>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace kdx::text::test {

struct TestFont {
    int16_t number = 1;
    std::string name = "test";
    int16_t cellWidth = 8;
    int16_t height = 10;
    int16_t rowBytes = 0;  // 0: as many as the cell width needs
    int16_t first = 0;
    int16_t last = 255;
    int16_t proportional = 0;
    std::array<int16_t, 256> widths{};
    std::array<int16_t, 256> offsets{};
    int16_t descriptors[6] = {11, 12, 13, 14, 15, 16};  // A to F

    int RowBytes() const { return rowBytes != 0 ? rowBytes : (cellWidth + 7) / 8; }
};

// Whether pixel (px, row) of the glyph of code c is ink: a pattern that differs
// from code to code and from row to row, with no ink in the padding bits.
inline bool Ink(const TestFont& f, int c, int px, int row) {
    if (px < 0 || px >= f.cellWidth || row < 0 || row >= f.height) {
        return false;
    }
    const uint32_t h = static_cast<uint32_t>(c * 2654435761u) ^ static_cast<uint32_t>(row * 40503u);
    const uint32_t bits = (h >> 7) ^ (h >> 19) ^ (static_cast<uint32_t>(c + row) * 0x9E3779B9u);
    return ((bits >> (px % 31)) & 1u) != 0 || (px == 0 && row == 0);
}

inline void Put16(std::vector<uint8_t>& b, size_t at, int32_t v) {
    b[at] = static_cast<uint8_t>(v & 0xFF);
    b[at + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
}
inline void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
    }
}

inline std::vector<uint8_t> GlyphBlock(const TestFont& f) {
    const int rb = f.RowBytes();
    std::vector<uint8_t> g;
    for (int c = f.first; c <= f.last; ++c) {
        for (int row = 0; row < f.height; ++row) {
            std::vector<uint8_t> bytes(static_cast<size_t>(rb), 0);
            for (int px = 0; px < f.cellWidth; ++px) {
                if (Ink(f, c, px, row)) {
                    bytes[static_cast<size_t>(px / 8)] |= static_cast<uint8_t>(0x80 >> (px % 8));
                }
            }
            g.insert(g.end(), bytes.begin(), bytes.end());
        }
    }
    return g;
}

// Header, directory, then each font's glyphs in order.
inline std::vector<uint8_t> FontFileBytes(const std::vector<TestFont>& fonts) {
    constexpr size_t kEntry = 1099;
    std::vector<uint8_t> b(6 + kEntry * fonts.size(), 0);
    Put16(b, 0, 0xABBA);
    Put16(b, 2, 0x0200);
    Put16(b, 4, static_cast<int32_t>(fonts.size()));
    for (size_t i = 0; i < fonts.size(); ++i) {
        const TestFont& f = fonts[i];
        const size_t e = 6 + kEntry * i;
        Put16(b, e + 0, f.number);
        for (size_t k = 0; k < f.name.size() && k < 29; ++k) {
            b[e + 2 + k] = static_cast<uint8_t>(f.name[k]);
        }
        Put16(b, e + 45, f.cellWidth);
        Put16(b, e + 47, f.proportional);
        for (size_t c = 0; c < 256; ++c) {
            Put16(b, e + 49 + 2 * c, f.offsets[c]);
            Put16(b, e + 561 + 2 * c, f.widths[c]);
        }
        Put16(b, e + 1073, f.descriptors[0]);
        Put16(b, e + 1075, f.descriptors[1]);
        Put16(b, e + 1077, f.height);
        Put16(b, e + 1079, f.descriptors[2]);
        Put16(b, e + 1081, f.descriptors[3]);
        Put16(b, e + 1083, f.descriptors[4]);
        Put16(b, e + 1085, f.RowBytes());
        Put16(b, e + 1089, f.first);
        Put16(b, e + 1091, f.last);
        Put16(b, e + 1093, f.descriptors[5]);
        Put32(b, e + 1095, static_cast<uint32_t>(b.size()));
        const std::vector<uint8_t> glyphs = GlyphBlock(f);
        b.insert(b.end(), glyphs.begin(), glyphs.end());
    }
    return b;
}

inline void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// Offset of entry i's glyph-offset field and of its first glyph.
constexpr size_t EntryAt(size_t i) {
    return 6 + 1099 * i;
}

}  // namespace kdx::text::test
