// The general fill of polygons without ZP_CONVEX: cut into y-monotone pieces
// that cover the polygon once, or drawn as the fan.
#include <algorithm>
#include <cmath>
#include <optional>
#include <random>
#include <vector>

#include "decompose.h"
#include "zf_fixture.h"

namespace kdx::zf::test {
namespace {

using DecomposeTest = ZfCore;

// The tests fill polygons without ZP_CONVEX into a frame that counts the writes to each pixel,
// then compare the counts with an even-odd reference or with the triangles of a fan. Fixed shapes
// come first, then random rings, stars and combs. A pixel written twice tells the fan's overlap
// from a proper cut into pieces, so each polygon whose writes are counted gets a region opened
// just before it. The geometry helpers sort out random rings that cross themselves, for which
// covering once is not promised.
constexpr uint32_t kGeneral = ZP_FILL | (3u << ZP_FLAT_COLOUR_SHIFT);

using reference::EvenOddCovers;

// Whether pixel (x, y) is within one column of where an edge crosses row y.
bool NextToCrossing(const std::vector<ZfVertex>& polygon, int x, int y) {
    const size_t n = polygon.size();
    for (size_t i = 0; i < n; ++i) {
        ZfVertex upper = polygon[i];
        ZfVertex lower = polygon[(i + 1) % n];
        // Ordering the ends by y lets the row test below use one range, whichever way the edge
        // runs.
        if (upper.y > lower.y) {
            std::swap(upper, lower);
        }
        if (y < upper.y || y > lower.y) {
            continue;
        }
        // The crossing is interpolated in double. An edge from (0, 0) to (10, 4) crosses row 2 at
        // 0 + 10 * 2 / 4 = 5, and the tolerance of 1.5 then accepts columns 4 to 6.
        const double cross =
            upper.y == lower.y
                ? x
                : upper.x + (lower.x - upper.x) * double(y - upper.y) / (lower.y - upper.y);
        if (std::abs(cross - x) <= 1.5 ||
            (upper.y == lower.y && x >= std::min(upper.x, lower.x) - 1 &&
             x <= std::max(upper.x, lower.x) + 1)) {
            return true;
        }
    }
    return false;
}

// Shapes are written on a small grid, multiplied by k and then shifted, all at depth 100. With k =
// 4, dx = 4 and dy = 2 the point (10, 5) becomes (44, 22).
std::vector<ZfVertex> Scaled(std::initializer_list<std::pair<int, int>> points, int k, int dx,
                             int dy) {
    std::vector<ZfVertex> out;
    for (const auto& [x, y] : points) {
        out.push_back(V(dx + k * x, dy + k * y, 100));
    }
    return out;
}

::testing::AssertionResult OnceAsEvenOdd(const FakeFrame& frame,
                                         const std::vector<ZfVertex>& polygon) {
    // Comparing counts instead of colours catches a gap and a double write alike. The first
    // mismatch ends the search and is the one reported.
    for (int y = 0; y < frame.Height(); ++y) {
        for (int x = 0; x < frame.Width(); ++x) {
            const int expected = EvenOddCovers(polygon, x, y) ? 1 : 0;
            if (frame.Writes(x, y) != expected) {
                return ::testing::AssertionFailure()
                       << "pixel " << x << ", " << y << " written " << frame.Writes(x, y)
                       << " times, expected " << expected;
            }
        }
    }
    return ::testing::AssertionSuccess();
}

TEST_F(DecomposeTest, ShapesAreCoveredOnceAsTheEvenOddFill) {
    struct Case {
        const char* name;
        std::vector<ZfVertex> polygon;
    };
    // At scale 4 a prong 2 units wide is 8 pixels wide, so each piece has an interior and not just
    // boundary pixels.
    const Case cases[] = {
        {"convex", Scaled({{0, 0}, {10, 1}, {9, 9}, {1, 8}}, 4, 4, 4)},
        {"U shape",
         Scaled({{0, 0}, {0, 10}, {10, 10}, {10, 0}, {7, 0}, {7, 5}, {3, 5}, {3, 0}}, 4, 4, 2)},
        {"notch from the bottom",
         Scaled({{0, 0}, {0, 10}, {4, 10}, {5, 3}, {6, 10}, {10, 10}, {10, 0}}, 4, 4, 2)},
        {"upside-down U",
         Scaled({{0, 10}, {0, 0}, {10, 0}, {10, 10}, {7, 10}, {7, 5}, {3, 5}, {3, 10}}, 4, 4, 2)},
        {"comb", Scaled({{0, 0},
                         {2, 0},
                         {2, 6},
                         {4, 6},
                         {4, 0},
                         {6, 0},
                         {6, 6},
                         {8, 6},
                         {8, 0},
                         {10, 0},
                         {10, 10},
                         {0, 10}},
                        4, 4, 2)},
        {"arrow", Scaled({{0, 0}, {10, 5}, {0, 10}, {4, 5}}, 4, 4, 2)},
    };
    for (const Case& c : cases) {
        // Both vertex orders are drawn, since the cutting may not depend on which way the ring
        // turns.
        for (const bool reversed : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (reversed ? " reversed" : ""));
            std::vector<ZfVertex> polygon = c.polygon;
            if (reversed) {
                std::reverse(polygon.begin(), polygon.end());
            }
            OpenRegion();
            Polygon p(kGeneral, polygon);
            Fill(p);
            EXPECT_TRUE(OnceAsEvenOdd(*frame_, polygon));
        }
    }
}

TEST(Decomposition, PiecesOfTheNamedShapes) {
    struct Case {
        const char* name;
        std::vector<ZfVertex> polygon;
        // No value means that the polygon is not cut at all. The bow-tie gets this because its
        // edges cross.
        std::optional<size_t> pieces;
    };
    const Case cases[] = {
        {"convex", Scaled({{0, 0}, {10, 1}, {9, 9}, {1, 8}}, 1, 0, 0), 1},
        {"U: the left prong, and the base with the right prong",
         Scaled({{0, 0}, {0, 10}, {10, 10}, {10, 0}, {7, 0}, {7, 5}, {3, 5}, {3, 0}}, 1, 0, 0), 2},
        {"notch: the band above its tip and the two legs",
         Scaled({{0, 0}, {0, 10}, {4, 10}, {5, 3}, {6, 10}, {10, 10}, {10, 0}}, 1, 0, 0), 3},
        {"bow-tie", Scaled({{0, 0}, {10, 10}, {10, 0}, {0, 10}}, 1, 0, 0), std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kzf::CountPieces(c.polygon), c.pieces) << c.name;
    }
    std::vector<ZfVertex> long257;
    // One vertex more than the 256 up to which polygons are cut into pieces.
    for (int i = 0; i < 257; ++i) {
        long257.push_back(V(i % 2 == 0 ? 0 : 5, i, 100));
    }
    EXPECT_EQ(kzf::CountPieces(long257), std::nullopt);
}

TEST_F(DecomposeTest, ConvexPolygonGivesThePixelsOfTheConvexFill) {
    const std::vector<ZfVertex> polygon = {V(3, 4), V(40, 9), V(33, 40), V(8, 29)};
    OpenRegion();
    Polygon general(kGeneral, polygon);
    Fill(general);
    // The first picture is copied out before the region is opened again, because both fills draw
    // into the same frame.
    std::vector<uint8_t> first;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            first.push_back(frame_->At(x, y));
        }
    }
    OpenRegion();
    Polygon convex(kGeneral | ZP_CONVEX, polygon);
    Fill(convex);
    size_t i = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            // The index walks the saved picture in the row-by-row order in which it was stored, so
            // both loops must keep the same nesting.
            ASSERT_EQ(frame_->At(x, y), first[i++]) << x << ", " << y;
        }
    }
}

