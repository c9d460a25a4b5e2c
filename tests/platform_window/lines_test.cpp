// Pens and lines: the pixels a line lights, raster operations, clipping, pixels.
#include <cstdlib>
#include <random>

#include "window_fixture.h"

namespace kdx::test {
namespace {

// Bresenham's walk as the textbook gives it: the decision variable steps the
// minor axis only when the line passes strictly beyond the half-way point.
// The end point is not lit.
std::vector<POINT> ReferenceLine(int x0, int y0, int x1, int y1) {
    std::vector<POINT> points;
    const int dx = std::abs(x1 - x0), dy = std::abs(y1 - y0);
    const int sx = x1 >= x0 ? 1 : -1, sy = y1 >= y0 ? 1 : -1;
    // A tie between the two distances counts as x-major. On an exact diagonal the decision then
    // stays positive, so both axes step on every pass.
    const bool xMajor = dx >= dy;
    const int major = xMajor ? dx : dy, minor = xMajor ? dy : dx;
    int x = x0, y = y0;
    // Everything is doubled so that the half-way test stays in integers. For (0,0) to (3,1) the
    // decision starts at -1 and the walk gives (0,0), (1,0), (2,1). For (0,2) to (4,1) it is
    // exactly 0 at x = 1, which is not beyond half-way, so y moves only at x = 3.
    int decision = 2 * minor - major;
    // One pass for each major step leaves the end point out, and a line of zero length gives an
    // empty list.
    for (int i = 0; i < major; ++i) {
        points.push_back(POINT{x, y});
        if (decision > 0) {
            (xMajor ? y : x) += xMajor ? sy : sx;
            decision -= 2 * major;
        }
        decision += 2 * minor;
        (xMajor ? x : y) += xMajor ? sx : sy;
    }
    return points;
}

// Gives every test a 48 x 48 window already covered with a pattern, and its DC. The tests compare
// whole windows, so a pixel lit off the walk is caught as surely as a missing one.
class LinesTest : public DepthTest {
  protected:
    // Also the row stride of the picture that Read returns: pixel (x, y) is at y * kSize + x.
    static constexpr int kSize = 48;
    void SetUp() override {
        DepthTest::SetUp();
        window_ = MakeWindow(kSize, kSize);
        dc_ = GetDC(window_);
        // A background of varied static colours.
        const COLORREF colours[] = {RGB(128, 0, 0), RGB(0, 128, 128), RGB(192, 192, 192),
                                    RGB(255, 255, 0)};
        for (int y = 0; y < kSize; ++y) {
            for (int x = 0; x < kSize; ++x) {
                // Blocks three wide and five high cycle through the four colours: (7, 11) gives 2
                // + 2 = 4, and 4 % 4 picks the first. None of the pen colours used in this suite
                // is among them, so a copied pixel shows.
                SetPixel(dc_, x, y, colours[(x / 3 + y / 5) % 4]);
            }
        }
    }
    void TearDown() override {
        ReleaseDC(window_, dc_);
        DepthTest::TearDown();
    }
    uint16_t window_ = 0;
    HDC dc_ = 0;
};

struct LineCase {
    int x0, y0, x1, y1;
};
// Both directions of steep, shallow, straight and diagonal lines, the window's corners, a single
// point and short lines that meet the half-way tie. All coordinates lie in 0 to 47, because the
// tests index the picture with them unchecked.
const LineCase kLines[] = {
    {2, 2, 30, 2},    {30, 4, 2, 4},    {5, 1, 5, 40},   {6, 40, 6, 1},   {1, 1, 40, 40},
    {40, 1, 1, 40},   {3, 10, 44, 17},  {44, 17, 3, 10}, {10, 3, 17, 44}, {17, 44, 10, 3},
    {0, 0, 3, 1},     {0, 2, 4, 1},     {7, 7, 7, 7},    {0, 0, 47, 47},  {47, 0, 0, 47},
    {20, 20, 21, 22}, {20, 20, 22, 21},
};

TEST_P(LinesTest, CopyPenLightsTheWalkWithoutTheEndPoint) {
    const COLORREF penColour = RGB(0, 0, 255);
    const HPEN pen = CreatePen(PS_SOLID, 1, penColour);
    SelectObject(dc_, pen);
    // The expected value is the colour this depth can show, not the colour asked for.
    const uint32_t shown = HostRgb(GetNearestColor(dc_, penColour));
    for (const LineCase& c : kLines) {
        // Lines pile up in the same window, so the starting picture is read afresh for each case.
        const auto before = Read(window_);
        MoveToEx(dc_, c.x0, c.y0, nullptr);
        ASSERT_TRUE(LineTo(dc_, c.x1, c.y1));
        auto expected = before;
        for (const POINT& p : ReferenceLine(c.x0, c.y0, c.x1, c.y1)) {
            expected[static_cast<size_t>(p.y) * kSize + p.x] = shown;
        }
        EXPECT_EQ(Read(window_), expected) << c.x0 << "," << c.y0 << " -> " << c.x1 << "," << c.y1;
        // Drawn again over a clean background to check the end point alone.
        if (c.x0 != c.x1 || c.y0 != c.y1) {
            // The end pixel must keep what it held before this line. A single point is left out,
            // as its start and end are the same pixel.
            EXPECT_EQ(Read(window_)[static_cast<size_t>(c.y1) * kSize + c.x1],
                      before[static_cast<size_t>(c.y1) * kSize + c.x1]);
        }
    }
    // GDI does not delete a pen that is still selected, so a stock pen takes its place first.
    SelectObject(dc_, GetStockObject(BLACK_PEN));
    DeleteObject(pen);
}

// Relies on d ^ p ^ p = d: the second pass must touch exactly the pixels of the first, or the
// leftovers show.
TEST_P(LinesTest, XorLineTwiceLeavesTheWindowUnchanged) {
    const HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 255, 255));
    SelectObject(dc_, pen);
    SetROP2(dc_, R2_XORPEN);
    for (const LineCase& c : kLines) {
        const auto before = Read(window_);
        MoveToEx(dc_, c.x0, c.y0, nullptr);
        LineTo(dc_, c.x1, c.y1);
        // The zero-length case lights nothing, so only real lines have to change the picture.
        if (c.x0 != c.x1 || c.y0 != c.y1) {
            EXPECT_NE(Read(window_), before);
        }
        // LineTo left the current position at the end point, so the start has to be set again to
        // repeat the same walk.
        MoveToEx(dc_, c.x0, c.y0, nullptr);
        LineTo(dc_, c.x1, c.y1);
        EXPECT_EQ(Read(window_), before) << c.x0 << "," << c.y0 << " -> " << c.x1 << "," << c.y1;
    }
    SetROP2(dc_, R2_COPYPEN);
    SelectObject(dc_, GetStockObject(BLACK_PEN));
    DeleteObject(pen);
}

