// Palettes and the palette manager of an 8-bit screen; palettes on true colour.
#include <array>

#include "window_fixture.h"

namespace kdx::test {
namespace {

// Realises logical palettes on an 8-bit screen and checks which system entries they take, what the
// pixels then show and which windows are told. Twenty static colours hold both ends of the 256
// entries, which leaves 10 to 245 free. The tests build a palette, select it, realise it and read
// the result back through the system palette or through pixels. Before deleting a palette they
// select the default one, because a selected palette cannot be deleted. The last suite repeats the
// basics at depths that have no system palette.
constexpr std::array<COLORREF, 20> kStatic = {
    RGB(0, 0, 0),       RGB(128, 0, 0),     RGB(0, 128, 0),     RGB(128, 128, 0),
    RGB(0, 0, 128),     RGB(128, 0, 128),   RGB(0, 128, 128),   RGB(192, 192, 192),
    RGB(192, 220, 192), RGB(166, 202, 240), RGB(255, 251, 240), RGB(160, 160, 164),
    RGB(128, 128, 128), RGB(255, 0, 0),     RGB(0, 255, 0),     RGB(255, 255, 0),
    RGB(0, 0, 255),     RGB(255, 0, 255),   RGB(0, 255, 255),   RGB(255, 255, 255),
};
// The first ten colours sit at entries 0 to 9 and the last ten at 246 to 255. Red, number 13, is
// therefore at 249.
int StaticSlot(int k) {
    return k < 10 ? k : 236 + k;
}

// LOGPALETTE declares a single entry, so this gives the same leading layout with room for more.
// The field order has to match it, because the address is passed on as a LOGPALETTE.
struct LogPalette {
    WORD version = 0x300;
    WORD count = 0;
    PALETTEENTRY entries[1024];
};

// Takes at most 1024 entries, the room in the array; entries beyond the count stay unset. The
// caller owns the palette and has to delete it.
HPALETTE MakePalette(const std::vector<PALETTEENTRY>& entries) {
    LogPalette lp;
    lp.count = static_cast<WORD>(entries.size());
    std::copy(entries.begin(), entries.end(), lp.entries);
    return CreatePalette(reinterpret_cast<const LOGPALETTE*>(&lp));
}

// Sixteen colours none of which is static.
std::vector<PALETTEENTRY> SixteenColours(BYTE flags = 0) {
    // Each channel stays within a byte: red climbs from 10 to 235, green falls from 200 to 65 and
    // blue climbs from 33 to 48.
    std::vector<PALETTEENTRY> e;
    for (int i = 0; i < 16; ++i) {
        e.push_back(PALETTEENTRY{static_cast<BYTE>(10 + i * 15), static_cast<BYTE>(200 - i * 9),
                                 static_cast<BYTE>(33 + i), flags});
    }
    return e;
}

// Leaves the flags out, so colours compare equal whatever flags their entries carry.
COLORREF ColourOf(const PALETTEENTRY& e) {
    return RGB(e.peRed, e.peGreen, e.peBlue);
}

// What one window was told: who received WM_PALETTECHANGED and, from wParam, which window's
// realisation caused it.
struct PaletteChange {
    HWND window;
    WPARAM cause;
};
std::vector<PaletteChange> g_changes;

LRESULT PaletteProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_PALETTECHANGED) {
        g_changes.push_back(PaletteChange{window, wParam});
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// The window is the newest one, which puts it in the foreground, so its palette may claim system
// entries. With CS_OWNDC the selected palette stays with its DC.
class PaletteTest : public WindowTest {
  protected:
    void SetUp() override {
        UseScreen(640, 480, 8);
        window_ = MakeWindow(32, 32, CS_OWNDC);
        dc_ = GetDC(window_);
        g_changes.clear();
    }
    std::vector<PALETTEENTRY> System() {
        std::vector<PALETTEENTRY> e(256);
        EXPECT_EQ(GetSystemPaletteEntries(dc_, 0, 256, e.data()), 256u);
        return e;
    }
    uint16_t window_ = 0;
    HDC dc_ = 0;
};

TEST_F(PaletteTest, StaticColoursSitAtBothEnds) {
    const auto sys = System();
    for (int k = 0; k < 20; ++k) {
        EXPECT_EQ(ColourOf(sys[static_cast<size_t>(StaticSlot(k))]),
                  kStatic[static_cast<size_t>(k)])
            << k;
    }
    EXPECT_EQ(GetSystemPaletteUse(dc_), SYSPAL_STATIC);
    uint32_t rgb[256];
    ASSERT_EQ(kdx_host_read_system_palette(rgb), 256);
    // Red's slot, in the host's order with red in the high byte.
    EXPECT_EQ(rgb[249], 0xFF0000u);
    // Without a buffer the answer is the size of the whole table, whatever range was asked for.
    // With one, the range is cut at the end: 250 to 255 makes 6.
    EXPECT_EQ(GetSystemPaletteEntries(dc_, 250, 10, nullptr), 256u);
    PALETTEENTRY tail[10];
    EXPECT_EQ(GetSystemPaletteEntries(dc_, 250, 10, tail), 6u);
    EXPECT_EQ(GetSystemPaletteEntries(dc_, 256, 1, tail), 0u);
}

TEST_F(PaletteTest, ForegroundPaletteLandsOnTheFirstFreeEntries) {
    const auto colours = SixteenColours();
    const HPALETTE palette = MakePalette(colours);
    ASSERT_NE(palette, 0u);
    SelectPalette(dc_, palette, FALSE);
    // The result counts the system entries that changed, which is why realising again below gives
    // 0.
    EXPECT_EQ(RealizePalette(dc_), 16u);
    const auto sys = System();
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(ColourOf(sys[static_cast<size_t>(10 + i)]),
                  ColourOf(colours[static_cast<size_t>(i)]))
            << i;
        // This index is a position in the logical palette, not the system entry 10 + i.
        EXPECT_EQ(GetNearestPaletteIndex(palette, ColourOf(colours[static_cast<size_t>(i)])),
                  static_cast<UINT>(i));
        // A palette-index colour lands on the entry the palette took.
        SetPixel(dc_, i, 0, PALETTEINDEX(static_cast<WORD>(i)));
        EXPECT_EQ(GetPixel(dc_, i, 0), ColourOf(colours[static_cast<size_t>(i)]));
    }
    EXPECT_EQ(RealizePalette(dc_), 0u) << "realised again: nothing changes";
    SelectPalette(dc_, GetStockObject(DEFAULT_PALETTE), FALSE);
    DeleteObject(palette);
}

TEST_F(PaletteTest, ExactStaticColoursCollapseUnlessNoCollapse) {
    // On realising, the first red shares static entry 249, (1,2,3) takes 10, the no-collapse red
    // takes 11, the repeated (1,2,3) shares 10, and the explicit entry names a system entry
    // without taking one. That makes two changes.
    const std::vector<PALETTEENTRY> entries = {{255, 0, 0, 0},
                                               {1, 2, 3, 0},
                                               {255, 0, 0, PC_NOCOLLAPSE},
                                               {1, 2, 3, 0},
                                               {7, 7, 7, PC_EXPLICIT}};
    const HPALETTE palette = MakePalette(entries);
    SelectPalette(dc_, palette, FALSE);
    EXPECT_EQ(RealizePalette(dc_), 2u) << "(1,2,3) once and the second red";
    const auto sys = System();
    EXPECT_EQ(ColourOf(sys[10]), RGB(1, 2, 3));
    EXPECT_EQ(ColourOf(sys[11]), RGB(255, 0, 0));
    SetPixel(dc_, 0, 0, PALETTEINDEX(0));
    SetPixel(dc_, 1, 0, PALETTEINDEX(2));
    SetPixel(dc_, 2, 0, PALETTEINDEX(3));
    SetPixel(dc_, 3, 0, PALETTEINDEX(4));  // explicit: system entry 7
    // Which entry holds each pixel shows when the system palette changes:
    // re-realising a palette that moves entry 11 turns only pixel 1 green.
    const HPALETTE other = MakePalette({{0, 0, 1, PC_NOCOLLAPSE}, {0, 255, 1, PC_NOCOLLAPSE}});
    // The new palette starts again from the first free entry, so 10 becomes (0,0,1) and 11 becomes
    // (0,255,1). Pixels 2 and 1 follow; the pixels on static entries 249 and 7 keep their colours.
    SelectPalette(dc_, other, FALSE);
    RealizePalette(dc_);
    const auto px = Read(window_);
    EXPECT_EQ(px[0], 0xFF0000u);
    EXPECT_EQ(px[1], 0x00FF01u) << "pixels keep their index and take its new colour";
    EXPECT_EQ(px[2], 0x000001u);
    EXPECT_EQ(px[3], 0xC0C0C0u);
    SelectPalette(dc_, GetStockObject(DEFAULT_PALETTE), FALSE);
    DeleteObject(palette);
    DeleteObject(other);
}

TEST_F(PaletteTest, BackgroundRealisationMapsToNearestAndChangesNothing) {
    const HPALETTE first = MakePalette(SixteenColours());
    SelectPalette(dc_, first, FALSE);
    RealizePalette(dc_);
    const auto before = System();
    const std::vector<PALETTEENTRY> wanted = {{250, 5, 5, 0}, {11, 199, 34, 0}, {3, 3, 3, 0}};
    const HPALETTE second = MakePalette(wanted);
    // TRUE asks for the background even though the window is in front, so the palette may only map
    // to colours already there.
    SelectPalette(dc_, second, TRUE);
    EXPECT_EQ(RealizePalette(dc_), 0u);
    EXPECT_EQ(System().size(), before.size());
    const auto after = System();
    for (size_t i = 0; i < 256; ++i) {
        ASSERT_EQ(ColourOf(after[i]), ColourOf(before[i])) << i;
    }
    // Three kinds of match: a static red, the first entry of the palette realised before, and
    // static black for (3,3,3).
    const COLORREF nearest[] = {RGB(255, 0, 0), RGB(10, 200, 33), RGB(0, 0, 0)};
    for (int i = 0; i < 3; ++i) {
        SetPixel(dc_, i, 0, PALETTEINDEX(static_cast<WORD>(i)));
        EXPECT_EQ(GetPixel(dc_, i, 0), nearest[i]) << i;
    }
    EXPECT_TRUE(g_changes.empty());
    SelectPalette(dc_, GetStockObject(DEFAULT_PALETTE), FALSE);
    DeleteObject(first);
    DeleteObject(second);
}

TEST_F(PaletteTest, WindowsOutOfTheForegroundRealiseInTheBackground) {
    const uint16_t other = MakeWindow(8, 8);
    // The window made last has taken the foreground, so the fixture's own window is now behind it.
    ASSERT_EQ(GetForegroundWindow(), other);
    const HPALETTE palette = MakePalette(SixteenColours());
    SelectPalette(dc_, palette, FALSE);
    // FALSE does not help a window that is not in front. The same selection succeeds below once
    // the window comes forward, without being selected again.
    EXPECT_EQ(RealizePalette(dc_), 0u);
    SetForegroundWindow(window_);
    EXPECT_EQ(RealizePalette(dc_), 16u);
    SelectPalette(dc_, GetStockObject(DEFAULT_PALETTE), FALSE);
    DeleteObject(palette);
}

TEST_F(PaletteTest, PaletteChangedReachesEveryTopLevelWindow) {
    const uint16_t second = MakeWindow(8, 8);
    kdx_host_set_window_proc(window_, &PaletteProc);
    kdx_host_set_window_proc(second, &PaletteProc);
    SetForegroundWindow(window_);
    const HPALETTE palette = MakePalette(SixteenColours());
    SelectPalette(dc_, palette, FALSE);
    RealizePalette(dc_);
    // The window that caused the change is told as well, so two windows give two records.
    ASSERT_EQ(g_changes.size(), 2u);
    for (const PaletteChange& c : g_changes) {
        EXPECT_EQ(c.cause, window_);
    }
    g_changes.clear();
    RealizePalette(dc_);
    EXPECT_TRUE(g_changes.empty()) << "nothing changed, nothing sent";
    // A screen DC's realisation names the desktop.
    const HDC screen = GetDC(0);
    const HPALETTE black =
        MakePalette(std::vector<PALETTEENTRY>(256, PALETTEENTRY{0, 0, 0, PC_NOCOLLAPSE}));
    const HPALETTE old = SelectPalette(screen, black, FALSE);
    // The palette blackens all 236 free entries, but 220 of them were black already and do not
    // count. Static entries are left alone.
    EXPECT_EQ(RealizePalette(screen), 16u) << "only the 16 coloured entries change";
    ASSERT_EQ(g_changes.size(), 2u);
    EXPECT_EQ(g_changes[0].cause, GetDesktopWindow());
    // The black palette has to leave the screen DC before that DC is released and the palette
    // deleted.
    SelectPalette(screen, old, FALSE);
    ReleaseDC(0, screen);
    SelectPalette(dc_, GetStockObject(DEFAULT_PALETTE), FALSE);
    DeleteObject(black);
    DeleteObject(palette);
}

TEST_F(PaletteTest, ClearingThenRealisingIsPredictable) {
    // As a drawing library does: 256 black no-collapse entries first, then the palette.
    const HDC screen = GetDC(0);
    const HPALETTE black =
        MakePalette(std::vector<PALETTEENTRY>(256, PALETTEENTRY{0, 0, 0, PC_NOCOLLAPSE}));
    SelectPalette(screen, black, FALSE);
    RealizePalette(screen);
    // Deselecting leaves the system palette as it is; it only frees the black palette for
    // deletion.
    SelectPalette(screen, GetStockObject(DEFAULT_PALETTE), FALSE);
    ReleaseDC(0, screen);
    DeleteObject(black);
    const auto colours = SixteenColours();
    const HPALETTE palette = MakePalette(colours);
    SelectPalette(dc_, palette, FALSE);
    // The cleared entries count as free again, so the colours land on 10 to 25 as they would on a
    // fresh screen.
    EXPECT_EQ(RealizePalette(dc_), 16u);
    const auto sys = System();
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(ColourOf(sys[static_cast<size_t>(10 + i)]),
                  ColourOf(colours[static_cast<size_t>(i)]));
    }
    SelectPalette(dc_, GetStockObject(DEFAULT_PALETTE), FALSE);
    DeleteObject(palette);
}

