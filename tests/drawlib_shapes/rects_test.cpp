// Outline, filled and framed rectangles.
#include "fixture.h"

namespace kdx::lib::shapes::test {
namespace {

using RectTest = ShapeTest;

// Each side is a run of w - 1 or h - 1 pixels, so a 1 x 1 rectangle comes down to four runs of
// length 0.
TEST_F(RectTest, OneByOneDrawsNothing) {
    DrawRect(v, 1, 1, 5, 5);
    EXPECT_TRUE(SetPixels().empty());
    EXPECT_TRUE(canvas.GuardsIntact());
}

// Width 1, height 3: the right edge covers rows y, y + 1 and the left edge rows y + 1,
// y + 2, so the middle pixel is written twice.
TEST_F(RectTest, OneByThreeWritesTheMiddleTwice) {
    struct Case {
        int32_t ppop;
        PixelSet expected;
    };
    const Case cases[] = {
        {kPpopReplace, {{5, 5}, {5, 6}, {5, 7}}},
        {kPpopXor, {{5, 5}, {5, 7}}},  // the middle pixel cancels
    };
    for (const Case& c : cases) {
        // Each case gets its own canvas, because XOR would combine its pixels with those left by
        // the case before.
        Canvas fresh{kWidth, kHeight};
        fresh.view.ppop = c.ppop;
        DrawRect(fresh.view, 1, 3, 5, 5);
        PixelSet set;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                // The set records where pixels ended up, not how often they were written, so a
                // double XOR write shows as a missing entry.
                if (fresh.Get(x, y) != 0) {
                    set.insert({x, y});
                }
            }
        }
        EXPECT_EQ(set, c.expected) << "ppop " << c.ppop;
    }
}

// Under XOR every outline pixel of a rectangle at least 2 x 2 is written once: all of
// it, corners included, shows fcolor, and a second drawing restores the buffer.
TEST_F(RectTest, XorOutlineKeepsEveryCorner) {
    struct Size {
        int w;
        int h;
    };
    // At 2 x 2 each side is one pixel: top (3, 4), right (4, 4), bottom (4, 5), left (3, 5). If a
    // side ran one pixel further it would hit its neighbour's corner and cancel it under XOR.
    for (const Size s : {Size{2, 2}, Size{2, 5}, Size{7, 2}, Size{10, 6}, Size{40, 30}}) {
        Canvas fresh{kWidth, kHeight};
        fresh.view.ppop = kPpopXor;
        DrawRect(fresh.view, s.w, s.h, 3, 4);
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const bool inBox = x >= 3 && x < 3 + s.w && y >= 4 && y < 4 + s.h;
                // The last column is 3 + w - 1 and the last row 4 + h - 1. For 10 x 6 these are
                // column 12 and row 9.
                const bool edge = inBox && (x == 3 || x == 2 + s.w || y == 4 || y == 3 + s.h);
                EXPECT_EQ(fresh.Get(x, y), edge ? kFg : 0)
                    << s.w << "x" << s.h << " at " << x << "," << y;
            }
        }
        DrawRect(fresh.view, s.w, s.h, 3, 4);
        EXPECT_EQ(fresh.Pixels(), std::vector<uint8_t>(kWidth * kHeight, 0));
    }
}

struct FillCase {
    const char* name;
    bool windowing;
    Rect clip;
    int32_t w, h, x, y;
    Rect expected;  // filled pixels, inclusive; empty when xmin > xmax
};

class FillRectTable : public ShapeTest, public ::testing::WithParamInterface<FillCase> {};

// The whole canvas is compared, so a stray pixel outside the expected rectangle fails just like a
// missing one inside it.
TEST_P(FillRectTable, FillsTheClippedRectangle) {
    const FillCase& c = GetParam();
    v.windowing = c.windowing;
    v.clip = c.clip;
    FillRect(v, c.w, c.h, c.x, c.y);
    EXPECT_TRUE(canvas.GuardsIntact());
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            EXPECT_EQ(canvas.Get(x, y), c.expected.Contains(x, y) ? kFg : 0) << x << "," << y;
        }
    }
}

constexpr Rect kWhole{0, 0, 63, 47};
// With xmin 1 above xmax 0 no pixel qualifies. It also serves as the clip of "no_windowing_huge",
// where it has to be ignored.
constexpr Rect kNone{1, 1, 0, 0};