TEST_P(LinesTest, ClippedLinesLightOnlyTheirInsidePixels) {
    // A fixed seed gives the same 150 lines on each run, so a failing one can be repeated.
    std::mt19937 random(77);
    const HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 0, 255));
    SelectObject(dc_, pen);
    const uint32_t shown = HostRgb(GetNearestColor(dc_, RGB(255, 0, 255)));
    for (int round = 0; round < 150; ++round) {
        // Values run from -176 to 223, so many ends fall outside the window on either side. The
        // cast comes before the subtraction, since the generator's result is unsigned and would
        // wrap instead of going negative.
        const auto coordinate = [&] { return static_cast<int>(random() % 400) - 176; };
        const LineCase c{coordinate(), coordinate(), coordinate(), coordinate()};
        const auto before = Read(window_);
        MoveToEx(dc_, c.x0, c.y0, nullptr);
        LineTo(dc_, c.x1, c.y1);
        auto expected = before;
        // The reference walks the whole line from its true start and then drops outside pixels.
        // Clipping that restarted the decision at the window's edge could shift the inside pixels
        // and fail here.
        for (const POINT& p : ReferenceLine(c.x0, c.y0, c.x1, c.y1)) {
            if (p.x >= 0 && p.y >= 0 && p.x < kSize && p.y < kSize) {
                expected[static_cast<size_t>(p.y) * kSize + p.x] = shown;
            }
        }
        ASSERT_EQ(Read(window_), expected) << c.x0 << "," << c.y0 << " -> " << c.x1 << "," << c.y1;
    }
    SelectObject(dc_, GetStockObject(BLACK_PEN));
    DeleteObject(pen);
}

INSTANTIATE_TEST_SUITE_P(Depths, LinesTest, ::testing::Values(8, 16, 24, 32));

// Fixed at 32 bits, where results can be compared bit by bit without rounding to a screen colour.
class LineDetailsTest : public WindowTest {
  protected:
    void SetUp() override { UseScreen(640, 480, 32); }
};

TEST_F(LineDetailsTest, RasterOperationsOnTrueColour) {
    const uint16_t w = MakeWindow(4, 1);
    const HDC dc = GetDC(w);
    // Written as Read returns it, with red in the high byte, whereas RGB() puts red in the low
    // one. The three channels differ, so a swap would show.
    const uint32_t d = 0x123456;
    const uint32_t p = 0x0F0F0F;
    const std::pair<int, uint32_t> cases[] = {
        {R2_BLACK, 0},
        {R2_NOTMERGEPEN, ~(d | p)},
        {R2_MASKNOTPEN, d & ~p},
        {R2_NOTCOPYPEN, ~p},
        {R2_MASKPENNOT, p & ~d},
        {R2_NOT, ~d},
        {R2_XORPEN, d ^ p},
        {R2_NOTMASKPEN, ~(d & p)},
        {R2_MASKPEN, d & p},
        {R2_NOTXORPEN, ~(d ^ p)},
        {R2_NOP, d},
        {R2_MERGENOTPEN, d | ~p},
        {R2_COPYPEN, p},
        {R2_MERGEPENNOT, p | ~d},
        {R2_MERGEPEN, d | p},
        {R2_WHITE, 0xFFFFFF},
    };
    const HPEN pen = CreatePen(PS_SOLID, 1, RGB(0x0F, 0x0F, 0x0F));
    SelectObject(dc, pen);
    for (const auto& [rop, result] : cases) {
        // Back to copying before the pixel is seeded, so each case starts from the same d whatever
        // mode ran before.
        SetROP2(dc, R2_COPYPEN);
        SetPixel(dc, 0, 0, RGB(0x12, 0x34, 0x56));
        SetROP2(dc, rop);
        MoveToEx(dc, 0, 0, nullptr);
        // With the end point unlit, this line covers pixel 0 alone.
        LineTo(dc, 1, 0);
        // The complements in the table also set the top byte, which is no part of a colour. For
        // R2_NOTCOPYPEN, ~p is 0xFFF0F0F0 and the mask leaves 0xF0F0F0.
        EXPECT_EQ(Read(w)[0], result & 0xFFFFFF) << "rop " << rop;
    }
    SelectObject(dc, GetStockObject(BLACK_PEN));
    DeleteObject(pen);
    ReleaseDC(w, dc);
}