TEST_F(DecomposeTest, BowTieAndLongPolygonsAreDrawnAsTheFan) {
    OpenRegion();
    const std::vector<ZfVertex> bowTie = Scaled({{0, 0}, {10, 10}, {10, 0}, {0, 10}}, 4, 4, 2);
    Polygon p(kGeneral, bowTie);
    Fill(p);
    // The fan's triangles (0, 1, 2) and (0, 2, 3).
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            // The two triangles overlap in a bow-tie, so the expected count can be 2. On the
            // unscaled grid the part written twice has the corners (0, 0), (10, 0) and (5, 5).
            const int expected =
                (ReferenceCovers({bowTie[0], bowTie[1], bowTie[2]}, x, y) ? 1 : 0) +
                (ReferenceCovers({bowTie[0], bowTie[2], bowTie[3]}, x, y) ? 1 : 0);
            ASSERT_EQ(frame_->Writes(x, y), expected) << x << ", " << y;
        }
    }
}

// The sign of the cross product: 1 or -1 for the side of line ab on which c lies, 0 when the three
// are in line. For (0, 0), (10, 0), (5, 5) the product is 10 * 5 - 0 * 5 = 50, giving 1.
int Turn(ZfVertex a, ZfVertex b, ZfVertex c) {
    const int v = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    return (v > 0) - (v < 0);
}

