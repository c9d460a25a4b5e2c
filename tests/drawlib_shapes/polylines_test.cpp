// Solid and styled polylines: vertices written once, the end point rule, the style
// carried across vertices and calls.
#include "fixture.h"

namespace kdx::lib::shapes::test {
namespace {

using PolylineTest = ShapeTest;

// Checks solid and styled polylines against pixels worked out by hand and against the reference.
// The count passed is of segments, so n segments read n + 1 points, stored as x, y pairs. In a
// longer polyline each segment leaves its last pixel to the next one, which keeps XOR from
// cancelling a vertex. Styled drawing uses one style bit per pixel and keeps its place in
// canvas.styleMask; a last argument of 1 starts again at bit 0, while 0 carries on. Tests that
// carry on must hand the reference one mask through all its calls.
constexpr int32_t kSquare[] = {10, 10, 20, 10, 20, 20, 10, 20, 10, 10};

// The set merges the corners, which are inserted twice, so the outline holds 4 * 11 - 4 = 40
// pixels.
PixelSet SquareOutline() {
    PixelSet s;
    for (int i = 10; i <= 20; ++i) {
        s.insert({i, 10});
        s.insert({i, 20});
        s.insert({10, i});
        s.insert({20, i});
    }
    return s;
}

TEST_F(PolylineTest, ClosedSquareUnderXorDrawnOnceAndTwice) {
    v.ppop = kPpopXor;
    DrawPolyline(v, 4, kSquare);
    EXPECT_EQ(SetPixels(), SquareOutline());  // corners included, each written once
    for (auto [x, y] : SquareOutline()) {
        EXPECT_EQ(canvas.Get(x, y), kFg);
    }
    // The second pass XORs the same colour onto each pixel, and 0x01 ^ 0x01 = 0 clears it.
    DrawPolyline(v, 4, kSquare);
    EXPECT_TRUE(SetPixels().empty());
}

// The closing point (20, 5) is also the start. It is written as the first segment's first pixel
// and must not be written again as an end point, since a second XOR would clear it.
TEST_F(PolylineTest, DiagonalClosedShapeUnderXorKeepsItsVertices) {
    const int32_t diamond[] = {20, 5, 35, 20, 20, 35, 5, 20, 20, 5};
    v.ppop = kPpopXor;
    DrawPolyline(v, 4, diamond);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(canvas.Get(diamond[2 * i], diamond[2 * i + 1]), kFg) << "vertex " << i;
    }
    ref::Polyline(image, v, 4, diamond);
    ExpectMatchesReference();
}

// Ppop 1 is there to show that the end point belongs to replace alone, and is not merely left out
// under XOR.
TEST_F(PolylineTest, OpenPolylineEndPointDependsOnPpop) {
    const int32_t points[] = {2, 2, 12, 2, 12, 9};
    struct Case {
        int32_t ppop;
        bool endWritten;
    };
    for (const Case c : {Case{kPpopReplace, true}, Case{kPpopXor, false}, Case{1, false}}) {
        Canvas fresh{kWidth, kHeight};
        fresh.view.ppop = c.ppop;
        DrawPolyline(fresh.view, 2, points);
        EXPECT_EQ(fresh.Get(12, 9), c.endWritten ? kFg : 0) << "ppop " << c.ppop;
        EXPECT_EQ(fresh.Get(12, 8), kFg);
        EXPECT_EQ(fresh.Get(2, 2), kFg);
        EXPECT_EQ(fresh.Get(12, 2), kFg);
    }
}

// The first two of the three segments have no length. Were they to write their point, (0, 0) would
// be hit more than once.
TEST_F(PolylineTest, RepeatedPointsAreSkipped) {
    const int32_t points[] = {0, 0, 0, 0, 0, 0, 5, 0};
    DrawPolyline(v, 3, points);
    EXPECT_EQ(SetPixels(), (PixelSet{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}}));
    Canvas xored{kWidth, kHeight};
    xored.view.ppop = kPpopXor;
    DrawPolyline(xored.view, 3, points);
    EXPECT_EQ(xored.Get(5, 0), 0);  // no end point under XOR
    EXPECT_EQ(xored.Get(4, 0), kFg);
}

// The last segment that has any length stops at x = 8, so (9, 3) can only come from the end point
// rule, which must survive the two empty segments after it.
TEST_F(PolylineTest, TrailingRepeatedPointsEndTheWalk) {
    const int32_t points[] = {3, 3, 9, 3, 9, 3, 9, 3};
    DrawPolyline(v, 3, points);
    ref::Polyline(image, v, 3, points);
    ExpectMatchesReference();
    EXPECT_EQ(canvas.Get(9, 3), kFg);
}

// The second point is never to be reached. A negative count behaves like zero.
TEST_F(PolylineTest, NoSegmentsWritesPointZeroUnderReplaceOnly) {
    const int32_t points[] = {7, 8, 30, 30};
    DrawPolyline(v, 0, points);
    EXPECT_EQ(SetPixels(), (PixelSet{{7, 8}}));
    Canvas xored{kWidth, kHeight};
    xored.view.ppop = kPpopXor;
    DrawPolyline(xored.view, -3, points);
    EXPECT_EQ(xored.Pixels(), std::vector<uint8_t>(kWidth * kHeight, 0));
}

