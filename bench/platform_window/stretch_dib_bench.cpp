// The output path: an 8-bit 1920 x 1080 frame buffer onto a window with
// StretchDIBits, against a plain copy of the window's bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "kdx/host.h"
#include "kdx/win32.h"

namespace {

using namespace win32;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// The info block is a 40-byte BITMAPINFOHEADER followed by 256 four-byte colours, 1064 bytes in
// all. DIB rows are padded to four bytes; 1920 is a multiple of four, so kWidth * kHeight is the
// exact size of the bits. A width such as 1921 would need padding here and in the fill loop.
struct Frame {
    std::vector<uint8_t> info;
    std::vector<uint8_t> bits;
    Frame() : info(sizeof(BITMAPINFOHEADER) + 256 * 4), bits(size_t{kWidth} * kHeight) {
        BITMAPINFOHEADER h{};
        h.biSize = 40;
        h.biWidth = kWidth;
        // A negative height marks a top-down DIB: the first kWidth bytes are the top row.
        h.biHeight = -kHeight;
        h.biPlanes = 1;
        h.biBitCount = 8;
        h.biCompression = BI_RGB;
        std::memcpy(info.data(), &h, sizeof(h));
        for (int i = 0; i < 256; ++i) {
            // RGBQUAD holds blue, green, red and a reserved byte. The red ramp wraps modulo 256:
            // entry 100 gets 300 - 256 = 44.
            const RGBQUAD q{static_cast<BYTE>(i), static_cast<BYTE>(255 - i),
                            static_cast<BYTE>(i * 3), 0};
            std::memcpy(info.data() + sizeof(h) + 4 * i, &q, 4);
        }
        for (size_t i = 0; i < bits.size(); ++i) {
            // The row number is added so that the pattern shifts from row to row. The first pixel
            // of row 1 has i = 1920, so 13440 + 1 = 13441, stored as 129.
            bits[i] = static_cast<uint8_t>(i * 7 + i / kWidth);
        }
    }
    const BITMAPINFO* Info() const { return reinterpret_cast<const BITMAPINFO*>(info.data()); }
};

void StretchWholeFrame(benchmark::State& state) {
    const int bits = static_cast<int>(state.range(0));
    if (kdx_host_set_screen(kWidth, kHeight, bits) != 0) {
        state.SkipWithError("screen mode refused");
        return;
    }
    // CS_OWNDC gives the window a device context of its own that lasts as long as the window, so
    // GetDC has no matching ReleaseDC.
    const uint16_t window = kdx_host_create_window(kWidth, kHeight, CS_OWNDC);
    const HDC dc = GetDC(window);
    const Frame frame;
    for (auto _ : state) {
        benchmark::DoNotOptimize(StretchDIBits(dc, 0, 0, kWidth, kHeight, 0, 0, kWidth, kHeight,
                                               frame.bits.data(), frame.Info(), DIB_RGB_COLORS,
                                               SRCCOPY));
    }
    // Counts bytes at the window's depth, not the one byte per pixel read: 8294400 a frame at 32
    // bits, 2073600 at 8.
    state.SetBytesProcessed(state.iterations() * int64_t{kWidth} * kHeight * (bits / 8));
    kdx_host_destroy_window(window);
}
BENCHMARK(StretchWholeFrame)->Arg(32)->Arg(8)->Arg(16)->Arg(24)->Unit(benchmark::kMillisecond);

void StretchChangedRectangle(benchmark::State& state) {
    // StretchWholeFrame leaves its last depth set, so this benchmark selects 32 bits itself.
    if (kdx_host_set_screen(kWidth, kHeight, 32) != 0) {
        state.SkipWithError("screen mode refused");
        return;
    }
    const uint16_t window = kdx_host_create_window(kWidth, kHeight, CS_OWNDC);
    const HDC dc = GetDC(window);
    const Frame frame;
    // A 200 x 100 changed area, as one batch's flush copies it.
    for (auto _ : state) {
        // The source y counts the rows below the rectangle, whose last row is 499: 1080 - 1 - 499
        // = 580.
        benchmark::DoNotOptimize(StretchDIBits(dc, 300, 400, 200, 100, 300, kHeight - 1 - 499, 200,
                                               100, frame.bits.data(), frame.Info(), DIB_RGB_COLORS,
                                               SRCCOPY));
    }
    kdx_host_destroy_window(window);
}
BENCHMARK(StretchChangedRectangle)->Unit(benchmark::kMicrosecond);

// The yardstick: copying the bytes of a 32-bit window of that size.
void CopyWindowBytes(benchmark::State& state) {
    std::vector<uint8_t> from(size_t{kWidth} * kHeight * 4, 1);
    std::vector<uint8_t> to(from.size());
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        // Nothing reads the copy, so without these two calls the compiler could drop the memcpy.
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(from.size()));
}
BENCHMARK(CopyWindowBytes)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
