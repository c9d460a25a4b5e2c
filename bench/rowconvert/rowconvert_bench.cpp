// Each row converter on each code path this processor runs, over a full
// 1920 x 1080 frame of random indices with a random table, beside memcpy of
// the bytes the conversion writes. Arguments: bytes per pixel.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "window/row_convert.h"

namespace {

using kdx::window::RowLookup;
using kdx::window::RowPath;

constexpr size_t kWidth = 1920;
constexpr size_t kHeight = 1080;

struct Frame {
    std::vector<uint8_t> indices = std::vector<uint8_t>(kWidth * kHeight);
    RowLookup lookup;
    Frame() {
        std::mt19937 random(3);
        for (uint8_t& index : indices) {
            index = static_cast<uint8_t>(random());
        }
        for (uint32_t& value : lookup.values) {
            value = static_cast<uint32_t>(random());
        }
        lookup.Prepare();
    }
};

const Frame& TheFrame() {
    static const Frame frame;
    return frame;
}

void BM_Convert(benchmark::State& state, RowPath path) {
    if (!kdx::window::RowPathSupported(path)) {
        state.SkipWithError("path not supported here");
        return;
    }
    const auto bytesPerPixel = static_cast<int>(state.range(0));
    const Frame& frame = TheFrame();
    const auto convert = kdx::window::SelectRowConverter(path, bytesPerPixel, false);
    const size_t rowBytes = kWidth * static_cast<size_t>(bytesPerPixel);
    std::vector<uint8_t> out(rowBytes * kHeight);
    for (auto _ : state) {
        for (size_t y = 0; y < kHeight; ++y) {
            convert(out.data() + y * rowBytes, frame.indices.data() + y * kWidth, kWidth,
                    frame.lookup);
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * out.size()));
}
BENCHMARK_CAPTURE(BM_Convert, plain, RowPath::kPlain)
    ->DenseRange(1, 4)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Convert, unrolled, RowPath::kUnrolled)
    ->DenseRange(1, 4)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Convert, avx2, RowPath::kAvx2)
    ->DenseRange(1, 4)
    ->Unit(benchmark::kMicrosecond);

void BM_Memcpy(benchmark::State& state) {
    const size_t bytes = kWidth * kHeight * static_cast<size_t>(state.range(0));
    std::vector<uint8_t> from(bytes, 0x5A);
    std::vector<uint8_t> to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_Memcpy)->DenseRange(1, 4)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
