// Speed of the drawing primitives, each beside a plain reference routine
// doing the same work in the same run.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "lib_private.h"

extern "C" {
// Declared by hand with C linkage, so the linker matches these by name alone: a parameter list
// that drifts from the library's definition still links and then passes wrong arguments. Keep them
// in step with the library.
void LIB_ClearFrameBuffer(LibWindow*, int32_t);
void LIB_DrawHline(LibWindow*, int32_t, int32_t, int32_t);
void LIB_DrawVline(LibWindow*, int32_t, int32_t, int32_t);
void LIB_DrawLine(LibWindow*, int32_t, int32_t, int32_t, int32_t);
void LIB_FillRect(LibWindow*, int32_t, int32_t, int32_t, int32_t);
LibWindow* LIB_SetPpop(LibWindow*, int32_t);
LibWindow* LIB_SetFcolor(LibWindow*, int32_t);
void LIB_Host2GspXY(LibWindow*, const void*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                    int32_t, int32_t, int32_t, int32_t, int32_t);
}

namespace kdx::drawlib {
namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// A registered window over a plain 1920 x 1080 buffer.
class BenchFrame {
  public:
    // The buffer is sized once and never resized, which keeps the frame buffer pointer in the
    // window and the pointers in the row table valid for the life of the object.
    BenchFrame() : pixels_(static_cast<size_t>(kWidth) * kHeight), w_(new LibWindow{}) {
        SurfaceInfo info{};
        info.width = kWidth;
        info.height = kHeight;
        // The stride equals the width, so rows follow each other without padding and the whole
        // image is one run of 1920 * 1080 bytes, as the single memset in BM_ReferenceMemset relies
        // on.
        info.stride = kWidth;
        info.bitsPerPixel = 8;
        info.screenBitsPerPixel = 8;
        info.frameBuffer = pixels_.data();
        ApplyGeometry(*w_, info);
        w_->windowing = 1;
        LinkWindow(w_.get());
        // The reference loops write the same 0x5A as a literal; change both together or the two
        // sides no longer store the same pixels.
        LIB_SetFcolor(w_.get(), 0x5A);
        for (int y = 0; y < kHeight; ++y) {
            rows_[static_cast<size_t>(y)] = pixels_.data() + static_cast<size_t>(y) * kWidth;
        }
    }
    // Unlinking runs in the destructor body, before the members are destroyed, so the window
    // leaves the library's list while its memory still exists.
    ~BenchFrame() { UnlinkWindow(w_.get()); }
    LibWindow* w() const { return w_.get(); }
    uint8_t* Pixels() { return pixels_.data(); }
    uint8_t* Row(int y) const { return rows_[static_cast<size_t>(y)]; }

