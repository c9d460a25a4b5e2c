// The shape routines over a plain 1920 x 1080 frame buffer, each beside its reference:
// the filled ellipse and the circle of radius 100 beside the one-pixel-at-a-time
// reference routines of the tests, the patterned fill of the whole buffer beside the
// solid fill, a polyline of 1000 connected 50-pixel segments beside as many lines,
// and shallow lines.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "reference.h"
#include "shape_scene.h"
#include "shapes/shapes.h"

namespace {

using namespace kdx::lib::shapes;
using namespace kdx::bench;
namespace ref = kdx::lib::shapes::test::ref;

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
        static_assert(sizeof kPatternBits == kPatternBytes);
        UnpackPattern(kPatternBits, pattern);
        view = RasterView{
            rows.data(), kWidth,       kWidth, kHeight, Rect{0, 0, kWidth - 1, kHeight - 1},
            true,        kPpopReplace, 7,      9,       false,
            &styleMask,  pattern};
    }
};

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

template <uint32_t Style>
void BM_DrawCircle(benchmark::State& state) {
    Frame f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(DrawCircle(f.view, kRadius, 600, 500, Style));
    }
}
BENCHMARK(BM_DrawCircle<kSolid>)->Name("BM_DrawCircleSolid");
BENCHMARK(BM_DrawCircle<kStyled>)->Name("BM_DrawCircleStyled");

void BM_DrawCircleReference(benchmark::State& state) {
    Frame f;
    kdx::lib::shapes::test::Image image{kWidth, kHeight};
    for (auto _ : state) {
        ref::Circle(image, f.view, kRadius, 600, 500, kSolid);
        benchmark::DoNotOptimize(image.pixels.data());
    }
}
BENCHMARK(BM_DrawCircleReference);

// The whole buffer filled by one of the two fill routines.
template <auto Fill>
void BM_WholeBufferFill(benchmark::State& state) {
    Frame f;
    for (auto _ : state) {
        Fill(f.view, kWidth, kHeight, 0, 0);
        benchmark::DoNotOptimize(f.pixels.data());
    }
    state.SetBytesProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_WholeBufferFill<&PatnFillRect>)->Name("BM_PatnFillRect");
BENCHMARK(BM_WholeBufferFill<&FillRect>)->Name("BM_FillRect");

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
        DrawSegments(points, [&f](int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
            DrawLine(f.view, x1, y1, x2, y2);
        });
        benchmark::DoNotOptimize(f.pixels.data());
    }
}
BENCHMARK(BM_DrawLineSegments);

// Lines of range(0) pixels along x rising range(1) pixels in 100, rightwards
// from rows that move on. Rises up to 12 in 100 are written a run at a time.
void BM_DrawShallowLine(benchmark::State& state) {
    Frame f;
    const auto length = static_cast<int32_t>(state.range(0));
    const auto rise = static_cast<int32_t>((length - 1) * state.range(1) / 100);
    int32_t y = 0;
    for (auto _ : state) {
        DrawLine(f.view, 10, y, 10 + length - 1, y + rise);
        y = (y + 7) % (kHeight - rise);
        benchmark::DoNotOptimize(f.pixels.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DrawShallowLine)->ArgsProduct({{100, 500}, {5, 10, 25}});

}  // namespace

BENCHMARK_MAIN();
