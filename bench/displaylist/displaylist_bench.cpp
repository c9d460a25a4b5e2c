// Display lists through the whole host path: the replay of a recorded list
// beside re-sending the same lines as LN records, the pick over that list,
// the recording speed, and the store's bytes per recorded line beside the
// 14 bytes of the line entry the server writes.
#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <vector>

#include "bench_host.h"
#include "kdx/host.h"
#include "kdx/kdx_dl.h"
#include "kdx/tavow2w.h"

namespace {

constexpr int kWindowWidth = 640;
constexpr int kWindowHeight = 480;
constexpr int kLines = 100000;
constexpr int kSegmentsPerPolyline = 10;
constexpr int kPolylines = kLines / kSegmentsPerPolyline;
constexpr int kStep = 12;  // the longest step of the random walk, in pixels
constexpr int kColour = 3;

using Block = std::array<uint8_t, 32>;
using Polyline = std::array<int16_t, 2 * (kSegmentsPerPolyline + 1)>;

// Polylines of ten short segments each, a random walk over the window.
std::vector<Polyline> MakeDrawing() {
    std::vector<Polyline> drawing(kPolylines);
    uint32_t seed = 7;
    const auto next = [&seed](int n) {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<int>((seed >> 8) % static_cast<uint32_t>(n));
    };
    for (Polyline& p : drawing) {
        int x = next(kWindowWidth - 2 * kStep) + kStep;
        int y = next(kWindowHeight - 2 * kStep) + kStep;
        for (int i = 0; i <= kSegmentsPerPolyline; ++i) {
            p[static_cast<size_t>(2 * i)] = static_cast<int16_t>(x);
            p[static_cast<size_t>(2 * i + 1)] = static_cast<int16_t>(y);
            x = std::clamp(x + next(2 * kStep + 1) - kStep, 0, kWindowWidth - 1);
            y = std::clamp(y + next(2 * kStep + 1) - kStep, 0, kWindowHeight - 1);
        }
    }
    return drawing;
}

class Host : public kdx::bench::BenchHost {
  public:
    Host() : BenchHost(kWindowWidth, kWindowHeight, true), drawing_(MakeDrawing()) {
        Call("DL_OPEN", 8, 0);  // no budget: one slice
        Call("DL_CREATE_DL", 4, 0);
        Call("DL_WINVWP_ACTIVE", 4, 0);
        Call("DL_SET_COLOR", 4, kColour);
        Record(0);
        dl_ = kdx_host_load_module("kdx_dl.dll");
    }
    ~Host() {
        if (dl_ != nullptr) {
            kdx_host_free_module(dl_);
        }
        Entry<decltype(&DL_CLOSE)>("DL_CLOSE")();
    }

    void Call(const char* name, size_t offset, int32_t value) const {
        Block block{};
        std::memcpy(block.data() + offset, &value, sizeof(int16_t));
        Entry<void (*)(void*)>(name)(block.data());
    }
    void Flush() const {
        int16_t r = 0, g = 0, b = 0;
        Entry<decltype(&QPALRGB)>("QPALRGB")(0, &r, &g, &b);
    }
    void Polylines(bool record) const {
        Block block{};
        stream16(block, kdx::tavow2w::kDlPolylineCount, kSegmentsPerPolyline + 1);
        const auto polyline = Entry<void (*)(void*)>("DL_POLYLINE");
        if (record) {
            Entry<decltype(&DL_START)>("DL_START")();
        }
        for (const Polyline& p : drawing_) {
            const void* points = p.data();
            std::memcpy(block.data() + kdx::tavow2w::kDlPolylinePointsPointer, &points,
                        sizeof points);
            polyline(block.data());
        }
        if (record) {
            Entry<decltype(&DL_STOP)>("DL_STOP")();
        }
        Flush();
    }
    // The drawing recorded in list 0, replacing what the list held; with
    // polylinesPerTag above 0 a new pick identifier every so many polylines.
    void Record(int polylinesPerTag) const {
        Call("DL_CLEAR", 4, 0);
        Block block{};
        const auto polyline = Entry<void (*)(void*)>("DL_POLYLINE");
        const auto pickId = Entry<void (*)(void*)>("DL_SET_PICKID");
        stream16(block, kdx::tavow2w::kDlPolylineCount, kSegmentsPerPolyline + 1);
        Entry<decltype(&DL_START)>("DL_START")();
        int count = 0;
        for (const Polyline& p : drawing_) {
            if (polylinesPerTag > 0 && count++ % polylinesPerTag == 0) {
                Block id{};
                const int32_t tag = count;
                std::memcpy(id.data() + 4, &tag, sizeof tag);
                pickId(id.data());
            }
            const void* points = p.data();
            std::memcpy(block.data() + kdx::tavow2w::kDlPolylinePointsPointer, &points,
                        sizeof points);
            polyline(block.data());
        }
        Entry<decltype(&DL_STOP)>("DL_STOP")();
        Flush();
    }
    void SendLines() const {
        const auto line = Entry<decltype(&LN)>("LN");
        for (const Polyline& p : drawing_) {
            for (int i = 0; i < kSegmentsPerPolyline; ++i) {
                line(p[static_cast<size_t>(2 * i)], p[static_cast<size_t>(2 * i + 1)],
                     p[static_cast<size_t>(2 * i + 2)], p[static_cast<size_t>(2 * i + 3)], kColour);
            }
        }
        Flush();
    }
    void Replay() const {
        Call("DL_WINVWP_REPLAY", 4, 0);
        Flush();
    }
    // The store's bytes, as a redraw set-up reports them.
    int64_t StoreBytes() const {
        const auto setup =
            reinterpret_cast<kdx::dl::RedrawSetup>(kdx_host_get_proc(dl_, "KDL_redraw_setup"));
        const auto redraw = reinterpret_cast<kdx::dl::Redraw>(kdx_host_get_proc(dl_, "KDL_redraw"));
        const int64_t total = setup != nullptr ? setup(1, 0, 0, 0) : 0;
        while (redraw != nullptr && redraw() == 0) {
        }
        return total;
    }

