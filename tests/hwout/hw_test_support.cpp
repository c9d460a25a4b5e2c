/*
 * Gives the KDX_HW tests a loaded module, platform windows and reference pictures. A test can call
 * the module through its bound entries, reach a surface's frame buffer as a FrameView and fill it
 * with palette indexes. After a flush, what TestWindow::Read returns can be compared by
 * SamePicture with the picture ExpectedAfterCopy builds from the same indexes and palette. Setup
 * problems are recorded as non-fatal failures, so the test runs on after them and has to check
 * Loaded() or Handle() itself.
 */
#include "hw_test_support.h"

#include <algorithm>
#include <cstdio>

namespace hwtest {
namespace {

template <typename Proc>
void Bind(void* module, const char* name, Proc& slot) {
    slot = reinterpret_cast<Proc>(kdx_host_get_proc(module, name));
    // Non-fatal, so one missing name does not hide the others; its slot stays null and must not be
    // called.
    EXPECT_NE(slot, nullptr) << name;
}

}  // namespace

void LoadedHw::Load() {
    module_ = kdx_host_load_module("kdx_hw.dll");
    // Cleared before the load is checked, so after a failed load the entries are null rather than
    // left from an earlier module.
    entries_ = HwEntries{};
    if (module_ == nullptr) {
        ADD_FAILURE() << "kdx_hw.dll did not load";
        return;
    }
    Bind(module_, "HW_GetVersionInfo", entries_.getVersionInfo);
    Bind(module_, "HW_Open", entries_.open);
    Bind(module_, "HW_Close", entries_.close);
    Bind(module_, "HW_CheckWinSize", entries_.checkWinSize);
    Bind(module_, "HW_StartDraw", entries_.startDraw);
    Bind(module_, "HW_EndDraw", entries_.endDraw);
    Bind(module_, "HW_Flush", entries_.flush);
    Bind(module_, "HW_Info", entries_.info);
    Bind(module_, "HW_SetPalet", entries_.setPalet);
    Bind(module_, "HW_GetPalet", entries_.getPalet);
    Bind(module_, "HW_GetHandle", entries_.getHandle);
    Bind(module_, "HW_Screen2Buffer", entries_.screen2Buffer);
    Bind(module_, "HW_GetExtendetErrorcode", entries_.errorCode);
}

// Leaves entries_ as they are: after this, Loaded() tells whether they may be called, not a null
// check on them. The destructor calls this too, and clearing module_ keeps it from freeing the
// module twice.
void LoadedHw::Release() {
    if (module_ != nullptr) {
        kdx_host_free_module(module_);
        module_ = nullptr;
    }
}

TestWindow::TestWindow(int clientWidth, int clientHeight, uint32_t classStyle)
    : handle_(kdx_host_create_window(clientWidth, clientHeight, classStyle)),
      width_(clientWidth),
      height_(clientHeight) {
    EXPECT_NE(handle_, 0) << "window " << clientWidth << " x " << clientHeight;
}

TestWindow::~TestWindow() {
    if (handle_ != 0) {
        kdx_host_destroy_window(handle_);
    }
}

// The stored size changes only when the host reports success with 0, because Read sizes its buffer
// from it.
bool TestWindow::Resize(int clientWidth, int clientHeight) {
    if (kdx_host_resize_window(handle_, clientWidth, clientHeight) != 0) {
        return false;
    }
    width_ = clientWidth;
    height_ = clientHeight;
    return true;
}

std::vector<uint32_t> TestWindow::Read() const {
    std::vector<uint32_t> pixels(static_cast<size_t>(width_) * static_cast<size_t>(height_));
    const size_t copied = kdx_host_read_window(handle_, pixels.data(), pixels.size());
    EXPECT_EQ(copied, pixels.size());
    return pixels;
}

Palette DistinctPalette() {
    Palette palette;
    for (int i = 0; i < 256; ++i) {
        // Every index gets its own red; green and blue vary too, so that a
        // swapped channel order shows.
        palette.Set(static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i),
                    static_cast<uint8_t>((i * 37) & 0xFF));
    }
    return palette;
}

void FrameView::Fill(uint8_t index) const {
    for (int32_t y = 0; y < height; ++y) {
        // Filled row by row, so the padding between width and stride keeps its bytes.
        std::fill_n(&At(0, y), width, index);
    }
}

void FrameView::FillRandom(std::mt19937& random, int nonZeroPercent) const {
    // Draws 0 to 99, so 100 percent passes every time and 0 percent never does. Index 0 comes only
    // from a failed draw, as the other range starts at 1.
    std::uniform_int_distribution<int> percent(0, 99);
    std::uniform_int_distribution<int> index(1, 255);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            At(x, y) = percent(random) < nonZeroPercent ? static_cast<uint8_t>(index(random)) : 0;
        }
    }
}

FrameView ViewOf(const HwEntries& hw, HwSurface* surface) {
    HwInfo info{};
    EXPECT_EQ(hw.info(surface, &info), 0);
    FrameView view;
    view.pixels = reinterpret_cast<uint8_t*>(
        hw.getHandle(reinterpret_cast<intptr_t>(surface), kdx::HW_HANDLE_FRAME_BUFFER));
    view.width = info.width;
    view.height = info.height;
    view.stride = info.stride;
    EXPECT_NE(view.pixels, nullptr);
    return view;
}

std::vector<uint32_t> ExpectedAfterCopy(const std::vector<uint32_t>& before, int windowWidth,
                                        int windowHeight, const FrameView& frame,
                                        const Palette& palette, const HwFlushRect& rect,
                                        bool transparent) {
    std::vector<uint32_t> expected = before;
    // Both ends are inclusive and cut to the window: x0 = -3 and x1 = 4 give columns 0 to 4. The
    // frame's own size is not checked, so it must cover that part.
    for (int y = std::max(rect.y0, 0); y <= rect.y1 && y < windowHeight; ++y) {
        for (int x = std::max(rect.x0, 0); x <= rect.x1 && x < windowWidth; ++x) {
            const uint8_t index = frame.At(x, y);
            if (transparent && index == 0) {
                continue;
            }
            expected[static_cast<size_t>(y) * windowWidth + x] = palette.Rgb(index);
        }
    }
    return expected;
}

::testing::AssertionResult SamePicture(const std::vector<uint32_t>& actual,
                                       const std::vector<uint32_t>& expected, int width) {
    if (actual.size() != expected.size()) {
        return ::testing::AssertionFailure()
               << "picture sizes " << actual.size() << " and " << expected.size();
    }
    // The index splits back into column and row: with width 10, pixel 23 is (3, 2).
    for (size_t i = 0; i < actual.size(); ++i) {
        if (actual[i] != expected[i]) {
            char text[96];
            std::snprintf(text, sizeof text, "pixel (%zu, %zu) is %06X, expected %06X",
                          i % static_cast<size_t>(width), i / static_cast<size_t>(width), actual[i],
                          expected[i]);
            return ::testing::AssertionFailure() << text;
        }
    }
    return ::testing::AssertionSuccess();
}

}  // namespace hwtest
