// The shape routines over a plain 1920 x 1080 frame buffer, each beside its reference:
// the filled ellipse and the circle of radius 100 beside the one-pixel-at-a-time
// reference routines of the tests, the patterned fill of the whole buffer beside the
// solid fill, and a polyline of 1000 connected 50-pixel segments beside as many lines.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "reference.h"
#include "shapes/shapes.h"

namespace {

using namespace kdx::lib::shapes;
namespace ref = kdx::lib::shapes::test::ref;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kRadius = 100;
constexpr int kSegments = 1000;
constexpr int kSegmentLength = 50;

struct Frame {
    std::vector<uint8_t> pixels = std::vector<uint8_t>(static_cast<size_t>(kWidth) * kHeight);
    std::vector<uint8_t*> rows = std::vector<uint8_t*>(kHeight);
    uint32_t styleMask = 0;
    int16_t pattern[kPatternCells] = {};
    RasterView view{};

    Frame() {
        for (int y = 0; y < kHeight; ++y) {
            rows[y] = pixels.data() + static_cast<size_t>(y) * kWidth;
        }
        const uint8_t bits[kPatternBytes] = {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81,
                                             0xF0, 0x0F, 0xF0, 0x0F, 0x55, 0xAA, 0x55, 0xAA};
        UnpackPattern(bits, pattern);
        view = RasterView{
            rows.data(), kWidth,       kWidth, kHeight, Rect{0, 0, kWidth - 1, kHeight - 1},
            true,        kPpopReplace, 7,      9,       false,
            &styleMask,  pattern};
    }
};

// A zig-zag of connected segments, each 50 pixels along x (its major axis) and up to
// 30 along y, bouncing between the sides of the buffer.
std::vector<int32_t> ZigZag() {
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

void BM_FillOval(benchmark::State& state) {
    Frame f;
    for (auto _ : state) {
        FillOval(f.view, 2 * kRadius, 2 * kRadius, 500, 400);
        benchmark::DoNotOptimize(f.pixels.data());
    }
}
BENCHMARK(BM_FillOval);

void BM_FillOvalReference(benchmark::State& state) {
    Frame f;
    kdx::lib::shapes::test::Image image{kWidth, kHeight};
    for (auto _ : state) {
        ref::FillOval(image, f.view, 500, 400, 500 + 2 * kRadius, 400 + 2 * kRadius);
        benchmark::DoNotOptimize(image.pixels.data());
    }
}
BENCHMARK(BM_FillOvalReference);

void BM_DrawCircleSolid(benchmark::State& state) {
    Frame f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(DrawCircle(f.view, kRadius, 600, 500, 0xFFFFFFFFu));
    }
}
BENCHMARK(BM_DrawCircleSolid);

void BM_DrawCircleStyled(benchmark::State& state) {
    Frame f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(DrawCircle(f.view, kRadius, 600, 500, 0x0F0F0F0Fu));
    }
}
BENCHMARK(BM_DrawCircleStyled);

void BM_DrawCircleReference(benchmark::State& state) {
    Frame f;
    kdx::lib::shapes::test::Image image{kWidth, kHeight};
    for (auto _ : state) {
        ref::Circle(image, f.view, kRadius, 600, 500, 0xFFFFFFFFu);
        benchmark::DoNotOptimize(image.pixels.data());
    }
}
BENCHMARK(BM_DrawCircleReference);

void BM_PatnFillRect(benchmark::State& state) {
    Frame f;
    for (auto _ : state) {
        PatnFillRect(f.view, kWidth, kHeight, 0, 0);
        benchmark::DoNotOptimize(f.pixels.data());
    }
    state.SetBytesProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_PatnFillRect);

void BM_FillRect(benchmark::State& state) {
    Frame f;
    for (auto _ : state) {
        FillRect(f.view, kWidth, kHeight, 0, 0);
        benchmark::DoNotOptimize(f.pixels.data());
    }
    state.SetBytesProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_FillRect);

void BM_DrawPolyline(benchmark::State& state) {
    Frame f;
    const std::vector<int32_t> points = ZigZag();
    for (auto _ : state) {
        DrawPolyline(f.view, kSegments, points.data());
        benchmark::DoNotOptimize(f.pixels.data());
    }
}
BENCHMARK(BM_DrawPolyline);

void BM_DrawLineSegments(benchmark::State& state) {
    Frame f;
    const std::vector<int32_t> points = ZigZag();
    for (auto _ : state) {
        for (int i = 0; i < kSegments; ++i) {
            DrawLine(f.view, points[2 * i], points[2 * i + 1], points[2 * i + 2],
                     points[2 * i + 3]);
        }
        benchmark::DoNotOptimize(f.pixels.data());
    }
}
BENCHMARK(BM_DrawLineSegments);

}  // namespace

BENCHMARK_MAIN();
