// The peer table's depth-tested triangles: Gouraud-shaded triangles of about
// 100 pixels (the scene of bench/zfill) through kdx_zf.so directly, as LEV3_ZF
// records through kdx's whole host path, and through Mesa's off-screen
// interface with the Gallium driver that GALLIUM_DRIVER names (llvmpipe, the
// default, with one thread; or softpipe). Mesa picks its driver once per
// process, so bench/peers/run starts this program once for each driver.
// Benchmarks are named "<system>/triangles100" and count triangles per second
// of real time.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "triangle_scene.h"

namespace {

namespace tri = kdx::bench::triangles;

constexpr const char* kDefaultDriver = "llvmpipe";

void KdxDirect(benchmark::State& state) {
    tri::KdxTriangles(state, tri::Small(), tri::kShadedFlags);
}

void KdxHost(benchmark::State& state) {
    tri::HostPathTriangles(state);
}

void Mesa(benchmark::State& state) {
    tri::MesaTriangles(state, tri::Small(), true);
}

void Register(const std::string& name, void (*body)(benchmark::State&)) {
    benchmark::RegisterBenchmark(name.c_str(), body)->Unit(benchmark::kMillisecond)->UseRealTime();
}

}  // namespace

int main(int argc, char** argv) {
    // The driver and llvmpipe's one rasteriser thread are chosen before the context exists.
    const char* chosen = std::getenv("GALLIUM_DRIVER");
    const std::string driver = chosen != nullptr && chosen[0] != '\0' ? chosen : kDefaultDriver;
    setenv("GALLIUM_DRIVER", driver.c_str(), 1);
    setenv("LP_NUM_THREADS", "1", 1);
    Register("kdx_direct/triangles100", KdxDirect);
    Register("kdx_host/triangles100", KdxHost);
    Register(driver + "/triangles100", Mesa);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
