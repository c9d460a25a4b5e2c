// The 2-D commands through the whole host path (adapter buffer, hand-over,
// thunk, server walk and handler, library, end-of-batch copy to the window)
// beside the same lines drawn by the drawing library directly.
#include <benchmark/benchmark.h>

#include <array>
#include <numeric>
#include <vector>

#include "bench_host.h"
#include "kdx/host.h"
#include "kdx/kdx_lib.h"
#include "kdx/tavow2w.h"

namespace {

constexpr int kWindowWidth = 640;
constexpr int kWindowHeight = 480;
constexpr int kBlockSide = 64;

// One host with the adapter loaded and an instance open, for every benchmark;
// the start-up logo is ended at once.
class Host : public kdx::bench::BenchHost {
  public:
    Host() : BenchHost(kWindowWidth, kWindowHeight, true) {}
    void Flush() const {
        int16_t r = 0, g = 0, b = 0;
        Entry<decltype(&QPALRGB)>("QPALRGB")(0, &r, &g, &b);  // answered by the server
    }
};

Host& TheHost() {
    static Host host;
    return host;
}

// A library window of its own for the direct drawing.
class Library {
  public:
    Library() {
        window_ = kdx_host_create_window(kWindowWidth, kWindowHeight, 0);
        lib_ = kdx_host_load_module("kdx_lib.dll");
        if (lib_ != nullptr) {
            lw_ = Proc<kdx::lib::RegisterWindow>("LIB_RegisterWindow")(window_, 0x10);
            drawLine_ = Proc<kdx::lib::DrawLine>("LIB_DrawLine");
            show_ = Proc<kdx::lib::ShowDrawing>("LIB_ShowDrawing");
            if (lw_ != nullptr) {
                Proc<kdx::lib::SetFcolor>("LIB_SetFcolor")(lw_, 3);
            }
        }
    }
    ~Library() {
        if (lw_ != nullptr) {
            Proc<kdx::lib::UnregisterWindow>("LIB_UnregisterWindow")(lw_);
        }
        if (lib_ != nullptr) {
            kdx_host_free_module(lib_);
        }
        kdx_host_destroy_window(window_);
    }
    bool Ready() const { return lw_ != nullptr && drawLine_ != nullptr; }
    void Line(int x1, int y1, int x2, int y2) const { drawLine_(lw_, x1, y1, x2, y2); }
    // The whole frame buffer to the window, as the end of a batch of lines
    // spread over the window copies it.
    void Show() const {
        if (show_ != nullptr) {
            show_(lw_, nullptr);
        }
    }

