// The fixture every KDX_HW test starts from: the module loaded, and helpers
// that open a surface on a window and start its draw.
#pragma once

#include "hw_test_support.h"

namespace hwtest {

// The screen every test program of this folder sets before its first window.
struct ScreenMode {
    int width;
    int height;
    int bitsPerPixel;
};
ScreenMode TestScreen();

class HwTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(hw_.Loaded()); }

    const HwEntries& Hw() const { return hw_.Entries(); }

    // A surface of the window, opened and in its draw.
    HwSurface* OpenDrawing(const TestWindow& window, uint32_t flags = 0) {
        HwInfo info{};
        HwSurface* surface = Hw().open(window.Handle(), flags, &info);
        EXPECT_NE(surface, nullptr);
        EXPECT_EQ(Hw().startDraw(surface), 0);
        return surface;
    }

    intptr_t Handle(HwSurface* surface, int32_t selector) const {
        return Hw().getHandle(reinterpret_cast<intptr_t>(surface), selector);
    }
    intptr_t HandleOfWindow(const TestWindow& window, int32_t selector) const {
        return Hw().getHandle(static_cast<intptr_t>(window.Handle()), selector);
    }

    // Leaves no stale code for the next check.
    void ClearErrorCode() const { Hw().errorCode(); }

    LoadedHw hw_;
};

}  // namespace hwtest
