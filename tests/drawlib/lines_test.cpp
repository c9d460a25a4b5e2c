// Points, spans, solid and styled lines: stepping, clipping, the buffer
// bound with windowing off, and the style phase across calls.
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <vector>

#include "frame.h"
#include "kdx/kdx_lib.h"
#include "reference.h"

extern "C" {
// Draws on a 64 x 48 Frame and compares the picture with pixels listed by hand or with the
// stepping and clipping of the reference functions. Loops clear the buffer before each draw,
// because a comparison also covers the pixels that must stay 0. Clip, windowing, ppop and the
// style mask live in the window and carry over between calls, so tests set them in a deliberate
// order. Random tests use fixed seeds, which makes a failing index repeatable with the same
// library.
void LIB_DrawPoint(LibWindow*, int32_t, int32_t);
void LIB_DrawHline(LibWindow*, int32_t, int32_t, int32_t);
void LIB_DrawVline(LibWindow*, int32_t, int32_t, int32_t);
void LIB_DrawLine(LibWindow*, int32_t, int32_t, int32_t, int32_t);
void LIB_StyledLine(LibWindow*, int32_t, int32_t, int32_t, int32_t, uint32_t, int32_t);
void LIB_PutPixel(LibWindow*, int32_t, int32_t, int32_t);
uint32_t LIB_GetPixel(LibWindow*, int32_t, int32_t);
LibWindow* LIB_SetPpop(LibWindow*, int32_t);
LibWindow* LIB_SetColors(LibWindow*, int32_t, int32_t);
LibWindow* LIB_SetFcolor(LibWindow*, int32_t);
LibWindow* LIB_TranspOn(LibWindow*);
LibWindow* LIB_SetClipRect(LibWindow*, int32_t, int32_t, int32_t, int32_t);
LibWindow* LIB_SetWindowing(LibWindow*, int32_t);
void LIB_SetFcolorExt(LibWindow*, int32_t);
void LIB_SetColorsExt(LibWindow*, int32_t, int32_t);
}

