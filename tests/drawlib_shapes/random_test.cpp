// Fixed-seed randomized comparisons of every shape routine against the reference
// routines, with and without windowing, under replace and XOR, with guard bytes round
// the buffer. Coordinates reach well outside the buffer.
#include <random>

#include "fixture.h"

namespace kdx::lib::shapes::test {
namespace {

// Draws random shapes with the library and with the reference, and compares both pictures after
// each round. The canvas and the image are not cleared between rounds, so later shapes land on
// earlier ones and XOR works on mixed content. Both sides read their settings from the same view
// v. The checks are ASSERTs because once the pictures differ, later rounds would fail for the same
// reason. Every random value comes from one generator, so adding or moving a draw changes all
// inputs after it.
constexpr int kRounds = 400;

class RandomShapes : public ShapeTest {
  protected:
    // Each test gets a new fixture object, so its sequence starts from this seed whichever tests
    // ran before it.
    std::mt19937 rng{20261216};

    // Both bounds are included. The standard does not fix how the distribution maps generator
    // output, so another standard library may give other values for the same seed.
    int32_t Coord(int lo, int hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(rng); }
    int32_t X() { return Coord(-80, kWidth + 80); }
    int32_t Y() { return Coord(-80, kHeight + 80); }
    bool Flip() { return Coord(0, 1) == 1; }

