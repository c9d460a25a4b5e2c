// Properties over thousands of random polygons: polygons that share edges
// write no pixel twice and leave no gap, a convex polygon covers what the
// reference says, and a polygon drawn again a step farther passes nothing.
#include <algorithm>
#include <random>
#include <vector>

#include "zf_fixture.h"

namespace kdx::zf::test {
namespace {

using PropertyTest = ZfCore;

// Random polygons are drawn into the counting frame and checked for properties that hold whatever
// their shape. Meshes and convex polygons cut in two must write each pixel they cover exactly
// once, which tests the rule for shared edges. Triangles drawn again with a smaller z must write
// nothing, which tests the depth comparison. Seeds are fixed or counted up, so a failure can be
// repeated from the trial or seed in its message.
int Uniform(std::mt19937& rng, int lo, int hi) {
    return std::uniform_int_distribution<int>(lo, hi)(rng);
}

// A jittered grid over the whole region, each cell cut into two triangles
// along a random diagonal: together they tile the area polygons can reach.
TEST_F(PropertyTest, TrianglesOfAMeshCoverEveryPixelOnce) {
    constexpr int kColumns = 8;
    constexpr int kRows = 6;
    int triangles = 0;
    for (uint32_t seed = 1; seed <= 24; ++seed) {
        std::mt19937 rng(seed);
        OpenRegion();
        std::vector<ZfVertex> grid;
        for (int j = 0; j <= kRows; ++j) {
            for (int i = 0; i <= kColumns; ++i) {
                // The first and last grid lines fall exactly on 0 and kWidth - 1, and rows do the
                // same with the height.
                int x = i * (kWidth - 1) / kColumns;
                int y = j * (kHeight - 1) / kRows;
                // Border vertices move only along their border, so the mesh still fills the whole
                // rectangle.
                if (i > 0 && i < kColumns) {
                    x += Uniform(rng, -3, 3);
                }
                if (j > 0 && j < kRows) {
                    y += Uniform(rng, -3, 3);
                }
                grid.push_back(
                    V(x, y, Uniform(rng, 0, 32767), Uniform(rng, 0, 200), Uniform(rng, 0, 63)));
            }
        }
        // The grid is stored row by row with kColumns + 1 vertices in each, one more than there
        // are cells.
        auto at = [&](int i, int j) { return grid[static_cast<size_t>(j * (kColumns + 1) + i)]; };
        const uint32_t flags = (seed % 2 == 0 ? Flat(5) : Flat(5) | ZP_GOURAUD);
        for (int j = 0; j < kRows; ++j) {
            for (int i = 0; i < kColumns; ++i) {
                const ZfVertex a = at(i, j), b = at(i + 1, j), c = at(i + 1, j + 1),
                               d = at(i, j + 1);
                // A jittered cell may be concave: only a diagonal inside it
                // cuts it into two triangles of the same turn.
                auto turn = [](ZfVertex o, ZfVertex p, ZfVertex q) {
                    const int c = (p.x - o.x) * (q.y - o.y) - (p.y - o.y) * (q.x - o.x);
                    return c > 0 ? 1 : (c < 0 ? -1 : 0);
                };
                // A diagonal lies inside the cell when the triangles on its two sides turn the
                // same way, which makes the product 1. Opposite turns give -1 and a flat triangle
                // gives 0, and both are turned down.
                const bool acInside = turn(a, b, c) * turn(a, c, d) > 0;
                const bool bdInside = turn(a, b, d) * turn(b, c, d) > 0;
                // The random choice is made only when both diagonals are usable; otherwise the
                // usable one is taken.
                const bool diagonal = acInside && (!bdInside || Uniform(rng, 0, 1) == 0);
                Polygon first(flags, diagonal ? std::vector{a, b, c} : std::vector{a, b, d});
                Polygon second(flags, diagonal ? std::vector{a, c, d} : std::vector{b, c, d});
                Fill(first);
                Fill(second);
                triangles += 2;
            }
        }
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                // Pixels on a right or bottom edge are left to the neighbour beyond it. The mesh
                // ends at kWidth - 1 and kHeight - 1, so the last column and row stay unwritten.
                const bool reachable = x < kWidth - 1 && y < kHeight - 1;
                ASSERT_EQ(frame_->Writes(x, y), reachable ? 1 : 0)
                    << "seed " << seed << ": " << x << ", " << y;
            }
        }
    }
    // The loops make 24 * 8 * 6 * 2 = 2304 triangles.
    EXPECT_GE(triangles, 2000);
}