TEST_F(PaletteTest, NoStaticLeavesOnlyBlackAndWhite) {
    // Setting the mode returns the one before it. Only entries 0 and 255 stay reserved now, which
    // leaves 254 to fill.
    EXPECT_EQ(SetSystemPaletteUse(dc_, SYSPAL_NOSTATIC), SYSPAL_STATIC);
    EXPECT_EQ(GetSystemPaletteUse(dc_), SYSPAL_NOSTATIC);
    EXPECT_EQ(GetDeviceCaps(dc_, NUMRESERVED), 2);
    std::vector<PALETTEENTRY> entries;
    for (int i = 0; i < 254; ++i) {
        entries.push_back(
            PALETTEENTRY{static_cast<BYTE>(i), static_cast<BYTE>(i / 2), 77, PC_NOCOLLAPSE});
    }
    const HPALETTE palette = MakePalette(entries);
    SelectPalette(dc_, palette, FALSE);
    RealizePalette(dc_);
    const auto sys = System();
    EXPECT_EQ(ColourOf(sys[0]), RGB(0, 0, 0));
    EXPECT_EQ(ColourOf(sys[255]), RGB(255, 255, 255));
    for (int i = 0; i < 254; ++i) {
        // Logical entry i lands on system entry 1 + i, right after black.
        ASSERT_EQ(ColourOf(sys[static_cast<size_t>(1 + i)]),
                  ColourOf(entries[static_cast<size_t>(i)]))
            << i;
    }
    // The static colours return with the mode change itself; no palette is realised in between.
    EXPECT_EQ(SetSystemPaletteUse(dc_, SYSPAL_STATIC), SYSPAL_NOSTATIC);
    const auto restored = System();
    for (int k = 0; k < 20; ++k) {
        EXPECT_EQ(ColourOf(restored[static_cast<size_t>(StaticSlot(k))]),
                  kStatic[static_cast<size_t>(k)])
            << k;
    }
    // An unknown mode is refused with an error value instead of the previous mode.
    EXPECT_EQ(SetSystemPaletteUse(dc_, 7), SYSPAL_ERROR);
    SelectPalette(dc_, GetStockObject(DEFAULT_PALETTE), FALSE);
    DeleteObject(palette);
}

