// Filled rectangles over a frame buffer whose rows have no padding, where a fill
// of whole rows is one run of bytes: it must stop at the rectangle's last row, and
// a padded buffer (the padding is guarded) must never be filled across its rows.
#include <gtest/gtest.h>

#include "frame.h"
#include "kdx/kdx_lib.h"

extern "C" {
void LIB_FillRect(LibWindow*, int32_t, int32_t, int32_t, int32_t);
LibWindow* LIB_SetPpop(LibWindow*, int32_t);
LibWindow* LIB_SetFcolor(LibWindow*, int32_t);
LibWindow* LIB_SetClipRect(LibWindow*, int32_t, int32_t, int32_t, int32_t);
LibWindow* LIB_SetWindowing(LibWindow*, int32_t);
}

namespace kdx::drawlib::test {
namespace {

constexpr uint8_t kColour = 0x3C;

struct RowFillCase {
    const char* name;
    int frameWidth;  // 16: rows back to back; 14: two guarded padding bytes a row
    int windowing;
    int clipWidth;   // the clip rectangle's width from x = 0, full height
    int w, h, x, y;  // the fill
    int firstRow, lastRow, firstColumn, lastColumn;  // what it must cover
};

class RowFill : public ::testing::TestWithParam<RowFillCase> {};

TEST_P(RowFill, CoversExactlyItsRows) {
    const RowFillCase& c = GetParam();
    constexpr int kRows = 6;
    Frame frame(c.frameWidth, kRows);
    LIB_SetFcolor(frame.w(), kColour);
    LIB_SetClipRect(frame.w(), c.clipWidth, kRows, 0, 0);
    LIB_SetWindowing(frame.w(), c.windowing);
    LIB_FillRect(frame.w(), c.w, c.h, c.x, c.y);
    EXPECT_TRUE(frame.GuardsIntact());
    for (int y = 0; y < kRows; ++y) {
        for (int x = 0; x < c.frameWidth; ++x) {
            const bool inside =
                y >= c.firstRow && y <= c.lastRow && x >= c.firstColumn && x <= c.lastColumn;
            EXPECT_EQ(frame.Get(x, y), inside ? kColour : 0) << x << ", " << y;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RowFill,
    ::testing::Values(
        RowFillCase{"middle_rows", 16, 1, 16, 16, 3, 0, 2, 2, 4, 0, 15},
        RowFillCase{"whole_buffer", 16, 1, 16, 16, 6, 0, 0, 0, 5, 0, 15},
        RowFillCase{"past_every_edge_windowing_off", 16, 0, 4, 40, 40, -10, -10, 0, 5, 0, 15},
        RowFillCase{"clip_narrower_than_the_rows", 16, 1, 10, 16, 3, 0, 1, 1, 3, 0, 9},
        RowFillCase{"padded_rows", 14, 1, 14, 14, 4, 0, 1, 1, 4, 0, 13},
        RowFillCase{"padded_rows_windowing_off", 14, 0, 14, 99, 99, -5, -5, 0, 5, 0, 13}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RowFillXor, WholeBufferTwiceRestoresIt) {
    Frame frame(16, 5);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 16; ++x) {
            frame.Set(x, y, static_cast<uint8_t>(x * 16 + y));
        }
    }
    const std::vector<uint8_t> before = frame.Pixels();
    LIB_SetFcolor(frame.w(), kColour);
    LIB_SetPpop(frame.w(), PPOP_XOR);
    LIB_FillRect(frame.w(), 16, 5, 0, 0);
    EXPECT_EQ(frame.Get(3, 2), static_cast<uint8_t>((3 * 16 + 2) ^ kColour));
    EXPECT_EQ(frame.Get(15, 4), static_cast<uint8_t>((15 * 16 + 4) ^ kColour));
    LIB_FillRect(frame.w(), 16, 5, 0, 0);
    EXPECT_EQ(frame.Pixels(), before);
    EXPECT_TRUE(frame.GuardsIntact());
}

}  // namespace
}  // namespace kdx::drawlib::test
