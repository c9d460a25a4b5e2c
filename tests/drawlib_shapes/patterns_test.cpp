// The fill pattern: unpacking, patterned spans, fills and lines.
#include "fixture.h"

namespace kdx::lib::shapes::test {
namespace {

using PatternTest = ShapeTest;

// Checks how pattern bytes become cells and how spans, fills and lines pick their colour from
// those cells. Bytes come two per row, while the cells are stored by column, at x * 16 + y. A
// pixel takes the cell at its own x and y modulo 16, and a set cell gives the foreground, a clear
// one the background. Expected pixels are either worked out by hand or drawn with the reference
// span and line. The cells belong to a Canvas, so a test that makes a second canvas has to fill
// its pattern too.
TEST_F(PatternTest, FirstBytesSetTheTopCorners) {
    SetPattern({0x80, 0x01});
    for (int x = 0; x < kPatternSide; ++x) {
        for (int y = 0; y < kPatternSide; ++y) {
            const bool set = y == 0 && (x == 0 || x == 15);
            EXPECT_EQ(canvas.pattern[x * 16 + y], set ? 1 : 0) << x << "," << y;
        }
    }
}

// Uses 32 distinct byte values, so a swapped row, column or byte shows up. For column 12 of row 3
// the byte is number 7, worth 7 * 37 + 11 = 270, cut to 14; its bit 3 is set, so cell 12 * 16 + 3
// = 195 must be 1.
TEST_F(PatternTest, UnpackIsColumnMajorWithTheHighBitLeft) {
    std::vector<uint8_t> bits(kPatternBytes);
    for (int i = 0; i < kPatternBytes; ++i) {
        bits[i] = static_cast<uint8_t>(i * 37 + 11);
    }
    SetPattern(bits);
    for (int r = 0; r < 16; ++r) {
        for (int c = 0; c < 16; ++c) {
            const int bit = (bits[2 * r + c / 8] >> (7 - c % 8)) & 1;
            EXPECT_EQ(canvas.pattern[c * 16 + r], bit) << c << "," << r;
        }
    }
}

// No cell is set here, so all 20 x 5 = 100 pixels must be written, and in the background colour.
TEST_F(PatternTest, UnsetPatternPaintsTheBackground) {
    PatnFillRect(v, 20, 5, 3, 3);
    EXPECT_EQ(PixelsOf(kBg).size(), 100u);
    EXPECT_EQ(PixelsOf(kFg).size(), 0u);
}

// The fills cover x = 5 .. 17 and 18 .. 34, together the 30 pixels of the single fill. A pattern
// anchored at each fill's corner would restart at x = 18 and show a seam.
TEST_F(PatternTest, AdjacentFillsJoinIntoOnePattern) {
    SetPattern({0x81, 0x42, 0x24, 0x18, 0xF0, 0x0F, 0x33, 0xCC, 0x55, 0xAA, 0x01, 0x80});
    Canvas whole{kWidth, kHeight};
    std::copy(std::begin(canvas.pattern), std::end(canvas.pattern), whole.pattern);
    PatnFillRect(v, 13, 20, 5, 7);
    PatnFillRect(v, 17, 20, 18, 7);  // starts right where the first ends
    PatnFillRect(whole.view, 30, 20, 5, 7);
    EXPECT_EQ(canvas.Pixels(), whole.Pixels());
    for (int y = 7; y < 27; ++y) {
        for (int x = 5; x < 35; ++x) {
            // Pixel (16, 16), for instance, wraps to cell 0, which the high bit of 0x81 sets, so
            // it is foreground.
            const bool fg = canvas.pattern[(x % 16) * 16 + (y % 16)] != 0;
            EXPECT_EQ(canvas.Get(x, y), fg ? kFg : kBg) << x << "," << y;
        }
    }
}

// Large fills take a faster path; every placement must still match the spans.
TEST_F(PatternTest, LargeFillsMatchTheSpans) {
    constexpr int kBigW = 300;
    constexpr int kBigH = 120;
    std::vector<uint8_t> bits(kPatternBytes);
    for (int i = 0; i < kPatternBytes; ++i) {
        bits[i] = static_cast<uint8_t>(i * 73 + 5);
    }
    struct Case {
        bool windowing;
        int32_t ppop;
        int32_t w, h, x, y;
    };
    // A negative width runs left from x: -200 at 260 covers 60 .. 259. Without windowing a
    // negative width draws nothing, so the -100 case must leave the canvas as it was.
    for (const Case c :
         {Case{true, kPpopReplace, 300, 120, 0, 0}, Case{true, kPpopReplace, 250, 90, 7, 13},
          Case{true, kPpopReplace, -200, 50, 260, 3}, Case{false, kPpopReplace, 400, 200, -33, -41},
          Case{true, kPpopXor, 280, 100, 5, 5}, Case{false, kPpopReplace, -100, 60, 90, 9},
          Case{true, kPpopReplace, 63, 31, 17, 29}}) {
        // The non-zero start value makes XOR results depend on what was there before.
        Canvas big{kBigW, kBigH, 0x11};
        Image img{kBigW, kBigH, 0x11};
        UnpackPattern(bits.data(), big.pattern);
        big.view.windowing = c.windowing;
        // Leaves a margin on all four sides of the 300 x 120 buffer, so a windowed fill that
        // ignores any edge is caught. The cases without windowing are bounded by the buffer
        // instead.
        big.view.clip = Rect{3, 2, 290, 110};
        big.view.ppop = c.ppop;
        PatnFillRect(big.view, c.w, c.h, c.x, c.y);
        // Counts rows in 64 bits and passes those outside the buffer as well; a row count of zero
        // or less would give no spans.
        for (int64_t row = c.y; row < int64_t{c.y} + c.h; ++row) {
            ref::PatnHline(img, big.view, c.x, row, c.w);
        }
        EXPECT_TRUE(big.GuardsIntact());
        EXPECT_EQ(big.Pixels(), img.pixels) << c.w << "x" << c.h << " at " << c.x << "," << c.y;
    }
}

struct SpanCase {
    const char* name;
    bool windowing;
    int32_t clipXmax;
    int32_t x;
    int32_t length;
    int first;  // expected pixels first .. last of row 4
    int last;
};

// ShapeTest is a plain test fixture, so the parameter interface has to be added separately for
// TEST_P.
class PatnHlineTable : public ShapeTest, public ::testing::WithParamInterface<SpanCase> {};

TEST_P(PatnHlineTable, CoversTheExpectedPixels) {
    const SpanCase& c = GetParam();
    SolidPattern();
    v.windowing = c.windowing;
    v.clip.xmax = c.clipXmax;
    PatnHline(v, c.x, 4, c.length);
    PixelSet expected;
    // A case with first greater than last, such as 1 and 0, leaves the set empty and so expects
    // nothing to be drawn.
    for (int x = c.first; x <= c.last; ++x) {
        expected.insert({x, 4});
    }
    EXPECT_EQ(SetPixels(), expected);
    EXPECT_TRUE(canvas.GuardsIntact());
}

// With windowing, length -3 at x = 10 gives 7 .. 9, without x itself, and -5 at 2 gives -3 .. 1,
// cut to 0 .. 1. Without windowing the clip edge 5 is ignored: 60 .. 159 is cut only by the
// buffer, to 60 .. 63. The names become test name suffixes, so they must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, PatnHlineTable,
    ::testing::Values(SpanCase{"negative_length_left_of_x", true, 63, 10, -3, 7, 9},
                      SpanCase{"negative_length_without_windowing_draws_nothing", false, 63, 10, -3,
                               1, 0},
                      SpanCase{"negative_length_clipped", true, 63, 2, -5, 0, 1},
                      SpanCase{"clip_right_edge", true, 5, 0, 10, 0, 5},
                      SpanCase{"zero_length", true, 63, 10, 0, 1, 0},
                      SpanCase{"without_windowing_bounded", false, 5, 60, 100, 60, 63},
                      SpanCase{"without_windowing_from_left", false, 5, -100, 103, 0, 2}),
    [](const auto& info) { return std::string(info.param.name); });

// The line moves to y = 1 right after its first pixel, and both ends are written.
TEST_F(PatternTest, PatternedLineHasItsOwnStepping) {
    SolidPattern();
    const PixelSet expected{{0, 0}, {1, 1}, {2, 1}, {3, 1}, {4, 1}};
    PatnLine(v, 0, 0, 4, 1);
    EXPECT_EQ(SetPixels(), expected);
    // SolidPattern fills only the fixture's canvas, so this one gets its cells by hand.
    Canvas reversed{kWidth, kHeight};
    for (int16_t& cell : reversed.pattern) {
        cell = 1;
    }
    PatnLine(reversed.view, 4, 1, 0, 0);  // drawn from the smaller y all the same
    EXPECT_EQ(reversed.Pixels(), canvas.Pixels());
}

TEST_F(PatternTest, PatternedPrimitivesFollowPpopAndCells) {
    SetPattern({0xAA, 0x55, 0x55, 0xAA, 0xF0, 0x0F});
    struct Case {
        bool windowing;
        int32_t ppop;
    };
    for (const Case c : {Case{true, kPpopReplace}, Case{true, kPpopXor}, Case{false, kPpopXor},
                         Case{false, kPpopReplace}}) {
        Canvas fresh{kWidth, kHeight, 0x30};
        Image img{kWidth, kHeight, 0x30};
        std::copy(std::begin(canvas.pattern), std::end(canvas.pattern), fresh.pattern);
        fresh.view.windowing = c.windowing;
        fresh.view.clip = Rect{3, 2, 50, 40};
        fresh.view.ppop = c.ppop;
        // Covers x = -4 .. 65, past both sides of the buffer, on the nine rows 30 .. 38.
        PatnFillRect(fresh.view, 70, 9, -4, 30);
        for (int row = 30; row < 39; ++row) {
            ref::PatnHline(img, fresh.view, -4, row, 70);
        }
        // Steep and flat lines in several directions, some with ends outside the buffer, and one
        // of a single point. They go on top of the fill without clearing, so XOR meets varied
        // content.
        const ref::Ends lines[] = {{0, 0, 4, 1},   {-20, 5, 80, 17}, {10, 60, 13, -9},
                                   {30, 3, 7, 45}, {62, 1, 1, 46},   {5, 5, 5, 5}};
        for (const ref::Ends& l : lines) {
            PatnLine(fresh.view, static_cast<int32_t>(l.x1), static_cast<int32_t>(l.y1),
                     static_cast<int32_t>(l.x2), static_cast<int32_t>(l.y2));
            ref::PatnLine(img, fresh.view, l);
        }
        EXPECT_TRUE(fresh.GuardsIntact());
        EXPECT_EQ(fresh.Pixels(), img.pixels) << c.windowing << " " << c.ppop;
    }
}

}  // namespace
}  // namespace kdx::lib::shapes::test
