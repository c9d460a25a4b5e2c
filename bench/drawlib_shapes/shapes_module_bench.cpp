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
#include "shape_scene.h"
#include "shapes/api.h"

namespace {

using namespace kdx::bench;
namespace ref = kdx::lib::shapes::test::ref;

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
    // The frame buffer is one pixel larger than the client area.
    const uint16_t window = kdx_host_create_window(kWidth - 1, kHeight - 1, 0);
    lib.w = registerWindow != nullptr ? registerWindow(window, 0) : nullptr;
    if (lib.w == nullptr || lib.setPatn == nullptr || lib.drawCircle == nullptr) {
        std::fprintf(stderr, "no registered window or shape entries\n");
        lib.w = nullptr;
        return lib;
    }
    const kdx::PatternDesc desc{0, 0, 0, kPatternBits};
    lib.setPatn(lib.w, &desc);
    lib.setColors(lib.w, 7, 9);
    return lib;
}

// Runs the benchmark's body with the module's window, or marks it skipped.
template <typename Body>
void WithLib(benchmark::State& state, Body body) {
    static const Lib lib = Open();
    if (lib.w == nullptr) {
        state.SkipWithError("kdx_lib.dll unavailable");
        return;
    }
    body(lib);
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

void BM_LibFillOval(benchmark::State& state) {
    WithLib(state, [&](const Lib& lib) {
        for (auto _ : state) {
            lib.fillOval(lib.w, 2 * kRadius, 2 * kRadius, 500, 400);
        }
    });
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
    const auto style = static_cast<uint32_t>(state.range(0));
    WithLib(state, [&](const Lib& lib) {
        for (auto _ : state) {
            benchmark::DoNotOptimize(lib.drawCircle(lib.w, kRadius, 600, 500, style));
        }
    });
}
BENCHMARK(BM_LibDrawCircle)->Arg(kSolid)->Arg(kStyled);

void BM_ReferenceDrawCircle(benchmark::State& state) {
    Reference r;
    for (auto _ : state) {
        ref::Circle(r.image, r.view, kRadius, 600, 500, kSolid);
        benchmark::DoNotOptimize(r.image.pixels.data());
    }
}
BENCHMARK(BM_ReferenceDrawCircle);

// The whole buffer filled by one of the two fill entries.
template <auto Lib::*Fill>
void BM_LibWholeBufferFill(benchmark::State& state) {
    WithLib(state, [&](const Lib& lib) {
        for (auto _ : state) {
            (lib.*Fill)(lib.w, kWidth, kHeight, 0, 0);
        }
        state.SetBytesProcessed(state.iterations() * kWidth * kHeight);
    });
}
BENCHMARK(BM_LibWholeBufferFill<&Lib::patnFillRect>)->Name("BM_LibPatnFillRect");
BENCHMARK(BM_LibWholeBufferFill<&Lib::fillRect>)->Name("BM_LibFillRect");

void BM_LibDrawPolyline(benchmark::State& state) {
    const std::vector<int32_t> points = ZigZag();
    WithLib(state, [&](const Lib& lib) {
        for (auto _ : state) {
            lib.drawPolyline(lib.w, kSegments, points.data());
        }
    });
}
BENCHMARK(BM_LibDrawPolyline);

void BM_LibDrawLineSegments(benchmark::State& state) {
    const std::vector<int32_t> points = ZigZag();
    WithLib(state, [&](const Lib& lib) {
        for (auto _ : state) {
            DrawSegments(points, [&lib](int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
                lib.drawLine(lib.w, x1, y1, x2, y2);
            });
        }
    });
}
BENCHMARK(BM_LibDrawLineSegments);

}  // namespace

BENCHMARK_MAIN();
