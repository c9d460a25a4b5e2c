// Depth spans with their runs and dither, the depth-tested lines and their
// clipping, the private-buffer writers, and the shade bit fields.
#include <vector>

#include "writers.h"
#include "zf_fixture.h"

namespace kdx::zf::test {
namespace {

using WritersTest = ZfCore;

// One whole unit in 16.16, the form in which spans take their depth.
constexpr uint32_t kFix = 65536;

// The ten cells start at column 3. Depth 7 passes the cells holding 5 and fails those holding 9,
// which splits the span into columns 3-4, 7-9 and 11-12. Each expected call holds the first
// column, the row and the length. Cells that failed keep their 9, so depth is stored just where a
// pixel was sent.
TEST_F(WritersTest, FlatSpanSendsOneRunPerStretchOfPassingPixels) {
    OpenRegion();
    const uint16_t cells[] = {5, 5, 9, 9, 5, 5, 5, 9, 5, 5};
    for (int i = 0; i < 10; ++i) {
        SetDepth(3 + i, 4, cells[i]);
    }
    kzf::FlatDepthSpan(10, 3, 4, 7 * kFix, 0, kzf::DepthCell(kzf::State(), 3, 4));
    const std::vector<LibCall> runs = {{LibCall::kHline, {3, 4, 2, 0}},
                                       {LibCall::kHline, {7, 4, 3, 0}},
                                       {LibCall::kHline, {11, 4, 2, 0}}};
    EXPECT_EQ(CallsOf(LibCall::kHline), runs);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(Depth(3 + i, 4), cells[i] == 5 ? 7 : 9) << i;
    }
    // A count of 0 or less draws nothing.
    frame_->calls.clear();
    kzf::FlatDepthSpan(0, 3, 4, 9 * kFix, 0, kzf::DepthCell(kzf::State(), 3, 4));
    kzf::FlatDepthSpan(-3, 3, 4, 9 * kFix, 0, kzf::DepthCell(kzf::State(), 3, 4));
    EXPECT_TRUE(frame_->calls.empty());
}

TEST_F(WritersTest, DepthTestPassesEqualAndNearerAndNeverAMarkedCell) {
    OpenRegion();
    struct Case {
        uint16_t cell;
        uint16_t depth;
        bool passes;
    };
    // The test is a plain unsigned 16-bit comparison, depth >= cell, with no separate check for
    // the mark. A marked cell has its top bit set, so 0x8005 is 32773 and outranks 30000; a depth
    // that carries the top bit itself can still pass. The pair 0x7FFF and 0x8000 would fail if the
    // values were compared as signed.
    const Case cases[] = {{5, 5, true},           {5, 6, true},           {6, 5, false},
                          {0x8005, 30000, false}, {0x8005, 0x8005, true}, {0x7FFF, 0x8000, true}};
    for (const Case& c : cases) {
        SetDepth(0, 0, c.cell);
        frame_->calls.clear();
        // The depth is widened to uint32_t before the shift. A uint16_t would be promoted to int,
        // and 0x8005 shifted left by 16 does not fit there.
        kzf::FlatDepthSpan(1, 0, 0, uint32_t{c.depth} << 16, 0, kzf::DepthCell(kzf::State(), 0, 0));
        EXPECT_EQ(CallsOf(LibCall::kHline).size(), c.passes ? 1u : 0u) << c.cell << " " << c.depth;
        EXPECT_EQ(Depth(0, 0), c.passes ? c.depth : c.cell);
    }
}

TEST_F(WritersTest, ShadedSpanWithOnePassingPixelSendsAColouredPoint) {
    OpenRegion();
    for (int i = 0; i < 5; ++i) {
        // Depth 100 fails against 500 and passes against 0, so column 12 is the one pixel left of
        // the five.
        SetDepth(10 + i, 3, i == 2 ? 0 : 500);
    }
    const kzf::ShadedSpan span{
        5, 10, 3, 100 * kFix, 0, (12u * 64) << 16, 0, kzf::DitherWord(kzf::State(), 10, 3)};
    kzf::State().writers->shadedSpan(span);
    // The colour has to be sent before the point, which carries no colour of its own. The two 12s
    // are unrelated: the first is the colour index of shade 12 * 64, the second is column 10 + 2.
    const std::vector<LibCall> expected = {{LibCall::kColour, {12, 0, 0, 0}},
                                           {LibCall::kPoint, {12, 3, 0, 0}}};
    EXPECT_EQ(frame_->calls, expected);
}

// The colour of a shaded pixel is bits 6-13 of the shade, one more where the
// fraction byte exceeds the pixel's threshold; a plain reference from the
// threshold table.
uint8_t ReferenceShade(int32_t shade16, int x, int y) {
    // The shade has six fraction bits, so the fraction byte is four times the low six bits and
    // reaches 252 at most; threshold 255 therefore never rounds up. Shade 800 is 12 * 64 + 32,
    // giving index 12 and fraction 128. A negative shade wraps through the unsigned conversion:
    // -176 gives index 253 and fraction 64. The final cast turns 256 into 0.
    const uint32_t fix = static_cast<uint32_t>(shade16) << 16;
    const int index = static_cast<int>((fix >> 22) & 0xFF);
    const int fraction = static_cast<int>((fix >> 14) & 0xFF);
    return static_cast<uint8_t>(fraction > kThresholds[y & 3][x & 3] ? index + 1 : index);
}

TEST_F(WritersTest, ShadedRowsFollowTheThresholdTable) {
    OpenRegion();
    const int32_t shades[] = {64 * 12 + 32, 0x3FC0, 0x3FFF, 64 * 7 + 63, -64 * 3 + 16, -1};
    int y = 0;
    for (const int32_t shade : shades) {
        // Four rows per shade and sixteen columns meet each of the sixteen thresholds. The next
        // shade moves on to fresh rows, so depths left by an earlier one play no part. The dither
        // word is fetched for the span's own first column and row.
        for (int row = y; row < y + 4; ++row) {
            kzf::State().writers->shadedSpan(
                kzf::ShadedSpan{16, 8, row, 100 * kFix, 0, static_cast<uint32_t>(shade) << 16, 0,
                                kzf::DitherWord(kzf::State(), 8, row)});
            for (int x = 8; x < 24; ++x) {
                ASSERT_EQ(frame_->At(x, row), ReferenceShade(shade, x, row))
                    << "shade " << shade << " at " << x << ", " << row;
            }
        }
        y += 4;
    }
    // The named cases: index 12 fraction 128 is 13 below threshold 128.
    EXPECT_EQ(ReferenceShade(64 * 12 + 32, 1, 0), 13);  // threshold 15
    EXPECT_EQ(ReferenceShade(64 * 12 + 32, 0, 0), 12);  // threshold 175
    EXPECT_EQ(ReferenceShade(0x3FC0, 1, 0), 255);       // fraction 0 never rounds up
    EXPECT_EQ(ReferenceShade(0x3FFF, 1, 0), 0);         // 255 + 1 wraps
    EXPECT_EQ(ReferenceShade(0x3FFF, 1, 3), 255);       // threshold 255
}

// A window-family region that is not cut to the frame can be wider than the
// span buffer: its runs are sent in parts and every pixel lands.
TEST_F(WritersTest, ShadedRunsLongerThanTheFrameAreSentInParts) {
    // Without ZBUF_FRAME the region keeps its 200 columns although the frame has fewer. The depth
    // cells are cleared to 0 so that depth 10 passes throughout, and the recorded calls are
    // dropped so that the loop below sees the polygon's transfers alone.
    ASSERT_EQ(KZF_OpenZBuffer(frame_->Window(), ZBUF_DEPTH, 0, 0, 199, 9), kZBufferOk);
    KZF_Clear(ZBUF_DEPTH, 0, 0);
    frame_->calls.clear();
    Polygon wide(ZP_FILL | ZP_CONVEX | ZP_GOURAUD,
                 {V(0, 0, 10, 5), V(199, 0, 10, 5), V(199, 9, 10, 5), V(0, 9, 10, 5)});
    Fill(wide);
    for (const LibCall& c : CallsOf(LibCall::kTransfer)) {
        EXPECT_LE(c.args[2], kWidth) << "a run longer than the span buffer";
    }
    for (int y = 0; y < 9; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            ASSERT_EQ(frame_->At(x, y), ReferenceShade(5 * 64, x, y)) << x << ", " << y;
        }
    }
    // Column 198 and row 8 are the last ones the polygon covers, far to the right of the frame.
    // The depth there shows that the span ran to its end and did not stop at the frame's edge.
    EXPECT_EQ(Depth(198, 8), 10);
}