  private:
    template <typename Fn>
    Fn Proc(const char* name) const {
        return reinterpret_cast<Fn>(kdx_host_get_proc(lib_, name));
    }
    uint16_t window_ = 0;
    void* lib_ = nullptr;
    LibWindow* lw_ = nullptr;
    kdx::lib::DrawLine drawLine_ = nullptr;
    kdx::lib::ShowDrawing show_ = nullptr;
};

Library& TheLibrary() {
    static Library library;
    return library;
}

// Eight 100-pixel lines, one per octant, around a moving centre.
struct LineSet {
    static constexpr std::array<std::array<int, 2>, 8> kEnds = {{
        {99, 40},
        {40, 99},
        {-40, 99},
        {-99, 40},
        {-99, -40},
        {-40, -99},
        {40, -99},
        {99, -40},
    }};
    int index = 0;
    int cx = 120;
    int cy = 120;
    void Next() {
        index = (index + 1) % 8;
        if (index == 0) {
            cx = cx >= kWindowWidth - 120 ? 120 : cx + 7;
        }
    }
};

void BM_HostLines(benchmark::State& state) {
    Host& host = TheHost();
    if (!host.Ready()) {
        state.SkipWithError("the host path is not available");
        return;
    }
    auto line = host.Entry<decltype(&LN)>("LN");
    LineSet set;
    for (auto _ : state) {
        const auto& end = LineSet::kEnds[static_cast<size_t>(set.index)];
        line(static_cast<int16_t>(set.cx), static_cast<int16_t>(set.cy),
             static_cast<int16_t>(set.cx + end[0]), static_cast<int16_t>(set.cy + end[1]), 3);
        set.Next();
    }
    host.Flush();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HostLines);

void BM_DirectLines(benchmark::State& state) {
    Library& library = TheLibrary();
    if (!library.Ready()) {
        state.SkipWithError("the drawing library is not available");
        return;
    }
    LineSet set;
    for (auto _ : state) {
        const auto& end = LineSet::kEnds[static_cast<size_t>(set.index)];
        // Rows flipped as the server does, so the same pixels are drawn.
        library.Line(set.cx, kWindowHeight + 1 - set.cy, set.cx + end[0],
                     kWindowHeight + 1 - (set.cy + end[1]));
        set.Next();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DirectLines);

// The direct lines plus the copy to the window that the host path makes once
// per full batch (16384 / 14 records).
void BM_DirectLinesShown(benchmark::State& state) {
    constexpr int kLinesPerBatch = 16384 / 14;
    Library& library = TheLibrary();
    if (!library.Ready()) {
        state.SkipWithError("the drawing library is not available");
        return;
    }
    LineSet set;
    int inBatch = 0;
    for (auto _ : state) {
        const auto& end = LineSet::kEnds[static_cast<size_t>(set.index)];
        library.Line(set.cx, kWindowHeight + 1 - set.cy, set.cx + end[0],
                     kWindowHeight + 1 - (set.cy + end[1]));
        set.Next();
        if (++inBatch == kLinesPerBatch) {
            library.Show();
            inBatch = 0;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DirectLinesShown);

void BM_HostBars(benchmark::State& state) {
    Host& host = TheHost();
    if (!host.Ready()) {
        state.SkipWithError("the host path is not available");
        return;
    }
    auto bar = host.Entry<decltype(&BAR)>("BAR");
    const auto side = static_cast<int16_t>(state.range(0));
    int16_t x = 0;
    for (auto _ : state) {
        bar(x, 100, static_cast<int16_t>(x + side - 1), static_cast<int16_t>(100 + side - 1), 4);
        x = static_cast<int16_t>((x + 3) % (kWindowWidth - side));
    }
    host.Flush();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HostBars)->Arg(8)->Arg(64);

void BM_HostPutBits64(benchmark::State& state) {
    Host& host = TheHost();
    if (!host.Ready()) {
        state.SkipWithError("the host path is not available");
        return;
    }
    auto putbits = host.Entry<decltype(&PUTBITS)>("PUTBITS");
    std::vector<uint8_t> block(kBlockSide * kBlockSide);
    std::iota(block.begin(), block.end(), uint8_t{0});
    int16_t x = 0;
    for (auto _ : state) {
        putbits(x, 200, static_cast<int16_t>(x + kBlockSide - 1), 200 + kBlockSide - 1,
                block.data());
        x = static_cast<int16_t>((x + 5) % (kWindowWidth - kBlockSide));
    }
    host.Flush();
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * kBlockSide * kBlockSide);
}
BENCHMARK(BM_HostPutBits64);

// Each GETBITS is a query: one hand-over per call.
void BM_HostGetBits64(benchmark::State& state) {
    Host& host = TheHost();
    if (!host.Ready()) {
        state.SkipWithError("the host path is not available");
        return;
    }
    auto getbits = host.Entry<decltype(&GETBITS)>("GETBITS");
    std::vector<uint8_t> block(kBlockSide * kBlockSide + 64);
    for (auto _ : state) {
        getbits(10, 200, 10 + kBlockSide - 1, 200 + kBlockSide - 1, block.data());
        benchmark::DoNotOptimize(block.data());
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * kBlockSide * kBlockSide);
}
BENCHMARK(BM_HostGetBits64);

}  // namespace

BENCHMARK_MAIN();
