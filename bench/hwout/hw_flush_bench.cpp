// Full-window HW_Flush of a 1920 x 1080 frame buffer, beside a plain memcpy of
// the bytes the window holds, on a screen of KDX_BENCH_SCREEN_BITS bits. The
// screen is chosen once per process before any window, so each depth has a
// program of its own (hw_flush_bench32, hw_flush_bench8).
//
// Every figure is real time (names end in /real_time): a large copy to the
// window is shared with the platform's row worker, whose processor time the
// calling thread's would leave out.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <type_traits>
#include <vector>

#include "kdx/host.h"
#include "kdx/hw.h"

namespace {

constexpr int kScreenWidth = 2560;
constexpr int kScreenHeight = 1440;
constexpr int kScreenBits = KDX_BENCH_SCREEN_BITS;
// The buffer is one pixel wider and one row taller than the client area.
constexpr int kFrameWidth = 1920;
constexpr int kFrameHeight = 1080;
constexpr int kClientWidth = kFrameWidth - 1;
constexpr int kClientHeight = kFrameHeight - 1;

struct Hw {
    kdx::HwOpenProc open = nullptr;
    kdx::HwStartDrawProc startDraw = nullptr;
    kdx::HwFlushProc flush = nullptr;
    kdx::HwSetPaletProc setPalet = nullptr;
    kdx::HwGetHandleProc getHandle = nullptr;
    kdx::HwScreen2BufferProc screen2Buffer = nullptr;
};

// One window with a drawing surface over a frame of random colours.
struct Scene {
    Hw hw;
    kdx::HwSurface* surface = nullptr;
    uint16_t window = 0;
    bool ready = false;
    std::vector<uint8_t> palette;  // red, green, blue, 0 per entry
};

template <typename Proc>
Proc Entry(void* module, const char* name) {
    return reinterpret_cast<Proc>(kdx_host_get_proc(module, name));
}

Scene MakeScene() {
    Scene scene;
    if (kdx_host_set_screen(kScreenWidth, kScreenHeight, kScreenBits) != 0) {
        std::fprintf(stderr, "screen %dx%dx%d refused\n", kScreenWidth, kScreenHeight, kScreenBits);
        return scene;
    }
    void* module = kdx_host_load_module("kdx_hw.dll");
    if (module == nullptr) {
        std::fprintf(stderr, "kdx_hw.dll did not load\n");
        return scene;
    }
    Hw& hw = scene.hw;
    hw.open = Entry<kdx::HwOpenProc>(module, "HW_Open");
    hw.startDraw = Entry<kdx::HwStartDrawProc>(module, "HW_StartDraw");
    hw.flush = Entry<kdx::HwFlushProc>(module, "HW_Flush");
    hw.setPalet = Entry<kdx::HwSetPaletProc>(module, "HW_SetPalet");
    hw.getHandle = Entry<kdx::HwGetHandleProc>(module, "HW_GetHandle");
    hw.screen2Buffer = Entry<kdx::HwScreen2BufferProc>(module, "HW_Screen2Buffer");
    scene.window = kdx_host_create_window(kClientWidth, kClientHeight, 0);
    kdx::HwInfo info{};
    scene.surface = hw.open(scene.window, 0, &info);
    if (scene.surface == nullptr || hw.startDraw(scene.surface) != 0) {
        std::fprintf(stderr, "no drawing surface\n");
        return scene;
    }
    std::vector<uint8_t>& palette = scene.palette;
    palette.resize(256 * 4);
    std::mt19937 random(1);
    for (uint8_t& byte : palette) {
        byte = static_cast<uint8_t>(random());
    }
    hw.setPalet(scene.surface, 1, 256, 0, palette.data());
    auto* pixels = reinterpret_cast<uint8_t*>(
        hw.getHandle(reinterpret_cast<intptr_t>(scene.surface), kdx::HW_HANDLE_FRAME_BUFFER));
    for (int y = 0; y < info.height; ++y) {
        for (int x = 0; x < info.width; ++x) {
            pixels[y * info.stride + x] = static_cast<uint8_t>(random());
        }
    }
    scene.ready = info.width == kFrameWidth && info.height == kFrameHeight;
    return scene;
}

Scene& TheScene() {
    static Scene scene = MakeScene();
    return scene;
}

size_t WindowBytes() {
    return static_cast<size_t>(kClientWidth) * kClientHeight * (kScreenBits / 8);
}

void BM_FlushWholeBuffer(benchmark::State& state) {
    Scene& scene = TheScene();
    if (!scene.ready) {
        state.SkipWithError("no scene");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(scene.hw.flush(scene.surface, nullptr));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * WindowBytes()));
}
BENCHMARK(BM_FlushWholeBuffer)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_FlushWholeRectangle(benchmark::State& state) {
    Scene& scene = TheScene();
    if (!scene.ready) {
        state.SkipWithError("no scene");
        return;
    }
    for (auto _ : state) {
        kdx::HwFlushRect rect{0, 0, kFrameWidth - 1, kFrameHeight - 1};
        benchmark::DoNotOptimize(scene.hw.flush(scene.surface, &rect));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * WindowBytes()));
}
BENCHMARK(BM_FlushWholeRectangle)->Unit(benchmark::kMicrosecond)->UseRealTime();