TEST_F(PolylineTest, OneSegmentIsAWholeLine) {
    const int32_t points[] = {3, 4, 20, 9};
    v.ppop = kPpopXor;
    DrawPolyline(v, 1, points);
    ref::Line(image, v, 3, 4, 20, 9);
    ExpectMatchesReference();
    EXPECT_EQ(canvas.Get(20, 9), kFg);  // both ends, even under XOR
}

// The last segment starts inside the clip and leaves it at x = 20; the separate write of the end
// point has to obey the clip as well.
TEST_F(PolylineTest, EndPointOutsideTheClipIsNotWritten) {
    const int32_t points[] = {5, 5, 15, 5, 30, 12};
    SetClip(0, 0, 20, 47);
    DrawPolyline(v, 2, points);
    ref::Polyline(image, v, 2, points);
    ExpectMatchesReference();
    EXPECT_EQ(canvas.Get(30, 12), 0);
}

// The segments step 10 and 35 pixels. The mask is a single bit marking the place for the next
// pixel, so after 45 pixels it has wrapped round to bit 13.
TEST_F(PolylineTest, StyledPolylineContinuesAtBitTen) {
    const int32_t points[] = {0, 5, 10, 5, 10, 40};  // first segment: x = 0 .. 9
    const uint32_t style = 1u << 10;
    StyledPolyline(v, 2, points, style, 1);
    for (int x = 0; x < 10; ++x) {
        EXPECT_EQ(canvas.Get(x, 5), kBg) << x;
    }
    EXPECT_EQ(canvas.Get(10, 5), kFg);  // the second segment's first pixel uses bit 10
    for (int y = 6; y < 40; ++y) {
        EXPECT_EQ(canvas.Get(10, y), y == 37 ? kFg : kBg) << y;  // bit 10 again 32 pixels on
    }
    EXPECT_EQ(canvas.Get(10, 40), 0);              // no end point
    EXPECT_EQ(canvas.styleMask, 1u << (45 % 32));  // 45 pixels stepped from bit 0
}

// The first call uses 11 bits. The second uses 7 + 7 + 8 = 22 and has no end point, so the final
// line starts at bit 33 - 32 = 1.
TEST_F(PolylineTest, StyledLineAndPolylineCarryThePhaseAcrossCalls) {
    const int32_t first[] = {0, 0, 10, 0};  // one segment: both ends, 11 pixels
    const int32_t second[] = {0, 2, 7, 2, 7, 9, 15, 17};
    const uint32_t style = 0x0F0F33C7;
    uint32_t mask = 0;
    StyledPolyline(v, 1, first, style, 1);
    ref::StyledPolyline(image, v, 1, first, style, true, mask);
    EXPECT_EQ(canvas.Get(10, 0), (style >> 10) & 1 ? kFg : kBg);
    StyledPolyline(v, 3, second, style, 0);
    ref::StyledPolyline(image, v, 3, second, style, false, mask);
    StyledLine(v, 40, 40, 20, 30, style, 0);
    ref::StyledLine(image, v, ref::Ends{40, 40, 20, 30}, style, false, mask);
    ExpectMatchesReference();
    EXPECT_EQ(canvas.styleMask, mask);
}

// The segment from (15, -30) to (40, -20) lies wholly above the clip, so it must use up no style
// bits.
TEST_F(PolylineTest, ClippedAwaySegmentDoesNotAdvanceTheStyle) {
    const int32_t points[] = {5, 5, 15, 5, 15, -30, 40, -20, 25, 5, 30, 5};
    SetClip(0, 0, 63, 47);
    const uint32_t style = 0x00FF00F3;
    uint32_t mask = 0;
    StyledPolyline(v, 5, points, style, 1);
    ref::StyledPolyline(image, v, 5, points, style, true, mask);
    ExpectMatchesReference();
    EXPECT_EQ(canvas.styleMask, mask);
}

// The mask is put at bit 7 first, so that finding it at bit 0 proves the restart took place even
// though nothing is drawn.
TEST_F(PolylineTest, StyledNoSegmentsOnlyRestarts) {
    const int32_t points[] = {7, 8};
    canvas.styleMask = 1u << 7;
    StyledPolyline(v, 0, points, 0xFFFFFFFF, 1);
    EXPECT_EQ(canvas.styleMask, 1u);
    EXPECT_TRUE(SetPixels().empty());
}

// Clear style bits write nothing here. Bits 0 .. 3 are clear, so the first line leaves x = 1 .. 4
// empty and begins at x = 5.
TEST_F(PolylineTest, StyledUnderTransparencyLeavesGaps) {
    const int32_t points[] = {1, 1, 40, 1, 40, 30, 3, 44};
    v.transparent = true;
    v.ppop = kPpopXor;
    uint32_t mask = 0;
    StyledPolyline(v, 3, points, 0xF0F0F0F0, 1);
    ref::StyledPolyline(image, v, 3, points, 0xF0F0F0F0, true, mask);
    ExpectMatchesReference();
    EXPECT_TRUE(PixelsOf(kBg).empty());
}

}  // namespace
}  // namespace kdx::lib::shapes::test