  private:
    std::vector<uint8_t> pixels_;
    std::unique_ptr<LibWindow> w_;
    std::array<uint8_t*, kHeight> rows_{};
};

struct Line {
    int x1, y1, x2, y2;
};

// 10 000 lines of 100 pixels in every direction, inside the buffer.
std::vector<Line> RandomLines() {
    // The fixed seed gives the library and the reference benchmark the same list of lines within
    // one build.
    std::mt19937 rng(42);
    // The margin of 100 keeps both ends inside the buffer, since neither end moves more than 99
    // from the start: x1 is at most 1819, so x2 is at most 1918, and y2 likewise stays within 1 to
    // 1078. PlainLine does no clipping and depends on this.
    std::uniform_int_distribution<int> x(100, kWidth - 101);
    std::uniform_int_distribution<int> y(100, kHeight - 101);
    std::uniform_int_distribution<int> minor(-99, 99);
    std::vector<Line> lines;
    for (int i = 0; i < 10000; ++i) {
        const int x1 = x(rng), y1 = y(rng);
        const int m = minor(rng);
        const int sign = (rng() & 1) != 0 ? 1 : -1;
        // One axis always moves by exactly 99, which makes 100 pixels with both ends counted; the
        // other moves by -99 to 99, so slopes up to the exact diagonal occur.
        lines.push_back((rng() & 1) != 0 ? Line{x1, y1, x1 + sign * 99, y1 + m}
                                         : Line{x1, y1, x1 + m, y1 + sign * 99});
    }
    return lines;
}

// The plain reference: the same stepping, one byte store per pixel through
// the row table.
template <bool kXor>
void PlainLine(const BenchFrame& f, const Line& l, uint8_t c) {
    const int dx = std::abs(l.x2 - l.x1), dy = std::abs(l.y2 - l.y1);
    const int sx = l.x2 < l.x1 ? -1 : 1, sy = l.y2 < l.y1 ? -1 : 1;
    // A tie counts as y-major. On an exact diagonal the error term is never negative at the test,
    // so both coordinates move at every pixel.
    const bool xMajor = dx > dy;
    const int major = xMajor ? dx : dy, minor = xMajor ? dy : dx;
    // The error term decides when the minor axis steps, in integers only. From (0,0) to (4,2),
    // major is 4, minor is 2 and e starts at 0; the pixels drawn are (0,0), (1,1), (2,1), (3,2)
    // and (4,2).
    int x = l.x1, y = l.y1, e = 2 * minor - major;
    // The bound is inclusive so the end point is drawn too; a line of zero length still draws its
    // single pixel.
    for (int i = 0; i <= major; ++i) {
        uint8_t& p = f.Row(y)[x];
        p = kXor ? static_cast<uint8_t>(p ^ c) : c;
        if (e >= 0) {
            (xMajor ? y : x) += xMajor ? sy : sx;
            e -= 2 * major;
        }
        (xMajor ? x : y) += xMajor ? sx : sy;
        e += 2 * minor;
    }
}

void BM_ClearFrameBuffer(benchmark::State& state) {
    BenchFrame f;
    for (auto _ : state) {
        LIB_ClearFrameBuffer(f.w(), static_cast<int32_t>(state.iterations()));
        // Makes the compiler assume that memory is read here, so stores to the buffer cannot be
        // dropped as unused.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_ClearFrameBuffer);

void BM_ReferenceMemset(benchmark::State& state) {
    BenchFrame f;
    for (auto _ : state) {
        std::memset(f.Pixels(), static_cast<int>(state.iterations() & 0xFF),
                    static_cast<size_t>(kWidth) * kHeight);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_ReferenceMemset);

void BM_FillRectWholeBuffer(benchmark::State& state) {
    BenchFrame f;
    for (auto _ : state) {
        // One call covers the same bytes that BM_SpanFillWholeBuffer fills with 1080 separate
        // spans, so the gap between the two shows the cost per call.
        LIB_FillRect(f.w(), kWidth, kHeight, 0, 0);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_FillRectWholeBuffer);

void BM_SpanFillWholeBuffer(benchmark::State& state) {
    BenchFrame f;
    for (auto _ : state) {
        for (int y = 0; y < kHeight; ++y) {
            LIB_DrawHline(f.w(), 0, y, kWidth);
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_SpanFillWholeBuffer);

// The drawing mode is set on the window before the timed loop. Items are pixels here, 100 per
// call, unlike the line benchmarks, which count whole lines.
template <bool kXor>
void BM_DrawHline100(benchmark::State& state) {
    BenchFrame f;
    LIB_SetPpop(f.w(), kXor ? PPOP_XOR : PPOP_REPLACE);
    int y = 0;
    for (auto _ : state) {
        LIB_DrawHline(f.w(), 17, y, 100);
        // Moves down a row each time and wraps from 1079 to 0, so the span stays in the buffer and
        // the calls do not keep hitting one row.
        y = y == kHeight - 1 ? 0 : y + 1;
    }
    state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_DrawHline100<false>);
BENCHMARK(BM_DrawHline100<true>);

// The mode is a template constant, so the choice inside the loop is settled at compile time and
// costs nothing per pixel.
template <bool kXor>
void BM_ReferenceHline100(benchmark::State& state) {
    BenchFrame f;
    int y = 0;
    for (auto _ : state) {
        uint8_t* p = f.Row(y) + 17;
        for (int i = 0; i < 100; ++i) {
            p[i] = kXor ? static_cast<uint8_t>(p[i] ^ 0x5A) : 0x5A;
        }
        benchmark::ClobberMemory();
        y = y == kHeight - 1 ? 0 : y + 1;
    }
    state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_ReferenceHline100<false>);
BENCHMARK(BM_ReferenceHline100<true>);

template <bool kXor>
void BM_DrawVline100(benchmark::State& state) {
    BenchFrame f;
    LIB_SetPpop(f.w(), kXor ? PPOP_XOR : PPOP_REPLACE);
    int x = 0;
    for (auto _ : state) {
        LIB_DrawVline(f.w(), x, 17, 100);
        x = x == kWidth - 1 ? 0 : x + 1;
    }
    state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_DrawVline100<false>);
BENCHMARK(BM_DrawVline100<true>);

template <bool kXor>
void BM_ReferenceVline100(benchmark::State& state) {
    BenchFrame f;
    int x = 0;
    for (auto _ : state) {
        for (int i = 0; i < 100; ++i) {
            // Looks up the row table for every pixel, since neighbours in a column lie a full
            // stride of 1920 bytes apart.
            uint8_t& p = f.Row(17 + i)[x];
            p = kXor ? static_cast<uint8_t>(p ^ 0x5A) : 0x5A;
        }
        benchmark::ClobberMemory();
        x = x == kWidth - 1 ? 0 : x + 1;
    }
    state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_ReferenceVline100<false>);
BENCHMARK(BM_ReferenceVline100<true>);

template <bool kXor>
void BM_DrawLine10000(benchmark::State& state) {
    BenchFrame f;
    LIB_SetPpop(f.w(), kXor ? PPOP_XOR : PPOP_REPLACE);
    const std::vector<Line> lines = RandomLines();
    for (auto _ : state) {
        for (const Line& l : lines) {
            LIB_DrawLine(f.w(), l.x1, l.y1, l.x2, l.y2);
        }
        benchmark::ClobberMemory();
    }
    // Counts lines, 10 000 per iteration, so these rates compare with BM_ReferenceLine10000 but
    // not with the pixel rates of the spans.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(lines.size()));
}
BENCHMARK(BM_DrawLine10000<false>)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawLine10000<true>)->Unit(benchmark::kMicrosecond);

template <bool kXor>
void BM_ReferenceLine10000(benchmark::State& state) {
    BenchFrame f;
    const std::vector<Line> lines = RandomLines();
    for (auto _ : state) {
        for (const Line& l : lines) {
            PlainLine<kXor>(f, l, 0x5A);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(lines.size()));
}
BENCHMARK(BM_ReferenceLine10000<false>)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReferenceLine10000<true>)->Unit(benchmark::kMicrosecond);

void BM_Host2GspXYTranslated(benchmark::State& state) {
    BenchFrame f;
    PaletteMap map{};
    for (int i = 0; i < 256; ++i) {
        // A reversing table, 0 to 255 and 255 to 0, so a translated block differs from its source.
        map.table[static_cast<size_t>(i)] = 255 - i;
    }
    f.w()->paletteMap = &map;
    std::vector<uint8_t> host(640 * 480);
    for (size_t i = 0; i < host.size(); ++i) {
        // 31 is odd, so any 256 consecutive pixels hold all 256 values and every table entry gets
        // used; pixel 9, for example, holds 279 mod 256 = 23.
        host[i] = static_cast<uint8_t>(i * 31);
    }
    for (auto _ : state) {
        LIB_Host2GspXY(f.w(), host.data(), 640, 0, 0, 0, 0, 100, 100, 640, 480, 8, kHostTranslate);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * 640 * 480);
    // The map is a local declared after the frame and so dies first; clearing the pointer keeps
    // the window from holding a dangling one while the frame is torn down.
    f.w()->paletteMap = nullptr;
}
BENCHMARK(BM_Host2GspXYTranslated);

void BM_ReferenceMemcpyBlock(benchmark::State& state) {
    BenchFrame f;
    std::vector<uint8_t> host(640 * 480, 3);
    for (auto _ : state) {
        for (int y = 0; y < 480; ++y) {
            // Copies a block of the same size row by row without any table lookup, so it gives a
            // plain copy speed to hold the translated transfer against.
            std::memcpy(f.Row(100 + y) + 100, host.data() + static_cast<size_t>(y) * 640, 640);
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * 640 * 480);
}
BENCHMARK(BM_ReferenceMemcpyBlock);

}  // namespace
}  // namespace kdx::drawlib

BENCHMARK_MAIN();