// A colour table that is the system palette itself, as after the palette was
// realised into it: on the palette screen every index keeps its value and the
// copy is a plain copy of the rows.
void BM_FlushSystemPaletteTable(benchmark::State& state) {
    Scene& scene = TheScene();
    std::array<uint32_t, 256> system{};
    if (!scene.ready || kdx_host_read_system_palette(system.data()) != 256) {
        state.SkipWithError("no scene, or a true-colour screen without system palette");
        return;
    }
    std::vector<uint8_t> table(256 * 4);
    for (size_t i = 0; i < system.size(); ++i) {
        table[4 * i] = static_cast<uint8_t>(system[i] >> 16);
        table[4 * i + 1] = static_cast<uint8_t>(system[i] >> 8);
        table[4 * i + 2] = static_cast<uint8_t>(system[i]);
    }
    scene.hw.setPalet(scene.surface, 1, 256, 0, table.data());
    for (auto _ : state) {
        benchmark::DoNotOptimize(scene.hw.flush(scene.surface, nullptr));
    }
    scene.hw.setPalet(scene.surface, 1, 256, 0, scene.palette.data());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * WindowBytes()));
}
BENCHMARK(BM_FlushSystemPaletteTable)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The changed rectangles of one batch of 100-pixel lines, eight around each
// centre, the centres stepping across the buffer: copied one by one, or
// merged into their bounding rectangle and copied once (what the library's
// changed area gives). Argument: lines per batch.
std::vector<kdx::HwFlushRect> LineRects(int lines) {
    constexpr int kReach = 99;
    constexpr int kMinor = 40;
    std::vector<kdx::HwFlushRect> rects;
    int cx = 120;
    int cy = 120;
    for (int i = 0; i < lines; ++i) {
        const int octant = i % 8;
        const int dx = (octant % 4 == 0 || octant % 4 == 3) ? kReach : kMinor;
        const int dy = dx == kReach ? kMinor : kReach;
        const int sx = octant < 2 || octant > 5 ? 1 : -1;
        const int sy = octant < 4 ? 1 : -1;
        const int x2 = cx + sx * dx;
        const int y2 = cy + sy * dy;
        rects.push_back({std::min(cx, x2), std::min(cy, y2), std::max(cx, x2), std::max(cy, y2)});
        if (octant == 7) {
            cx = cx >= 640 - 120 ? 120 : cx + 7;
        }
    }
    return rects;
}

