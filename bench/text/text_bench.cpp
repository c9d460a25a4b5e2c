// Text speed in characters per second: LIB_TextOut of 80-character lines in
// the 8 x 13 font of KDX_FONT.RSC beside a plain glyph loop (bit by bit into
// the same kind of buffer) in the same run, and TXT through the whole host
// path (adapter, thunk, server, library and the copy to the window).
#include <benchmark/benchmark.h>

#include <array>
#include <string>
#include <vector>

#include "bench_host.h"
#include "kdx/host.h"
#include "kdx/kdx_lib.h"
#include "kdx/tavow2w.h"

namespace {

constexpr int kWindowWidth = 800;
constexpr int kWindowHeight = 600;
constexpr int kLineLength = 80;
constexpr int kLines = 40;
constexpr int kFont8x13 = 8;
constexpr int kCellWidth = 8;
constexpr int kCellHeight = 13;

std::string Line(int i) {
    std::string line;
    for (int k = 0; k < kLineLength; ++k) {
        line += static_cast<char>(' ' + (i * 7 + k * 3) % 94);
    }
    return line;
}

// A library window with the 8 x 13 font installed.
class Library {
  public:
    Library() {
        window_ = kdx_host_create_window(kWindowWidth, kWindowHeight, 0);
        lib_ = kdx_host_load_module("kdx_lib.dll");
        if (lib_ == nullptr) {
            return;
        }
        lw_ = Proc<kdx::lib::RegisterWindow>("LIB_RegisterWindow")(window_, 0x10);
        textOut_ = Proc<kdx::lib::TextOut>("LIB_TextOut");
        if (lw_ != nullptr) {
            Proc<kdx::lib::SetFontFile>("LIB_SetFontFile")(lw_, nullptr);
            loaded_ = Proc<kdx::lib::LoadinstFont>("LIB_LoadinstFont")(lw_, kFont8x13) == kFont8x13;
            Proc<kdx::lib::SetColors>("LIB_SetColors")(lw_, 1, 0);
        }
    }
    ~Library() {
        if (lw_ != nullptr) {
            Proc<kdx::lib::UnregisterWindow>("LIB_UnregisterWindow")(lw_);
        }
        if (lib_ != nullptr) {
            kdx_host_free_module(lib_);
        }
        kdx_host_destroy_window(window_);
    }
    template <typename F>
    F Proc(const char* name) const {
        return reinterpret_cast<F>(kdx_host_get_proc(lib_, name));
    }
    bool Ready() const { return loaded_; }
    LibWindow* Window() const { return lw_; }
    kdx::lib::TextOut TextOut() const { return textOut_; }

  private:
    uint16_t window_ = 0;
    void* lib_ = nullptr;
    LibWindow* lw_ = nullptr;
    kdx::lib::TextOut textOut_ = nullptr;
    bool loaded_ = false;
};

Library& TheLibrary() {
    static Library library;
    return library;
}

void BM_LibTextOut(benchmark::State& state) {
    Library& lib = TheLibrary();
    if (!lib.Ready()) {
        state.SkipWithError("the library or KDX_FONT.RSC font 8 is missing");
        return;
    }
    std::vector<std::string> lines;
    for (int i = 0; i < kLines; ++i) {
        lines.push_back(Line(i));
    }
    const auto textOut = lib.TextOut();
    LibWindow* w = lib.Window();
    for (auto _ : state) {
        for (int i = 0; i < kLines; ++i) {
            benchmark::DoNotOptimize(textOut(w, 0, i * kCellHeight, lines[i].c_str()));
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kLines * kLineLength);
}
BENCHMARK(BM_LibTextOut);

// The reference: the same amount of 8 x 13 glyph cells written bit by bit,
// foreground for a set bit and background for a clear one, by a plain loop
// over a frame buffer of the same size.
void BM_ReferenceGlyphLoop(benchmark::State& state) {
    std::vector<uint8_t> glyphs(256 * kCellHeight);
    for (size_t i = 0; i < glyphs.size(); ++i) {
        glyphs[i] = static_cast<uint8_t>(i * 37 + 11);
    }
    std::vector<uint8_t> frame(static_cast<size_t>(kWindowWidth) * kWindowHeight);
    std::vector<std::string> lines;
    for (int i = 0; i < kLines; ++i) {
        lines.push_back(Line(i));
    }
    const uint8_t fore = 1;
    const uint8_t back = 0;
    for (auto _ : state) {
        for (int i = 0; i < kLines; ++i) {
            int x = 0;
            for (unsigned char c : lines[static_cast<size_t>(i)]) {
                const uint8_t* g = glyphs.data() + c * kCellHeight;
                for (int row = 0; row < kCellHeight; ++row) {
                    uint8_t* to = frame.data() + (i * kCellHeight + row) * kWindowWidth + x;
                    for (int bit = 0; bit < kCellWidth; ++bit) {
                        to[bit] = ((g[row] >> (7 - bit)) & 1) != 0 ? fore : back;
                    }
                }
                x += kCellWidth;
            }
        }
        benchmark::DoNotOptimize(frame.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kLines * kLineLength);
}
BENCHMARK(BM_ReferenceGlyphLoop);

// TXT through the whole path: 40 lines of 80 characters a batch in the
// default 8 x 16 font, each batch handed over and its changed area copied.
class Host : public kdx::bench::BenchHost {
  public:
    Host() : BenchHost(kWindowWidth, kWindowHeight, true) {}
    void Flush() const {
        int16_t r = 0, g = 0, b = 0;
        Entry<decltype(&QPALRGB)>("QPALRGB")(0, &r, &g, &b);
    }
};

void BM_HostTxt(benchmark::State& state) {
    static Host host;
    if (!host.Ready()) {
        state.SkipWithError("the host path is not built");
        return;
    }
    std::vector<std::vector<uint8_t>> strings;
    for (int i = 0; i < kLines; ++i) {
        const std::string line = Line(i);
        std::vector<uint8_t> s{static_cast<uint8_t>(line.size())};
        s.insert(s.end(), line.begin(), line.end());
        strings.push_back(s);
    }
    const auto txt = host.Entry<decltype(&TXT)>("TXT");
    for (auto _ : state) {
        for (int i = 0; i < kLines; ++i) {
            txt(0, static_cast<int16_t>(kWindowHeight - 14 * i), strings[i].data(), 1, 0, 1, 0);
        }
        host.Flush();
    }
    state.SetItemsProcessed(state.iterations() * kLines * kLineLength);
}
BENCHMARK(BM_HostTxt);

}  // namespace

BENCHMARK_MAIN();
