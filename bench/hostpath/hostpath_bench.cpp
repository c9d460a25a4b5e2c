// Records per second from host calls through the adapter's buffer, the
// hand-over to the thunk and the server's batch walk, with the real modules.
#include <benchmark/benchmark.h>

#include <array>
#include <numeric>
#include <vector>

#include "bench_host.h"

namespace {

constexpr int kWindowWidth = 640;
constexpr int kWindowHeight = 480;
constexpr int kFullBatchWidth = 16368;  // one PUTBITS row that fills 16384 bytes

// One host with the adapter loaded and an instance open, for every benchmark.
using Host = kdx::bench::BenchHost;

Host& TheHost() {
    static Host host(kWindowWidth, kWindowHeight, false);
    return host;
}

// A record the server walks past without action (code 57): the cost of the
// call, the append, and each batch's hand-over and walk.
void BM_NoOpRecords(benchmark::State& state) {
    Host& host = TheHost();
    if (!host.Ready()) {
        state.SkipWithError("the host path is not available");
        return;
    }
    auto frozen = host.Entry<decltype(&DL_WINVWP_FROZEN)>("DL_WINVWP_FROZEN");
    auto flush = host.Entry<decltype(&ARROWCUR)>("ARROWCUR");
    std::array<uint8_t, 8> block{};
    for (auto _ : state) {
        frozen(block.data());
    }
    flush(0, 0, 0);
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * 6);
}
BENCHMARK(BM_NoOpRecords);

// Full 16 KB batches: one PUTBITS record that fills the buffer, pushed out by
// the next one; each batch is handed over and drawn.
void BM_FullBatches(benchmark::State& state) {
    Host& host = TheHost();
    if (!host.Ready()) {
        state.SkipWithError("the host path is not available");
        return;
    }
    auto putbits = host.Entry<decltype(&PUTBITS)>("PUTBITS");
    auto flush = host.Entry<decltype(&ARROWCUR)>("ARROWCUR");
    std::vector<uint8_t> row(kFullBatchWidth);
    std::iota(row.begin(), row.end(), uint8_t{0});
    for (auto _ : state) {
        putbits(0, 10, kFullBatchWidth - 1, 10, row.data());
    }
    flush(0, 0, 0);
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * 16384);
}
BENCHMARK(BM_FullBatches);

// Drawing records: dots, 10 bytes each, about 1638 to a batch.
void BM_DotRecords(benchmark::State& state) {
    Host& host = TheHost();
    if (!host.Ready()) {
        state.SkipWithError("the host path is not available");
        return;
    }
    auto dot = host.Entry<decltype(&DOT)>("DOT");
    auto flush = host.Entry<decltype(&ARROWCUR)>("ARROWCUR");
    int16_t x = 0;
    for (auto _ : state) {
        dot(x, 100, 1);
        x = static_cast<int16_t>((x + 1) % kWindowWidth);
    }
    flush(0, 0, 0);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DotRecords);

// A query: one record, one hand-over and one answer per call.
void BM_QueryRoundTrips(benchmark::State& state) {
    Host& host = TheHost();
    if (!host.Ready()) {
        state.SkipWithError("the host path is not available");
        return;
    }
    auto query = host.Entry<decltype(&QPALRGB)>("QPALRGB");
    int16_t r = 0, g = 0, b = 0;
    for (auto _ : state) {
        query(1, &r, &g, &b);
        benchmark::DoNotOptimize(r);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_QueryRoundTrips);

}  // namespace

BENCHMARK_MAIN();
