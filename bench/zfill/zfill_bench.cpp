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
#include <GL/gl.h>
#include <GL/osmesa.h>
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

#include "bench_host.h"
#include "kdx/command_stream.h"
#include "kdx/host.h"
#include "kdx/kdx_lib.h"
#include "kdx/kdx_zf.h"
#include "kdx/tavow2w.h"

namespace {

namespace zf = kdx::zf;

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr int kTriangles = 4096;
constexpr uint32_t kShadedFlags = zf::ZP_FILL | zf::ZP_CONVEX | zf::ZP_GOURAUD;
constexpr uint32_t kFlatFlags = zf::ZP_FILL | zf::ZP_CONVEX | (7u << zf::ZP_FLAT_COLOUR_SHIFT);

using Triangle = std::array<zf::ZfVertex, 3>;

// Random triangles of about `area` pixels: equilateral, turned at random,
// with random depths and shades, over the whole frame.
std::vector<Triangle> MakeTriangles(double area, uint32_t seed) {
    std::mt19937 rng(seed);
    const double radius = std::sqrt(area / (0.75 * std::sqrt(3.0)));
    const int margin = static_cast<int>(radius) + 2;
    std::uniform_int_distribution<int> cx(margin, kWidth - 1 - margin);
    std::uniform_int_distribution<int> cy(margin, kHeight - 1 - margin);
    std::uniform_real_distribution<double> turn(0, 2 * std::numbers::pi);
    std::uniform_int_distribution<int> depth(1000, 30000);
    std::uniform_int_distribution<int> shade(0, 255 * 64);
    std::vector<Triangle> out(kTriangles);
    for (Triangle& t : out) {
        const int x = cx(rng);
        const int y = cy(rng);
        const double a = turn(rng);
        for (int k = 0; k < 3; ++k) {
            const double angle = a + k * 2 * std::numbers::pi / 3;
            t[static_cast<size_t>(k)] = {
                static_cast<int16_t>(std::lround(x + radius * std::cos(angle))),
                static_cast<int16_t>(std::lround(y + radius * std::sin(angle))),
                static_cast<int16_t>(depth(rng)), static_cast<int16_t>(shade(rng))};
        }
    }
    return out;
}

const std::vector<Triangle>& Small() {
    static const std::vector<Triangle> t = MakeTriangles(100, 1);
    return t;
}
const std::vector<Triangle>& Large() {
    static const std::vector<Triangle> t = MakeTriangles(1000, 2);
    return t;
}

// ---- kdx: the module through the platform loader -----------------------------------------

struct Kdx {
    LibWindow* window = nullptr;
    zf::OpenZBufferProc openZBuffer = nullptr;
    zf::ClearProc clear = nullptr;
    zf::FillPolygonProc fill = nullptr;
    bool Ready() const { return fill != nullptr && window != nullptr; }
};

template <typename Proc>
Proc Entry(void* module, const char* name) {
    return reinterpret_cast<Proc>(kdx_host_get_proc(module, name));
}

Kdx& OpenKdx() {
    static Kdx kdx = [] {
        Kdx k;
        void* lib = kdx_host_load_module("kdx_lib.dll");
        void* zfModule = kdx_host_load_module("kdx_zf.dll");
        if (lib == nullptr || zfModule == nullptr) {
            std::fprintf(stderr, "kdx_lib.dll or kdx_zf.dll did not load\n");
            return k;
        }
        const auto registerWindow = Entry<kdx::lib::RegisterWindow>(lib, "LIB_RegisterWindow");
        // The frame buffer is one pixel larger than the client area.
        const uint16_t window = kdx_host_create_window(kWidth - 1, kHeight - 1, 0);
        k.window = registerWindow != nullptr ? registerWindow(window, 0) : nullptr;
        k.openZBuffer = Entry<zf::OpenZBufferProc>(zfModule, "KZF_OpenZBuffer");
        k.clear = Entry<zf::ClearProc>(zfModule, "KZF_Clear");
        k.fill = Entry<zf::FillPolygonProc>(zfModule, "KZF_Z_FillPolygon");
        if (k.openZBuffer == nullptr ||
            k.openZBuffer(k.window, zf::ZBUF_FRAME | zf::ZBUF_DEPTH, 0, 0, kWidth - 1,
                          kHeight - 1) != zf::kZBufferOk) {
            std::fprintf(stderr, "the depth region did not open\n");
            k.fill = nullptr;
        }
        return k;
    }();
    return kdx;
}

// Polygon records of the triangles, made once.
struct Records {
    std::vector<unsigned char> bytes;
    size_t stride = sizeof(zf::ZfPolygon) + 3 * sizeof(zf::ZfVertex);
    zf::ZfPolygon* At(size_t i) {
        return reinterpret_cast<zf::ZfPolygon*>(bytes.data() + i * stride);
    }
};

Records MakeRecords(const std::vector<Triangle>& triangles, uint32_t flags) {
    Records r;
    r.bytes.resize(triangles.size() * r.stride);
    for (size_t i = 0; i < triangles.size(); ++i) {
        auto* p = new (r.bytes.data() + i * r.stride)
            zf::ZfPolygon{3, flags, zf::kEveryEdge, static_cast<int32_t>(zf::FlatColour(flags))};
        std::copy(triangles[i].begin(), triangles[i].end(), zf::PolygonVertices(p));
    }
    return r;
}

void KdxTriangles(benchmark::State& state, const std::vector<Triangle>& triangles, uint32_t flags) {
    Kdx& kdx = OpenKdx();
    if (!kdx.Ready()) {
        state.SkipWithError("kdx_zf.dll is not ready");
        return;
    }
    Records records = MakeRecords(triangles, flags);
    for (auto _ : state) {
        kdx.clear(zf::ZBUF_DEPTH, 0, 0);
        for (size_t i = 0; i < triangles.size(); ++i) {
            kdx.fill(records.At(i));
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(triangles.size()));
}

// ---- llvmpipe through OSMesa ------------------------------------------------------------

struct Mesa {
    OSMesaContext context = nullptr;
    std::vector<uint8_t> pixels = std::vector<uint8_t>(size_t{kWidth} * kHeight * 4);
    bool Ready() const { return context != nullptr; }
};

Mesa& OpenMesa() {
    static Mesa mesa = [] {
        Mesa m;
        m.context = OSMesaCreateContextExt(OSMESA_RGBA, 16, 0, 0, nullptr);
        if (m.context == nullptr ||
            !OSMesaMakeCurrent(m.context, m.pixels.data(), GL_UNSIGNED_BYTE, kWidth, kHeight)) {
            std::fprintf(stderr, "OSMesa did not start\n");
            m.context = nullptr;
            return m;
        }
        std::fprintf(stderr, "peer: %s, %s\n",
                     reinterpret_cast<const char*>(glGetString(GL_RENDERER)),
                     reinterpret_cast<const char*>(glGetString(GL_VERSION)));
        glViewport(0, 0, kWidth, kHeight);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glClearDepth(1.0);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_COLOR_ARRAY);
        return m;
    }();
    return mesa;
}

// The same triangles in normalised device coordinates: nearer (larger) kdx
// depths become smaller GL depths; shades become grey levels.
struct GlArrays {
    std::vector<float> positions;
    std::vector<uint8_t> colours;
};

GlArrays MakeArrays(const std::vector<Triangle>& triangles) {
    GlArrays a;
    for (const Triangle& t : triangles) {
        for (const zf::ZfVertex& v : t) {
            a.positions.push_back(2.0F * v.x / kWidth - 1.0F);
            a.positions.push_back(1.0F - 2.0F * v.y / kHeight);
            a.positions.push_back(1.0F - v.z / 16384.0F);
            const auto level = static_cast<uint8_t>(v.shade >> 6);
            a.colours.insert(a.colours.end(), {level, level, level, 255});
        }
    }
    return a;
}

void MesaTriangles(benchmark::State& state, const std::vector<Triangle>& triangles, bool shaded) {
    Mesa& mesa = OpenMesa();
    if (!mesa.Ready()) {
        state.SkipWithError("OSMesa is not ready");
        return;
    }
    const GlArrays arrays = MakeArrays(triangles);
    glShadeModel(shaded ? GL_SMOOTH : GL_FLAT);
    glVertexPointer(3, GL_FLOAT, 0, arrays.positions.data());
    glColorPointer(4, GL_UNSIGNED_BYTE, 0, arrays.colours.data());
    for (auto _ : state) {
        glClear(GL_DEPTH_BUFFER_BIT);
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(triangles.size() * 3));
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(triangles.size()));
}

