// Each row converter on each code path this processor runs, over a full
// 1920 x 1080 frame of random indices with a random table, beside memcpy of
// the bytes the conversion writes. Arguments: bytes per pixel. Then the
// fastest converter over the top rows of the frame on the calling thread
// alone or shared with the row worker, as a copy to a window shares them: the
// size from which two threads win. All figures are real time.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "window/row_convert.h"
#include "window/row_worker.h"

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
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Convert, unrolled, RowPath::kUnrolled)
    ->DenseRange(1, 4)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Convert, avx2, RowPath::kAvx2)
    ->DenseRange(1, 4)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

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
BENCHMARK(BM_Memcpy)->DenseRange(1, 4)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The top rows of the frame, converted on one thread or two.
struct RowsJob {
    kdx::window::RowConverter convert;
    const Frame* frame;
    uint8_t* out;
    size_t rowBytes;
    size_t rows;
    size_t split;  // the caller converts rows [0, split), the worker the rest
};

void ConvertRowRange(const RowsJob& job, size_t first, size_t end) {
    for (size_t y = first; y < end; ++y) {
        job.convert(job.out + y * job.rowBytes, job.frame->indices.data() + y * kWidth, kWidth,
                    job.frame->lookup);
    }
}

void ConvertPart(const void* context, int part) {
    const auto& job = *static_cast<const RowsJob*>(context);
    if (part == kdx::window::kCallerPart) {
        ConvertRowRange(job, 0, job.split);
    } else {
        ConvertRowRange(job, job.split, job.rows);
    }
}

// Arguments: bytes per pixel, rows.
void BM_Rows(benchmark::State& state, bool twoThreads) {
    const auto bytesPerPixel = static_cast<int>(state.range(0));
    const auto rows = static_cast<size_t>(state.range(1));
    const size_t rowBytes = kWidth * static_cast<size_t>(bytesPerPixel);
    std::vector<uint8_t> out(rowBytes * rows);
    const RowsJob job{kdx::window::SelectRowConverter(kdx::window::FastestRowPath(bytesPerPixel),
                                                      bytesPerPixel, false),
                      &TheFrame(),
                      out.data(),
                      rowBytes,
                      rows,
                      twoThreads ? rows / 2 : rows};
    for (auto _ : state) {
        if (twoThreads) {
            kdx::window::RunInTwoParts(ConvertPart, &job);
        } else {
            ConvertRowRange(job, 0, rows);
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * out.size()));
}
BENCHMARK_CAPTURE(BM_Rows, one_thread, false)
    ->ArgsProduct({{1, 4}, {4, 8, 16, 32, 64, 128, 1080}})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Rows, two_threads, true)
    ->ArgsProduct({{1, 4}, {4, 8, 16, 32, 64, 128, 1080}})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