// A private region is not cut to the frame: its rows may be wider than the
// frame, and a shaded polygon across one lands whole in the private buffer.
TEST_F(WritersTest, PrivateRegionWiderThanTheFrameDrawsRight) {
    OpenRegion(0, 0, 299, 9, ZBUF_PRIVATE | ZBUF_DEPTH);
    Polygon wide(ZP_FILL | ZP_CONVEX | ZP_GOURAUD, {V(0, 0, 10, 9, 40), V(299, 0, 10, 9, 40),
                                                    V(299, 9, 10, 9, 40), V(0, 9, 10, 9, 40)});
    Fill(wide);
    const kzf::ZfRaster& t = kzf::State().target;
    ASSERT_EQ(t.width, 300);
    for (int y = 0; y < 9; ++y) {
        for (int x = 0; x < 299; ++x) {
            // Rows are pitch bytes apart, which can exceed the width. The region starts at (0, 0),
            // so x and y need no origin taken off.
            const auto* row = static_cast<const uint8_t*>(t.memory) + y * t.pitch;
            // Fraction 40 of 64 becomes 160, so thresholds up to 159 give colour 10 and the others
            // 9.
            ASSERT_EQ(row[x], ReferenceShade(9 * 64 + 40, x, y)) << x << ", " << y;
        }
    }
    EXPECT_TRUE(frame_->calls.empty());
}

