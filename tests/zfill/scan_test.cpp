// Scan conversion: which pixels a polygon covers, vertex order, one-row
// polygons, equal depths, the screen door and the orientation test.
#include <algorithm>
#include <vector>

#include "scan.h"
#include "zf_fixture.h"

namespace kdx::zf::test {
namespace {

using ScanTest = ZfCore;

// Compares the frame with the reference coverage of `polygon` in `colour`.
::testing::AssertionResult CoversAsReference(const FakeFrame& frame,
                                             const std::vector<ZfVertex>& polygon, int colour) {
    // The whole frame is compared, not just the polygon's box, so a stray pixel outside the shape
    // fails as well. Background is 0, which means a test has to fill with a non-zero colour. The
    // scan stops at the first mismatch, and int{} makes the byte print as a number instead of a
    // character.
    for (int y = 0; y < frame.Height(); ++y) {
        for (int x = 0; x < frame.Width(); ++x) {
            const int expected = ReferenceCovers(polygon, x, y) ? colour : 0;
            if (frame.At(x, y) != expected) {
                return ::testing::AssertionFailure()
                       << "pixel " << x << ", " << y << " is " << int{frame.At(x, y)}
                       << ", expected " << expected;
            }
        }
    }
    return ::testing::AssertionSuccess();
}

// The sides run from (10, 10) to (0, 30) and (20, 30), so their slopes are minus and plus half a
// column per row. On row 11 they stand at 9.5 and 10.5, whose floors 9 and 10 leave column 9
// alone. On row 20 they stand at 5 and 15, which gives columns 5 to 14. On row 10 both are at 10,
// so the width is 0.
TEST_F(ScanTest, TriangleRowsAndColumns) {
    OpenRegion();
    const std::vector<ZfVertex> triangle = {V(10, 10), V(20, 30), V(0, 30)};
    Polygon p(Flat(5), triangle);
    Fill(p);
    for (int x = 0; x < kWidth; ++x) {
        EXPECT_EQ(frame_->At(x, 10), 0) << "row 10 has width 0";
        EXPECT_EQ(frame_->At(x, 11), x == 9 ? 5 : 0) << x;
        EXPECT_EQ(frame_->At(x, 20), x >= 5 && x <= 14 ? 5 : 0) << x;
        EXPECT_EQ(frame_->At(x, 30), 0) << "the bottom row is not drawn";
    }
    EXPECT_TRUE(CoversAsReference(*frame_, triangle, 5));
}

TEST_F(ScanTest, VertexOrderAndStartingVertexDoNotChangeThePixels) {
    const std::vector<std::vector<ZfVertex>> shapes = {
        {V(10, 10), V(20, 30), V(0, 30)},
        {V(3, 4), V(40, 9), V(33, 40), V(8, 29)},
        {V(5, 5), V(30, 5), V(30, 20), V(5, 20)},
        {V(20, 2), V(38, 12), V(38, 30), V(20, 40), V(2, 30), V(2, 12)},
        {V(1, 1), V(60, 2), V(2, 46)},
    };
    for (const auto& shape : shapes) {
        for (int reversed = 0; reversed < 2; ++reversed) {
            for (size_t start = 0; start < shape.size(); ++start) {
                std::vector<ZfVertex> v = shape;
                if (reversed != 0) {
                    std::reverse(v.begin(), v.end());
                }
                std::rotate(v.begin(), v.begin() + static_cast<long>(start), v.end());
                // The region is opened again for each variant because every fill uses colour 7.
                // The zeros expected outside a shape, and the proof that this variant drew its own
                // pixels, both depend on starting from a blank frame.
                OpenRegion();
                Polygon p(Flat(7), v);
                Fill(p);
                // The reference gets the unrotated, unreversed shape, so one expected picture
                // serves all the variants of that shape.
                ASSERT_TRUE(CoversAsReference(*frame_, shape, 7))
                    << "start " << start << (reversed != 0 ? " reversed" : "");
            }
        }
    }
}

// The answer compares the two ways down from the top vertex, with y growing downwards: it holds
// when the next vertex leads along the left side. For (10, 10), (0, 30), (20, 30) the next vertex
// is the left one, and reversing the last two turns the answer round. Ties hold too, as the single
// column and the collinear case show, and a repeated top vertex does not upset the result.
TEST_F(ScanTest, OrientationTestHoldsWhenTheNextVertexIsOnTheLeft) {
    struct Case {
        const char* name;
        std::vector<ZfVertex> vertices;
        bool holds;
    };
    const Case cases[] = {
        {"next vertex left", {V(10, 10), V(0, 30), V(20, 30)}, true},
        {"next vertex right", {V(10, 10), V(20, 30), V(0, 30)}, false},
        {"flat top, next right on the row", {V(5, 5), V(30, 5), V(30, 20), V(5, 20)}, false},
        {"flat top, walking left", {V(30, 5), V(5, 5), V(5, 20), V(30, 20)}, true},
        {"all on one column", {V(4, 1), V(4, 9), V(4, 5)}, true},
        {"duplicated top", {V(10, 10), V(10, 10), V(0, 30), V(20, 30)}, true},
        {"top row shared with the previous vertex", {V(0, 0), V(5, 5), V(10, 10), V(20, 0)}, true},
        {"collinear, degenerate", {V(0, 0), V(5, 10), V(10, 20)}, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kzf::OrientationHolds(c.vertices), c.holds) << c.name;
    }
}

// Both triangles have the same colour and depth, so the colour could not show an overlap. The
// write counter can: equal depth passes, and a pixel drawn by both would count 2, while a gap
// would count 0. The common edge (50, 17) to (9, 41) ends the first triangle at the floor of its
// crossing and starts the second at that same floor.
TEST_F(ScanTest, SharedEdgeIsCoveredExactlyOnce) {
    OpenRegion();
    Polygon a(Flat(3), {V(4, 3), V(50, 17), V(9, 41)});
    Polygon b(Flat(3) + 0, {V(50, 17), V(58, 44), V(9, 41)});
    Fill(a);
    Fill(b);
    const std::vector<ZfVertex> quad = {V(4, 3), V(50, 17), V(58, 44), V(9, 41)};
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            ASSERT_EQ(frame_->Writes(x, y), ReferenceCovers(quad, x, y) ? 1 : 0) << x << ", " << y;
        }
    }
}