// Batches of 1 to 1170 lines (a full 16 KB buffer of LN records), in real time.
void BatchSizes(benchmark::internal::Benchmark* b) {
    b->Arg(1)->Arg(8)->Arg(64)->Arg(1170)->Unit(benchmark::kMicrosecond)->UseRealTime();
}

void BM_FlushBatchSeparate(benchmark::State& state) {
    Scene& scene = TheScene();
    if (!scene.ready) {
        state.SkipWithError("no scene");
        return;
    }
    const auto rects = LineRects(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        for (kdx::HwFlushRect rect : rects) {
            benchmark::DoNotOptimize(scene.hw.flush(scene.surface, &rect));
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * rects.size()));
}
BENCHMARK(BM_FlushBatchSeparate)->Apply(BatchSizes);

void BM_FlushBatchMerged(benchmark::State& state) {
    Scene& scene = TheScene();
    if (!scene.ready) {
        state.SkipWithError("no scene");
        return;
    }
    const auto rects = LineRects(static_cast<int>(state.range(0)));
    kdx::HwFlushRect merged = rects.front();
    for (const kdx::HwFlushRect& r : rects) {
        merged = {std::min(merged.x0, r.x0), std::min(merged.y0, r.y0), std::max(merged.x1, r.x1),
                  std::max(merged.y1, r.y1)};
    }
    for (auto _ : state) {
        kdx::HwFlushRect rect = merged;
        benchmark::DoNotOptimize(scene.hw.flush(scene.surface, &rect));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * rects.size()));
}
BENCHMARK(BM_FlushBatchMerged)->Apply(BatchSizes);

// The yardstick: copying the window's pixels once, in the screen's format.
void BM_MemcpyWindowBytes(benchmark::State& state) {
    std::vector<uint8_t> from(WindowBytes(), 0x5A);
    std::vector<uint8_t> to(WindowBytes(), 0);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * WindowBytes()));
}
BENCHMARK(BM_MemcpyWindowBytes)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The least work a copy to this screen needs: every index of the frame looked
// up in a 256-entry table of screen values and stored in the screen's format.
template <typename Pixel>
void LookupRows(const std::vector<uint8_t>& frame, std::vector<Pixel>& out,
                const std::array<Pixel, 256>& table) {
    for (int y = 0; y < kClientHeight; ++y) {
        const uint8_t* src = &frame[static_cast<size_t>(y) * kFrameWidth];
        Pixel* dst = &out[static_cast<size_t>(y) * kClientWidth];
        for (int x = 0; x < kClientWidth; ++x) {
            dst[x] = table[src[x]];
        }
    }
}

void BM_PlainLookupConversion(benchmark::State& state) {
    using Pixel = std::conditional_t<kScreenBits == 32, uint32_t, uint8_t>;
    std::vector<uint8_t> frame(static_cast<size_t>(kFrameWidth) * kFrameHeight);
    std::mt19937 random(2);
    for (uint8_t& index : frame) {
        index = static_cast<uint8_t>(random());
    }
    std::array<Pixel, 256> table{};
    for (Pixel& value : table) {
        value = static_cast<Pixel>(random());
    }
    std::vector<Pixel> out(static_cast<size_t>(kClientWidth) * kClientHeight);
    for (auto _ : state) {
        LookupRows(frame, out, table);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * WindowBytes()));
}
BENCHMARK(BM_PlainLookupConversion)->Unit(benchmark::kMicrosecond)->UseRealTime();

// For scale: a 256 x 256 transparent copy, pixel by pixel.
void BM_TransparentFlush256(benchmark::State& state) {
    Scene& scene = TheScene();
    if (!scene.ready) {
        state.SkipWithError("no scene");
        return;
    }
    for (auto _ : state) {
        scene.hw.screen2Buffer(scene.surface, 0);
        kdx::HwFlushRect rect{100, 100, 355, 355};
        benchmark::DoNotOptimize(scene.hw.flush(scene.surface, &rect));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * 256 * 256));
}
BENCHMARK(BM_TransparentFlush256)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