// The pixels are compared as an ordered list, so a case fixes the order of drawing as well as the
// set. That is how the upward line proves to be the same walk as the downward one. The flags are
// copied into the module state before the line is drawn.
struct LineCase {
    const char* name;
    int ymax;  // region bottom row
    uint32_t flags;
    ZfVertex a, b;
    std::vector<std::pair<int, int>> pixels;
};

// Both ends are included, here and in Row: Column(9, 10, 13) is four pixels.
std::vector<std::pair<int, int>> Column(int x, int from, int to) {
    std::vector<std::pair<int, int>> out;
    for (int y = from; y <= to; ++y) {
        out.emplace_back(x, y);
    }
    return out;
}

std::vector<std::pair<int, int>> Row(int y, int from, int to) {
    std::vector<std::pair<int, int>> out;
    for (int x = from; x <= to; ++x) {
        out.emplace_back(x, y);
    }
    return out;
}

TEST_F(WritersTest, WindowDepthLinesStepOneColumnLeftAndStopBeforeTheirEnd) {
    // The line from (10, 10) to (14, 10) draws columns 9 to 12: one to the left of its vertices,
    // without its end. A line from column 0 would start at -1, and that pixel is dropped even
    // without ZP_CLIP. At the bottom, a line clipped at ymax 12 reaches row 11, but one whose own
    // end lies on ymax stops at row 10.
    const LineCase cases[] = {
        {"horizontal", 40, 0, V(10, 10), V(14, 10), Row(10, 9, 12)},
        {"vertical", 40, 0, V(10, 10), V(10, 14), Column(9, 10, 13)},
        {"upwards is the same line", 40, 0, V(10, 14), V(10, 10), Column(9, 10, 13)},
        {"clipped at ymax", 12, ZP_CLIP, V(5, 8), V(5, 20), Column(4, 8, 11)},
        {"ending on ymax", 12, 0, V(5, 8), V(5, 12), Column(4, 8, 10)},
        {"both at ymax", 12, 0, V(5, 12), V(9, 12), {}},
        {"a point", 40, 0, V(5, 5), V(5, 5), {}},
        {"diagonal", 40, 0, V(10, 10), V(14, 14), {{9, 10}, {10, 11}, {11, 12}, {12, 13}}},
        {"left of xmin is clipped", 40, 0, V(0, 3), V(4, 3), Row(3, 0, 2)},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.name);
        OpenRegion(0, 0, kWidth - 1, c.ymax);
        kzf::State().flags = c.flags;
        kzf::State().writers->depthLine(c.a, c.b);
        std::vector<std::pair<int, int>> drawn;
        for (const LibCall& call : CallsOf(LibCall::kPoint)) {
            drawn.emplace_back(call.args[0], call.args[1]);
        }
        EXPECT_EQ(drawn, c.pixels);
        for (const auto& [x, y] : c.pixels) {
            EXPECT_EQ(Depth(x, y), c.a.z);
        }
    }
}

