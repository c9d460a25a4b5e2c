// What both shape benchmarks draw: a 1920 x 1080 frame buffer, the test pattern,
// the circle and oval radius and the zig-zag polyline.
#pragma once

#include <cstdint>
#include <vector>

namespace kdx::bench {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kRadius = 100;
constexpr int kSegments = 1000;
constexpr int kSegmentLength = 50;
constexpr uint32_t kSolid = 0xFFFFFFFFu;
constexpr uint32_t kStyled = 0x0F0F0F0Fu;

// Diagonal crosses over stripes and a checker; the second half is left clear.
constexpr uint8_t kPatternBits[32] = {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81,
                                      0xF0, 0x0F, 0xF0, 0x0F, 0x55, 0xAA, 0x55, 0xAA};

// A zig-zag of connected segments, each 50 pixels along x (its major axis) and up to
// 30 along y, bouncing between the sides of the buffer.
inline std::vector<int32_t> ZigZag() {
    std::vector<int32_t> points;
    int32_t x = 10;
    int32_t step = kSegmentLength;
    for (int i = 0; i <= kSegments; ++i) {
        points.push_back(x);
        points.push_back(500 + (i * 37) % 31);
        if (x + step < 0 || x + step >= kWidth) {
            step = -step;
        }
        x += step;
    }
    return points;
}

// The same segments drawn one line call at a time.
template <typename DrawOne>
void DrawSegments(const std::vector<int32_t>& points, DrawOne drawOne) {
    for (int i = 0; i < kSegments; ++i) {
        drawOne(points[2 * i], points[2 * i + 1], points[2 * i + 2], points[2 * i + 3]);
    }
}

}  // namespace kdx::bench