// "one_past_the_clip" covers 5 to 10 on both axes and meets a clip starting at 10 in the single
// pixel (10, 10), while "ends_at_clip_edge" stops at 9 and misses it. In "no_windowing_huge" y + h
// is 45 + 0x7FFFFFFF, beyond 32 bits, yet rows 45 to 47 must still be filled.
INSTANTIATE_TEST_SUITE_P(
    Cases, FillRectTable,
    ::testing::Values(
        FillCase{"left_of_clip", true, kWhole, 10, 3, -5, 2, {0, 2, 4, 4}},
        FillCase{"inner_clip", true, {10, 10, 20, 15}, 30, 30, 5, 5, {10, 10, 20, 15}},
        FillCase{"ends_at_clip_edge", true, {10, 10, 20, 15}, 5, 5, 5, 5, kNone},
        FillCase{"one_past_the_clip", true, {10, 10, 20, 15}, 6, 6, 5, 5, {10, 10, 10, 10}},
        FillCase{"wholly_outside", true, kWhole, 5, 5, 70, 3, kNone},
        FillCase{"zero_width", true, kWhole, 0, 5, 3, 3, kNone},
        FillCase{"negative_height", true, kWhole, 5, -2, 3, 3, kNone},
        FillCase{"inverted_clip", true, {20, 0, 19, 47}, 60, 40, 0, 0, kNone},
        // Windowing off: bounded by the buffer, whatever the clip says.
        FillCase{"no_windowing_past_buffer",
                 false,
                 {10, 10, 20, 20},
                 100,
                 100,
                 -20,
                 40,
                 {0, 40, 63, 47}},
        FillCase{
            "no_windowing_huge", false, kNone, 0x7FFFFFFF, 0x7FFFFFFF, -1000, 45, {0, 45, 63, 47}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RectTest, XorFillTwiceRestores) {
    v.ppop = kPpopXor;
    FillRect(v, 20, 10, 5, 5);
    EXPECT_EQ(PixelsOf(kFg).size(), 200u);
    FillRect(v, 20, 10, 5, 5);
    EXPECT_TRUE(SetPixels().empty());
}

// The frame is drawn over the outline on the same canvas, so under XOR the result also depends on
// the pixels the two share. Both routines read the same view and differ only in how they get to
// the pixels.
TEST_F(RectTest, OutlinesAndFramesMatchTheReference) {
    struct Case {
        bool windowing;
        int32_t ppop;
        int32_t w, h, x, y, bw, bh;
    };
    const Case cases[] = {
        {true, kPpopReplace, 20, 12, 4, 5, 3, 2},
        {true, kPpopXor, 20, 12, 4, 5, 3, 2},
        {true, kPpopXor, 8, 6, 50, 40, 5, 4},  // bands overlap
        {true, kPpopReplace, 80, 70, -10, -10, 4, 4},
        {false, kPpopXor, 80, 70, -10, -10, 4, 4},  // bounded by the buffer
        {true, kPpopReplace, 1, 1, 3, 3, 1, 1},
        {false, kPpopReplace, 3, 9, 62, 45, 1, 2},
    };
    for (const Case& c : cases) {
        Canvas fresh{kWidth, kHeight};
        Image img{kWidth, kHeight};
        fresh.view.windowing = c.windowing;
        // The clip is smaller than the buffer on all four sides, so a shape can be cut by the clip
        // before it reaches the buffer's edge.
        fresh.view.clip = Rect{2, 3, 60, 44};
        fresh.view.ppop = c.ppop;
        DrawRect(fresh.view, c.w, c.h, c.x, c.y);
        ref::DrawRect(img, fresh.view, c.w, c.h, c.x, c.y);
        FrameRect(fresh.view, c.w + 4, c.h + 4, c.x - 2, c.y - 2, c.bw, c.bh);
        // The side bands fill the rows between the top and bottom bands, so that the corners are
        // written once. For h = 12 and bh = 2 the frame is 16 rows high and sideH is 12.
        const int64_t sideH = c.h + 4 - 2 * c.bh;
        ref::FillRect(img, fresh.view, c.w + 4, c.bh, c.x - 2, c.y - 2);
        ref::FillRect(img, fresh.view, c.bw, sideH, c.x - 2, c.y - 2 + c.bh);
        ref::FillRect(img, fresh.view, c.w + 4, c.bh, c.x - 2, c.y - 2 + c.h + 4 - c.bh);
        ref::FillRect(img, fresh.view, c.bw, sideH, c.x - 2 + c.w + 4 - c.bw, c.y - 2 + c.bh);
        EXPECT_TRUE(fresh.GuardsIntact());
        EXPECT_EQ(fresh.Pixels(), img.pixels) << c.w << "x" << c.h << " at " << c.x << "," << c.y;
    }
}

TEST_F(RectTest, FrameBandsCoverTheRing) {
    FrameRect(v, 10, 8, 2, 3, 2, 1);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            // A 10 x 8 frame at (2, 3) spans columns 2 to 11 and rows 3 to 10. Bands 2 wide and 1
            // high leave columns 4 to 9 and rows 4 to 9 untouched.
            const bool outer = x >= 2 && x <= 11 && y >= 3 && y <= 10;
            const bool inner = x >= 4 && x <= 9 && y >= 4 && y <= 9;
            EXPECT_EQ(canvas.Get(x, y), outer && !inner ? kFg : 0) << x << "," << y;
        }
    }
}

}  // namespace
}  // namespace kdx::lib::shapes::test
