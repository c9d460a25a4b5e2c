// Ellipses: radii and centre of even and odd boxes, the walk's tie rule, outline,
// fill and frame, large radii.
#include <algorithm>

#include "fixture.h"

namespace kdx::lib::shapes::test {
namespace {

using OvalTest = ShapeTest;

struct Extent {
    int xmin, ymin, xmax, ymax;
    bool operator==(const Extent&) const = default;
};

Extent ExtentOf(const PixelSet& s) {
    Extent e{1 << 20, 1 << 20, -1, -1};
    for (auto [x, y] : s) {
        e.xmin = std::min(e.xmin, x);
        e.ymin = std::min(e.ymin, y);
        e.xmax = std::max(e.xmax, x);
        e.ymax = std::max(e.ymax, y);
    }
    return e;
}

// Centre (x + w / 2 rounded down, y + h / 2 rounded down); rx takes the smaller half
// of an odd width, ry the larger half of an odd height.
struct RadiusCase {
    int32_t w, h, x, y;
    int cx, cy, rx, ry;
};

TEST_F(OvalTest, RadiiOfEvenAndOddBoxes) {
    const RadiusCase cases[] = {
        {10, 10, 0, 0, 5, 5, 5, 5},   {4, 5, 10, 10, 12, 12, 2, 3},  {5, 4, 10, 10, 12, 12, 2, 2},
        {7, 7, 20, 20, 23, 23, 3, 4}, {20, 9, 5, 20, 15, 24, 10, 5}, {0, 6, 30, 10, 30, 13, 0, 3},
    };
    for (const RadiusCase& c : cases) {
        Canvas fresh{kWidth, kHeight};
        DrawOval(fresh.view, c.w, c.h, c.x, c.y);
        PixelSet set;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                if (fresh.Get(x, y) != 0) {
                    set.insert({x, y});
                }
            }
        }
        EXPECT_EQ(ExtentOf(set), (Extent{c.cx - c.rx, c.cy - c.ry, c.cx + c.rx, c.cy + c.ry}))
            << c.w << "x" << c.h;
        EXPECT_TRUE(set.count({c.cx + c.rx, c.cy}) == 1 && set.count({c.cx, c.cy - c.ry}) == 1);
    }
}

// The walk of a 10 x 10 box starts at (5, 0): its first points lie on the axis and are
// written twice, so under XOR the axis ends cancel.
TEST_F(OvalTest, AxisEndsCancelUnderXor) {
    v.ppop = kPpopXor;
    DrawOval(v, 10, 10, 0, 0);
    for (const Pixel& p : {Pixel{10, 5}, Pixel{0, 5}, Pixel{5, 0}, Pixel{5, 10}}) {
        EXPECT_EQ(canvas.Get(p.first, p.second), 0) << p.first << "," << p.second;
    }
    EXPECT_EQ(canvas.Get(10, 6), kFg);
    ref::Oval(image, v, 0, 0, 10, 10);
    ExpectMatchesReference();
}

TEST_F(OvalTest, FillSpansAndTheDoubledCentreRow) {
    FillOval(v, 20, 12, 10, 10);
    ref::FillOval(image, v, 10, 10, 30, 22);
    ExpectMatchesReference();
    // Spans of 2x pixels from cx - x: the centre row covers cx - 10 .. cx + 9.
    EXPECT_EQ(canvas.Get(10, 16), kFg);
    EXPECT_EQ(canvas.Get(29, 16), kFg);
    EXPECT_EQ(canvas.Get(30, 16), 0);

    Canvas xored{kWidth, kHeight};
    xored.view.ppop = kPpopXor;
    FillOval(xored.view, 20, 12, 10, 10);
    for (int x = 0; x < kWidth; ++x) {
        EXPECT_EQ(xored.Get(x, 16), 0) << x;  // the centre row is filled twice
    }
    EXPECT_EQ(xored.Get(20, 15), kFg);
}

struct OvalCase {
    bool windowing;
    int32_t ppop;
    int32_t w, h, x, y, bw, bh;
};