// ---- The whole host path: LEV3_ZF through the adapter, thunk and server --------------------

void HostPathTriangles(benchmark::State& state) {
    static kdx::bench::BenchHost host(kWidth - 1, kHeight - 1, true);
    if (!host.Ready()) {
        state.SkipWithError("the host path is not ready");
        return;
    }
    namespace st = kdx::stream;
    const auto lev3 = host.Entry<void (*)(void*)>("LEV3_ZF");
    namespace blk = kdx::tavow2w;
    auto call = [&](int16_t op, const std::vector<uint8_t>& data) {
        std::array<uint8_t, blk::kMaxBlockSize> block{};
        st::WriteI16(block.data(), blk::kLev3Word, op);
        st::WriteU32(block.data(), blk::kLev3ZfByteCount, static_cast<uint32_t>(data.size()));
        const uint8_t* address = data.empty() ? nullptr : data.data();
        std::memcpy(block.data() + blk::kLev3ZfDataPointer, &address, sizeof address);
        lev3(block.data());
        return st::ReadI32(block.data(), blk::kLev3Value);
    };
    std::vector<uint8_t> region(8);
    st::WriteI16(region.data(), 4, kWidth - 1);
    st::WriteI16(region.data(), 6, kHeight);
    if (call(st::kZopOpen, {}) != 0 || call(st::kZopOpenZbuffer, region) != 0) {
        state.SkipWithError("the level-3 region did not open");
        return;
    }
    std::vector<std::vector<uint8_t>> fills;
    for (const Triangle& t : Small()) {
        std::vector<uint8_t> data(st::kZfDataVertices + 3 * st::kZfVertexSize);
        st::WriteU32(data.data(), st::kZfDataCount, 3);
        st::WriteU32(data.data(), st::kZfDataFlags, kShadedFlags);
        for (size_t k = 0; k < 3; ++k) {
            const size_t at = st::kZfDataVertices + k * st::kZfVertexSize;
            st::WriteI16(data.data(), at, t[k].x);
            st::WriteI16(data.data(), at + 2, t[k].y);
            st::WriteI16(data.data(), at + 4, t[k].z);
            st::WriteI16(data.data(), at + 6, t[k].shade);
        }
        fills.push_back(std::move(data));
    }
    for (auto _ : state) {
        call(st::kZopClearDepth, {});
        for (const auto& data : fills) {
            call(st::kZopFill, data);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(fills.size()));
    call(st::kZopCloseZbuffer, {});
    call(st::kZopClose, {});
}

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
