// The shape entries end to end: kdx_lib.dll loaded through the platform loader, a real
// window registered, drawings read back with LIB_GetPixel and compared with the
// reference routines.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "kdx/host.h"
#include "kdx/kdx_lib.h"
#include "reference.h"
#include "shapes/api.h"

namespace kdx::lib::shapes::test {
namespace {

// Draws through the entry points of the loaded module and repeats each drawing with the ref
// routines on an Image, then compares the two pixel by pixel. The fixture owns the module, the
// window and its registration, and keeps a RasterView that mirrors the window's state. Nothing
// links the two sides, so a setting changed through an entry must also be made in that view before
// the next reference call.
constexpr int kClientWidth = 64;
constexpr int kClientHeight = 48;

// The cast is unchecked, so Proc must be the exact function type of the named entry.
template <typename Proc>
Proc Entry(void* module, const char* name) {
    return reinterpret_cast<Proc>(kdx_host_get_proc(module, name));
}

class ShapeModuleTest : public ::testing::Test {
  protected:
    void* module = nullptr;
    uint16_t window = 0;
    LibWindow* w = nullptr;
    ModeInfo mode{};
    RasterView view{};  // the reference side's state

    kdx::lib::UnregisterWindow unregisterWindow = nullptr;
    kdx::lib::GetPixel getPixel = nullptr;
    kdx::lib::SetColors setColors = nullptr;
    kdx::lib::SetPpop setPpop = nullptr;
    kdx::lib::ClearFrameBuffer clearFrameBuffer = nullptr;

    // A failed ASSERT leaves SetUp at once, yet TearDown still runs. The members start null or 0,
    // so each one set tells TearDown how far setup got.
    void SetUp() override {
        module = kdx_host_load_module("kdx_lib.dll");
        ASSERT_NE(module, nullptr);
        window = kdx_host_create_window(kClientWidth, kClientHeight, 0);
        ASSERT_NE(window, 0);
        w = Entry<kdx::lib::RegisterWindow>(module, "LIB_RegisterWindow")(window, 0);
        ASSERT_NE(w, nullptr);
        // Fetched before the mode checks below, because TearDown calls it whenever w is set, even
        // if one of those checks fails.
        unregisterWindow = Entry<kdx::lib::UnregisterWindow>(module, "LIB_UnregisterWindow");
        getPixel = Entry<kdx::lib::GetPixel>(module, "LIB_GetPixel");
        setColors = Entry<kdx::lib::SetColors>(module, "LIB_SetColors");
        setPpop = Entry<kdx::lib::SetPpop>(module, "LIB_SetPpop");
        clearFrameBuffer = Entry<kdx::lib::ClearFrameBuffer>(module, "LIB_ClearFrameBuffer");
        Entry<kdx::lib::GetModeinfo>(module, "LIB_GetModeinfo")(w, &mode);
        ASSERT_GT(mode.width, 0);
        ASSERT_GT(mode.height, 0);
        clearFrameBuffer(w, 0);
        setColors(w, 0x21, 0x42);
        view.width = mode.width;
        view.height = mode.height;
        // Clip edges are inclusive, hence the - 1.
        view.clip = Rect{0, 0, mode.width - 1, mode.height - 1};
        view.windowing = true;
        view.fcolor = 0x21;
        view.bcolor = 0x42;
    }
    // Undoes SetUp in reverse: the unregister entry lives in the module, so the module has to be
    // freed last.
    void TearDown() override {
        if (w != nullptr) {
            EXPECT_EQ(unregisterWindow(w), 0);
        }
        if (window != 0) {
            kdx_host_destroy_window(window);
        }
        if (module != nullptr) {
            kdx_host_free_module(module);
        }
    }

    // Goes row by row from the top and keeps the low byte of each pixel, so that the result
    // compares directly with Image::pixels.
    std::vector<uint8_t> ReadBack() const {
        std::vector<uint8_t> out;
        for (int y = 0; y < mode.height; ++y) {
            for (int x = 0; x < mode.width; ++x) {
                out.push_back(static_cast<uint8_t>(getPixel(w, x, y)));
            }
        }
        return out;
    }
};

// The drawings pile up on one picture and are compared once at the end, so both sides must draw in
// the same order.
TEST_F(ShapeModuleTest, EveryShapeEntryDrawsLikeTheReference) {
    Image img{mode.width, mode.height};
    const uint8_t bits[kPatternBytes] = {0x80, 0x01, 0x3C, 0x42, 0x81, 0x18};
    const PatternDesc desc{0, 0, 0, bits};
    Entry<kdx::lib::SetPatn>(module, "LIB_SetPatn")(w, &desc);
    int16_t cells[kPatternCells];
    ref::Unpack(bits, cells);
    view.pattern = cells;

    Entry<kdx::lib::FillRect>(module, "LIB_FillRect")(w, 10, 8, 2, 2);
    ref::FillRect(img, view, 10, 8, 2, 2);
    setPpop(w, PPOP_XOR);
    view.ppop = kPpopXor;
    Entry<kdx::lib::DrawRect>(module, "LIB_DrawRect")(w, 20, 15, 5, 5);
    ref::DrawRect(img, view, 20, 15, 5, 5);
    Entry<kdx::lib::PatnFillRect>(module, "LIB_PatnFillRect")(w, 30, 10, 30, 30);
    for (int row = 30; row < 40; ++row) {
        ref::PatnHline(img, view, 30, row, 30);
    }
    const int32_t square[] = {40, 2, 60, 2, 60, 20, 40, 20, 40, 2};
    Entry<kdx::lib::DrawPolyline>(module, "LIB_DrawPolyline")(w, 4, square);
    ref::Polyline(img, view, 4, square);
    setPpop(w, PPOP_REPLACE);
    view.ppop = kPpopReplace;
    // The entry takes width, height and corner, the reference two corners: 3 + 14 = 17 and 30 + 9
    // = 39.
    Entry<kdx::lib::FillOval>(module, "LIB_FillOval")(w, 14, 9, 3, 30);
    ref::FillOval(img, view, 3, 30, 17, 39);
    EXPECT_EQ(Entry<kdx::lib::DrawCircle>(module, "LIB_DrawCircle")(w, 9, 30, 22, 0x33333333), 0);
    ref::Circle(img, view, 9, 30, 22, 0x33333333);
    EXPECT_EQ(ReadBack(), img.pixels);
}

}  // namespace
}  // namespace kdx::lib::shapes::test