// This tests only the bounding box of a and b. It means that c lies on the segment only when the
// three are in line, which Cross makes sure of by asking for a Turn of 0 first.
bool Within(ZfVertex a, ZfVertex b, ZfVertex c) {
    return std::min(a.x, b.x) <= c.x && c.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= c.y &&
           c.y <= std::max(a.y, b.y);
}

// Segments meet when each has its ends on different sides of the other. The four extra terms catch
// an end lying on the other segment, including segments along one line, where all the turns are 0.
// Touching therefore counts as crossing.
bool Cross(ZfVertex a, ZfVertex b, ZfVertex c, ZfVertex d) {
    const int o1 = Turn(a, b, c), o2 = Turn(a, b, d), o3 = Turn(c, d, a), o4 = Turn(c, d, b);
    return (o1 != o2 && o3 != o4) || (o1 == 0 && Within(a, b, c)) || (o2 == 0 && Within(a, b, d)) ||
           (o3 == 0 && Within(c, d, a)) || (o4 == 0 && Within(c, d, b));
}

// No two edges that are not neighbours meet.
bool Simple(const std::vector<ZfVertex>& p) {
    const size_t n = p.size();
    for (size_t i = 0; i < n; ++i) {
        // Starting at i + 2 leaves out the edge itself and its successor, which shares a vertex
        // with it.
        for (size_t j = i + 2; j < n; ++j) {
            // The last edge ends at vertex 0, where the first one starts, so these two are
            // neighbours as well.
            if (i == 0 && j == n - 1) {
                continue;
            }
            if (Cross(p[i], p[(i + 1) % n], p[j], p[(j + 1) % n])) {
                return false;
            }
        }
    }
    return true;
}

TEST_F(DecomposeTest, PolygonsOfMoreThan256VerticesGoToTheFan) {
    // A concave zig-zag of 257 vertices: the fan overlaps itself, the pieces
    // would not.
    std::vector<ZfVertex> zigzag;
    // Integer division spreads x from 2 at i = 0 to 62 at i = 254, about four vertices to a
    // column, while y jumps between 10 and 20. The two corners added afterwards close the shape
    // below and bring it to 257 vertices.
    for (int i = 0; i < 255; ++i) {
        zigzag.push_back(V(2 + i * 60 / 254, i % 2 == 0 ? 10 : 20));
    }
    zigzag.push_back(V(62, 40));
    zigzag.push_back(V(2, 40));
    ASSERT_EQ(zigzag.size(), 257u);
    OpenRegion();
    Polygon p(kGeneral, zigzag);
    Fill(p);
    int twice = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            twice += frame_->Writes(x, y) > 1;
        }
    }
    EXPECT_GT(twice, 0) << "drawn as the fan";
}

// Whatever the ring, the cutting ends and stays inside its table and the
// buffers: self-crossing rings, repeated vertices, one row, one column,
// coordinates at the 16-bit limits (clipped first).
TEST_F(DecomposeTest, AnyRingEndsWithinItsTable) {
    // The fixed seed gives the engine the same sequence on each run, so a failing trial can be
    // repeated.
    std::mt19937 rng(11);
    for (int trial = 0; trial < 3000; ++trial) {
        const int n = std::uniform_int_distribution<int>(4, 40)(rng);
        const int kind = trial % 4;
        std::vector<ZfVertex> polygon;
        for (int i = 0; i < n; ++i) {
            int x = std::uniform_int_distribution<int>(0, kWidth - 1)(rng);
            int y = std::uniform_int_distribution<int>(0, kHeight - 1)(rng);
            if (kind == 1) {
                y = 20;
            } else if (kind == 2) {
                x = i % 3 == 0 ? 5 : 30;
            } else if (kind == 3) {
                // Neighbouring vertices are then 65535 apart in x, a difference that does not fit
                // in a signed 16-bit value.
                x = i % 2 == 0 ? -32768 : 32767;
            }
            polygon.push_back(V(x, y, 100));
            // Each fifth vertex, the first included, is doubled. At most 40 + 8 = 48 vertices
            // result, so the length limit does not send these rings to the fan.
            if (i % 5 == 0) {
                polygon.push_back(polygon.back());
            }
        }
        OpenRegion();
        Polygon p(kGeneral | (kind == 3 ? ZP_CLIP_TEST : 0), polygon);
        // No pixels are compared here: the trial is passed once the fill returns.
        Fill(p);
    }
}

