// Device contexts: own and common DCs, memory DCs, state, selected objects,
// device capabilities and bad handles.
#include "window_fixture.h"

namespace kdx::test {
namespace {

class DcTest : public WindowTest {
  protected:
    void SetUp() override { UseScreen(640, 480, 32); }
};

// An own DC outlives ReleaseDC: the call reports success, but the next GetDC gives the same handle
// with its settings intact. Several setters return the previous value, so the second round of
// calls reads the old state while replacing it.
TEST_F(DcTest, OwnDcIsTheSameAndKeepsItsState) {
    const uint16_t w = MakeWindow(20, 20, CS_OWNDC);
    const HDC dc = GetDC(w);
    ASSERT_NE(dc, 0u);
    const HPEN pen = CreatePen(PS_SOLID, 1, RGB(1, 2, 3));
    SelectObject(dc, pen);
    SetROP2(dc, R2_XORPEN);
    SetBkColor(dc, RGB(9, 9, 9));
    SetTextColor(dc, RGB(8, 8, 8));
    SetBkMode(dc, TRANSPARENT);
    SetWindowOrgEx(dc, 3, 4, nullptr);
    EXPECT_EQ(ReleaseDC(w, dc), 1);
    const HDC again = GetDC(w);
    EXPECT_EQ(again, dc);
    EXPECT_EQ(GetROP2(again), R2_XORPEN);
    EXPECT_EQ(SetBkColor(again, 0), RGB(9, 9, 9));
    EXPECT_EQ(SetTextColor(again, 0), RGB(8, 8, 8));
    EXPECT_EQ(SetBkMode(again, OPAQUE), TRANSPARENT);
    POINT origin{};
    SetWindowOrgEx(again, 0, 0, &origin);
    EXPECT_EQ(origin.x, 3);
    EXPECT_EQ(origin.y, 4);
    // Selecting the stock pen returns the test's pen and also takes it out of the DC, which lets
    // the next line delete it.
    EXPECT_EQ(SelectObject(again, GetStockObject(BLACK_PEN)), pen);
    EXPECT_TRUE(DeleteObject(pen));
    EXPECT_FALSE(DeleteDC(dc)) << "a window's DC is not deleted";
    // The paint DC of an own-DC window is that DC too.
    PAINTSTRUCT ps{};
    EXPECT_EQ(BeginPaint(w, &ps), dc);
    EndPaint(w, &ps);
    // The drawing mode was never set back, so it shows that the refused delete and the paint cycle
    // left the state alone.
    EXPECT_EQ(GetROP2(dc), R2_XORPEN);
}

// A common DC's handle dies with ReleaseDC: queries on it give 0, and so does a second release.
// The XOR mode is left set on purpose, so that state leaking into the next DC would show against
// the defaults.
TEST_F(DcTest, CommonDcsStartFreshAndEndWithRelease) {
    const uint16_t w = MakeWindow(20, 20);
    const HDC dc = GetDC(w);
    ASSERT_NE(dc, 0u);
    SetROP2(dc, R2_XORPEN);
    EXPECT_EQ(ReleaseDC(w, dc), 1);
    EXPECT_EQ(GetROP2(dc), 0) << "released";
    EXPECT_EQ(ReleaseDC(w, dc), 0);
    const HDC next = GetDC(w);
    EXPECT_EQ(GetROP2(next), R2_COPYPEN);
    EXPECT_EQ(GetMapMode(next), MM_TEXT);
    EXPECT_EQ(SetBkMode(next, OPAQUE), OPAQUE);
    EXPECT_EQ(SetBkColor(next, 0), RGB(255, 255, 255));
    EXPECT_EQ(SetTextColor(next, 0), RGB(0, 0, 0));
    EXPECT_EQ(WindowFromDC(next), w);
    ReleaseDC(w, next);
}

// Two calls without a release between them must give two handles, where an own-DC window would
// give the same one twice.
TEST_F(DcTest, ParentDcClassGetsACommonDc) {
    const uint16_t w = MakeWindow(20, 20, CS_PARENTDC);
    const HDC a = GetDC(w);
    const HDC b = GetDC(w);
    EXPECT_NE(a, b);
    ReleaseDC(w, a);
    ReleaseDC(w, b);
}

// Pixel (639, 479) is the last one on a 640 x 480 screen and x = 640 the first outside it, which
// gives CLR_INVALID. The red pixel belongs to the screen and not to the DC, so it is still there
// after the release, seen through the desktop window's DC.
TEST_F(DcTest, ScreenDcCoversTheScreen) {
    const HDC screen = GetDC(0);
    ASSERT_NE(screen, 0u);
    EXPECT_EQ(WindowFromDC(screen), GetDesktopWindow());
    EXPECT_EQ(SetPixel(screen, 639, 479, RGB(255, 0, 0)), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(screen, 639, 479), RGB(255, 0, 0));
    EXPECT_EQ(SetPixel(screen, 640, 0, RGB(255, 0, 0)), CLR_INVALID);
    ReleaseDC(0, screen);
    const HDC desktop = GetDC(GetDesktopWindow());
    EXPECT_EQ(GetPixel(desktop, 639, 479), RGB(255, 0, 0));
    ReleaseDC(GetDesktopWindow(), desktop);
}

// The starting bitmap can be reached only as the result of the first SelectObject. It is also what
// the test selects later to free its own bitmap, as a selected bitmap refuses deletion.
TEST_F(DcTest, MemoryDcStartsWithAOnePixelMonochromeBitmap) {
    const HDC mem = CreateCompatibleDC(0);
    ASSERT_NE(mem, 0u);
    const HBITMAP mine = CreateBitmap(8, 8, 1, 1, nullptr);
    const HGDIOBJ original = SelectObject(mem, mine);
    ASSERT_NE(original, 0u);
    BITMAP bm{};
    ASSERT_EQ(GetObjectA(original, sizeof(bm), &bm), static_cast<int>(sizeof(bm)));
    EXPECT_EQ(bm.bmWidth, 1);
    EXPECT_EQ(bm.bmHeight, 1);
    EXPECT_EQ(bm.bmBitsPixel, 1);
    EXPECT_EQ(WindowFromDC(mem), 0u);
    EXPECT_FALSE(DeleteObject(mine)) << "still selected";
    EXPECT_EQ(SelectObject(mem, original), mine);
    EXPECT_TRUE(DeleteObject(mine));
    EXPECT_TRUE(DeleteDC(mem));
    EXPECT_FALSE(DeleteDC(mem));
    EXPECT_EQ(CreateCompatibleDC(0x7777), 0u);
}

// The bitmap has the screen's 32 bits, so the refusals come from where it is selected and not from
// its depth.
TEST_F(DcTest, ABitmapIsInOneMemoryDcAtATime) {
    const HDC a = CreateCompatibleDC(0);
    const HDC b = CreateCompatibleDC(0);
    const HBITMAP bitmap = CreateBitmap(4, 4, 1, 32, nullptr);
    ASSERT_NE(bitmap, 0u);
    EXPECT_NE(SelectObject(a, bitmap), 0u);
    EXPECT_EQ(SelectObject(b, bitmap), 0u);
    const uint16_t w = MakeWindow(4, 4);
    const HDC windowDc = GetDC(w);
    EXPECT_EQ(SelectObject(windowDc, bitmap), 0u) << "bitmaps go into memory DCs only";
    ReleaseDC(w, windowDc);
    // The bitmap is still selected here. Deleting the DC gives it up without a SelectObject to put
    // the old one back.
    DeleteDC(a);
    EXPECT_NE(SelectObject(b, bitmap), 0u) << "free again once its DC is gone";
    DeleteDC(b);
    EXPECT_TRUE(DeleteObject(bitmap));
}

// A deleted handle fails in each call that is given it, and a second delete fails too. Stock
// objects differ: DeleteObject reports success, yet the pen can still be selected afterwards.
TEST_F(DcTest, DeletedObjectsAreRefused) {
    const HPEN pen = CreatePen(PS_SOLID, 1, 0);
    ASSERT_TRUE(DeleteObject(pen));
    EXPECT_FALSE(DeleteObject(pen));
    const HDC dc = CreateCompatibleDC(0);
    EXPECT_EQ(SelectObject(dc, pen), 0u);
    EXPECT_EQ(GetObjectA(pen, 0, nullptr), 0);
    LOGPALETTE lp{0x300, 1, {{1, 2, 3, 0}}};
    const HPALETTE palette = CreatePalette(&lp);
    EXPECT_EQ(SelectObject(dc, palette), 0u) << "palettes go through SelectPalette";
    EXPECT_TRUE(DeleteObject(palette));
    EXPECT_EQ(SelectPalette(dc, palette, FALSE), 0u);
    EXPECT_TRUE(DeleteObject(GetStockObject(BLACK_PEN))) << "stock objects stay";
    EXPECT_NE(SelectObject(dc, GetStockObject(BLACK_PEN)), 0u);
    DeleteDC(dc);
}

// GetObjectA fills a record completely or not at all: one byte too few gives 0. With a null buffer
// it returns the size needed.
TEST_F(DcTest, GetObjectDescribesPensAndBitmaps) {
    const HPEN pen = CreatePen(PS_DASH, 3, RGB(4, 5, 6));
    LOGPEN lp{};
    ASSERT_EQ(GetObjectA(pen, sizeof(lp), &lp), static_cast<int>(sizeof(lp)));
    EXPECT_EQ(lp.lopnStyle, static_cast<UINT>(PS_DASH));
    EXPECT_EQ(lp.lopnWidth.x, 3);
    EXPECT_EQ(lp.lopnColor, RGB(4, 5, 6));
    EXPECT_EQ(GetObjectA(pen, sizeof(lp) - 1, &lp), 0) << "buffer too small";
    DeleteObject(pen);
    const HBITMAP bm = CreateBitmap(22, 40, 1, 1, nullptr);
    BITMAP info{};
    EXPECT_EQ(GetObjectA(bm, 0, nullptr), static_cast<int>(sizeof(BITMAP)));
    ASSERT_EQ(GetObjectA(bm, sizeof(info), &info), static_cast<int>(sizeof(info)));
    EXPECT_EQ(info.bmWidth, 22);
    EXPECT_EQ(info.bmHeight, 40);
    // 22 one-bit pixels need 3 bytes, which is rounded up to an even 4.
    EXPECT_EQ(info.bmWidthBytes, 4) << "rows padded to 16 bits";
    EXPECT_EQ(info.bmPlanes, 1);
    DeleteObject(bm);
    EXPECT_EQ(CreatePen(99, 1, 0), 0u);
}

// These setters return the previous value, and 0 means refusal. Valid drawing modes run from 1 to
// 16, so 0 and 17 test both ends; background mode 3 is one past OPAQUE. A refused mapping mode
// leaves the old one in place.
TEST_F(DcTest, OnlyTextMappingIsAccepted) {
    const HDC dc = CreateCompatibleDC(0);
    EXPECT_EQ(SetMapMode(dc, MM_TEXT), MM_TEXT);
    EXPECT_EQ(SetMapMode(dc, 2), 0);
    EXPECT_EQ(GetMapMode(dc), MM_TEXT);
    EXPECT_EQ(SetROP2(dc, 0), 0);
    EXPECT_EQ(SetROP2(dc, 17), 0);
    EXPECT_EQ(SetBkMode(dc, 3), 0);
    DeleteDC(dc);
}

// Each call has its own failure value. Functions that return colours use CLR_INVALID, because 0 is
// a valid colour, black. The last check passes a real window handle, which must not be taken for a
// DC.
TEST_F(DcTest, BadHandlesGiveTheFailureResult) {
    constexpr HDC kBad = 0x7777;
    POINT p{};
    EXPECT_EQ(ReleaseDC(0, kBad), 0);
    EXPECT_FALSE(DeleteDC(kBad));
    EXPECT_EQ(WindowFromDC(kBad), 0u);
    EXPECT_EQ(GetDeviceCaps(kBad, BITSPIXEL), 0);
    EXPECT_EQ(SetMapMode(kBad, MM_TEXT), 0);
    EXPECT_FALSE(SetWindowOrgEx(kBad, 0, 0, &p));
    EXPECT_EQ(SetBkMode(kBad, OPAQUE), 0);
    EXPECT_EQ(SetBkColor(kBad, 0), CLR_INVALID);
    EXPECT_EQ(SetTextColor(kBad, 0), CLR_INVALID);
    EXPECT_EQ(SetROP2(kBad, R2_COPYPEN), 0);
    EXPECT_EQ(SelectObject(kBad, GetStockObject(BLACK_PEN)), 0u);
    EXPECT_FALSE(MoveToEx(kBad, 0, 0, nullptr));
    EXPECT_FALSE(LineTo(kBad, 1, 1));
    EXPECT_EQ(SetPixel(kBad, 0, 0, 0), CLR_INVALID);
    EXPECT_EQ(GetPixel(kBad, 0, 0), CLR_INVALID);
    EXPECT_EQ(GetNearestColor(kBad, 0), CLR_INVALID);
    EXPECT_EQ(RealizePalette(kBad), GDI_ERROR);
    EXPECT_EQ(GetSystemPaletteUse(kBad), SYSPAL_ERROR);
    EXPECT_EQ(GetDC(0x7777), 0u);
    EXPECT_EQ(GetStockObject(12345), 0u);
    EXPECT_EQ(WindowFromDC(GetDesktopWindow()), 0u) << "a window handle is no DC";
}

// What a screen of the given depth must report. Only the 8-bit mode has a palette, with 256
// entries of which 20 are reserved, and its colour count is those 20. Deeper modes report -1
// colours and no palette entries.
struct CapsCase {
    int bits;
    int numColors;
    int sizePalette;
    int numReserved;
    bool paletteCap;
};

class CapsTest : public WindowTest, public ::testing::WithParamInterface<CapsCase> {};

TEST_P(CapsTest, ScreenReportsItsMode) {
    const CapsCase& c = GetParam();
    UseScreen(1280, 1024, c.bits);
    const HDC screen = GetDC(0);
    const HDC mem = CreateCompatibleDC(screen);
    // The memory DC still holds its one-bit starting bitmap, yet it must report the screen's
    // values, including the depth.
    for (const HDC dc : {screen, mem}) {
        EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), c.bits);
        EXPECT_EQ(GetDeviceCaps(dc, PLANES), 1);
        EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 1280);
        EXPECT_EQ(GetDeviceCaps(dc, VERTRES), 1024);
        EXPECT_EQ(GetDeviceCaps(dc, NUMCOLORS), c.numColors);
        EXPECT_EQ(GetDeviceCaps(dc, SIZEPALETTE), c.sizePalette);
        EXPECT_EQ(GetDeviceCaps(dc, NUMRESERVED), c.numReserved);
        const int raster = GetDeviceCaps(dc, RASTERCAPS);
        EXPECT_EQ((raster & RC_PALETTE) != 0, c.paletteCap);
        EXPECT_NE(raster & RC_STRETCHDIB, 0);
        EXPECT_NE(raster & RC_BITBLT, 0);
    }
    DeleteDC(mem);
    ReleaseDC(0, screen);
}

INSTANTIATE_TEST_SUITE_P(Depths, CapsTest,
                         ::testing::Values(CapsCase{8, 20, 256, 20, true},
                                           CapsCase{16, -1, 0, 0, false},
                                           CapsCase{24, -1, 0, 0, false},
                                           CapsCase{32, -1, 0, 0, false}));

// The origin is the logical point shown at the window's top left, so with (2, 3) the pixel at (2,
// 3) lands on (0, 0). Logical (1, 3) falls at column -1, outside the window, and reads as
// CLR_INVALID.
TEST_F(DcTest, WindowOriginShiftsDrawing) {
    const uint16_t w = MakeWindow(10, 10);
    const HDC dc = GetDC(w);
    SetWindowOrgEx(dc, 2, 3, nullptr);
    SetPixel(dc, 2, 3, RGB(255, 255, 255));
    EXPECT_EQ(Read(w)[0], 0xFFFFFFu);
    EXPECT_EQ(GetPixel(dc, 1, 3), CLR_INVALID);
    ReleaseDC(w, dc);
}

}  // namespace
}  // namespace kdx::test