    // A fresh random state for both sides: clip, windowing, ppop, transparency, colours.
    void Shuffle() {
        // The corner may fall left of or above the buffer and is then cut to 0. The far edge can
        // lie up to two pixels before the near one: x0 = 10 with -2 gives 10 .. 8, an empty clip.
        const int32_t x0 = Coord(-5, 40);
        const int32_t y0 = Coord(-5, 30);
        v.clip = Rect{std::max(0, x0), std::max(0, y0), std::min(kWidth - 1, x0 + Coord(-2, 40)),
                      std::min(kHeight - 1, y0 + Coord(-2, 30))};
        v.windowing = Coord(0, 3) != 0;
        // XOR in half of the rounds, replace in a quarter, and the value 3 in the rest.
        v.ppop = Flip() ? kPpopXor : (Flip() ? kPpopReplace : 3);
        v.transparent = Flip();
        // Colours start at 1, because XOR with 0 would change nothing and hide a missed pixel.
        v.fcolor = static_cast<uint32_t>(Coord(1, 255));
        v.bcolor = static_cast<uint32_t>(Coord(1, 255));
    }
};

TEST_F(RandomShapes, LinesAndPatternedLines) {
    std::vector<uint8_t> bits(kPatternBytes);
    for (uint8_t& b : bits) {
        b = static_cast<uint8_t>(Coord(0, 255));
    }
    SetPattern(bits);
    // Must match the canvas's own starting mask, since the first styled line may come without a
    // restart.
    uint32_t mask = 0;
    for (int i = 0; i < kRounds; ++i) {
        Shuffle();
        // About half of the lines are vertical and a quarter horizontal; where both happen, the
        // line is a single point.
        const int32_t x1 = X(), y1 = Y(), x2 = Coord(0, 1) ? x1 : X(), y2 = Coord(0, 3) ? Y() : y1;
        switch (i % 3) {
            case 0:
                DrawLine(v, x1, y1, x2, y2);
                ref::Line(image, v, x1, y1, x2, y2);
                break;
            case 1: {
                const uint32_t style = static_cast<uint32_t>(rng());
                // Only about one line in five restarts, so the phase is mostly carried over from
                // earlier lines, clipped ones included.
                const bool restart = Coord(0, 4) == 0;
                StyledLine(v, x1, y1, x2, y2, style, restart);
                ref::StyledLine(image, v, ref::Ends{x1, y1, x2, y2}, style, restart, mask);
                ASSERT_EQ(canvas.styleMask, mask) << i;
                break;
            }
            default:
                PatnLine(v, x1, y1, x2, y2);
                ref::PatnLine(image, v, ref::Ends{x1, y1, x2, y2});
                break;
        }
        ASSERT_TRUE(canvas.GuardsIntact()) << i;
        ASSERT_EQ(canvas.Pixels(), image.pixels)
            << "round " << i << ": " << x1 << "," << y1 << " - " << x2 << "," << y2;
    }
}

TEST_F(RandomShapes, Polylines) {
    uint32_t mask = 0;
    for (int i = 0; i < kRounds; ++i) {
        Shuffle();
        // Covers the counts -1 and 0, for which the loop below still makes one point, as point 0
        // may be read even without segments.
        const int n = Coord(-1, 7);
        std::vector<int32_t> points;
        for (int k = 0; k <= std::max(n, 0); ++k) {
            // Repeats the previous point in about one case out of five, which gives segments of no
            // length.
            const bool repeat = k > 0 && Coord(0, 4) == 0;
            const bool axis = k > 0 && Flip();
            int32_t x = X(), y = Y();
            if (repeat) {
                x = points[2 * (k - 1)];
                y = points[2 * (k - 1) + 1];
            } else if (axis) {
                (Flip() ? x : y) = points[2 * (k - 1) + (Flip() ? 0 : 1)];
            }
            points.push_back(x);
            points.push_back(y);
        }
        // Solid and styled rounds alternate. The reference mask is passed only in the styled ones,
        // so a solid polyline that moved the canvas's mask would be noticed in a later round that
        // does not restart.
        if (i % 2 == 0) {
            DrawPolyline(v, n, points.data());
            ref::Polyline(image, v, n, points.data());
        } else {
            const uint32_t style = static_cast<uint32_t>(rng());
            const bool restart = Coord(0, 3) == 0;
            StyledPolyline(v, n, points.data(), style, restart);
            ref::StyledPolyline(image, v, n, points.data(), style, restart, mask);
            ASSERT_EQ(canvas.styleMask, mask) << i;
        }
        ASSERT_TRUE(canvas.GuardsIntact()) << i;
        ASSERT_EQ(canvas.Pixels(), image.pixels) << "round " << i << " n " << n;
    }
}

TEST_F(RandomShapes, RectanglesAndPatternFills) {
    std::vector<uint8_t> bits(kPatternBytes);
    for (uint8_t& b : bits) {
        b = static_cast<uint8_t>(Coord(0, 255));
    }
    SetPattern(bits);
    for (int i = 0; i < kRounds; ++i) {
        Shuffle();
        // Sizes may be zero or negative on purpose.
        const int32_t x = X(), y = Y(), w = Coord(-5, 90), h = Coord(-5, 70);
        switch (i % 4) {
            case 0:
                DrawRect(v, w, h, x, y);
                ref::DrawRect(image, v, w, h, x, y);
                break;
            case 1:
                FillRect(v, w, h, x, y);
                ref::FillRect(image, v, w, h, x, y);
                break;
            case 2:
                // The remainder keeps the sign of y: 100 gives row 4, but -50 gives row -2, so
                // rows above the buffer are tried too. The length runs from -25 to 70.
                PatnHline(v, x, y % kHeight, w - 20);
                ref::PatnHline(image, v, x, y % kHeight, w - 20);
                break;
            default:
                PatnFillRect(v, w, h, x, y);
                // With h zero or negative the loop makes no spans, so PatnFillRect must draw
                // nothing either.
                for (int64_t row = y; row < int64_t{y} + h; ++row) {
                    ref::PatnHline(image, v, x, row, w);
                }
                break;
        }
        ASSERT_TRUE(canvas.GuardsIntact()) << i;
        ASSERT_EQ(canvas.Pixels(), image.pixels) << "round " << i;
    }
}

TEST_F(RandomShapes, OvalsAndCircles) {
    for (int i = 0; i < kRounds; ++i) {
        Shuffle();
        const int32_t x = X(), y = Y(), w = Coord(-10, 120), h = Coord(-10, 100);
        switch (i % 4) {
            case 0:
                DrawOval(v, w, h, x, y);
                // The reference takes the opposite corner instead of a size, summed in 64 bits.
                ref::Oval(image, v, x, y, int64_t{x} + w, int64_t{y} + h);
                break;
            case 1:
                FillOval(v, w, h, x, y);
                ref::FillOval(image, v, x, y, int64_t{x} + w, int64_t{y} + h);
                break;
            case 2: {
                // Bands of -1 and 0 are included, for which no frame may appear.
                const int32_t bw = Coord(-1, 6), bh = Coord(-1, 6);
                FrameOval(v, w, h, x, y, bw, bh);
                ref::FrameOval(image, v, w, h, x, y, bw, bh);
                break;
            }
            default: {
                // Half of the circles have all style bits set, the others a random style.
                const uint32_t style = Flip() ? 0xFFFFFFFFu : static_cast<uint32_t>(rng());
                const int32_t r = Coord(-2, 90);
                // The return value must be 0 for the negative radii as well.
                ASSERT_EQ(DrawCircle(v, r, x, y, style), 0);
                ref::Circle(image, v, r, x, y, style);
                break;
            }
        }
        ASSERT_TRUE(canvas.GuardsIntact()) << i;
        ASSERT_EQ(canvas.Pixels(), image.pixels) << "round " << i;
    }
}

// Outlines and solid circles that fit the bounds take a path without
// per-pixel tests; they must light the reference's pixels all the same.
TEST_F(RandomShapes, OvalsAndCirclesWhollyInsideTheBounds) {
    for (int i = 0; i < kRounds; ++i) {
        v.windowing = Flip();
        // The clip equals the whole buffer, so the bounds are the same with windowing on or off.
        v.clip = Rect{0, 0, kWidth - 1, kHeight - 1};
        v.ppop = Flip() ? kPpopXor : kPpopReplace;
        v.fcolor = static_cast<uint32_t>(Coord(1, 255));
        if (Flip()) {
            const int32_t w = Coord(0, kWidth - 1), h = Coord(0, kHeight - 1);
            // The outline can reach column x + w, so x stops at kWidth - 1 - w: a width of 20
            // allows 0 .. 43, and 43 + 20 = 63 is the last column.
            const int32_t x = Coord(0, kWidth - 1 - w), y = Coord(0, kHeight - 1 - h);
            DrawOval(v, w, h, x, y);
            ref::Oval(image, v, x, y, int64_t{x} + w, int64_t{y} + h);
        } else {
            // The largest radius is 23, which leaves rows 23 and 24 for the centre; 24 + 23 = 47
            // is the last row.
            const int32_t r = Coord(0, kHeight / 2 - 1);
            const int32_t x = Coord(r, kWidth - 1 - r), y = Coord(r, kHeight - 1 - r);
            ASSERT_EQ(DrawCircle(v, r, x, y, 0xFFFFFFFFu), 0);
            ref::Circle(image, v, r, x, y, 0xFFFFFFFFu);
        }
        ASSERT_TRUE(canvas.GuardsIntact()) << i;
        ASSERT_EQ(canvas.Pixels(), image.pixels) << "round " << i;
    }
}

}  // namespace
}  // namespace kdx::lib::shapes::test
