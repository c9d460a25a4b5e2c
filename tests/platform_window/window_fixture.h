// Shared set-up of the window-system tests: a screen mode per test, windows
// destroyed at the end, and pixel reading.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "kdx/host.h"
#include "kdx/win32.h"

namespace kdx::test {

using namespace win32;

// 0xRRGGBB, as kdx_host_read_window gives pixels.
constexpr uint32_t HostRgb(uint8_t r, uint8_t g, uint8_t b) {
    return (uint32_t{r} << 16) | (uint32_t{g} << 8) | b;
}
constexpr uint32_t HostRgb(COLORREF c) {
    return HostRgb(GetRValue(c), GetGValue(c), GetBValue(c));
}

constexpr LPARAM MakeLParam(int low, int high) {
    return static_cast<LPARAM>((static_cast<uint32_t>(low) & 0xFFFFu) |
                               ((static_cast<uint32_t>(high) & 0xFFFFu) << 16));
}

class WindowTest : public ::testing::Test {
  protected:
    void TearDown() override {
        for (const uint16_t w : windows_) {
            kdx_host_destroy_window(w);
        }
        windows_.clear();
    }

    void UseScreen(int width, int height, int bits) {
        ASSERT_EQ(kdx_host_set_screen(width, height, bits), 0);
    }

    uint16_t MakeWindow(int width, int height, uint32_t classStyle = 0) {
        const uint16_t w = kdx_host_create_window(width, height, classStyle);
        EXPECT_NE(w, 0);
        windows_.push_back(w);
        return w;
    }

    static std::vector<uint32_t> Read(uint16_t window) {
        int width = 0;
        int height = 0;
        EXPECT_EQ(kdx_host_window_size(window, &width, &height), 0);
        std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
        EXPECT_EQ(kdx_host_read_window(window, pixels.data(), pixels.size()), pixels.size());
        return pixels;
    }

    // Paints every pixel of the window with a pattern of its own (independent
    // of the code under test's drawing: SetPixel of plain static colours).
    static void Fill(HDC dc, int width, int height, COLORREF colour) {
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                SetPixel(dc, x, y, colour);
            }
        }
    }

    // Drains the calling thread's queue without dispatching.
    static void DrainQueue() {
        MSG msg{};
        while (PeekMessageA(&msg, 0, 0, 0, PM_REMOVE) && msg.message != WM_PAINT) {
        }
    }

  private:
    std::vector<uint16_t> windows_;
};

// The same tests on each screen depth.
class DepthTest : public WindowTest, public ::testing::WithParamInterface<int> {
  protected:
    void SetUp() override { UseScreen(640, 480, GetParam()); }
};

}  // namespace kdx::test
