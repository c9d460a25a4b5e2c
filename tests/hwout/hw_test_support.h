// Shared helpers of the KDX_HW tests: the module loaded through the platform
// loader with its entries, real windows of the platform, and a reference
// picture computed from a frame buffer and a colour table.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "kdx/host.h"
#include "kdx/hw.h"

namespace hwtest {

using kdx::HwFlushRect;
using kdx::HwInfo;
using kdx::HwSurface;

// The module's entries, bound by name as its binders do.
struct HwEntries {
    kdx::HwGetVersionInfoProc getVersionInfo = nullptr;
    kdx::HwOpenProc open = nullptr;
    kdx::HwCloseProc close = nullptr;
    kdx::HwCheckWinSizeProc checkWinSize = nullptr;
    kdx::HwStartDrawProc startDraw = nullptr;
    kdx::HwEndDrawProc endDraw = nullptr;
    kdx::HwFlushProc flush = nullptr;
    kdx::HwInfoProc info = nullptr;
    kdx::HwSetPaletProc setPalet = nullptr;
    kdx::HwGetPaletProc getPalet = nullptr;
    kdx::HwGetHandleProc getHandle = nullptr;
    kdx::HwScreen2BufferProc screen2Buffer = nullptr;
    kdx::HwGetExtendetErrorcodeProc errorCode = nullptr;
};

// kdx_hw.dll, loaded for the lifetime of the object (process attach on the
// first load, detach on the last release).
class LoadedHw {
  public:
    LoadedHw() { Load(); }
    ~LoadedHw() { Release(); }
    LoadedHw(const LoadedHw&) = delete;
    LoadedHw& operator=(const LoadedHw&) = delete;

    void Load();
    void Release();
    bool Loaded() const { return module_ != nullptr; }
    const HwEntries& Entries() const { return entries_; }

  private:
    void* module_ = nullptr;
    HwEntries entries_;
};

// A shown window of the platform, destroyed with the object.
class TestWindow {
  public:
    TestWindow(int clientWidth, int clientHeight, uint32_t classStyle = 0);
    ~TestWindow();
    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;

    uint16_t Handle() const { return handle_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    bool Resize(int clientWidth, int clientHeight);
    // What the window shows, 0xRRGGBB, rows top down.
    std::vector<uint32_t> Read() const;

  private:
    uint16_t handle_ = 0;
    int width_ = 0;
    int height_ = 0;
};

// A colour table as the tests hand it over: red, green, blue, fourth byte.
struct Palette {
    std::array<uint8_t, 256 * 4> bytes{};
    uint32_t Rgb(uint8_t index) const {
        const uint8_t* e = &bytes[index * 4u];
        return (uint32_t{e[0]} << 16) | (uint32_t{e[1]} << 8) | e[2];
    }
    void Set(uint8_t index, uint8_t r, uint8_t g, uint8_t b) {
        uint8_t* e = &bytes[index * 4u];
        e[0] = r;
        e[1] = g;
        e[2] = b;
        e[3] = 0;
    }
};

// 256 distinct colours, none of them equal to another.
Palette DistinctPalette();

// A view of a surface's frame buffer as its drawing library sees it.
struct FrameView {
    uint8_t* pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t stride = 0;

    uint8_t& At(int32_t x, int32_t y) const { return pixels[y * stride + x]; }
    void Fill(uint8_t index) const;
    void FillRandom(std::mt19937& random, int nonZeroPercent = 100) const;
};
FrameView ViewOf(const HwEntries& hw, HwSurface* surface);

// The picture a window of w x h shows after a copy of `rect` (inclusive,
// already clamped) from the frame over `before`: opaque copies every pixel,
// transparent only those of non-zero index.
std::vector<uint32_t> ExpectedAfterCopy(const std::vector<uint32_t>& before, int windowWidth,
                                        int windowHeight, const FrameView& frame,
                                        const Palette& palette, const HwFlushRect& rect,
                                        bool transparent);

// The first differing pixel, for a readable failure.
::testing::AssertionResult SamePicture(const std::vector<uint32_t>& actual,
                                       const std::vector<uint32_t>& expected, int width);

}  // namespace hwtest
