// Circles: the octant list, the eight walks, the solid and styled drawings, clipping.
#include "fixture.h"

namespace kdx::lib::shapes::test {
namespace {

using CircleTest = ShapeTest;

constexpr uint32_t kSolidStyle = 0xFFFFFFFFu;

// The octant of r = 5 is (5, 0), (5, 1), (5, 2), (4, 3), (3, 4), (3, 4); the solid
// circle is its eight mirror images.
TEST_F(CircleTest, RadiusFiveFollowsItsOctantList) {
    const int list[][2] = {{5, 0}, {5, 1}, {5, 2}, {4, 3}, {3, 4}};
    PixelSet expected;
    for (const auto& p : list) {
        for (int sx : {-1, 1}) {
            for (int sy : {-1, 1}) {
                expected.insert({30 + sx * p[0], 20 + sy * p[1]});
                expected.insert({30 + sx * p[1], 20 + sy * p[0]});
            }
        }
    }
    EXPECT_EQ(DrawCircle(v, 5, 30, 20, kSolidStyle), 0);
    EXPECT_EQ(SetPixels(), expected);
    EXPECT_EQ(ref::OctantList(5),
              (std::vector<ref::Pt>{{5, 0}, {5, 1}, {5, 2}, {4, 3}, {3, 4}, {3, 4}}));
}

TEST_F(CircleTest, RadiusZeroWritesTheCentreOnly) {
    EXPECT_EQ(DrawCircle(v, 0, 30, 20, kSolidStyle), 0);
    EXPECT_EQ(SetPixels(), (PixelSet{{30, 20}}));
    Canvas styled{kWidth, kHeight};
    EXPECT_EQ(DrawCircle(styled.view, 0, 30, 20, 0x0000FFFF), 0);
    EXPECT_EQ(styled.Get(30, 20), kFg);
}

TEST_F(CircleTest, NegativeRadiusDrawsNothing) {
    for (const bool windowing : {true, false}) {
        v.windowing = windowing;
        EXPECT_EQ(DrawCircle(v, -1, 30, 20, kSolidStyle), 0);
        EXPECT_EQ(DrawCircle(v, -7, 30, 20, 0x5555), 0);
        EXPECT_EQ(DrawCircle(v, INT32_MIN, 30, 20, kSolidStyle), 0);
    }
    EXPECT_TRUE(SetPixels().empty());
    EXPECT_TRUE(canvas.GuardsIntact());
}

// A radius whose point list would exceed 128 MB is refused like a failed allocation;
// a circle wholly outside the clip is dropped before any list is needed.
TEST_F(CircleTest, HugeRadiusIsRefusedWithoutDrawing) {
    EXPECT_EQ(DrawCircle(v, (1 << 22) + 1, 30, 20, kSolidStyle), kCircleNoMemory);
    EXPECT_EQ(DrawCircle(v, INT32_MAX, 30, 20, 0x5555), kCircleNoMemory);
    EXPECT_EQ(DrawCircle(v, INT32_MAX, INT32_MIN, 20, kSolidStyle), 0);  // left of the clip
    EXPECT_TRUE(SetPixels().empty());
}

TEST_F(CircleTest, WhollyOutsideTheClipDrawsNothing) {
    SetClip(10, 10, 40, 30);
    struct Case {
        int32_t r, cx, cy;
    };
    for (const Case c : {Case{5, 50, 20}, Case{5, 20, 3}, Case{3, 4, 4}, Case{100, 300, 20}}) {
        EXPECT_EQ(DrawCircle(v, c.r, c.cx, c.cy, kSolidStyle), 0);
    }
    EXPECT_TRUE(SetPixels().empty());
}

// Partly outside, a circle is drawn styled even with style -1: only the pixels inside
// the clip are written.
TEST_F(CircleTest, PartlyOutsideTheClipWritesOnlyVisiblePixels) {
    SetClip(10, 10, 40, 30);
    EXPECT_EQ(DrawCircle(v, 12, 38, 20, kSolidStyle), 0);
    ref::Circle(image, v, 12, 38, 20, kSolidStyle);
    ExpectMatchesReference();
    for (auto [x, y] : SetPixels()) {
        EXPECT_TRUE(v.clip.Contains(x, y)) << x << "," << y;
    }
    EXPECT_FALSE(SetPixels().empty());
}

// The styled drawing starts at the bottom point. With transparency on and only bit 0
// of the style set, exactly visits 0 and 32 are written: for r = 5 the bottom point
// and, in the sixth walk (backward, (cx - X, cy - Y)), list entry (4, 3).
TEST_F(CircleTest, StyledDrawingStartsAtTheBottomPoint) {
    v.transparent = true;
    EXPECT_EQ(DrawCircle(v, 5, 30, 20, 1), 0);
    EXPECT_EQ(SetPixels(), (PixelSet{{30, 25}, {26, 17}}));
}

// Every even-numbered style bit set: fcolor and bcolor alternate along the visits,
// fcolor first.
TEST_F(CircleTest, StyledCircleAlternatesFromTheBottom) {
    const uint32_t even = 0x55555555u;
    EXPECT_EQ(DrawCircle(v, 5, 30, 20, even), 0);
    EXPECT_EQ(canvas.Get(31, 25), kBg);  // visit 1, (cx + 1, cy + 5)
    EXPECT_EQ(canvas.Get(32, 25), kFg);  // visit 2
    ref::Circle(image, v, 5, 30, 20, even);
    ExpectMatchesReference();
    const auto visits = ref::CircleVisits(5, 30, 20, true);
    EXPECT_EQ(visits.front(), (ref::Pt{30, 25}));
    EXPECT_EQ(visits.back(), (ref::Pt{30, 25}));  // the walk ends at the bottom again
}

TEST_F(CircleTest, StyledCircleKeepsTheWindowStyleBit) {
    canvas.styleMask = 1u << 9;
    DrawCircle(v, 9, 30, 20, 0x0F0F0F0F);
    EXPECT_EQ(canvas.styleMask, 1u << 9);
}

struct CircleCase {
    bool windowing;
    int32_t ppop;
    bool transparent;
    int32_t r, cx, cy;
    uint32_t style;
};

TEST_F(CircleTest, CirclesMatchTheReference) {
    const CircleCase cases[] = {
        {true, kPpopReplace, false, 15, 30, 22, kSolidStyle},
        {true, kPpopXor, false, 15, 30, 22, kSolidStyle},  // XOR: styled path
        {true, kPpopReplace, false, 20, 30, 22, 0x00FF00FF},
        {true, kPpopXor, true, 21, 31, 23, 0x12345678},
        {true, kPpopReplace, false, 40, 10, 10, kSolidStyle},
        {false, kPpopReplace, false, 40, 10, 10, kSolidStyle},  // leaves the buffer
        {false, kPpopXor, false, 30, 60, 40, 0xF0F0F0F0},
        {false, kPpopReplace, false, 1000, 1000, 20, kSolidStyle},
        {true, kPpopReplace, false, 1, 5, 5, 0xAAAAAAAA},
        {true, kPpopReplace, false, 2, 62, 46, kSolidStyle},
        {false, kPpopReplace, false, 22, 31, 23, kSolidStyle},  // wholly inside
    };
    for (const CircleCase& c : cases) {
        Canvas fresh{kWidth, kHeight, 0x40};
        Image img{kWidth, kHeight, 0x40};
        fresh.view.windowing = c.windowing;
        fresh.view.clip = Rect{3, 2, 59, 44};
        fresh.view.ppop = c.ppop;
        fresh.view.transparent = c.transparent;
        EXPECT_EQ(DrawCircle(fresh.view, c.r, c.cx, c.cy, c.style), 0);
        ref::Circle(img, fresh.view, c.r, c.cx, c.cy, c.style);
        EXPECT_TRUE(fresh.GuardsIntact());
        EXPECT_EQ(fresh.Pixels(), img.pixels) << "r " << c.r << " at " << c.cx << "," << c.cy;
    }
}

}  // namespace
}  // namespace kdx::lib::shapes::test