namespace kdx::drawlib::test {
namespace {

// Both colours differ from each other and from 0, so foreground, background and untouched pixels
// can be told apart.
constexpr uint8_t kFg = 0x11;
constexpr uint8_t kBg = 0x22;

// The picture a list of pixels gives on a cleared buffer of the frame's size.
std::vector<uint8_t> Picture(const Frame& f, const std::vector<std::pair<int64_t, int64_t>>& px,
                             uint8_t v) {
    std::vector<uint8_t> out(static_cast<size_t>(f.Width() * f.Height()), 0);
    for (const auto& [x, y] : px) {
        // Reference pixels may lie far outside the frame and are dropped here. The clip rectangle
        // plays no part, so a caller must have applied it already.
        if (x >= 0 && x < f.Width() && y >= 0 && y < f.Height()) {
            out[static_cast<size_t>(y * f.Width() + x)] = v;
        }
    }
    return out;
}

// Drawing order and repeated pixels are lost on purpose: two lists match when they cover the same
// places.
std::set<Pixel> AsSet(const PixelList& list) {
    return {list.begin(), list.end()};
}

class LineTest : public ::testing::Test {
  protected:
    Frame f{64, 48};
    void SetUp() override { LIB_SetColors(f.w(), kFg, kBg); }
};

// The pixels of horizontal runs {first x, last x, y}.
PixelList Runs(const std::vector<std::array<int, 3>>& runs) {
    PixelList pixels;
    for (const auto& [first, last, y] : runs) {
        for (int x = first; x <= last; ++x) {
            pixels.push_back({x, y});
        }
    }
    return pixels;
}

struct LineCase {
    const char* name;
    int x1, y1, x2, y2;
    PixelList pixels;
};

TEST_F(LineTest, StepsTheStatedPixels) {
    // Direction matters at half-way steps. From (0, 0) to (4, 1), step 2 is x = 2 and already has
    // y = 1; from (4, 1) to (0, 0), the same column has y = 0. In "four runs" the formula gives 60
    // / 6 = 10, then 30 and 50, as the steps where a new row starts.
    const std::vector<LineCase> cases = {
        {"one pixel", 5, 5, 5, 5, {{5, 5}}},
        {"half-way pixel falls towards the end",
         0,
         0,
         4,
         1,
         {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}}},
        {"steep", 0, 0, 1, 2, {{0, 0}, {1, 1}, {1, 2}}},
        {"reversed horizontal drawn from low x",
         5,
         3,
         1,
         3,
         {{1, 3}, {2, 3}, {3, 3}, {4, 3}, {5, 3}}},
        {"vertical", 2, 7, 2, 4, {{2, 4}, {2, 5}, {2, 6}, {2, 7}}},
        {"diagonal up-left", 3, 3, 0, 0, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
        {"shallow backwards", 4, 1, 0, 0, {{4, 1}, {3, 1}, {2, 0}, {1, 0}, {0, 0}}},
        // Long shallow lines, written a run at a time: the run at minor offset j
        // starts at step (2j - 1) * major / (2 * minor), rounded up.
        {"long shallow: the half-way step falls towards the end", 0, 0, 40, 1,
         Runs({{0, 19, 0}, {20, 40, 1}})},
        {"long shallow backwards", 40, 1, 0, 0, Runs({{21, 40, 1}, {0, 20, 0}})},
        {"four runs", 0, 0, 60, 3, Runs({{0, 9, 0}, {10, 29, 1}, {30, 49, 2}, {50, 60, 3}})},
        {"four runs leftwards and down", 60, 0, 0, 3,
         Runs({{51, 60, 0}, {31, 50, 1}, {11, 30, 2}, {0, 10, 3}})},
    };
    for (const LineCase& c : cases) {
        f.Clear(0);
        LIB_DrawLine(f.w(), c.x1, c.y1, c.x2, c.y2);
        EXPECT_EQ(f.PixelsOf(kFg), AsSet(c.pixels)) << c.name;
        EXPECT_TRUE(f.GuardsIntact()) << c.name;
    }
}

TEST_F(LineTest, RandomLinesMatchTheReferenceStepping) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> x(0, f.Width() - 1);
    std::uniform_int_distribution<int> y(0, f.Height() - 1);
    for (int i = 0; i < 2000; ++i) {
        const int x1 = x(rng), y1 = y(rng), x2 = x(rng), y2 = y(rng);
        f.Clear(0);
        LIB_DrawLine(f.w(), x1, y1, x2, y2);
        ASSERT_EQ(f.Pixels(), Picture(f, RefLine(x1, y1, x2, y2), kFg))
            << x1 << "," << y1 << " " << x2 << "," << y2;
    }
    EXPECT_TRUE(f.GuardsIntact());
}

struct ClipCase {
    const char* name;
    int x1, y1, x2, y2;
    PixelList pixels;
};

TEST_F(LineTest, ClipsWithTheOutcodeWalk) {
    LIB_SetClipRect(f.w(), 10, 10, 10, 10);  // 10..19 both ways
    // The crossing line from (5, 10) to (15, 12) meets x = 10 at y = 11 and is stepped afresh from
    // there. With 5 columns and 1 row left, the half-way point is step 2.5, so y becomes 12 at
    // step 3, x = 13.
    const std::vector<ClipCase> cases = {
        {"wholly left", 0, 0, 5, 9, {}},
        {"crosses the left edge: restarts at the edge",
         5,
         10,
         15,
         12,
         {{10, 11}, {11, 11}, {12, 11}, {13, 12}, {14, 12}, {15, 12}}},
        {"horizontal span clamped",
         0,
         15,
         40,
         15,
         {{10, 15},
          {11, 15},
          {12, 15},
          {13, 15},
          {14, 15},
          {15, 15},
          {16, 15},
          {17, 15},
          {18, 15},
          {19, 15}}},
        {"vertical span clamped", 12, 0, 12, 11, {{12, 10}, {12, 11}}},
    };
    for (const ClipCase& c : cases) {
        f.Clear(0);
        LIB_DrawLine(f.w(), c.x1, c.y1, c.x2, c.y2);
        EXPECT_EQ(f.PixelsOf(kFg), AsSet(c.pixels)) << c.name;
    }
}

TEST_F(LineTest, IntersectionIsCutTo16Bits) {
    // The first move lands 40000 to the right, which 16 bits turn into 25536
    // to the left; the walk then finds the row y = 6 across the whole clip,
    // where an uncut intersection would have rejected the line.
    LIB_SetClipRect(f.w(), 50, 40, 0, 0);  // 0..49, 0..39
    LIB_DrawLine(f.w(), 20, -10, 20 + 40000, 0);
    PixelList row;
    for (int x = 0; x < 50; ++x) {
        row.push_back({x, 6});
    }
    // The line itself stays at or above row 0 and gets near it only far to the right of the clip,
    // so this row is purely the result of the wrapped intersection.
    EXPECT_EQ(f.PixelsOf(kFg), AsSet(row));
    EXPECT_TRUE(f.GuardsIntact());
}

TEST_F(LineTest, RandomClippedLinesMatchTheReference) {
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> coord(-200, 250);
    std::uniform_int_distribution<int> edge(0, 40);
    for (int i = 0; i < 3000; ++i) {
        const int cx = edge(rng), cy = edge(rng) / 2, cw = edge(rng) + 1, ch = edge(rng) / 2 + 1;
        LIB_SetClipRect(f.w(), cw, ch, cx, cy);
        // The far edges are cut to the frame as the library does it: a corner of 40 and a width of
        // 41 would otherwise end at 80, past the last column 63.
        const RefClip clip{cx, cy, std::min(cx + cw - 1, f.Width() - 1),
                           std::min(cy + ch - 1, f.Height() - 1)};
        int x1 = coord(rng), y1 = coord(rng), x2 = coord(rng), y2 = coord(rng);
        if (x1 == x2 || y1 == y2) {
            continue;  // spans have their own rules
        }
        f.Clear(0);
        LIB_DrawLine(f.w(), x1, y1, x2, y2);
        std::vector<std::pair<int64_t, int64_t>> expected;
        // The endpoints are moved onto the clip, and RefLine then steps between the moved points.
        // If the line is rejected, the expected list stays empty and the picture must be blank.
        if (RefClipLine(clip, x1, y1, x2, y2)) {
            expected = RefLine(x1, y1, x2, y2);
        }
        ASSERT_EQ(f.Pixels(), Picture(f, expected, kFg)) << i;
    }
    EXPECT_TRUE(f.GuardsIntact());
}

TEST_F(LineTest, WindowingOffDrawsOnlyTheBufferPartOfTheUnclippedLine) {
    LIB_SetWindowing(f.w(), 0);
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> coord(-300, 300);
    for (int i = 0; i < 3000; ++i) {
        const int x1 = coord(rng), y1 = coord(rng), x2 = coord(rng), y2 = coord(rng);
        f.Clear(0);
        LIB_DrawLine(f.w(), x1, y1, x2, y2);
        // The expected pixels come from the whole unclipped line and are cut to the buffer
        // afterwards. Restarting the stepping at the buffer edge could round differently and would
        // fail here.
        ASSERT_EQ(f.Pixels(), Picture(f, RefLine(x1, y1, x2, y2), kFg)) << i;
        ASSERT_TRUE(f.GuardsIntact()) << i;
    }
}

TEST_F(LineTest, WindowingOffSurvivesExtremeCoordinates) {
    LIB_SetWindowing(f.w(), 0);
    const int32_t big = std::numeric_limits<int32_t>::max();
    const int32_t small = std::numeric_limits<int32_t>::min();
    // The distance between these ends is 2^32 - 1, more than a signed 32-bit value holds, and far
    // too many steps to walk one by one outside the buffer.
    LIB_DrawLine(f.w(), small, small, big, big);
    LIB_DrawLine(f.w(), small, 5, big, 6);
    LIB_DrawLine(f.w(), 3, small, 4, big);
    // The span starts at the lowest value and has the highest as its length, so it ends at -2,
    // still left of the buffer. The vertical span below ends above it in the same way.
    LIB_DrawHline(f.w(), small, 2, big);
    LIB_DrawVline(f.w(), 1, small, big);
    LIB_StyledLine(f.w(), small, big, big, small, 0x0F0F0F0F, 1);
    EXPECT_TRUE(f.GuardsIntact());
    // The diagonal through the origin crosses the buffer on its main diagonal.
    EXPECT_EQ(f.Get(10, 10), kFg);
}

TEST_F(LineTest, XorLineTwiceRestoresTheBuffer) {
    std::mt19937 rng(5);
    for (int y = 0; y < f.Height(); ++y) {
        for (int x = 0; x < f.Width(); ++x) {
            f.Set(x, y, static_cast<uint8_t>(rng()));
        }
    }
    const std::vector<uint8_t> before = f.Pixels();
    LIB_SetPpop(f.w(), PPOP_XOR);
    LIB_DrawLine(f.w(), 1, 2, 60, 40);
    // Shows that the first line changed something; without this, a call that draws nothing would
    // pass the restore check.
    EXPECT_NE(f.Pixels(), before);
    LIB_DrawLine(f.w(), 1, 2, 60, 40);
    EXPECT_EQ(f.Pixels(), before);
    LIB_DrawHline(f.w(), 3, 3, 50);
    LIB_DrawHline(f.w(), 3, 3, 50);
    EXPECT_EQ(f.Pixels(), before);
}

TEST_F(LineTest, UnknownPpopReplaces) {
    f.Clear(0x0F);
    LIB_SetPpop(f.w(), PPOP_AND);
    LIB_DrawPoint(f.w(), 1, 1);
    // AND would have given 0x0F & 0x11 = 0x01. Points treat this ppop as a plain replace, while
    // the one-bit expansion applies it.
    EXPECT_EQ(f.Get(1, 1), kFg);
}

struct SpanCase {
    const char* name;
    bool windowing;
    int x, y, length;
    PixelList pixels;
};

TEST_F(LineTest, SpansKeepToTheClipAndTheBuffer) {
    // A span covers length pixels to the right of its start, so -2 with length 4 reaches -2..1 and
    // leaves columns 0 and 1. Zero and negative lengths draw nothing, with windowing on or off.
    const std::vector<SpanCase> hcases = {
        {"length 0", true, 5, 5, 0, {}},
        {"length 0, windowing off", false, 5, 5, 0, {}},
        {"negative length", false, 5, 5, -3, {}},
        {"clamped at the left", true, -2, 1, 4, {{0, 1}, {1, 1}}},
        {"clamped at the right", true, 62, 1, 10, {{62, 1}, {63, 1}}},
        {"right edge, windowing off", false, 62, 1, 10, {{62, 1}, {63, 1}}},
        {"row below the buffer, windowing off", false, 0, 48, 10, {}},
    };
    for (const SpanCase& c : hcases) {
        f.Clear(0);
        LIB_SetWindowing(f.w(), c.windowing);
        LIB_DrawHline(f.w(), c.x, c.y, c.length);
        EXPECT_EQ(f.PixelsOf(kFg), AsSet(c.pixels)) << c.name;
        EXPECT_TRUE(f.GuardsIntact()) << c.name;
    }
    const std::vector<SpanCase> vcases = {
        {"vertical length 0", true, 5, 5, 0, {}},
        {"vertical above the top", false, 3, -2, 4, {{3, 0}, {3, 1}}},
        {"vertical past the bottom", false, 3, 46, 9, {{3, 46}, {3, 47}}},
        {"column right of the buffer", false, 64, 0, 9, {}},
    };
    for (const SpanCase& c : vcases) {
        f.Clear(0);
        LIB_SetWindowing(f.w(), c.windowing);
        LIB_DrawVline(f.w(), c.x, c.y, c.length);
        // At this width the pitch equals 64, so a pixel written at x = 64 would land in column 0
        // of the next row and not in a guard. It is this comparison that would catch it.
        EXPECT_EQ(f.PixelsOf(kFg), AsSet(c.pixels)) << c.name;
        EXPECT_TRUE(f.GuardsIntact()) << c.name;
    }
}

TEST_F(LineTest, PointsAndPixelAccess) {
    LIB_SetClipRect(f.w(), 4, 4, 2, 2);  // 2..5
    LIB_DrawPoint(f.w(), 1, 1);
    // The colour comes before the coordinates here. Pixel (1, 2) lies outside the clip and is
    // dropped; the later call at (3, 3) stores the low byte of 0x1FF, 0xFF.
    LIB_PutPixel(f.w(), 0x1FF, 1, 2);
    EXPECT_EQ(f.PixelsOf(kFg), std::set<Pixel>{});
    LIB_DrawPoint(f.w(), 2, 2);
    LIB_PutPixel(f.w(), 0x1FF, 3, 3);
    EXPECT_EQ(f.Get(2, 2), kFg);
    EXPECT_EQ(f.Get(3, 3), 0xFF);
    // GetPixel ignores the clip, but nothing outside the buffer is read.
    f.Set(0, 0, 0x77);
    EXPECT_EQ(LIB_GetPixel(f.w(), 0, 0), 0x77u);
    EXPECT_EQ(LIB_GetPixel(f.w(), -1, 0), 0u);
    EXPECT_EQ(LIB_GetPixel(f.w(), 64, 0), 0u);
    EXPECT_EQ(LIB_GetPixel(f.w(), 0, 48), 0u);
    EXPECT_EQ(LIB_GetPixel(f.w(), 0, -1), 0u);
    // With windowing off, points outside the buffer are dropped.
    LIB_SetWindowing(f.w(), 0);
    // With no row padding, (-1, 0) is the last guard byte before the buffer, while (64, 47) and
    // (0, 48) are both the first one after it, so a missed check would break a guard.
    LIB_DrawPoint(f.w(), -1, 0);
    LIB_DrawPoint(f.w(), 64, 47);
    LIB_PutPixel(f.w(), 1, 0, 48);
    EXPECT_TRUE(f.GuardsIntact());
}

TEST_F(LineTest, EmptyOrInvertedClipDrawsNothing) {
    LIB_SetClipRect(f.w(), 0, 5, 10, 10);  // xmax = x - 1
    EXPECT_EQ(f.w()->clip.xmax, 9);
    LIB_DrawLine(f.w(), 0, 0, 63, 47);
    LIB_DrawHline(f.w(), 0, 12, 64);
    LIB_DrawVline(f.w(), 10, 0, 48);
    LIB_DrawPoint(f.w(), 10, 10);
    LIB_StyledLine(f.w(), 0, 47, 63, 0, ~0u, 1);
    EXPECT_EQ(f.PixelsOf(0).size(), static_cast<size_t>(64 * 48));
    EXPECT_EQ(f.w()->styleMask, 1u);  // set by the restart, before the clip rejected
}

// ---- Styled lines -------------------------------------------------------------------

class StyledTest : public LineTest {
  protected:
    std::vector<uint8_t> Row(int y, int from, int count) const {
        std::vector<uint8_t> out;
        for (int x = from; x < from + count; ++x) {
            out.push_back(f.Get(x, y));
        }
        return out;
    }
    // Gives the colours expected for count pixels: bit 0 of the style belongs to the first pixel
    // after a restart, and after bit 31 the pattern wraps to bit 0. startBit must be below 32. A
    // clear bit gives gap, which is kBg for opaque lines.
    static std::vector<uint8_t> Pattern(uint32_t style, uint32_t startBit, int count, uint8_t gap) {
        std::vector<uint8_t> out;
        uint32_t bit = startBit;
        for (int i = 0; i < count; ++i) {
            out.push_back(((style >> bit) & 1u) != 0 ? kFg : gap);
            bit = (bit + 1) % 32;
        }
        return out;
    }
};

TEST_F(StyledTest, StyleOverFortyPixels) {
    LIB_StyledLine(f.w(), 0, 5, 39, 5, 15, 1);
    std::vector<uint8_t> expected(40, kBg);
    // Style 15 has bits 0..3 set, and the pattern repeats after 32 pixels, so 32..35 are set
    // again.
    for (int i : {0, 1, 2, 3, 32, 33, 34, 35}) {
        expected[static_cast<size_t>(i)] = kFg;
    }
    EXPECT_EQ(Row(5, 0, 40), expected);
    LIB_TranspOn(f.w());
    // The opaque line left kBg in the gaps; without clearing, a transparent line would leave those
    // bytes in place of 0.
    f.Clear(0);
    LIB_StyledLine(f.w(), 0, 5, 39, 5, 15, 1);
    for (uint8_t& v : expected) {
        v = v == kBg ? 0 : v;
    }
    EXPECT_EQ(Row(5, 0, 40), expected);
}

TEST_F(StyledTest, SecondLineContinuesThePattern) {
    const uint32_t style = 0x5A3C0F1D;
    LIB_StyledLine(f.w(), 0, 1, 9, 1, style, 1);
    // The last argument 0 keeps the mask instead of restarting it: the first line used bits 0..9,
    // so this one begins at bit 10.
    LIB_StyledLine(f.w(), 0, 2, 9, 2, style, 0);
    EXPECT_EQ(Row(1, 0, 10), Pattern(style, 0, 10, kBg));
    EXPECT_EQ(Row(2, 0, 10), Pattern(style, 10, 10, kBg));
}

TEST_F(StyledTest, FirstLineAfterRegistrationTreatsItsFirstPixelAsClear) {
    ASSERT_EQ(f.w()->styleMask, 0u);
    LIB_StyledLine(f.w(), 0, 1, 5, 1, ~0u, 0);
    // An empty mask matches no style bit, so the first pixel is background even with a style of
    // all ones. The mask then enters at bit 0, so the other five pixels use bits 0..4 and it is
    // left at bit 5.
    EXPECT_EQ(Row(1, 0, 6), (std::vector<uint8_t>{kBg, kFg, kFg, kFg, kFg, kFg}));
    EXPECT_EQ(f.w()->styleMask, 1u << 5);
}

TEST_F(StyledTest, ClippedLineStartsItsPatternAtTheFirstVisiblePixel) {
    LIB_SetClipRect(f.w(), 64, 48, 5, 0);
    LIB_StyledLine(f.w(), 0, 3, 20, 3, 0x3, 1);
    // Pixels hidden by the clip do not advance the pattern: x = 5 takes bit 0, so columns 5 and 6
    // are set.
    EXPECT_EQ(Row(3, 5, 16), Pattern(0x3, 0, 16, kBg));
}

TEST_F(StyledTest, WindowingOffKeepsThePhaseOverPixelsOutsideTheBuffer) {
    LIB_SetWindowing(f.w(), 0);
    const uint32_t style = 0x00FF00F3;
    LIB_StyledLine(f.w(), -10, 4, 70, 4, style, 1);
    // Unlike clipped pixels, the ten left of the buffer do use up pattern bits, so x = 0 takes bit
    // 10. The line has 81 pixels in all, leaving the mask at bit 81 % 32 = 17.
    EXPECT_EQ(Row(4, 0, 64), Pattern(style, 10, 64, kBg));
    EXPECT_EQ(f.w()->styleMask, 1u << (81 % 32));
    EXPECT_TRUE(f.GuardsIntact());
}

TEST_F(StyledTest, RandomStyledLinesMatchTheReferenceWalk) {
    std::mt19937 rng(9);
    std::uniform_int_distribution<int> coord(-40, 100);
    LIB_SetWindowing(f.w(), 0);
    uint32_t bit = 0;
    // The restart puts the mask in a known place before the loop, which passes 0 from then on and
    // so carries the phase from line to line.
    LIB_StyledLine(f.w(), 0, 0, 0, 0, 0, 1);  // mask at bit 1 after one pixel
    bit = 1;
    f.Clear(0);
    for (int i = 0; i < 500; ++i) {
        const int x1 = coord(rng), y1 = coord(rng), x2 = coord(rng), y2 = coord(rng);
        const uint32_t style = static_cast<uint32_t>(rng());
        f.Clear(0);
        LIB_StyledLine(f.w(), x1, y1, x2, y2, style, 0);
        std::vector<uint8_t> expected(static_cast<size_t>(f.Width() * f.Height()), 0);
        for (const auto& [x, y] : RefLine(x1, y1, x2, y2)) {
            if (x >= 0 && x < f.Width() && y >= 0 && y < f.Height()) {
                expected[static_cast<size_t>(y * f.Width() + x)] =
                    ((style >> bit) & 1u) != 0 ? kFg : kBg;
            }
            // Stands outside the buffer check because hidden pixels advance the phase too.
            bit = (bit + 1) % 32;
        }
        ASSERT_EQ(f.Pixels(), expected) << i;
        // Catches a wrong phase even when the line missed the buffer and left nothing to compare
        // in the picture.
        ASSERT_EQ(f.w()->styleMask, 1u << bit) << i;
    }
    EXPECT_TRUE(f.GuardsIntact());
}

// ---- Colours --------------------------------------------------------------------------

TEST_F(LineTest, ExtendedColoursGoThroughThePaletteMap) {
    LIB_SetFcolor(f.w(), 9);
    LIB_SetFcolorExt(f.w(), 300);  // no map yet: only the index is stored
    EXPECT_EQ(f.w()->fcolor, 9);
    EXPECT_EQ(f.w()->fcolorIndex, 300);
    PaletteMap map{};
    for (int i = 0; i < 256; ++i) {
        map.table[static_cast<size_t>(i)] = 255 - i;
    }
    f.w()->paletteMap = &map;
    // Entry 0 holds 255 and entry 7 holds 248. The negative index below falls back to entry 0 in
    // the same way as 300 does here.
    LIB_SetColorsExt(f.w(), 300, 7);  // out of range uses entry 0
    EXPECT_EQ(f.w()->fcolor, 255);
    EXPECT_EQ(f.w()->bcolor, 248);
    LIB_SetColorsExt(f.w(), -1, 255);
    EXPECT_EQ(f.w()->fcolor, 255);
    EXPECT_EQ(f.w()->bcolor, 0);
    // The map is local to this test while the window lives on in the fixture, so the pointer must
    // go before the map does.
    f.w()->paletteMap = nullptr;
}

}  // namespace
}  // namespace kdx::drawlib::test
