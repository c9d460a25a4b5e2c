// The arrow cursor's two masks: a pointer with its tip at the top-left corner
// of the 22 x 40 cell, a one-pixel black outline round an interior in the
// cursor colour.
#include <array>

#include "zt_curs.h"

namespace kdx::server {
namespace {

struct Vertex {
    double x;
    double y;
};

// The interior, cell coordinates (y downwards). The outline is the ring of
// pixels just outside it; the interior's first row is row 1, so the tip's
// outline pixel is the cell's (0, 0).
// clang-format off
constexpr std::array<Vertex, 7> kArrowOutline = {{
    {1, 0}, {1, 29}, {8, 22}, {13, 34}, {17, 32}, {12, 21}, {20, 21},
}};
// clang-format on

// Even-odd test of the pixel's centre.
bool CentreInside(int px, int py) {
    const double x = px + 0.5;
    const double y = py + 0.5;
    bool inside = false;
    for (size_t i = 0, j = kArrowOutline.size() - 1; i < kArrowOutline.size(); j = i++) {
        const Vertex& a = kArrowOutline[i];
        const Vertex& b = kArrowOutline[j];
        if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x) {
            inside = !inside;
        }
    }
    return inside;
}

using Cell = std::array<std::array<bool, kArrowWidth>, kArrowHeight>;

bool TouchesInterior(const Cell& interior, int px, int py) {
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            const int x = px + dx;
            const int y = py + dy;
            if (x >= 0 && x < kArrowWidth && y >= 0 && y < kArrowHeight && interior[y][x]) {
                return true;
            }
        }
    }
    return false;
}

void SetBit(uint8_t* bits, int x, int y) {
    bits[y * kArrowMaskRowBytes + x / 8] |= static_cast<uint8_t>(0x80u >> (x % 8));
}

ArrowMasks MakeMasks() {
    Cell interior{};
    for (int y = 0; y < kArrowHeight; ++y) {
        for (int x = 0; x < kArrowWidth; ++x) {
            interior[y][x] = CentreInside(x, y);
        }
    }
    ArrowMasks masks{};
    for (int y = 0; y < kArrowHeight; ++y) {
        for (int x = 0; x < kArrowWidth; ++x) {
            if (interior[y][x]) {
                SetBit(masks.xorBits, x, y);
            } else if (!TouchesInterior(interior, x, y)) {
                SetBit(masks.andBits, x, y);  // outside the arrow and its outline
            }
        }
    }
    return masks;
}

}  // namespace

const ArrowMasks& TheArrowMasks() {
    static const ArrowMasks masks = MakeMasks();
    return masks;
}

}  // namespace kdx::server