TEST_F(LineDetailsTest, LineToMovesTheCurrentPosition) {
    const uint16_t w = MakeWindow(10, 10);
    const HDC dc = GetDC(w);
    MoveToEx(dc, 1, 2, nullptr);
    LineTo(dc, 5, 6);
    POINT previous{};
    // The old position is read by moving away from it. It is the end of the line even though that
    // pixel was not lit.
    MoveToEx(dc, 0, 0, &previous);
    EXPECT_EQ(previous.x, 5);
    EXPECT_EQ(previous.y, 6);
    ReleaseDC(w, dc);
}

TEST_F(LineDetailsTest, NullPenDrawsNothing) {
    const uint16_t w = MakeWindow(10, 10);
    const HDC dc = GetDC(w);
    SelectObject(dc, GetStockObject(NULL_PEN));
    // This mode whitens whatever it touches regardless of pen colour, so an all-zero picture
    // proves that no pixel was written.
    SetROP2(dc, R2_WHITE);
    MoveToEx(dc, 0, 0, nullptr);
    EXPECT_TRUE(LineTo(dc, 9, 9));
    EXPECT_EQ(Read(w), std::vector<uint32_t>(100, 0));
    ReleaseDC(w, dc);
}

TEST_F(LineDetailsTest, CoordinatesBeyondTheLimitAreRefused) {
    const uint16_t w = MakeWindow(10, 10);
    const HDC dc = GetDC(w);
    SetROP2(dc, R2_WHITE);
    MoveToEx(dc, 0, 0, nullptr);
    // 1 << 28 is refused while 100000000 is accepted below. The refused line must also leave no
    // trace, as the final picture holds the diagonal alone.
    EXPECT_FALSE(LineTo(dc, 1 << 28, 5));
    MoveToEx(dc, -100000000, -100000000, nullptr);
    EXPECT_TRUE(LineTo(dc, 100000000, 100000000)) << "a long diagonal still draws";
    auto expected = std::vector<uint32_t>(100, 0);
    for (int i = 0; i < 10; ++i) {
        expected[static_cast<size_t>(i) * 10 + i] = 0xFFFFFF;
    }
    EXPECT_EQ(Read(w), expected);
    ReleaseDC(w, dc);
}

TEST_F(LineDetailsTest, PixelsRoundTripAndStayInside) {
    const uint16_t w = MakeWindow(5, 5);
    const HDC dc = GetDC(w);
    EXPECT_EQ(SetPixel(dc, 4, 4, RGB(1, 2, 3)), RGB(1, 2, 3));
    EXPECT_EQ(GetPixel(dc, 4, 4), RGB(1, 2, 3));
    // One step past each of the four edges; valid coordinates run from 0 to 4.
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{-1, 0}, {0, -1}, {5, 0}, {0, 5}}) {
        EXPECT_EQ(SetPixel(dc, x, y, 0), CLR_INVALID);
        EXPECT_EQ(GetPixel(dc, x, y), CLR_INVALID);
    }
    ReleaseDC(w, dc);
}

TEST_F(WindowTest, SixteenBitScreenShowsQuantisedColours) {
    UseScreen(64, 64, 16);
    const uint16_t w = MakeWindow(2, 1);
    const HDC dc = GetDC(w);
    // SetPixel answers with the colour shown. The numbers fit five, six and five bits with the top
    // bits repeated below: 0x3B >> 3 is 7, and 7 << 3 | 7 >> 2 is 0x39. White comes back whole by
    // the same rule.
    EXPECT_EQ(SetPixel(dc, 0, 0, RGB(0x13, 0x27, 0x3B)), RGB(0x10, 0x24, 0x39));
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0x10, 0x24, 0x39));
    EXPECT_EQ(SetPixel(dc, 1, 0, RGB(255, 255, 255)), RGB(255, 255, 255));
    ReleaseDC(w, dc);
}

}  // namespace
}  // namespace kdx::test
