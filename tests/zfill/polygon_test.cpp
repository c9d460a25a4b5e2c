// KZF_Z_FillPolygon: the clip test and clipper, the fill paths, the edge
// passes and the mends for vertices outside the region and long polygons.
#include <cmath>
#include <numbers>
#include <set>
#include <vector>

#include "zf_fixture.h"

namespace kdx::zf::test {
namespace {

using PolygonTest = ZfCore;
using Pixels = std::set<std::pair<int, int>>;

Pixels Points(const std::vector<LibCall>& calls) {
    Pixels out;
    for (const LibCall& c : calls) {
        if (c.kind == LibCall::kPoint) {
            out.emplace(c.args[0], c.args[1]);
        }
    }
    return out;
}

Pixels RowOf(int y, int from, int to) {
    Pixels out;
    for (int x = from; x <= to; ++x) {
        out.emplace(x, y);
    }
    return out;
}

Pixels ColumnOf(int x, int from, int to) {
    Pixels out;
    for (int y = from; y <= to; ++y) {
        out.emplace(x, y);
    }
    return out;
}

Pixels Union(std::initializer_list<Pixels> parts) {
    Pixels out;
    for (const Pixels& p : parts) {
        out.insert(p.begin(), p.end());
    }
    return out;
}

const std::vector<ZfVertex> kSquare = {V(5, 5, 100), V(25, 5, 100), V(25, 25, 100), V(5, 25, 100)};

TEST_F(PolygonTest, TwoVertexFillIsADepthLineInThePolygonsColour) {
    struct Case {
        const char* name;
        uint32_t flags;
        int colour;
    };
    const Case cases[] = {
        {"flat", WithLine(Flat(3), 9), 3},
        {"shaded", WithLine(ZP_FILL | ZP_GOURAUD, 9), 21},
        {"hidden line keeps the line colour", WithLine(Flat(3) | ZP_HIDDEN_LINE, 9), 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenRegion();
        Polygon p(c.flags, {V(10, 10, 50, 21), V(14, 10, 50, 21)});
        Fill(p);
        EXPECT_EQ(Points(frame_->calls), RowOf(10, 9, 12));
        EXPECT_EQ(frame_->At(10, 10), c.colour);
        EXPECT_EQ(Depth(10, 10), 50);
    }
}

// The point is drawn in the line colour, which a filled polygon of fewer than
// three vertices replaces by its own colour unless it draws hidden lines.
TEST_F(PolygonTest, OneVertexFillIsADepthTestedPointInTheLineColour) {
    OpenRegion();
    Polygon p(WithLine(Flat(3), 11), {V(7, 8, 40, 2)});
    SetDepth(7, 8, 40);
    Fill(p);
    EXPECT_EQ(frame_->At(7, 8), 3);
    EXPECT_EQ(p.Vertex(0).shade, 3) << "the vertex keeps the colour it was drawn in";
    Polygon behind(WithLine(Flat(4), 12), {V(7, 8, 39)});
    Fill(behind);
    EXPECT_EQ(frame_->At(7, 8), 3);
    Polygon hidden(WithLine(Flat(4) | ZP_HIDDEN_LINE, 12), {V(9, 8, 39)});
    Fill(hidden);
    EXPECT_EQ(frame_->At(9, 8), 12);
    Polygon none(Flat(3), std::vector<ZfVertex>{});
    Fill(none);
}

TEST_F(PolygonTest, ClipTestCutsAtXminWithInterpolatedDepthAndShade) {
    OpenRegion(10, 0, kWidth - 1, kHeight - 1);
    Polygon p(ZP_FILL | ZP_CONVEX | ZP_GOURAUD | ZP_CLIP_TEST,
              {V(0, 5, 100, 0), V(30, 5, 400, 30), V(30, 25, 400, 30), V(0, 25, 100, 0)});
    Fill(p);
    const std::vector<ZfVertex> clipped = {V(10, 5), V(30, 5), V(30, 25), V(10, 25)};
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            ASSERT_EQ(frame_->Writes(x, y), ReferenceCovers(clipped, x, y) ? 1 : 0)
                << x << ", " << y;
        }
    }
    // The new vertices at x = 10 carry depth 200 and shade index 10.
    EXPECT_EQ(Depth(10, 12), 200);
    EXPECT_EQ(frame_->At(10, 12), 10);
}

// Mended: a polygon with vertices outside the region and neither ZP_CLIP nor
// ZP_CLIP_TEST is clipped like one with ZP_CLIP_TEST; nothing is drawn or
// marked outside the region, and the depth buffer is never overrun.
TEST_F(PolygonTest, VerticesOutsideTheRegionAreClippedWithoutBeingAsked) {
    const uint32_t flagSets[] = {Flat(3),
                                 Flat(3) | ZP_GOURAUD,
                                 Flat(3) | ZP_MARK,
                                 WithTransparency(Flat(3), 5),
                                 Flat(3) | ZP_HIDDEN_LINE,
                                 Flat(3) | ZP_WIREFRAME,
                                 Flat(3) & ~ZP_CONVEX};
    for (const uint32_t flags : flagSets) {
        OpenRegion(20, 10, 40, 30);
        Polygon p(flags, {V(-300, -200), V(900, 15), V(30, 700)});
        Fill(p);
        Polygon line(flags, {V(-100, 20), V(100, 21)});
        Fill(line);
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                if (x < 19 || x > 40 || y < 10 || y > 30) {
                    ASSERT_EQ(frame_->Writes(x, y), 0)
                        << std::hex << flags << std::dec << ": " << x << ", " << y;
                }
            }
        }
    }
}

