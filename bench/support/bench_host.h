// A host for benchmarks of the whole path: a drawing window, the host module
// SWDEVICE with its _GDIINFO block, the adapter loaded and an instance open.
#pragma once

#include <array>
#include <cstdint>

#include "kdx/host.h"
#include "kdx/tavow2w.h"

namespace kdx::bench {

class BenchHost {
  public:
    // endLogo: send a pick identifier at once, so the start-up logo is not
    // drawn over the first batches.
    BenchHost(int width, int height, bool endLogo) {
        window_ = kdx_host_create_window(width, height, 0);
        gdiInfo_[2] = static_cast<uint8_t>(window_);
        gdiInfo_[3] = static_cast<uint8_t>(window_ >> 8);
        kdx_host_export("SWDEVICE", "_GDIINFO", gdiInfo_.data());
        adapter_ = kdx_host_load_module("tavow2w.dll");
        if (adapter_ == nullptr) {
            return;
        }
        int16_t status = -1;
        char text[2] = {};
        Entry<decltype(&GINIT)>("GINIT")(0, 0, 0, 0, 0, &status, text);
        ready_ = status == 0;
        if (ready_) {
            SetPalette();
        }
        if (endLogo) {
            std::array<uint8_t, 8> pick{};
            Entry<decltype(&DL_SET_PICKID)>("DL_SET_PICKID")(pick.data());
        }
    }
    ~BenchHost() {
        if (adapter_ != nullptr) {
            Entry<decltype(&GCLOSE)>("GCLOSE")();
            kdx_host_free_module(adapter_);
        }
        kdx_host_destroy_window(window_);
    }
    BenchHost(const BenchHost&) = delete;
    BenchHost& operator=(const BenchHost&) = delete;

    template <typename Fn>
    Fn Entry(const char* name) const {
        return reinterpret_cast<Fn>(kdx_host_get_proc(adapter_, name));
    }
    bool Ready() const { return ready_; }
    uint16_t Window() const { return window_; }

  private:
    // A host at work has set its palette: 256 colours, realised. On a palette
    // screen the frame buffer then holds system-palette indices and the copy
    // to the window keeps them.
    void SetPalette() const {
        const auto set = Entry<decltype(&SPALRGB)>("SPALRGB");
        for (int i = 0; i < kPaletteEntries; ++i) {
            // a 6 x 6 x 6 colour cube, then a grey ramp
            const bool cube = i < kCubeColours;
            const int r = cube ? i / 36 * 51 : (i - kCubeColours) * 6;
            const int g = cube ? i / 6 % 6 * 51 : r;
            const int b = cube ? i % 6 * 51 : r;
            set(static_cast<int16_t>(i), static_cast<int16_t>(r), static_cast<int16_t>(g),
                static_cast<int16_t>(b));
        }
        Entry<decltype(&REALIZEPAL)>("REALIZEPAL")();
    }

    static constexpr int kPaletteEntries = 256;
    static constexpr int kCubeColours = 216;
    uint16_t window_ = 0;
    void* adapter_ = nullptr;
    bool ready_ = false;
    std::array<uint8_t, 8> gdiInfo_{};
};

}  // namespace kdx::bench