  private:
    static void stream16(Block& block, size_t offset, int value) {
        const auto v = static_cast<int16_t>(value);
        std::memcpy(block.data() + offset, &v, sizeof v);
    }
    std::vector<Polyline> drawing_;
    void* dl_ = nullptr;
};

Host& TheHost() {
    static Host host;
    return host;
}

// 100 000 lines re-sent through the stream as LN records: the reference.
void BM_ResendLines(benchmark::State& state) {
    Host& host = TheHost();
    for (auto _ : state) {
        host.SendLines();
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_ResendLines)->Unit(benchmark::kMillisecond);

// The same lines replayed from the display list.
void BM_ReplayList(benchmark::State& state) {
    Host& host = TheHost();
    host.Record(0);
    for (auto _ : state) {
        host.Replay();
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_ReplayList)->Unit(benchmark::kMillisecond);

// A pick box over a part of the window and every identifier it hits, over the
// list of 100 000 lines with an identifier for each polyline (10 000 records).
void BM_PickBox(benchmark::State& state) {
    Host& host = TheHost();
    host.Record(1);
    Block box{};
    const int16_t corners[4] = {300, 200, 340, 240};
    std::memcpy(box.data() + 4, corners, sizeof corners);
    const auto setBox = host.Entry<void (*)(void*)>("DL_SET_PICKBOX");
    const auto pick = host.Entry<void (*)(void*)>("DL_PICK");
    int64_t hits = 0;
    for (auto _ : state) {
        setBox(box.data());
        for (;;) {
            Block answer{};
            pick(answer.data());
            int32_t tag = 0;
            std::memcpy(&tag, answer.data() + 4, sizeof tag);
            if (tag == -1) {
                break;
            }
            ++hits;
        }
    }
    state.counters["hits_per_pick"] =
        benchmark::Counter(static_cast<double>(hits) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_PickBox)->Unit(benchmark::kMicrosecond);

// Recording speed: the 100 000 lines recorded (each iteration into a freshly
// cleared list), beside the same polylines drawn and forgotten.
void BM_RecordLines(benchmark::State& state) {
    Host& host = TheHost();
    for (auto _ : state) {
        host.Record(0);
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_RecordLines)->Unit(benchmark::kMillisecond);

void BM_DrawPolylinesUnrecorded(benchmark::State& state) {
    Host& host = TheHost();
    for (auto _ : state) {
        host.Polylines(false);
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_DrawPolylinesUnrecorded)->Unit(benchmark::kMillisecond);

// Bytes of the store per recorded line, beside the 14-byte line entry.
void BM_MemoryPerLine(benchmark::State& state) {
    Host& host = TheHost();
    host.Record(static_cast<int>(state.range(0)));
    int64_t bytes = 0;
    for (auto _ : state) {
        bytes = host.StoreBytes();
    }
    state.counters["bytes_per_line"] = benchmark::Counter(static_cast<double>(bytes) / kLines);
    state.counters["line_entry_bytes"] = benchmark::Counter(sizeof(kdx::dl::LineEntry));
}
// Polylines per pick identifier: 0 one identifier for all, 1 a record each.
BENCHMARK(BM_MemoryPerLine)->Arg(0)->Arg(1)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
