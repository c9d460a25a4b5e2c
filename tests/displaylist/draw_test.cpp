// Drawing, the sliced redraw and the pick.
#include "fixture.h"
#include "kdx/host.h"

namespace kdl::test {
namespace {

using DrawTest = DlTest;

int RedrawSlices(int list, int view, int budget, uint16_t mask = 0xFFFF) {
    if (KDL_redraw_setup(budget, mask, list, view) == 0) {
        return -1;
    }
    int slices = 1;
    while (KDL_redraw() == 0) {
        ++slices;
    }
    return slices;
}

// Recorded lines come back on the frame buffer exactly where a plain line
// routine puts them, in the one-to-one view (y flipped) and replayed.
TEST_F(DrawTest, RecordedDrawingMatchesTheReference) {
    const int v = OneToOneView();
    const int list = KDL_create_list();
    const int bottom = mode_.height - 1;
    const TestLine lines[] = {
        {5, 5, 60, 30, 1, v},   {60, 30, 100, 5, 1, v}, {100, 5, 5, 5, 1, v},
        {20, 90, 21, 60, 1, v}, {70, 70, 70, 70, 1, v}, {150, 2, 120, 110, 1, v},
    };
    PixelSet expected;
    for (const TestLine& l : lines) {
        Insert(list, l);
        const PixelSet p = ReferenceLine(l.x0, bottom - l.y0, l.x1, bottom - l.y1);
        expected.insert(p.begin(), p.end());
    }
    KDL_sync();
    EXPECT_EQ(PixelsOf(1), expected);
    Clear();
    EXPECT_EQ(RedrawSlices(list, v, -1), 1);
    EXPECT_EQ(PixelsOf(1), expected);
}

TEST_F(DrawTest, BudgetOfOneDrawsOneRecordASlice) {
    const int v = OneToOneView();
    const int list = KDL_create_list();
    for (int tag = 0; tag < 3; ++tag) {
        KDL_insert_tag(list, tag);
        Insert(list, {10 * tag, 5, 10 * tag + 5, 9, 1 + tag, v});
    }
    KDL_sync();
    Clear();
    ASSERT_GT(KDL_redraw_setup(1, 0xFFFF, list, v), 0);
    for (int slice = 0; slice < 3; ++slice) {
        EXPECT_EQ(KDL_redraw(), 0) << slice;
        EXPECT_FALSE(PixelsOf(static_cast<uint8_t>(1 + slice)).empty());
        if (slice < 2) {
            EXPECT_TRUE(PixelsOf(static_cast<uint8_t>(2 + slice)).empty());
        }
    }
    EXPECT_EQ(KDL_redraw(), 1);
    EXPECT_EQ(KDL_redraw(), 1);
}

TEST_F(DrawTest, ColourMaskSelectsRecords) {
    const int v = OneToOneView();
    const int list = KDL_create_list();
    const int colours[] = {0, 1, 5, 16, 200};
    int tag = 0;
    for (int colour : colours) {
        KDL_insert_tag(list, tag++);
        Insert(list, {0, 3 * tag, 50, 3 * tag, colour, kdx::dl::kNoViewByte});
    }
    KDL_sync();
    reinterpret_cast<void (*)(LibWindow*, int32_t)>(
        kdx_host_get_proc(libModule_, "LIB_ClearFrameBuffer"))(w_, 9);
    RedrawSlices(list, v, -1, 0x0001);
    for (int colour : colours) {
        const bool drawn = colour == 0 || colour > 15;
        EXPECT_EQ(!PixelsOf(static_cast<uint8_t>(colour)).empty(), drawn) << colour;
    }
}

// A view over a part of the world: records in partly covered zones are
// tested by their boxes; one wholly right of the window is not drawn.
TEST_F(DrawTest, RecordRightOfTheWindowIsNotDrawn) {
    const int v = KDL_view_create(w_);
    const ViewGeometry g{{0, 0, 99, 99, 0, 0, 99, 99}, 400, 400};  // zone splits every 100
    KDL_view_set_direct(v, &g);
    KDL_view_active(v);
    const int list = KDL_create_list();
    KDL_insert_tag(list, 1);
    Insert(list, {150, 10, 190, 10, 2, kdx::dl::kNoViewByte});  // zone 1, right of the window
    KDL_insert_tag(list, 2);
    Insert(list, {10, 10, 50, 10, 3, kdx::dl::kNoViewByte});
    KDL_sync();
    int drawn = 0;
    KDL_redraw_setup(1, 0xFFFF, list, v);
    while (KDL_redraw() == 0) {
        ++drawn;
    }
    EXPECT_EQ(drawn, 1);
    EXPECT_FALSE(PixelsOf(3).empty());
}

TEST_F(DrawTest, PickReturnsEachRunOfATagOnce) {
    const int v = OneToOneView();
    const int list = KDL_create_list();
    const struct {
        int tag;
        TestLine line;
    } items[] = {
        {1, {10, 10, 20, 20, 1, v}}, {1, {50, 50, 60, 60, 2, v}},  // same tag, two records
        {2, {30, 30, 40, 40, 1, v}}, {3, {100, 100, 110, 110, 1, v}},
        {1, {15, 15, 16, 16, 1, v}},  // the tag again after others
    };
    for (const auto& item : items) {
        KDL_insert_tag(list, item.tag);
        Insert(list, item.line);
    }
    KDL_pick_set_box(v, 0, 0, 70, 70);
    EXPECT_EQ(KDL_pick_tag(list), 1);
    EXPECT_EQ(KDL_pick_tag(list), 2);
    EXPECT_EQ(KDL_pick_tag(list), 1);
    EXPECT_EQ(KDL_pick_tag(list), -1);
    EXPECT_EQ(KDL_pick_tag(list), -1);
}

TEST_F(DrawTest, PickBoxTouchingACornerHits) {
    const int v = OneToOneView();
    const int list = KDL_create_list();
    KDL_insert_tag(list, 4);
    Insert(list, {10, 10, 20, 20, 1, v});
    struct Case {
        int x0, y0, x1, y1, tag;
    };
    for (const Case& c : {Case{20, 20, 30, 30, 4}, Case{0, 0, 10, 10, 4}, Case{21, 21, 30, 30, -1},
                          Case{0, 0, 9, 30, -1}, Case{30, 30, 0, 0, 4}}) {
        KDL_pick_set_box(v, c.x0, c.y0, c.x1, c.y1);
        EXPECT_EQ(KDL_pick_tag(list), c.tag) << c.x0 << "," << c.y0 << "," << c.x1;
    }
}

TEST_F(DrawTest, PickWithoutBoxOrOnAClosedListAnswersMinusOne) {
    const int v = OneToOneView();
    const int list = KDL_create_list();
    KDL_insert_tag(list, 4);
    Insert(list, {10, 10, 20, 20, 1, v});
    EXPECT_EQ(KDL_pick_tag(list), -1);  // no box yet
    KDL_pick_set_box(v, 0, 0, 50, 50);
    EXPECT_EQ(KDL_pick_tag(9), -1);
    KDL_pick_set_box(v + 1, 0, 0, 50, 50);  // a free view: no box
    EXPECT_EQ(KDL_pick_tag(list), -1);
}

TEST_F(DrawTest, BackgroundSetByHandIsUndoneByAStyleChange) {
    KDL_set_bcolor(5);
    EXPECT_EQ(State().background, 5);
    KDL_set_linestyle(3, 0x0F0F0F0F);
    EXPECT_EQ(State().background, 0);
    EXPECT_EQ(KDL_set_linestyle(20, 1), 20);
    EXPECT_EQ(KDL_set_linestyle(-1, 1), -1);
}

TEST_F(DrawTest, StyledLinesAreOpaque) {
    const int v = OneToOneView();
    KDL_set_linestyle(2, 0x0000FFFF);  // 16 on, 16 off
    KDL_set_bcolor(7);
    const int list = KDL_create_list();
    const int bottom = mode_.height - 1;
    Insert(list, {0, 5, 40, 5, 1, v, 1, 0, 2});
    KDL_sync();
    for (int x = 0; x <= 40; ++x) {
        EXPECT_EQ(Pixel(x, bottom - 5), (x % 32) < 16 ? 1 : 7) << x;
    }
}

// A styled chain less than a pixel high in a zoomed-out view is one
// horizontal line of its width times the scale.
TEST_F(DrawTest, ThinStyledChainIsOneLine) {
    const int v = KDL_view_create(w_);
    const ViewRect rect{0, 0, 99, 99, 0, 0, 999, 999};  // a tenth of a pixel a unit
    KDL_view_set(v, &rect);
    KDL_set_linestyle(1, 0xFFFFFFFF);
    KDL_set_bcolor(0);
    const int list = KDL_create_list();
    Insert(list, {100, 500, 600, 501, 1, v, 1, 0, 1});
    Insert(list, {600, 501, 900, 500, 1, v, 1, 0, 1});
    KDL_sync();
    const PixelSet lit = PixelsOf(1);
    ASSERT_FALSE(lit.empty());
    for (const auto& p : lit) {
        EXPECT_EQ(p.second, lit.begin()->second);
    }
    EXPECT_EQ(lit.size(), 80u);  // from pixel 9 to 9 + (800 * scale >> 16)
}

// The length of a thin styled chain, its extent times the view's scale, is
// taken 64 bits wide: a chain across the whole 16-bit range in a one-to-one
// view still lights the whole row.
TEST_F(DrawTest, ThinStyledChainAcrossTheWholeRange) {
    const int v = OneToOneView();
    KDL_set_linestyle(1, 0xFFFFFFFF);
    const int list = KDL_create_list();
    Insert(list, {-32768, 5, 32767, 5, 1, v, 1, 0, 1});
    KDL_sync();
    const int row = mode_.height - 1 - 5;
    for (int x = 0; x < mode_.width; ++x) {
        ASSERT_EQ(Pixel(x, row), 1) << x;
    }
}

// A point with the run-end bit in y closes its run; no line joins it to the
// next point.
TEST_F(DrawTest, RunEndBitBreaksTheChain) {
    const int v = OneToOneView();
    const int list = KDL_create_list();
    const int bottom = mode_.height - 1;
    const int16_t marked = static_cast<int16_t>(10 | 0x8000);
    Insert(list, {0, 10, 20, 10, 1, kdx::dl::kNoViewByte});
    Insert(list, {20, 10, 30, marked, 1, kdx::dl::kNoViewByte});
    Insert(list, {30, marked, 60, 10, 1, kdx::dl::kNoViewByte});
    Insert(list, {60, 10, 80, 10, 1, kdx::dl::kNoViewByte});
    KDL_sync();
    RedrawSlices(list, v, -1);
    for (int x = 0; x <= 80; ++x) {
        const bool lit = x <= 30 || x >= 60;
        EXPECT_EQ(Pixel(x, bottom - 10), lit ? 1 : 0) << x;
    }
}

// Lines far outside a zoomed view are clipped before the library sees them.
TEST_F(DrawTest, ZoomedViewDrawsFarLinesInTheRightPlace) {
    const int v = KDL_view_create(w_);
    const ViewRect rect{0, 0, 99, 99, 1000, 1000, 1009, 1009};  // 11 pixels a unit
    KDL_view_set(v, &rect);
    const int list = KDL_create_list();
    Insert(list, {-30000, 1005, 30000, 1005, 1, v});  // horizontal through the middle
    KDL_sync();
    const PixelSet lit = PixelsOf(1);
    ASSERT_FALSE(lit.empty());
    for (const auto& p : lit) {
        EXPECT_EQ(p.second, 99 - 55);
    }
    EXPECT_EQ(lit.size(), 100u);
}

}  // namespace
}  // namespace kdl::test