TEST_F(PaletteTest, MorePaletteEntriesThanFreeOnesShareTheNearest) {
    std::vector<PALETTEENTRY> entries;
    for (int i = 0; i < 240; ++i) {
        entries.push_back(PALETTEENTRY{static_cast<BYTE>(i), 1, 1, PC_NOCOLLAPSE});
    }
    const HPALETTE palette = MakePalette(entries);
    SelectPalette(dc_, palette, FALSE);
    // 256 entries less 20 static ones leave 236, so entries 0 to 235 get places and the last four
    // do not.
    EXPECT_EQ(RealizePalette(dc_), 236u);
    SetPixel(dc_, 0, 0, PALETTEINDEX(239));  // (239,1,1): no entry left, nearest in use
    // (235,1,1) differs by 4 in red alone, much closer than static red at (255,0,0).
    EXPECT_EQ(GetPixel(dc_, 0, 0), RGB(235, 1, 1));
    SelectPalette(dc_, GetStockObject(DEFAULT_PALETTE), FALSE);
    DeleteObject(palette);
}

TEST_F(PaletteTest, PaletteEntriesAndBadRequests) {
    const HPALETTE palette = MakePalette(SixteenColours());
    PALETTEENTRY e[20];
    EXPECT_EQ(GetPaletteEntries(palette, 0, 0, nullptr), 16u);
    // Ranges are cut at the palette's end: from 10 there are 6 left, and starting at 16 gives
    // none.
    EXPECT_EQ(GetPaletteEntries(palette, 10, 20, e), 6u);
    EXPECT_EQ(GetPaletteEntries(palette, 16, 1, e), 0u);
    const PALETTEENTRY changed{1, 1, 1, 0};
    // Three entries are asked for, but only number 15 exists, so a single source entry is enough.
    EXPECT_EQ(SetPaletteEntries(palette, 15, 3, &changed), 1u);
    GetPaletteEntries(palette, 15, 1, e);
    EXPECT_EQ(ColourOf(e[0]), RGB(1, 1, 1));
    // The stock palette cannot be changed. It holds the 20 static colours.
    EXPECT_EQ(SetPaletteEntries(GetStockObject(DEFAULT_PALETTE), 0, 1, &changed), 0u);
    EXPECT_EQ(GetPaletteEntries(GetStockObject(DEFAULT_PALETTE), 0, 0, nullptr), 20u);
    EXPECT_TRUE(UnrealizeObject(palette));
    EXPECT_TRUE(DeleteObject(palette));
    // Once deleted, the handle fails in each call's own way: CLR_INVALID, FALSE or a count of 0.
    EXPECT_EQ(GetNearestPaletteIndex(palette, 0), CLR_INVALID);
    EXPECT_FALSE(UnrealizeObject(palette));
    EXPECT_EQ(SetPaletteEntries(palette, 0, 1, &changed), 0u);
    // Creation needs version 0x300, at least one entry and a non-null pointer; each of the three
    // calls breaks one of these.
    LOGPALETTE bad{0x200, 1, {{0, 0, 0, 0}}};
    EXPECT_EQ(CreatePalette(&bad), 0u);
    LOGPALETTE empty{0x300, 0, {{0, 0, 0, 0}}};
    EXPECT_EQ(CreatePalette(&empty), 0u);
    EXPECT_EQ(CreatePalette(nullptr), 0u);
}

