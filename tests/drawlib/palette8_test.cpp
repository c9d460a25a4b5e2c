// Palette maps on an 8-bit palette device: translation to system-palette
// indices, the counted changes, maps shared by palette, and the busy guard.
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <vector>

#include "module_fixture.h"

namespace kdx::drawlib::test {
namespace {

// Drives the library's palette entries against a host screen set to 8 bits per pixel, which an
// environment arranges before the fixture runs. The fixture creates a host window and registers
// it; the tests then install logical palettes through SetPaletExt and judge the resulting map by
// drawing points and reading back frame-buffer values, system-palette entries or window pixels.
// One test replaces the window procedure, which finds its arguments in a global probe because it
// gets nothing but the message. Library registrations must end before the host window behind them
// is destroyed.
class PaletteScreen : public ::testing::Environment {
  public:
    void SetUp() override { ASSERT_EQ(kdx_host_set_screen(640, 480, 8), 0); }
};
// The initializer runs for its side effects while globals are constructed, before RUN_ALL_TESTS.
// GoogleTest takes ownership of both objects and calls SetUp in registration order, so the system
// folder is prepared before the screen mode is set.
const bool kEnvironment = (::testing::AddGlobalTestEnvironment(new SystemFolderEnvironment),
                           ::testing::AddGlobalTestEnvironment(new PaletteScreen), true);

// Where the busy guard's window procedure reports.
struct ReentryProbe {
    LibEntries* lib = nullptr;
    LibWindow* w = nullptr;
    const TestPalette* palette = nullptr;
    win32::HPALETTE hpal = 0;
    int calls = 0;
    int nonZeroAnswers = 0;
};
// A null lib switches the window procedure's palette branch off, so the procedure may stay
// installed once the probe is disarmed.
ReentryProbe g_probe;

win32::LRESULT ReenteringProc(win32::HWND hwnd, win32::UINT message, win32::WPARAM wParam,
                              win32::LPARAM lParam) {
    // Other messages, and this one while the probe is disarmed, go straight to the default
    // procedure.
    if (message == win32::WM_PALETTECHANGED && g_probe.lib != nullptr) {
        ++g_probe.calls;
        // This runs inside the outer SetPaletExt that caused the message. It passes a different
        // palette from the outer call, and the answer expected from the busy guard is 0.
        if (g_probe.lib->SetPaletExt(g_probe.w, g_probe.hpal, g_probe.palette->Logical(), 0, 0) !=
            0) {
            ++g_probe.nonZeroAnswers;
        }
    }
    return win32::DefWindowProcA(hwnd, message, wParam, lParam);
}

class Palette8Test : public ::testing::Test {
  protected:
    LibModule module;
    LibEntries lib{module};
    uint16_t window = 0;
    LibWindow* w = nullptr;