TEST_F(PolygonTest, WireframeDrawsTheSelectedEdgesOnly) {
    for (const uint32_t level : {0u, 6u}) {
        OpenRegion();
        Polygon p(WithTransparency(WithLine(Flat(3) | ZP_WIREFRAME, 9), level), kSquare, 5);
        Fill(p);
        EXPECT_EQ(Points(frame_->calls), Union({RowOf(5, 4, 23), RowOf(25, 5, 24)})) << level;
    }
}

TEST_F(PolygonTest, ClippedEdgeMaskFollowsTheEdges) {
    OpenRegion(10, 0, kWidth - 1, kHeight - 1);
    Polygon p(WithLine(Flat(3) | ZP_WIREFRAME | ZP_CLIP, 9),
              {V(0, 5), V(30, 5), V(30, 25), V(0, 25)}, 1);
    Fill(p);
    // The top edge survives; the new edge along x = 10 lies one column left
    // of the region once shifted and is clipped away; the right edge stays off.
    EXPECT_EQ(Points(frame_->calls), RowOf(5, 10, 28));
}

TEST_F(PolygonTest, HiddenLineEdgesStayOverTheFillAndLoseTheirMark) {
    OpenRegion();
    Polygon p(WithLine(Flat(3) | ZP_HIDDEN_LINE, 9), kSquare);
    Fill(p);
    const Pixels edges =
        Union({RowOf(5, 4, 23), ColumnOf(24, 5, 24), RowOf(25, 5, 24), ColumnOf(4, 5, 24)});
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const bool edge = edges.count({x, y}) != 0;
            const bool fill = x >= 5 && x < 25 && y >= 5 && y < 25;
            ASSERT_EQ(frame_->At(x, y), edge ? 9 : (fill ? 3 : 0)) << x << ", " << y;
            ASSERT_EQ(Depth(x, y), edge || fill ? 100 : 0) << x << ", " << y;
        }
    }
}

TEST_F(PolygonTest, MarkHoldsOffLaterPolygonsUntilUnmarked) {
    OpenRegion();
    Polygon mark(Flat(3) | ZP_MARK, kSquare);
    Fill(mark);
    EXPECT_TRUE(frame_->calls.empty()) << "marking changes no pixel";
    EXPECT_EQ(Depth(10, 10), 0x8000);
    Polygon later(Flat(4), {V(0, 0, 30000), V(40, 0, 30000), V(40, 40, 30000), V(0, 40, 30000)});
    Fill(later);
    EXPECT_EQ(frame_->At(10, 10), 0);
    EXPECT_EQ(frame_->At(30, 30), 4);
    Polygon unmark(Flat(3) | ZP_UNMARK, kSquare);
    Fill(unmark);
    EXPECT_EQ(Depth(10, 10), 0);
    Fill(later);
    EXPECT_EQ(frame_->At(10, 10), 4);
}

