// The scene of the depth-tested triangle benchmarks, shared by zfill_bench
// and the peer suite: random triangles of about 100 and 1000 pixels over a
// 1024 x 768 frame, drawn through kdx_zf.so (KZF_Z_FillPolygon, one call per
// triangle), through Mesa's off-screen interface (one vertex array, one draw
// call and one glFinish per frame; the Gallium driver is chosen by
// GALLIUM_DRIVER and LP_NUM_THREADS before the first context exists), and as
// LEV3_ZF records through the whole host path. Rates are triangles per second
// of real time.
#pragma once

#include <GL/gl.h>
#include <GL/osmesa.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <numbers>
#include <random>
#include <vector>

#include "bench_host.h"
#include "kdx/command_stream.h"
#include "kdx/host.h"
#include "kdx/kdx_lib.h"
#include "kdx/kdx_zf.h"
#include "kdx/tavow2w.h"

namespace kdx::bench::triangles {

namespace zf = kdx::zf;

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr int kTriangles = 4096;
constexpr uint32_t kShadedFlags = zf::ZP_FILL | zf::ZP_CONVEX | zf::ZP_GOURAUD;
// The flat colour, 7, travels inside the flag word; MakeRecords takes it out again with
// FlatColour.
constexpr uint32_t kFlatFlags = zf::ZP_FILL | zf::ZP_CONVEX | (7u << zf::ZP_FLAT_COLOUR_SHIFT);

using Triangle = std::array<zf::ZfVertex, 3>;

// Random triangles of about `area` pixels: equilateral, turned at random,
// with random depths and shades, over the whole frame.
inline std::vector<Triangle> MakeTriangles(double area, uint32_t seed) {
    std::mt19937 rng(seed);
    // An equilateral triangle with circumradius r has the area 0.75 * sqrt(3) * r * r. For 100
    // pixels r is about 8.77, for 1000 about 27.7.
    const double radius = std::sqrt(area / (0.75 * std::sqrt(3.0)));
    // Truncating the radius and adding 2 keeps each rounded corner inside the frame. For 100
    // pixels the margin is 10, so centres start at 10 and corners reach no lower than 1.
    const int margin = static_cast<int>(radius) + 2;
    std::uniform_int_distribution<int> cx(margin, kWidth - 1 - margin);
    std::uniform_int_distribution<int> cy(margin, kHeight - 1 - margin);
    std::uniform_real_distribution<double> turn(0, 2 * std::numbers::pi);
    std::uniform_int_distribution<int> depth(1000, 30000);
    // Shades carry six fraction bits: the top value 16320 is level 255. Depths and shades both fit
    // in int16_t.
    std::uniform_int_distribution<int> shade(0, 255 * 64);
    std::vector<Triangle> out(kTriangles);
    for (Triangle& t : out) {
        const int x = cx(rng);
        const int y = cy(rng);
        const double a = turn(rng);
        for (int k = 0; k < 3; ++k) {
            const double angle = a + k * 2 * std::numbers::pi / 3;
            // A braced list is evaluated left to right, so the depth is drawn before the shade and
            // the sequence of random numbers stays fixed for a seed.
            t[static_cast<size_t>(k)] = {
                static_cast<int16_t>(std::lround(x + radius * std::cos(angle))),
                static_cast<int16_t>(std::lround(y + radius * std::sin(angle))),
                static_cast<int16_t>(depth(rng)), static_cast<int16_t>(shade(rng))};
        }
    }
    return out;
}

// Built on first use with a fixed seed, so every system compared gets the same triangles; the
// reference stays valid until the process ends.
inline const std::vector<Triangle>& Small() {
    static const std::vector<Triangle> t = MakeTriangles(100, 1);
    return t;
}
inline const std::vector<Triangle>& Large() {
    static const std::vector<Triangle> t = MakeTriangles(1000, 2);
    return t;
}

// ---- kdx: the module through the platform loader -----------------------------------------

struct Kdx {
    LibWindow* window = nullptr;
    zf::OpenZBufferProc openZBuffer = nullptr;
    zf::ClearProc clear = nullptr;
    zf::FillPolygonProc fill = nullptr;
    // OpenKdx clears fill when the depth region does not open, so this test covers that failure as
    // well as a missing export or window.
    bool Ready() const { return fill != nullptr && window != nullptr; }
};

template <typename Proc>
Proc Entry(void* module, const char* name) {
    return reinterpret_cast<Proc>(kdx_host_get_proc(module, name));
}

inline Kdx& OpenKdx() {
    // The initialiser runs once, and a failure is kept: later benchmarks see Ready() false without
    // another attempt. The modules stay loaded because the returned function pointers lead into
    // them.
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
        // The null test comes first so that a missing export is not called. The corners are
        // inclusive: 0 to 1023 and 0 to 767.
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
    // One header and room for exactly three vertices. A polygon with more corners would run into
    // the next record.
    size_t stride = sizeof(zf::ZfPolygon) + 3 * sizeof(zf::ZfVertex);
    zf::ZfPolygon* At(size_t i) {
        return reinterpret_cast<zf::ZfPolygon*>(bytes.data() + i * stride);
    }
};

inline Records MakeRecords(const std::vector<Triangle>& triangles, uint32_t flags) {
    Records r;
    // Sized in full before any record is constructed, because growing later would move the bytes
    // under the polygons.
    r.bytes.resize(triangles.size() * r.stride);
    for (size_t i = 0; i < triangles.size(); ++i) {
        auto* p = new (r.bytes.data() + i * r.stride)
            zf::ZfPolygon{3, flags, zf::kEveryEdge, static_cast<int32_t>(zf::FlatColour(flags))};
        std::copy(triangles[i].begin(), triangles[i].end(), zf::PolygonVertices(p));
    }
    return r;
}

inline void KdxTriangles(benchmark::State& state, const std::vector<Triangle>& triangles,
                         uint32_t flags) {
    Kdx& kdx = OpenKdx();
    if (!kdx.Ready()) {
        state.SkipWithError("kdx_zf.dll is not ready");
        return;
    }
    Records records = MakeRecords(triangles, flags);
    for (auto _ : state) {
        // Without this clear, the second and later iterations would test each triangle against
        // depths left by the one before, and the work would change. Only the depth is cleared.
        kdx.clear(zf::ZBUF_DEPTH, 0, 0);
        for (size_t i = 0; i < triangles.size(); ++i) {
            kdx.fill(records.At(i));
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(triangles.size()));
}

// ---- Mesa through OSMesa ------------------------------------------------------------------

struct Mesa {
    OSMesaContext context = nullptr;
    // OSMesa keeps the address of this storage as its render target. Moving a vector hands over
    // its heap block, so the address survives the return from the initialiser in OpenMesa; an
    // array held inside the struct would not allow that. It must not be resized while the context
    // is current.
    std::vector<uint8_t> pixels = std::vector<uint8_t>(size_t{kWidth} * kHeight * 4);
    bool Ready() const { return context != nullptr; }
};

inline Mesa& OpenMesa() {
    static Mesa mesa = [] {
        Mesa m;
        // RGBA colour with a 16-bit depth buffer, no stencil or accumulation buffer, and no
        // context to share with.
        m.context = OSMesaCreateContextExt(OSMESA_RGBA, 16, 0, 0, nullptr);
        if (m.context == nullptr ||
            !OSMesaMakeCurrent(m.context, m.pixels.data(), GL_UNSIGNED_BYTE, kWidth, kHeight)) {
            std::fprintf(stderr, "OSMesa did not start\n");
            // Ready() looks only at the context, so a context that could not be made current is
            // reported as absent.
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

inline GlArrays MakeArrays(const std::vector<Triangle>& triangles) {
    GlArrays a;
    for (const Triangle& t : triangles) {
        for (const zf::ZfVertex& v : t) {
            // Maps pixels to -1..1: x = 0 gives -1 and x = 512 gives 0. The y line also flips the
            // axis, since row 0 is the top of the frame and +1 is the top in GL.
            a.positions.push_back(2.0F * v.x / kWidth - 1.0F);
            a.positions.push_back(1.0F - 2.0F * v.y / kHeight);
            // Depth 1000 becomes about 0.94 and 30000 about -0.83, so the whole range used by
            // MakeTriangles stays within the clip volume.
            a.positions.push_back(1.0F - v.z / 16384.0F);
            const auto level = static_cast<uint8_t>(v.shade >> 6);
            a.colours.insert(a.colours.end(), {level, level, level, 255});
        }
    }
    return a;
}

inline void MesaTriangles(benchmark::State& state, const std::vector<Triangle>& triangles,
                          bool shaded) {
    // Must come before any other GL call here, since it makes the context current.
    Mesa& mesa = OpenMesa();
    if (!mesa.Ready()) {
        state.SkipWithError("OSMesa is not ready");
        return;
    }
    // glVertexPointer and glColorPointer store only addresses, and glDrawArrays reads through
    // them, so the arrays must live until the loop ends.
    const GlArrays arrays = MakeArrays(triangles);
    glShadeModel(shaded ? GL_SMOOTH : GL_FLAT);
    glVertexPointer(3, GL_FLOAT, 0, arrays.positions.data());
    glColorPointer(4, GL_UNSIGNED_BYTE, 0, arrays.colours.data());
    for (auto _ : state) {
        glClear(GL_DEPTH_BUFFER_BIT);
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(triangles.size() * 3));
        // Waits until the frame is drawn; otherwise the loop could time only the queueing of work.
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(triangles.size()));
}

// ---- The whole host path: LEV3_ZF through the adapter, thunk and server --------------------

inline void HostPathTriangles(benchmark::State& state) {
    static kdx::bench::BenchHost host(kWidth - 1, kHeight - 1, true);
    if (!host.Ready()) {
        state.SkipWithError("the host path is not ready");
        return;
    }
    namespace st = kdx::stream;
    const auto lev3 = host.Entry<void (*)(void*)>("LEV3_ZF");
    namespace blk = kdx::tavow2w;
    // Sends one level-3 operation: a zeroed block receives the operation word, the byte count and
    // the address of the data, and the result is read back from the same block after the call. The
    // address is copied with memcpy, so its offset needs no pointer alignment. Empty data sends a
    // null address and a count of 0.
    auto call = [&](int16_t op, const std::vector<uint8_t>& data) {
        std::array<uint8_t, blk::kMaxBlockSize> block{};
        st::WriteI16(block.data(), blk::kLev3Word, op);
        st::WriteU32(block.data(), blk::kLev3ZfByteCount, static_cast<uint32_t>(data.size()));
        const uint8_t* address = data.empty() ? nullptr : data.data();
        std::memcpy(block.data() + blk::kLev3ZfDataPointer, &address, sizeof address);
        lev3(block.data());
        return st::ReadI32(block.data(), blk::kLev3Value);
    };
    // Four 16-bit words; the first two stay zero from the vector's fill.
    std::vector<uint8_t> region(8);
    st::WriteI16(region.data(), 4, kWidth - 1);
    st::WriteI16(region.data(), 6, kHeight);
    // Zero means success. The level must open before its depth region, and the second call is not
    // made if the first fails.
    if (call(st::kZopOpen, {}) != 0 || call(st::kZopOpenZbuffer, region) != 0) {
        state.SkipWithError("the level-3 region did not open");
        return;
    }
    std::vector<std::vector<uint8_t>> fills;
    for (const Triangle& t : Small()) {
        // The payloads are built before the timed loop. Each has a head with the vertex count and
        // flags, then three vertices of four 16-bit words: x, y, z and shade.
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
    // Closed in the reverse order of opening. The host is static and the library may call this
    // function several times while it settles the iteration count, so each call must leave the
    // region closed for the next to open.
    call(st::kZopCloseZbuffer, {});
    call(st::kZopClose, {});
}

}  // namespace kdx::bench::triangles
