// The shape entries of kdx_lib.so, loaded through the platform loader and drawing into
// the 1920 x 1080 frame buffer of a registered window, each beside its reference: the
// filled ellipse and the circle of radius 100 beside the one-pixel-at-a-time reference
// routines of the tests, LIB_PatnFillRect of the whole buffer beside LIB_FillRect, and
// LIB_DrawPolyline of 1000 connected 50-pixel segments beside as many LIB_DrawLine calls.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "kdx/host.h"
#include "kdx/kdx_lib.h"
#include "reference.h"
#include "shapes/api.h"

namespace {

namespace ref = kdx::lib::shapes::test::ref;

constexpr int kWidth = 1920;  // the frame buffer: one more than the client area
constexpr int kHeight = 1080;
constexpr int kRadius = 100;
constexpr int kSegments = 1000;
constexpr int kSegmentLength = 50;
constexpr uint32_t kSolid = 0xFFFFFFFFu;

struct Lib {
    LibWindow* w = nullptr;
    kdx::lib::SetPpop setPpop = nullptr;
    kdx::lib::SetColors setColors = nullptr;
    kdx::lib::FillRect fillRect = nullptr;
    kdx::lib::DrawLine drawLine = nullptr;
    kdx::lib::SetPatn setPatn = nullptr;
    kdx::lib::PatnFillRect patnFillRect = nullptr;
    kdx::lib::DrawPolyline drawPolyline = nullptr;
    kdx::lib::FillOval fillOval = nullptr;
    kdx::lib::DrawCircle drawCircle = nullptr;
};

template <typename Proc>
Proc Entry(void* module, const char* name) {
    return reinterpret_cast<Proc>(kdx_host_get_proc(module, name));
}

Lib Open() {
    Lib lib;
    void* module = kdx_host_load_module("kdx_lib.dll");
    if (module == nullptr) {
        std::fprintf(stderr, "kdx_lib.dll did not load\n");
        return lib;
    }
    const auto registerWindow = Entry<kdx::lib::RegisterWindow>(module, "LIB_RegisterWindow");
    lib.setPpop = Entry<kdx::lib::SetPpop>(module, "LIB_SetPpop");
    lib.setColors = Entry<kdx::lib::SetColors>(module, "LIB_SetColors");
    lib.fillRect = Entry<kdx::lib::FillRect>(module, "LIB_FillRect");
    lib.drawLine = Entry<kdx::lib::DrawLine>(module, "LIB_DrawLine");
    lib.setPatn = Entry<kdx::lib::SetPatn>(module, "LIB_SetPatn");
    lib.patnFillRect = Entry<kdx::lib::PatnFillRect>(module, "LIB_PatnFillRect");
    lib.drawPolyline = Entry<kdx::lib::DrawPolyline>(module, "LIB_DrawPolyline");
    lib.fillOval = Entry<kdx::lib::FillOval>(module, "LIB_FillOval");
    lib.drawCircle = Entry<kdx::lib::DrawCircle>(module, "LIB_DrawCircle");
    const uint16_t window = kdx_host_create_window(kWidth - 1, kHeight - 1, 0);
    lib.w = registerWindow != nullptr ? registerWindow(window, 0) : nullptr;
    if (lib.w == nullptr || lib.setPatn == nullptr || lib.drawCircle == nullptr) {
        std::fprintf(stderr, "no registered window or shape entries\n");
        lib.w = nullptr;
        return lib;
    }
    static const uint8_t bits[32] = {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81,
                                     0xF0, 0x0F, 0xF0, 0x0F, 0x55, 0xAA, 0x55, 0xAA};
    const kdx::PatternDesc desc{0, 0, 0, bits};
    lib.setPatn(lib.w, &desc);
    lib.setColors(lib.w, 7, 9);
    return lib;
}

const Lib& TheLib() {
    static const Lib lib = Open();
    return lib;
}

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

// The reference side draws with the same state into an image of its own.
struct Reference {
    kdx::lib::shapes::test::Image image{kWidth, kHeight};
    kdx::lib::shapes::RasterView view{};
    Reference() {
        view.width = kWidth;
        view.height = kHeight;
        view.clip = kdx::lib::shapes::Rect{0, 0, kWidth - 1, kHeight - 1};
        view.windowing = true;
        view.fcolor = 7;
        view.bcolor = 9;
    }
};

// The module's window, or null after marking the benchmark as skipped.
const Lib* NeedLib(benchmark::State& state) {
    const Lib& lib = TheLib();
    if (lib.w == nullptr) {
        state.SkipWithError("kdx_lib.dll unavailable");
        return nullptr;
    }
    return &lib;
}

void BM_LibFillOval(benchmark::State& state) {
    const Lib* found = NeedLib(state);
    if (found == nullptr) {
        return;
    }
    const Lib& lib = *found;
    for (auto _ : state) {
        lib.fillOval(lib.w, 2 * kRadius, 2 * kRadius, 500, 400);
    }
}
BENCHMARK(BM_LibFillOval);

void BM_ReferenceFillOval(benchmark::State& state) {
    Reference r;
    for (auto _ : state) {
        ref::FillOval(r.image, r.view, 500, 400, 500 + 2 * kRadius, 400 + 2 * kRadius);
        benchmark::DoNotOptimize(r.image.pixels.data());
    }
}
BENCHMARK(BM_ReferenceFillOval);

void BM_LibDrawCircle(benchmark::State& state) {
    const Lib* found = NeedLib(state);
    if (found == nullptr) {
        return;
    }
    const Lib& lib = *found;
    const uint32_t style = static_cast<uint32_t>(state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(lib.drawCircle(lib.w, kRadius, 600, 500, style));
    }
}
BENCHMARK(BM_LibDrawCircle)->Arg(kSolid)->Arg(0x0F0F0F0F);

void BM_ReferenceDrawCircle(benchmark::State& state) {
    Reference r;
    for (auto _ : state) {
        ref::Circle(r.image, r.view, kRadius, 600, 500, kSolid);
        benchmark::DoNotOptimize(r.image.pixels.data());
    }
}
BENCHMARK(BM_ReferenceDrawCircle);

void BM_LibPatnFillRect(benchmark::State& state) {
    const Lib* found = NeedLib(state);
    if (found == nullptr) {
        return;
    }
    const Lib& lib = *found;
    for (auto _ : state) {
        lib.patnFillRect(lib.w, kWidth, kHeight, 0, 0);
    }
    state.SetBytesProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_LibPatnFillRect);

void BM_LibFillRect(benchmark::State& state) {
    const Lib* found = NeedLib(state);
    if (found == nullptr) {
        return;
    }
    const Lib& lib = *found;
    for (auto _ : state) {
        lib.fillRect(lib.w, kWidth, kHeight, 0, 0);
    }
    state.SetBytesProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_LibFillRect);

void BM_LibDrawPolyline(benchmark::State& state) {
    const Lib* found = NeedLib(state);
    if (found == nullptr) {
        return;
    }
    const Lib& lib = *found;
    const std::vector<int32_t> points = ZigZag();
    for (auto _ : state) {
        lib.drawPolyline(lib.w, kSegments, points.data());
    }
}
BENCHMARK(BM_LibDrawPolyline);

void BM_LibDrawLineSegments(benchmark::State& state) {
    const Lib* found = NeedLib(state);
    if (found == nullptr) {
        return;
    }
    const Lib& lib = *found;
    const std::vector<int32_t> points = ZigZag();
    for (auto _ : state) {
        for (int i = 0; i < kSegments; ++i) {
            lib.drawLine(lib.w, points[2 * i], points[2 * i + 1], points[2 * i + 2],
                         points[2 * i + 3]);
        }
    }
}
BENCHMARK(BM_LibDrawLineSegments);

}  // namespace

BENCHMARK_MAIN();