TEST_F(PolygonTest, OutlineDrawsSelectedEdgesWithoutDepth) {
    struct Case {
        const char* name;
        std::vector<ZfVertex> vertices;
        uint32_t mask;
        std::vector<LibCall> lines;
    };
    const Case cases[] = {
        {"one vertex", {V(3, 4)}, kEveryEdge, {{LibCall::kPoint, {3, 4, 0, 0}}}},
        {"two, bit 0", {V(1, 2), V(3, 4)}, 1, {{LibCall::kLine, {1, 2, 3, 4}}}},
        {"two, no bit 0", {V(1, 2), V(3, 4)}, 2, {}},
        {"square, closing edge by bit 3",
         {V(1, 1), V(9, 1), V(9, 9), V(1, 9)},
         0b1010,
         {{LibCall::kLine, {9, 1, 9, 9}}, {LibCall::kLine, {1, 9, 1, 1}}}},
    };
    OpenRegion();
    for (const Case& c : cases) {
        frame_->calls.clear();
        Polygon p(WithLine(ZP_CONVEX, 5), c.vertices, c.mask);
        Fill(p);
        std::vector<LibCall> expected{{LibCall::kColour, {5, 0, 0, 0}}};
        expected.insert(expected.end(), c.lines.begin(), c.lines.end());
        EXPECT_EQ(frame_->calls, expected) << c.name;
    }
    // Edges beyond the 32nd are drawn only under the mask of all ones.
    std::vector<ZfVertex> many;
    for (int i = 0; i < 40; ++i) {
        many.push_back(V(i, i % 2));
    }
    for (const auto& [mask, lines] : {std::pair{0xFFFFFFFEu, 31u}, std::pair{kEveryEdge, 40u}}) {
        frame_->calls.clear();
        Polygon p(WithLine(0, 5), many, mask);
        Fill(p);
        EXPECT_EQ(CallsOf(LibCall::kLine).size(), lines);
    }
}

std::vector<ZfVertex> Circle(int cx, int cy, double r, int n, int z) {
    std::vector<ZfVertex> v;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * std::numbers::pi * i / n;
        v.push_back(V(cx + static_cast<int>(std::lround(r * std::cos(a))),
                      cy + static_cast<int>(std::lround(r * std::sin(a))), z));
    }
    return v;
}

// Polygons of more than 256 vertices, given or made by clipping, are drawn as
// a fan of triangles: the same pixels, each once.
TEST_F(PolygonTest, LongPolygonsAreDrawnAsAFan) {
    OpenRegion();
    // A rectangle through every lattice point of its sides, most of them
    // twice: over 300 vertices of one convex outline. The fan starts in the
    // middle of the left side, so no fan triangle lies flat on one row (such
    // a triangle is drawn as its edges).
    std::vector<ZfVertex> outline;
    auto add = [&](int x, int y) {
        outline.push_back(V(x, y, 77));
        if (y != 24) {
            outline.push_back(V(x, y, 77));
        }
    };
    for (int y = 24; y > 4; --y) add(4, y);
    for (int x = 4; x < 54; ++x) add(x, 4);
    for (int y = 4; y < 44; ++y) add(54, y);
    for (int x = 54; x > 4; --x) add(x, 44);
    for (int y = 44; y > 24; --y) add(4, y);
    ASSERT_GT(outline.size(), 256u);
    Polygon p(Flat(6), outline);
    Fill(p);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const bool inside = x >= 4 && x < 54 && y >= 4 && y < 44;
            ASSERT_EQ(frame_->Writes(x, y), inside ? 1 : 0) << x << ", " << y;
        }
    }
    OpenRegion(12, 8, 50, 40);
    Polygon clipped(Flat(6) | ZP_CLIP_TEST, Circle(30, 24, 26.0, 256, 77));
    Fill(clipped);
    EXPECT_EQ(frame_->At(30, 24), 6);
    EXPECT_EQ(frame_->At(11, 24), 0);
}

}  // namespace
}  // namespace kdx::zf::test