// Random simple polygons with many cut points: stars around a centre, and
// combs whose teeth and valleys reach up and down.
TEST_F(DecomposeTest, RandomStarsAndCombsAreCoveredOnce) {
    std::mt19937 rng(5);
    int exact = 0;
    int trials = 0;
    for (int trial = 0; trial < 1200; ++trial) {
        const int n = std::uniform_int_distribution<int>(5, 24)(rng);
        std::vector<double> angles;
        for (int i = 0; i < n; ++i) {
            angles.push_back(std::uniform_real_distribution<double>(0, 6.283185307179586)(rng));
        }
        // In angle order the ring goes round the centre once, which makes most self-crossings
        // impossible before rounding.
        std::sort(angles.begin(), angles.end());
        std::vector<ZfVertex> polygon;
        for (const double a : angles) {
            // Radii up to 22 around (32, 24) keep x within 10 to 54 and y within 2 to 46.
            const double r = std::uniform_real_distribution<double>(4, 22)(rng);
            polygon.push_back(V(32 + static_cast<int>(std::lround(r * std::cos(a))),
                                24 + static_cast<int>(std::lround(r * std::sin(a))), 100));
        }
        if (trial % 2 == 1) {
            // A comb: a base and a top edge of teeth and valleys of random
            // depth, x falling along the top.
            polygon = {V(2, 45, 100), V(61, 45, 100)};
            int x = 61;
            // Even steps make teeth and odd ones valleys, all above the base at y = 45. As x falls
            // by at least 1 each time, no two top vertices share a column and the top edge cannot
            // fold back over itself.
            for (int i = 0; x > 2; ++i) {
                const int y = i % 2 == 0 ? std::uniform_int_distribution<int>(2, 20)(rng)
                                         : std::uniform_int_distribution<int>(10, 42)(rng);
                polygon.push_back(V(x, y, 100));
                x -= std::uniform_int_distribution<int>(1, 6)(rng);
            }
            // Start at the deepest valley: a fan from there would overlap
            // itself, so a fill written once is the pieces' doing.
            const auto deepest =
                std::max_element(polygon.begin() + 2, polygon.end(),
                                 [](const ZfVertex& a, const ZfVertex& b) { return a.y < b.y; });
            // Rotating keeps the ring and its direction and changes only the vertex from which a
            // fan would spread. The search skipped the first two vertices because they are the
            // base, which has the largest y.
            std::rotate(polygon.begin(), deepest, polygon.end());
        }
        // Close angles can round to the same pixel. Only adjacent repeats are removed here. If the
        // last vertex equals the first, Simple rejects the ring, because the edges on either side
        // of the zero-length closing edge touch.
        polygon.erase(std::unique(polygon.begin(), polygon.end(),
                                  [](const ZfVertex& a, const ZfVertex& b) {
                                      return a.x == b.x && a.y == b.y;
                                  }),
                      polygon.end());
        if (polygon.size() < 4 || !Simple(polygon)) {
            continue;  // rounding to whole pixels can make a star cross itself
        }
        OpenRegion();
        Polygon p(kGeneral, polygon);
        Fill(p);
        ++trials;
        int twice = 0;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                twice += frame_->Writes(x, y) > 1;
            }
        }
        // The text is built by a lambda called in the streamed message, so its loops run only when
        // the assertion fails.
        ASSERT_EQ(twice, 0) << "trial " << trial << ": " << [&] {
            std::string text;
            for (const ZfVertex& v : polygon) {
                text += "(" + std::to_string(v.x) + "," + std::to_string(v.y) + ") ";
            }
            for (int y = 0; y < kHeight; ++y) {
                for (int x = 0; x < kWidth; ++x) {
                    if (frame_->Writes(x, y) > 1) {
                        text += " twice at " + std::to_string(x) + "," + std::to_string(y);
                    }
                }
            }
            return text;
        }();
        // Where the pieces and the even-odd fill differ, the pixel lies next
        // to a boundary crossing of its row: a cut point found from the lower
        // end of its edge moved that boundary by rounding, nothing more.
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                // Only written or not is compared here, since double writes were ruled out above.
                if ((frame_->Writes(x, y) != 0) != EvenOddCovers(polygon, x, y)) {
                    ASSERT_TRUE(NextToCrossing(polygon, x, y))
                        << "trial " << trial << ": " << x << ", " << y;
                }
            }
        }
        // The strict comparison is used as a plain yes or no: a mismatch lowers the tally but does
        // not fail the trial.
        exact += OnceAsEvenOdd(*frame_, polygon) ? 1 : 0;
    }
    // Many match the even-odd fill pixel for pixel.
    EXPECT_GE(exact * 2, trials) << exact << " of " << trials;
    // At most 300 of the 1200 trials may be skipped, so the filter cannot quietly empty the test.
    EXPECT_GE(trials, 900);
}

}  // namespace
}  // namespace kdx::zf::test