    // A failed ASSERT leaves SetUp early and GoogleTest skips the test body, but TearDown still
    // runs, so it has to cope with a null w.
    void SetUp() override {
        ASSERT_TRUE(module.Loaded());
        window = kdx_host_create_window(32, 32, 0);
        ASSERT_NE(window, 0);
        w = lib.RegisterWindow(window, 0x10);
        ASSERT_NE(w, nullptr);
    }
    void TearDown() override {
        if (w != nullptr) {
            lib.UnregisterWindow(w);
        }
        kdx_host_destroy_window(window);
    }
    // The frame-buffer value logical index i translates to.
    uint32_t Translated(LibWindow* win, int i) const {
        // Reads the map through its effect: index i becomes the foreground, a point is written at
        // (0, 0) and the stored value is read back. It therefore overwrites that pixel and leaves
        // the foreground colour and ppop changed for the caller.
        lib.SetFcolorExt(win, i);
        lib.SetPpop(win, PPOP_REPLACE);
        lib.DrawPoint(win, 0, 0);
        return lib.GetPixel(win, 0, 0);
    }
};

TEST_F(Palette8Test, TranslatesToTheSystemEntriesShowingTheColours) {
    const TestPalette palette = MakePalette(64, 3);
    const win32::HPALETTE hpal = win32::CreatePalette(palette.Logical());
    lib.ClearSystemPalet(w, 1);
    const int32_t changed = lib.SetPaletExt(w, hpal, palette.Logical(), 0, 0);
    std::array<uint32_t, 256> system{};
    ASSERT_EQ(kdx_host_read_system_palette(system.data()), 256);  // entries read
    int nonZero = 0;
    std::set<uint32_t> used;
    for (int i = 0; i < 64; ++i) {
        const uint32_t v = Translated(w, i);
        ASSERT_LT(v, 256u);
        const auto& e = palette.entries[static_cast<size_t>(i)];
        // The system entries are packed as 0xRRGGBB: red 1, green 2 and blue 3 give 0x010203.
        EXPECT_EQ(system[v], (uint32_t{e.peRed} << 16) | (e.peGreen << 8) | e.peBlue) << i;
        nonZero += v != 0 ? 1 : 0;
        used.insert(v);
    }
    // The count covers the indices whose translation is not 0. Since the 64 values are also
    // required to be distinct, at most one can be 0, so the result is 63 or 64.
    EXPECT_EQ(changed, nonZero);
    EXPECT_EQ(used.size(), 64u);
    // Entries beyond the palette translate to themselves.
    EXPECT_EQ(Translated(w, 100), 100u);
    // The only user gives its map up and builds a fresh one: the same count again.
    EXPECT_EQ(lib.SetPaletExt(w, hpal, palette.Logical(), 0, 0), changed);
    // Refresh only shows the buffer again.
    EXPECT_EQ(lib.SetPaletExt(w, hpal, palette.Logical(), 0, 1), 0);
    win32::DeleteObject(hpal);
}

TEST_F(Palette8Test, TheWindowShowsTheCallersColours) {
    const TestPalette palette = MakePalette(64, 5);
    const win32::HPALETTE hpal = win32::CreatePalette(palette.Logical());
    lib.ClearSystemPalet(w, 1);
    lib.SetPaletExt(w, hpal, palette.Logical(), 0, 0);
    lib.SetColorsExt(w, 10, 20);
    // ClearFrameBuffer takes a frame-buffer value rather than a logical index, so index 20 is
    // translated first.
    lib.ClearFrameBuffer(w, static_cast<int32_t>(Translated(w, 20)));
    // Translated left index 20 as the foreground; without this second call the line would be drawn
    // in the background's colour.
    lib.SetColorsExt(w, 10, 20);
    lib.DrawLine(w, 0, 5, 31, 5);
    EXPECT_EQ(lib.ShowDrawing(w, nullptr), 0);
    std::vector<uint32_t> rgb(32 * 32);
    ASSERT_EQ(kdx_host_read_window(window, rgb.data(), rgb.size()), rgb.size());
    const auto colour = [&](int i) {
        const auto& e = palette.entries[static_cast<size_t>(i)];
        return (uint32_t{e.peRed} << 16) | (e.peGreen << 8) | e.peBlue;
    };
    // The window is read row by row, 32 pixels to a row: element 167 is column 7 of row 5, on the
    // line, and element 647 is column 7 of row 20, on the cleared background.
    EXPECT_EQ(rgb[5 * 32 + 7], colour(10));
    EXPECT_EQ(rgb[20 * 32 + 7], colour(20));
    win32::DeleteObject(hpal);
}

TEST_F(Palette8Test, MapsAreSharedByPalette) {
    const uint16_t otherWindow = kdx_host_create_window(16, 16, 0);
    LibWindow* const other = lib.RegisterWindow(otherWindow, 0);
    ASSERT_NE(other, nullptr);
    const TestPalette a = MakePalette(32, 1);
    const TestPalette b = MakePalette(32, 9);
    const win32::HPALETTE pa = win32::CreatePalette(a.Logical());
    const win32::HPALETTE pb = win32::CreatePalette(b.Logical());
    lib.SetPaletExt(w, pa, a.Logical(), 0, 0);
    lib.SetPaletExt(other, pa, a.Logical(), 0, 0);
    PaletteMap* const shared = lib.PalTransTable(w, nullptr, 0);
    // Equal pointers show one map object with two users, not two maps with equal contents.
    EXPECT_EQ(lib.PalTransTable(other, nullptr, 0), shared);
    // A different palette gives the window a map of its own; the other window
    // follows it, being a user of the map the first one gave up.
    lib.SetPaletExt(w, pb, b.Logical(), 0, 0);
    PaletteMap* const mapB = lib.PalTransTable(w, nullptr, 0);
    EXPECT_NE(mapB, nullptr);
    EXPECT_EQ(lib.PalTransTable(other, nullptr, 0), mapB);
    // TearDown releases only the fixture's own window, so the second one is unregistered and
    // destroyed here, in that order.
    EXPECT_EQ(lib.UnregisterWindow(other), 0);
    kdx_host_destroy_window(otherWindow);
    win32::DeleteObject(pa);
    win32::DeleteObject(pb);
}

TEST_F(Palette8Test, ColoursFollowTheirIndicesWhenTheMapIsRefilled) {
    const TestPalette a = MakePalette(40, 2);
    const win32::HPALETTE pa = win32::CreatePalette(a.Logical());
    lib.SetColors(w, 77, 66);
    lib.SetColorsExt(w, 300, 5);  // no map yet: the colours stay
    lib.SetPaletExt(w, pa, a.Logical(), 0, 0);
    lib.DrawPoint(w, 1, 1);
    EXPECT_EQ(lib.GetPixel(w, 1, 1), 77u);  // index 300 is not below the count
    lib.SetColorsExt(w, 7, 5);
    lib.SetPaletExt(w, pa, a.Logical(), 0, 0);
    lib.DrawPoint(w, 2, 2);
    // Translated draws at (0, 0) and leaves (2, 2) alone, so the order in which the two arguments
    // are evaluated does not matter.
    EXPECT_EQ(lib.GetPixel(w, 2, 2), Translated(w, 7));
    win32::DeleteObject(pa);
}

TEST_F(Palette8Test, PaletteMessagesCannotReenter) {
    const TestPalette a = MakePalette(48, 4);
    const TestPalette b = MakePalette(48, 30);
    const win32::HPALETTE pa = win32::CreatePalette(a.Logical());
    const win32::HPALETTE pb = win32::CreatePalette(b.Logical());
    // The probe is filled before the procedure is installed, so the first palette message already
    // finds complete arguments.
    g_probe = ReentryProbe{&lib, w, &b, pb, 0, 0};
    win32::SetWindowLongPtrA(window, win32::GWLP_WNDPROC,
                             reinterpret_cast<win32::LONG_PTR>(&ReenteringProc));
    lib.ClearSystemPalet(w, 1);
    lib.SetPaletExt(w, pa, a.Logical(), 0, 0);
    // The probe points at locals of this test, while the window and its procedure live on until
    // TearDown.
    g_probe.lib = nullptr;
    // Without at least one reentrant call the zero-answer check below would pass without testing
    // anything.
    EXPECT_GT(g_probe.calls, 0);
    EXPECT_EQ(g_probe.nonZeroAnswers, 0);
    win32::DeleteObject(pa);
    win32::DeleteObject(pb);
}

TEST_F(Palette8Test, OutOfRangePaletteIndicesAreRefused) {
    const TestPalette a = MakePalette(8, 0);
    const win32::HPALETTE pa = win32::CreatePalette(a.Logical());
    EXPECT_NE(lib.SetPaletEntry(w, pa, 300, 0x00FFFFFF), 0);
    EXPECT_NE(lib.SetPaletEntry(w, pa, -1, 0x00FFFFFF), 0);
    // Index 255 is accepted although the palette was made with 8 entries, so the limit tested is
    // the 256-entry range and not the palette's size.
    EXPECT_EQ(lib.SetPaletEntry(w, pa, 255, 0x00102030), 0);
    std::array<uint8_t, 4> entry{};
    lib.GetPaletEntry(w, 255, entry.data());
    // A COLORREF keeps red in its low byte, so 0x00102030 reads back as red 0x30, green 0x20, blue
    // 0x10, then a zero flags byte.
    EXPECT_EQ(entry, (std::array<uint8_t, 4>{0x30, 0x20, 0x10, 0}));
    win32::DeleteObject(pa);
}

}  // namespace
}  // namespace kdx::drawlib::test