TEST_F(OvalTest, OutlinesFillsAndFramesMatchTheReference) {
    const OvalCase cases[] = {
        {true, kPpopReplace, 30, 20, 5, 5, 3, 2},      {true, kPpopXor, 30, 20, 5, 5, 3, 2},
        {true, kPpopReplace, 9, 31, 40, 2, 4, 4},      {true, kPpopXor, 60, 45, -10, -5, 6, 1},
        {false, kPpopReplace, 90, 70, -20, -10, 2, 5}, {false, kPpopXor, 40, 40, 40, 30, 3, 3},
        {true, kPpopReplace, 1, 1, 3, 3, 1, 1},        {true, kPpopReplace, 0, 0, 3, 3, 1, 1},
        {true, kPpopXor, -12, -8, 30, 30, 2, 2},       {true, kPpopReplace, 20, 20, 10, 10, 0, 5},
    };
    for (const OvalCase& c : cases) {
        Canvas fresh{kWidth, kHeight};
        Image img{kWidth, kHeight};
        fresh.view.windowing = c.windowing;
        fresh.view.clip = Rect{2, 1, 55, 43};
        fresh.view.ppop = c.ppop;
        DrawOval(fresh.view, c.w, c.h, c.x, c.y);
        ref::Oval(img, fresh.view, c.x, c.y, int64_t{c.x} + c.w, int64_t{c.y} + c.h);
        FillOval(fresh.view, c.w / 2, c.h / 2, c.x + 3, c.y + 2);
        ref::FillOval(img, fresh.view, c.x + 3, c.y + 2, int64_t{c.x} + 3 + c.w / 2,
                      int64_t{c.y} + 2 + c.h / 2);
        FrameOval(fresh.view, c.w, c.h, c.x, c.y, c.bw, c.bh);
        ref::FrameOval(img, fresh.view, c.w, c.h, c.x, c.y, c.bw, c.bh);
        EXPECT_TRUE(fresh.GuardsIntact());
        EXPECT_EQ(fresh.Pixels(), img.pixels) << c.w << "x" << c.h << " at " << c.x << "," << c.y;
    }
}

// Every box up to 44 x 44, so that the rare exact ties of the walk occur.
TEST_F(OvalTest, EveryBoxSizeMatchesTheReference) {
    v.ppop = kPpopXor;
    for (int32_t w = 0; w <= 44; ++w) {
        for (int32_t h = 0; h <= 44; ++h) {
            DrawOval(v, w, h, 31 - w / 2, 23 - h / 2);
            ref::Oval(image, v, 31 - w / 2, 23 - h / 2, 31 - w / 2 + w, 23 - h / 2 + h);
            ASSERT_EQ(canvas.Pixels(), image.pixels) << w << "x" << h;
        }
    }
    EXPECT_TRUE(canvas.GuardsIntact());
}

TEST_F(OvalTest, FrameOvalWithoutBandsDrawsNothing) {
    FrameOval(v, 20, 20, 5, 5, 0, 4);
    FrameOval(v, 20, 20, 5, 5, 4, 0);
    FrameOval(v, 20, 20, 5, 5, -3, 4);
    EXPECT_TRUE(SetPixels().empty());
}

// Radii above 1023 overflow 32-bit products; the walk must still trace the ellipse.
TEST_F(OvalTest, LargeRadiiAreTracedExactly) {
    struct Case {
        int32_t w, h, x, y;
    };
    for (const Case c : {Case{4000, 3000, -3970, -1480}, Case{3000, 4000, -1490, -3970},
                         Case{30000, 2100, -29950, -1040}, Case{2100, 60000, -2070, -29980}}) {
        Canvas fresh{kWidth, kHeight};
        Image img{kWidth, kHeight};
        DrawOval(fresh.view, c.w, c.h, c.x, c.y);
        ref::Oval(img, fresh.view, c.x, c.y, int64_t{c.x} + c.w, int64_t{c.y} + c.h);
        FillOval(fresh.view, c.w, c.h, c.x + 30, c.y);
        ref::FillOval(img, fresh.view, c.x + 30, c.y, int64_t{c.x} + 30 + c.w, int64_t{c.y} + c.h);
        EXPECT_TRUE(fresh.GuardsIntact());
        EXPECT_EQ(fresh.Pixels(), img.pixels) << c.w << "x" << c.h;
        EXPECT_FALSE(img.pixels == std::vector<uint8_t>(kWidth * kHeight, 0)) << c.w;
    }
}

TEST_F(OvalTest, BoxCoordinatesAreCutTo16Bits) {
    DrawOval(v, 20, 16, 65536 + 5, -65536 + 4);
    ref::Oval(image, v, 5, 4, 25, 20);
    ExpectMatchesReference();
}

}  // namespace
}  // namespace kdx::lib::shapes::test
