// Depth-tested triangles through kdx_zf.so on a registered 1024 x 768 window,
// beside Mesa's llvmpipe rasteriser with one thread (LP_NUM_THREADS=1) through
// its off-screen interface, on the same triangles in the same run: Gouraud
// shaded and flat triangles of about 100 pixels, shaded triangles of about
// 1000 pixels, and LEV3_ZF records through the whole host path.
//
// Each iteration draws one frame of kTriangles triangles after clearing the
// depth buffer; the rate is in triangles per second of real time (llvmpipe
// rasterises in a thread of its own). llvmpipe gets its best
// case: all triangles in one vertex array, one draw call and one glFinish per
// frame; kdx gets one KZF_Z_FillPolygon call per triangle. Concave stars of
// 8, 32 and 128 vertices are drawn cut into pieces and, beside them, as fans
// of separate triangles (a fan from a star's tip is a sound triangulation).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <numbers>
#include <random>
#include <vector>

#include "kdx/kdx_zf.h"
#include "triangle_scene.h"

namespace {

using namespace kdx::bench::triangles;
namespace zf = kdx::zf;

// ---- Concave polygons: cut into pieces, beside the same polygons as fans ------------------

// Stars of n vertices (n/2 points), radii 40 and 16, over the frame.
std::vector<std::vector<zf::ZfVertex>> MakeStars(int n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> cx(45, kWidth - 46);
    std::uniform_int_distribution<int> cy(45, kHeight - 46);
    std::uniform_real_distribution<double> turn(0, 2 * std::numbers::pi);
    std::uniform_int_distribution<int> depth(1000, 30000);
    std::vector<std::vector<zf::ZfVertex>> out(1024);
    for (auto& star : out) {
        const int x = cx(rng);
        const int y = cy(rng);
        const double a = turn(rng);
        const auto z = static_cast<int16_t>(depth(rng));
        for (int k = 0; k < n; ++k) {
            const double r = k % 2 == 0 ? 40.0 : 16.0;
            const double angle = a + k * 2 * std::numbers::pi / n;
            star.push_back({static_cast<int16_t>(std::lround(x + r * std::cos(angle))),
                            static_cast<int16_t>(std::lround(y + r * std::sin(angle))), z,
                            static_cast<int16_t>(100 * 64)});
        }
    }
    return out;
}

void KdxStars(benchmark::State& state, bool asFan) {
    Kdx& kdx = OpenKdx();
    if (!kdx.Ready()) {
        state.SkipWithError("kdx_zf.dll is not ready");
        return;
    }
    const int n = static_cast<int>(state.range(0));
    const auto stars = MakeStars(n, static_cast<uint32_t>(n));
    const uint32_t flags = zf::ZP_FILL | (9u << zf::ZP_FLAT_COLOUR_SHIFT);
    std::vector<Records> records;
    for (const auto& star : stars) {
        if (asFan) {
            std::vector<Triangle> fan;
            for (size_t i = 1; i + 1 < star.size(); ++i) {
                fan.push_back({star[0], star[i], star[i + 1]});
            }
            records.push_back(MakeRecords(fan, flags | zf::ZP_CONVEX));
        } else {
            Records r;
            r.stride = sizeof(zf::ZfPolygon) + star.size() * sizeof(zf::ZfVertex);
            r.bytes.resize(r.stride);
            auto* p = new (r.bytes.data())
                zf::ZfPolygon{static_cast<uint32_t>(star.size()), flags, zf::kEveryEdge, 9};
            std::copy(star.begin(), star.end(), zf::PolygonVertices(p));
            records.push_back(std::move(r));
        }
    }
    for (auto _ : state) {
        kdx.clear(zf::ZBUF_DEPTH, 0, 0);
        for (Records& r : records) {
            for (size_t i = 0; i * r.stride < r.bytes.size(); ++i) {
                kdx.fill(r.At(i));
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(stars.size()));
    state.counters["time_per_vertex"] = benchmark::Counter(
        static_cast<double>(stars.size()) * n * static_cast<double>(state.iterations()),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Kdx_ConcavePieces(benchmark::State& s) {
    KdxStars(s, false);
}
void BM_Kdx_ConcaveAsFan(benchmark::State& s) {
    KdxStars(s, true);
}

void BM_Kdx_Shaded100(benchmark::State& s) {
    KdxTriangles(s, Small(), kShadedFlags);
}
void BM_Llvmpipe_Shaded100(benchmark::State& s) {
    MesaTriangles(s, Small(), true);
}
void BM_Kdx_Flat100(benchmark::State& s) {
    KdxTriangles(s, Small(), kFlatFlags);
}
void BM_Llvmpipe_Flat100(benchmark::State& s) {
    MesaTriangles(s, Small(), false);
}
void BM_Kdx_Shaded1000(benchmark::State& s) {
    KdxTriangles(s, Large(), kShadedFlags);
}
void BM_Llvmpipe_Shaded1000(benchmark::State& s) {
    MesaTriangles(s, Large(), true);
}
void BM_HostPath_Lev3ZfShaded100(benchmark::State& s) {
    HostPathTriangles(s);
}

BENCHMARK(BM_Kdx_Shaded100)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Llvmpipe_Shaded100)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Kdx_Flat100)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Llvmpipe_Flat100)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Kdx_Shaded1000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Llvmpipe_Shaded1000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Kdx_ConcavePieces)
    ->Arg(8)
    ->Arg(32)
    ->Arg(128)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Kdx_ConcaveAsFan)
    ->Arg(8)
    ->Arg(32)
    ->Arg(128)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_HostPath_Lev3ZfShaded100)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    // llvmpipe with one rasteriser thread, chosen before the context exists.
    setenv("LP_NUM_THREADS", "1", 1);
    setenv("GALLIUM_DRIVER", "llvmpipe", 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