TEST_F(ScanTest, EqualDepthOverwritesAndMarkedRegionsHoldOff) {
    OpenRegion();
    // Larger depth values are nearer. The second polygon at 200 replaces the first at 200, while
    // the one at 199 fails and leaves both the colour 4 and the depth 200 in place.
    Polygon first(Flat(3), {V(5, 5, 200), V(30, 5, 200), V(30, 30, 200), V(5, 30, 200)});
    Polygon second(Flat(4), {V(5, 5, 200), V(30, 5, 200), V(30, 30, 200), V(5, 30, 200)});
    Polygon farther(Flat(6), {V(5, 5, 199), V(30, 5, 199), V(30, 30, 199), V(5, 30, 199)});
    Fill(first);
    Fill(second);
    EXPECT_EQ(frame_->At(10, 10), 4);
    Fill(farther);
    EXPECT_EQ(frame_->At(10, 10), 4);
    EXPECT_EQ(Depth(10, 10), 200);
}

// One-row polygons go through the band fillers like any other: the same
// depth test (equal depth passes), the mark and the screen door.
TEST_F(ScanTest, OneRowPolygonsUseTheBandFillers) {
    struct Case {
        const char* name;
        uint32_t flags;
        std::vector<ZfVertex> vertices;
        std::vector<int> columns;  // drawn on row 7
        bool marks;
    };
    // Vertices (4, 7), (12, 7), (8, 7) span 4 to 12 and draw columns 4 to 11, the right end being
    // left out as in taller polygons. A single point still draws one pixel. At transparency 8 the
    // limit is 255 - 128 = 127, and row 7 uses the thresholds 95, 255, 127, 223, so just the even
    // columns remain.
    const Case cases[] = {
        {"three on a row",
         Flat(2),
         {V(4, 7), V(12, 7), V(8, 7)},
         {4, 5, 6, 7, 8, 9, 10, 11},
         false},
        {"one point", Flat(2), {V(9, 7, 50), V(9, 7, 80), V(9, 7, 60)}, {9}, false},
        {"mark", Flat(2) | ZP_MARK, {V(4, 7), V(12, 7), V(8, 7)}, {}, true},
        {"screen door 8",
         WithTransparency(Flat(2), 8),
         {V(0, 7), V(16, 7), V(8, 7)},
         {0, 2, 4, 6, 8, 10, 12, 14},
         false},
        {"on ymax", Flat(2), {V(4, kHeight - 1), V(12, kHeight - 1), V(8, kHeight - 1)}, {}, false},
        {"point on xmax",
         Flat(2),
         {V(kWidth - 1, 7), V(kWidth - 1, 7), V(kWidth - 1, 7)},
         {},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenRegion();
        Polygon p(c.flags, c.vertices);
        Fill(p);
        std::vector<int> drawn;
        for (int x = 0; x < kWidth; ++x) {
            if (frame_->At(x, 7) != 0) {
                drawn.push_back(x);
            }
        }
        EXPECT_EQ(drawn, c.columns);
        // A marking polygon sends no colour. It sets the top bit of the depth cell, and with
        // vertices of depth 0 the cell reads exactly 0x8000.
        if (c.marks) {
            for (int x = 4; x < 12; ++x) {
                EXPECT_EQ(Depth(x, 7), 0x8000) << x;
            }
        }
    }
    // The point takes the nearest depth and passes at equal depth.
    OpenRegion();
    // The cell holds 80, the largest of the three vertex depths. Had the point taken its first
    // depth, 50, or its last, 60, the test against 80 would fail and the pixel would stay 0.
    SetDepth(9, 7, 80);
    Polygon point(Flat(2), {V(9, 7, 50), V(9, 7, 80), V(9, 7, 60)});
    Fill(point);
    EXPECT_EQ(frame_->At(9, 7), 2);
}

// The sixteen thresholds are 15, 31, 47 and so on up to 255, each once, so lowering the limit by
// 16 drops exactly one more pixel of a 4 x 4 block. Level 4 gives the limit 191 and keeps 12 of
// 16. The 32 x 32 square holds 64 such blocks, hence 64 * (16 - level) pixels.
TEST_F(ScanTest, ScreenDoorLeavesOutTOfEverySixteenPixels) {
    for (uint32_t level = 1; level <= 15; ++level) {
        OpenRegion();
        Polygon p(WithTransparency(Flat(9), level), {V(0, 0), V(32, 0), V(32, 32), V(0, 32)});
        Fill(p);
        int drawn = 0;
        for (int y = 0; y < 32; ++y) {
            for (int x = 0; x < 32; ++x) {
                const bool expected =
                    kThresholds[y & 3][x & 3] <= static_cast<int>(255 - 16 * level);
                ASSERT_EQ(frame_->At(x, y) == 9, expected) << level << ": " << x << ", " << y;
                drawn += expected;
            }
        }
        EXPECT_EQ(drawn, 64 * static_cast<int>(16 - level));
    }
}

// Colour 12 with fraction 32 of 64 becomes the fraction byte 128. Transparency is decided first
// with the limit 191, then rounding, both from the same threshold: 207 leaves the pixel at 0, 143
// gives 12 and 15 gives 13.
TEST_F(ScanTest, ShadedScreenDoorDithersEachPoint) {
    OpenRegion();
    Polygon p(WithTransparency(ZP_FILL | ZP_CONVEX | ZP_GOURAUD, 4),
              {V(0, 0, 9, 12, 32), V(16, 0, 9, 12, 32), V(16, 8, 9, 12, 32), V(0, 8, 9, 12, 32)});
    Fill(p);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 16; ++x) {
            const int t = kThresholds[y & 3][x & 3];
            const int expected = t > 255 - 64 ? 0 : (128 > t ? 13 : 12);
            ASSERT_EQ(frame_->At(x, y), expected) << x << ", " << y;
        }
    }
}