TEST_F(PaletteTest, SelectedPaletteIsNotDeleted) {
    const HPALETTE palette = MakePalette(SixteenColours());
    const HPALETTE previous = SelectPalette(dc_, palette, FALSE);
    EXPECT_EQ(previous, GetStockObject(DEFAULT_PALETTE));
    // The refusal leaves the palette usable: the next call still returns it as the selected one,
    // and after that deletion works.
    EXPECT_FALSE(DeleteObject(palette));
    EXPECT_EQ(SelectPalette(dc_, previous, FALSE), palette);
    EXPECT_TRUE(DeleteObject(palette));
}

// Runs at 24 and 32 bits, where each channel keeps eight bits, so colours can be compared exactly.
class TrueColourPaletteTest : public WindowTest, public ::testing::WithParamInterface<int> {};

TEST_P(TrueColourPaletteTest, PalettesRealiseWithoutASystemPalette) {
    UseScreen(320, 240, GetParam());
    const uint16_t w = MakeWindow(4, 4);
    const HDC dc = GetDC(w);
    const HPALETTE palette = MakePalette({{8, 16, 248, 0}, {200, 100, 0, 0}});
    SelectPalette(dc, palette, FALSE);
    // With no table to fill, realising changes nothing and the system palette calls report zero or
    // an error.
    EXPECT_EQ(RealizePalette(dc), 0u);
    EXPECT_EQ(GetSystemPaletteEntries(dc, 0, 256, nullptr), 0u);
    EXPECT_EQ(SetSystemPaletteUse(dc, SYSPAL_NOSTATIC), SYSPAL_ERROR);
    uint32_t rgb[256];
    EXPECT_EQ(kdx_host_read_system_palette(rgb), 0);
    // A palette index still works here: it stands for the logical entry's own colour, with no
    // system entry between.
    SetPixel(dc, 0, 0, PALETTEINDEX(0));
    SetPixel(dc, 1, 0, PALETTEINDEX(1));
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(8, 16, 248));
    EXPECT_EQ(GetPixel(dc, 1, 0), RGB(200, 100, 0));
    EXPECT_EQ(GetNearestColor(dc, RGB(8, 16, 248)), RGB(8, 16, 248));
    SelectPalette(dc, GetStockObject(DEFAULT_PALETTE), FALSE);
    DeleteObject(palette);
    ReleaseDC(w, dc);
}

INSTANTIATE_TEST_SUITE_P(Depths, TrueColourPaletteTest, ::testing::Values(24, 32));

}  // namespace
}  // namespace kdx::test