TEST_F(WritersTest, MarkedLineMarksAndMarkClearingLineUnmarksTheSameCells) {
    OpenRegion();
    const ZfVertex a = V(3, 2, 700);
    const ZfVertex b = V(20, 9, 700);
    kzf::State().writers->markedLine(a, b);
    const std::vector<LibCall> points = CallsOf(LibCall::kPoint);
    // The line spans 17 columns and 7 rows, so it takes one step per column from 3 to 20 and
    // leaves out the end pixel.
    ASSERT_EQ(points.size(), 17u);
    for (const LibCall& p : points) {
        EXPECT_EQ(Depth(p.args[0], p.args[1]), 0x8000 | 700);
    }
    // Clearing has to walk the very cells that marking walked; a different rounding of the slope
    // would leave marks behind, which the count over the whole screen would find. The last loop
    // shows that the top bit alone is removed and the depth 700 survives.
    kzf::MarkClearingLine(a, b);
    int marked = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            marked += (Depth(x, y) & 0x8000) != 0;
        }
    }
    EXPECT_EQ(marked, 0);
    for (const LibCall& p : points) {
        EXPECT_EQ(Depth(p.args[0], p.args[1]), 700);
    }
}

// A clipped line never reaches a cell outside the clip rectangle, whatever
// its slope.
TEST_F(WritersTest, ClippedLinesStayInsideTheRegion) {
    for (int i = 0; i < 200; ++i) {
        OpenRegion(7, 5, 40, 30, ZBUF_DEPTH | ZBUF_PRIVATE);
        kzf::State().flags = ZP_CLIP;
        // The multipliers share no factor with 90 or 70, so the ends run through x from -20 to 69
        // and y from -15 to 54, past all four sides of the region. The lines are the same on every
        // run.
        const ZfVertex a = V(-20 + (i * 37) % 90, -15 + (i * 11) % 70, 50);
        const ZfVertex b = V(-20 + (i * 53) % 90, -15 + (i * 29) % 70, 60);
        kzf::State().writers->depthLine(a, b);
        kzf::State().writers->markedLine(a, b);
        kzf::MarkClearingLine(a, b);
        // The limit is set by hand because the writer is called directly, without a polygon whose
        // transparency would supply it.
        kzf::State().screenDoorLimit = 127;
        kzf::State().writers->screenDoorLine(a, b);
    }
}

TEST_F(WritersTest, PrivateFamilyStoresBytesInsideItsBuffer) {
    OpenRegion(4, 4, 27, 19, ZBUF_DEPTH | ZBUF_PRIVATE);
    const kzf::ZfRaster& t = kzf::State().target;
    // The buffer's first byte is the region's corner (4, 4), so the origin is subtracted before
    // indexing.
    auto at = [&](int x, int y) {
        return static_cast<const uint8_t*>(t.memory)[(y - 4) * t.pitch + (x - 4)];
    };
    const kzf::ZfWriterTable& w = *kzf::State().writers;
    w.setColour(7);
    w.point(5, 5);
    // The run asks for columns 0 to 99 and must be cut on both sides, to 4 through 27. Uncut, it
    // would store into neighbouring rows.
    w.flatRun(0, 6, 100);  // cut to the buffer's columns
    w.line(4, 10, 9, 10);  // the end pixel is not drawn
    EXPECT_EQ(at(5, 5), 7);
    for (int x = 4; x <= 27; ++x) {
        EXPECT_EQ(at(x, 6), 7) << x;
    }
    for (int x = 4; x <= 9; ++x) {
        EXPECT_EQ(at(x, 10), x < 9 ? 7 : 0) << x;
    }
    w.point(100, 100);  // outside: nothing
    // The line crosses the buffer diagonally with both ends outside it.
    w.line(-50, -50, 100, 100);
    EXPECT_TRUE(frame_->calls.empty()) << "the private family never reaches the window";
}

TEST_F(WritersTest, PrivateScreenDoorLineUsesTheStoredDitherBytes) {
    OpenRegion(0, 0, 31, 31, ZBUF_DEPTH | ZBUF_PRIVATE);
    kzf::State().screenDoorLimit = 127;
    kzf::State().writers->setColour(9);
    // The line steps one column to the left and omits its end, so ends at 1 and 17 give columns 0
    // to 15. With the limit 127 the bytes 175 and 143 block the first and third pixel of each
    // four.
    kzf::State().writers->screenDoorLine(V(1, 0, 40), V(17, 0, 40));
    const kzf::ZfRaster& t = kzf::State().target;
    const auto* row = static_cast<const uint8_t*>(t.memory);
    // Row 0 stored bytes, low first: 0xAF, 0x2F, 0x8F, 0x0F: columns 1 and 3
    // of the threshold table exchanged.
    const int stored[4] = {175, 47, 143, 15};
    for (int x = 0; x < 16; ++x) {
        EXPECT_EQ(row[x], stored[x & 3] <= 127 ? 9 : 0) << x;
    }
}

}  // namespace
}  // namespace kdx::zf::test