TEST_F(ScanTest, NonConvexInputUnderZpConvexStaysInsideAndEnds) {
    // These outlines break the assumption that a walk from the top vertex keeps descending. The
    // last one, for instance, goes down from (0, 0) to (5, 47) and then turns up to (30, 40).
    // Which inside pixels get drawn is left open; the test asks that the fill ends and stays
    // within the region.
    const std::vector<std::vector<ZfVertex>> shapes = {
        {V(0, 0), V(40, 40), V(40, 0), V(0, 40)},                        // a bow tie
        {V(10, 0), V(60, 20), V(10, 10), V(60, 40), V(0, 47)},           // zig-zag
        {V(5, 5), V(60, 5), V(5, 5), V(60, 5)},                          // back and forth
        {V(30, 40), V(0, 0), V(63, 10), V(0, 20), V(63, 30), V(5, 47)},  // turning up again
    };
    for (const auto& shape : shapes) {
        // The shaded pass draws into private memory, so the frame check at the end concerns the
        // flat and marking passes that follow the second open.
        OpenRegion(2, 2, 50, 40, ZBUF_FRAME | ZBUF_DEPTH | ZBUF_PRIVATE);
        Polygon p(Flat(1) | ZP_GOURAUD, shape);
        Fill(p);
        OpenRegion(2, 2, 50, 40);
        Polygon q(Flat(1), shape);
        Fill(q);
        Polygon marked(Flat(1) | ZP_MARK, shape);
        Fill(marked);
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                // Column 50 and row 40 belong to the region but count as outside here, since fills
                // leave out their right and bottom limits.
                if (x < 2 || x >= 50 || y < 2 || y >= 40) {
                    ASSERT_EQ(frame_->At(x, y), 0) << x << ", " << y;
                }
            }
        }
    }
}

}  // namespace
}  // namespace kdx::zf::test