// The convex hull of random points, counter-clockwise on the screen.
std::vector<ZfVertex> RandomConvexPolygon(std::mt19937& rng, int w, int h) {
    std::vector<std::pair<int, int>> points;
    const int n = Uniform(rng, 4, 12);
    for (int i = 0; i < n; ++i) {
        points.emplace_back(Uniform(rng, 0, w - 1), Uniform(rng, 0, h - 1));
    }
    // The hull is built as two chains over the points, which must be sorted by x and then y,
    // without repeats.
    std::sort(points.begin(), points.end());
    points.erase(std::unique(points.begin(), points.end()), points.end());
    auto cross = [](auto o, auto a, auto b) {
        return (a.first - o.first) * (b.second - o.second) -
               (a.second - o.second) * (b.first - o.first);
    };
    std::vector<std::pair<int, int>> hull(2 * points.size());
    size_t k = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        // Popping on 0 as well drops points in the middle of a straight side, so only real corners
        // remain.
        while (k >= 2 && cross(hull[k - 2], hull[k - 1], points[i]) <= 0) {
            --k;
        }
        hull[k++] = points[i];
    }
    // The second chain runs back from the last point but one, as the last is already on the hull.
    // The bound t = k + 1 keeps it from popping corners of the first chain.
    for (size_t i = points.size() - 1, t = k + 1; i-- > 0;) {
        while (k >= t && cross(hull[k - 2], hull[k - 1], points[i]) <= 0) {
            --k;
        }
        hull[k++] = points[i];
    }
    // The second chain ends on the starting point again, and that repeat is cut off. A single
    // distinct point leaves an empty hull.
    hull.resize(k > 0 ? k - 1 : 0);
    std::vector<ZfVertex> out;
    for (const auto& [x, y] : hull) {
        out.push_back(V(x, y, Uniform(rng, 0, 32767), Uniform(rng, 0, 255)));
    }
    return out;
}

TEST_F(PropertyTest, ConvexPolygonsCutByAChordShareItExactly) {
    std::mt19937 rng(2024);
    int polygons = 0;
    for (int trial = 0; trial < 800; ++trial) {
        const std::vector<ZfVertex> whole = RandomConvexPolygon(rng, kWidth, kHeight);
        // A triangle has no two corners that are not neighbours, so no chord can cut it.
        if (whole.size() < 4) {
            continue;
        }
        const size_t n = whole.size();
        const size_t i = static_cast<size_t>(Uniform(rng, 0, static_cast<int>(n) - 1));
        // Steps of 2 to n - 2 never reach a neighbour of i. With n = 4 only the opposite corner is
        // left.
        const size_t j = (i + static_cast<size_t>(Uniform(rng, 2, static_cast<int>(n) - 2))) % n;
        std::vector<ZfVertex> a;
        std::vector<ZfVertex> b;
        // Both walks include both ends of the chord, which becomes the closing edge of each piece.
        // With n = 5, i = 3 and j = 0, a gets corners 3, 4, 0 and b gets 0, 1, 2, 3.
        for (size_t k = i;; k = (k + 1) % n) {
            a.push_back(whole[k]);
            if (k == j) {
                break;
            }
        }
        for (size_t k = j;; k = (k + 1) % n) {
            b.push_back(whole[k]);
            if (k == i) {
                break;
            }
        }
        const uint32_t flags = trial % 3 == 0 ? Flat(2) | ZP_GOURAUD : Flat(2);
        OpenRegion();
        Polygon pa(flags, a);
        Fill(pa);
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                ASSERT_EQ(frame_->Writes(x, y), ReferenceCovers(a, x, y) ? 1 : 0)
                    << "trial " << trial << " piece a: " << x << ", " << y;
            }
        }
        // The region is not opened again, so the counts add up over both pieces. A chord pixel
        // drawn by both would show 2, and one drawn by neither 0.
        Polygon pb(flags, b);
        Fill(pb);
        polygons += 2;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                ASSERT_EQ(frame_->Writes(x, y), ReferenceCovers(whole, x, y) ? 1 : 0)
                    << "trial " << trial << ": " << x << ", " << y;
            }
        }
    }
    // At least 500 of the 800 trials must give a hull with four corners or more.
    EXPECT_GE(polygons, 1000);
}

TEST_F(PropertyTest, DrawnAgainOneStepFartherAPolygonPassesNothing) {
    std::mt19937 rng(77);
    for (int trial = 0; trial < 1500; ++trial) {
        std::vector<ZfVertex> triangle;
        for (int k = 0; k < 3; ++k) {
            // Corners may lie up to 10 pixels outside the region, which is why the flags ask for
            // the clip test. Depth starts at 1, so the step below cannot take it under 0.
            triangle.push_back(V(Uniform(rng, -10, kWidth + 10), Uniform(rng, -10, kHeight + 10),
                                 Uniform(rng, 1, 32767), Uniform(rng, 0, 255)));
        }
        const uint32_t flags = (trial % 2 == 0 ? Flat(4) : Flat(4) | ZP_GOURAUD) | ZP_CLIP_TEST;
        OpenRegion();
        Polygon first(flags, triangle);
        Fill(first);
        std::vector<uint8_t> picture;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                picture.push_back(frame_->At(x, y));
            }
        }
        // Emptying the call list leaves the picture and the depths alone, so the checks below see
        // only what the second fill does.
        frame_->calls.clear();
        std::vector<ZfVertex> farther = triangle;
        // A larger z is nearer, so one less is the smallest step away.
        for (ZfVertex& v : farther) {
            --v.z;
        }
        Polygon second(flags, farther);
        Fill(second);
        ASSERT_TRUE(CallsOf(LibCall::kHline).empty()) << "trial " << trial;
        ASSERT_TRUE(CallsOf(LibCall::kTransfer).empty()) << "trial " << trial;
        ASSERT_TRUE(CallsOf(LibCall::kPoint).empty()) << "trial " << trial;
        // At the same depth it passes again, with the same pixels.
        Polygon again(flags, triangle);
        Fill(again);
        size_t i = 0;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                ASSERT_EQ(frame_->At(x, y), picture[i++]) << "trial " << trial;
            }
        }
    }
}

}  // namespace
}  // namespace kdx::zf::test
