// Changed areas, block moves, host transfers with and without translation,
// the one-bit expansion, the clip rectangle and clearing.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <vector>

#include "frame.h"
#include "kdx/kdx_lib.h"

extern "C" {
// Each fixture draws through the C entry points on a window that a Frame registers over its own
// buffer, then compares buffer bytes with values worked out by hand or from a known source
// pattern. Clip, windowing, colours and ppop stay in the window from one call to the next, so the
// order of calls inside a test matters; a fresh fixture per test stops them leaking further. Guard
// checks find writes outside the picture, which a pixel comparison cannot see.
int32_t LIB_InvalidArea(LibWindow*, int32_t, int32_t, int32_t, int32_t, int32_t);
int32_t LIB_InvalidAreaP(LibWindow*, int32_t, int32_t, int32_t);
void LIB_InvalidAreaReset(LibWindow*, int32_t);
intptr_t LIB_InvalidAreaGet(LibWindow*, int32_t);
void LIB_Bitblt(LibWindow*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t);
void LIB_Host2GspXY(LibWindow*, const void*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                    int32_t, int32_t, int32_t, int32_t, int32_t);
void LIB_Gsp2HostXY(LibWindow*, uint32_t, int32_t, void*, int32_t, int32_t, int32_t, int32_t,
                    int32_t, int32_t, int32_t, int32_t, int32_t);
void LIB_Host2GspXYexp(LibWindow*, const void*, int32_t, int32_t, int32_t, int32_t, int32_t,
                       int32_t, int32_t, int32_t, int32_t, int32_t, int32_t);
LibWindow* LIB_SetClipRect(LibWindow*, int32_t, int32_t, int32_t, int32_t);
LibWindow* LIB_SetWindowing(LibWindow*, int32_t);
LibWindow* LIB_SetColors(LibWindow*, int32_t, int32_t);
LibWindow* LIB_SetPpop(LibWindow*, int32_t);
void LIB_ClearFrameBuffer(LibWindow*, int32_t);
int32_t LIB_GetHostsize(LibWindow*, int32_t, int32_t, int32_t);
void LIB_DrawLine(LibWindow*, int32_t, int32_t, int32_t, int32_t);
uint32_t LIB_GetPixel(LibWindow*, int32_t, int32_t);
}

namespace kdx::drawlib::test {
namespace {

using Rect4 = std::array<int32_t, 4>;

// Copies the four coordinates behind an address from LIB_InvalidAreaGet: x min, y min, x max, y
// max. The results -1 and 0 are answers, not addresses, and must not be passed in.
Rect4 RectAt(intptr_t address) {
    Rect4 r{};
    std::memcpy(r.data(), reinterpret_cast<const void*>(address), sizeof r);
    return r;
}

// ---- Changed areas ------------------------------------------------------------------------

class InvalidTest : public ::testing::Test {
  protected:
    Frame f{32, 32};
    // Identifier -1 clears the main area and also forgets the areas kept under other identifiers.
    void SetUp() override { LIB_InvalidAreaReset(f.w(), -1); }
    void TearDown() override { LIB_InvalidAreaReset(f.w(), -2); }
};

TEST_F(InvalidTest, MergesReportsIntoOneRectangle) {
    // There are three kinds of answer: -1 when nothing was reported, 0 when everything counts as
    // changed, otherwise the address of the merged rectangle.
    EXPECT_EQ(LIB_InvalidAreaGet(f.w(), -1), -1);
    EXPECT_EQ(LIB_InvalidArea(f.w(), -1, 10, 20, 5, 25), 2);
    LIB_InvalidArea(f.w(), -1, 40, 2, 40, 2);
    LIB_InvalidArea(f.w(), -1, 0, 0, 0, 0);
    const intptr_t r = LIB_InvalidAreaGet(f.w(), -1);
    ASSERT_NE(r, -1);
    ASSERT_NE(r, 0);
    // Corners may come in either order, as in the first report with x from 10 down to 5. Merged, x
    // takes 5..10, 40 and 0, giving 0..40; y takes 20..25, 2 and 0, giving 0..25.
    EXPECT_EQ(RectAt(r), (Rect4{0, 0, 40, 25}));
    LIB_InvalidAreaReset(f.w(), -1);
    EXPECT_EQ(LIB_InvalidAreaGet(f.w(), -1), -1);
}

TEST_F(InvalidTest, EverythingChangedUntilANegativeReset) {
    LIB_InvalidAreaP(f.w(), -2, 0, 0);
    EXPECT_EQ(LIB_InvalidAreaGet(f.w(), -1), 0);
    LIB_InvalidArea(f.w(), -1, 1, 1, 2, 2);
    LIB_InvalidArea(f.w(), 5, 1, 1, 2, 2);
    EXPECT_EQ(LIB_InvalidAreaGet(f.w(), -1), 0);
    EXPECT_EQ(LIB_InvalidAreaGet(f.w(), 5), 0);
    // While everything counts as changed, the report for identifier 5 adds no node of its own
    // behind the main area.
    EXPECT_EQ(f.w()->invalid.next, nullptr);
    LIB_InvalidAreaReset(f.w(), -1);
    EXPECT_EQ(LIB_InvalidAreaGet(f.w(), -1), -1);
}

TEST_F(InvalidTest, TenThousandReportsMeanEverything) {
    // i % 30 sweeps x over 0..29 at y = 3, so after 9999 reports the rectangle is still exact. The
    // 10000th report turns the answer into 0, whatever its point.
    for (int i = 0; i < 9999; ++i) {
        LIB_InvalidAreaP(f.w(), -1, i % 30, 3);
    }
    EXPECT_EQ(RectAt(LIB_InvalidAreaGet(f.w(), -1)), (Rect4{0, 3, 29, 3}));
    LIB_InvalidAreaP(f.w(), -1, 1, 1);
    EXPECT_EQ(LIB_InvalidAreaGet(f.w(), -1), 0);
}

TEST_F(InvalidTest, SeparateIdentifiers) {
    LIB_InvalidArea(f.w(), 5, 3, 4, 7, 8);
    EXPECT_EQ(LIB_InvalidAreaGet(f.w(), -1), -1);
    const intptr_t r = LIB_InvalidAreaGet(f.w(), 5);
    EXPECT_EQ(RectAt(r), (Rect4{3, 4, 7, 8}));
    LIB_InvalidAreaReset(f.w(), 5);
    EXPECT_EQ(LIB_InvalidAreaGet(f.w(), 5), r);  // the count stays: the empty rectangle
    // The minimum lies above the maximum, so merging by minimum and maximum takes over the
    // coordinates of the next report.
    EXPECT_EQ(RectAt(r), (Rect4{0x7FFF, 0x7FFF, 0, 0}));
    EXPECT_EQ(LIB_InvalidAreaGet(f.w(), 6), -1);
    LIB_InvalidAreaReset(f.w(), -1);
    EXPECT_EQ(LIB_InvalidAreaGet(f.w(), 5), -1);
}

TEST_F(InvalidTest, AnotherNodeThatGaveUpStaysGivenUp) {
    for (int i = 0; i < 10000; ++i) {
        LIB_InvalidAreaP(f.w(), 7, 1, 1);
    }
    EXPECT_EQ(LIB_InvalidAreaGet(f.w(), 7), 0);
    EXPECT_EQ(LIB_InvalidAreaGet(f.w(), -1), -1);  // the main area is not affected
    LIB_InvalidAreaP(f.w(), 7, 2, 2);
    LIB_InvalidAreaP(f.w(), 7, 3, 3);
    EXPECT_EQ(LIB_InvalidAreaGet(f.w(), 7), 0);
    // A reset by its own identifier does not revive the node: the next report is still answered
    // with 0. The reset with -1 is what forgets it.
    LIB_InvalidAreaReset(f.w(), 7);
    LIB_InvalidAreaP(f.w(), 7, 2, 2);
    EXPECT_EQ(LIB_InvalidAreaGet(f.w(), 7), 0);
    LIB_InvalidAreaReset(f.w(), -1);
    EXPECT_EQ(LIB_InvalidAreaGet(f.w(), 7), -1);
}

TEST_F(InvalidTest, NullAndForeignWindows) {
    EXPECT_EQ(LIB_InvalidArea(nullptr, -1, 0, 0, 1, 1), 2);
    EXPECT_EQ(LIB_InvalidAreaGet(nullptr, -1), 0);
    LIB_InvalidAreaReset(nullptr, -1);
    LibWindow stranger{};  // never registered: must not be touched
    LIB_InvalidArea(&stranger, 3, 0, 0, 1, 1);
    EXPECT_EQ(stranger.invalid.next, nullptr);
    EXPECT_EQ(stranger.invalid.count, 0);
}

// ---- Block moves ----------------------------------------------------------------------------

class BlockTest : public ::testing::Test {
  protected:
    Frame f{40, 160};
    void Fill() {
        for (int y = 0; y < f.Height(); ++y) {
            for (int x = 0; x < f.Width(); ++x) {
                // The value grows by 7 per column and 3 per row, modulo 256. A row wrongly taken
                // from 50 rows higher is therefore off by 150, and a column taken from 7 to the
                // left by 49.
                f.Set(x, y, static_cast<uint8_t>(x * 7 + y * 3));
            }
        }
    }
    // Must stay the same formula as in Fill, since it stands for the value a source pixel had
    // before a move overwrote it.
    uint8_t Orig(int x, int y) const { return static_cast<uint8_t>(x * 7 + y * 3); }
};

struct MoveCase {
    const char* name;
    int w, h, sx, sy, dx, dy;
};

TEST_F(BlockTest, MovesOverThemselvesArriveIntact) {
    // Source and destination overlap in each case, so the copy direction matters. Moving rows
    // 0..99 to 50..149 from the top down would overwrite row 50 before it is read; moving columns
    // 0..19 to 7..26 from the left would spoil column 7 likewise.
    const std::vector<MoveCase> cases = {
        {"down over itself", 10, 100, 0, 0, 0, 50},
        {"up over itself", 10, 100, 0, 50, 0, 0},
        {"right within its rows", 20, 5, 0, 10, 7, 10},
        {"left within its rows", 20, 5, 7, 10, 0, 10},
        {"diagonal", 15, 30, 3, 4, 9, 12},
    };
    for (const MoveCase& c : cases) {
        Fill();
        LIB_Bitblt(f.w(), c.w, c.h, c.sx, c.sy, c.dx, c.dy);
        for (int y = 0; y < c.h; ++y) {
            for (int x = 0; x < c.w; ++x) {
                ASSERT_EQ(f.Get(c.dx + x, c.dy + y), Orig(c.sx + x, c.sy + y))
                    << c.name << " " << x << "," << y;
            }
        }
        EXPECT_TRUE(f.GuardsIntact()) << c.name;
    }
}

TEST_F(BlockTest, BlocksPastAnyEdgeAreCutToTheBuffer) {
    // Only the guards are compared for these. The first block would reach column 54 and row 219 of
    // a 40 x 160 buffer, and the last has sides of 2^30, so sizes must be cut before copying.
    const std::vector<MoveCase> cases = {
        {"destination past the right and bottom", 30, 100, 0, 0, 25, 120},
        {"source past the left and top", 10, 10, -5, -5, 10, 10},
        {"destination past the left", 10, 10, 10, 10, -4, 0},
        {"huge", 1 << 30, 1 << 30, 0, 0, 1, 1},
    };
    for (const MoveCase& c : cases) {
        Fill();
        LIB_Bitblt(f.w(), c.w, c.h, c.sx, c.sy, c.dx, c.dy);
        EXPECT_TRUE(f.GuardsIntact()) << c.name;
    }
    // The part of a cut block that lies inside still moves as specified.
    Fill();
    // The cut applies to both sides alike: source 0..4 lands on 15..19. Pixel (14, 14) would come
    // from (-1, -1), so it keeps its own value.
    LIB_Bitblt(f.w(), 10, 10, -5, -5, 10, 10);
    EXPECT_EQ(f.Get(15, 15), Orig(0, 0));
    EXPECT_EQ(f.Get(19, 19), Orig(4, 4));
    EXPECT_EQ(f.Get(14, 14), Orig(14, 14));
}

// ---- Host transfers ------------------------------------------------------------------------

class HostTest : public ::testing::Test {
  protected:
    Frame f{48, 32};
    // The window holds a plain pointer to this map, which is destroyed before f because it is
    // declared after it. TearDown clears the pointer so that no dead map is left in the window
    // while it is unregistered.
    PaletteMap map{};
    void SetUp() override {
        for (int i = 0; i < 256; ++i) {
            map.table[static_cast<size_t>(i)] = (i * 5) & 0xFF;
        }
    }
    void TearDown() override { f.w()->paletteMap = nullptr; }
};

TEST_F(HostTest, CopiesABlockFromHostMemory) {
    std::vector<uint8_t> host(20 * 10);
    for (size_t i = 0; i < host.size(); ++i) {
        host[i] = static_cast<uint8_t>(i);
    }
    // Block (2, 1) of the host, 6 x 4, to (10, 5) of the buffer.
    LIB_Host2GspXY(f.w(), host.data(), 20, 0, 0, 2, 1, 10, 5, 6, 4, 8, 0);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 6; ++x) {
            // The first pixel comes from host byte 1 * 20 + 2 = 22. Rows step by the host pitch of
            // 20, not by the block width of 6.
            EXPECT_EQ(f.Get(10 + x, 5 + y), host[static_cast<size_t>((1 + y) * 20 + 2 + x)]);
        }
    }
    EXPECT_EQ(f.Get(9, 5), 0);
    EXPECT_EQ(f.Get(16, 5), 0);
}

TEST_F(HostTest, TranslatesBothWays) {
    f.w()->paletteMap = &map;
    const std::array<uint8_t, 4> host{1, 2, 3, 200};
    // With kHostTranslate a host byte is an index into the map: 1 becomes 5, and 200 becomes 1000
    // & 0xFF = 232.
    LIB_Host2GspXY(f.w(), host.data(), 4, 0, 0, 0, 0, 0, 0, 4, 1, 8, kHostTranslate);
    EXPECT_EQ(f.Get(0, 0), 5);
    EXPECT_EQ(f.Get(3, 0), (200 * 5) & 0xFF);
    LIB_Host2GspXY(f.w(), host.data(), 4, 0, 0, 0, 0, 0, 1, 4, 1, 8, 0);  // untranslated
    EXPECT_EQ(f.Get(3, 1), 200);

    // Indices 3 and 7 share a value: the reverse table answers the higher one.
    for (int i = 0; i < 256; ++i) {
        map.table[static_cast<size_t>(i)] = 255 - i;
    }
    map.table[3] = 42;
    map.table[7] = 42;
    // Without this edit 42 would also belong to index 213, which is higher than 7 and would be the
    // answer instead.
    map.table[213] = 3;  // 42 was 213's value
    f.Set(0, 2, 42);
    f.Set(1, 2, 253);  // map[2] = 253
    std::array<uint8_t, 2> back{};
    LIB_Gsp2HostXY(f.w(), 0, 0, back.data(), 2, 0, 2, 0, 0, 2, 1, 8, kHostTranslate);
    EXPECT_EQ(back[0], 7);
    EXPECT_EQ(back[1], 2);
}

TEST_F(HostTest, ClipBottomLimitsRowsEvenWithWindowingOff) {
    LIB_SetClipRect(f.w(), 48, 10, 0, 0);  // ymax 9
    LIB_SetWindowing(f.w(), 0);
    const std::vector<uint8_t> host(4 * 20, 0x33);
    // Rows 5..24 are asked for, but the clip bottom still ends the block: rows 5..9 are written
    // and row 10 stays clear.
    LIB_Host2GspXY(f.w(), host.data(), 4, 0, 0, 0, 0, 0, 5, 4, 20, 8, 0);
    EXPECT_EQ(f.Get(0, 9), 0x33);
    EXPECT_EQ(f.Get(0, 10), 0);
}

struct HostEdgeCase {
    const char* name;
    bool windowing;
    int x, y, width, height;
};

TEST_F(HostTest, BlocksPastTheBufferAreCut) {
    const std::vector<HostEdgeCase> cases = {
        {"left edge", true, -3, 2, 8, 4},
        {"left edge, windowing off", false, -3, 2, 8, 4},
        {"right edge, windowing off", false, 44, 2, 8, 4},
        {"top edge, windowing off", false, 2, -2, 8, 4},
        {"bottom edge, windowing off", false, 2, 30, 8, 4},
        {"far outside", false, -1000000, -1000000, 8, 4},
    };
    std::vector<uint8_t> host(8 * 4);
    for (size_t i = 0; i < host.size(); ++i) {
        // Host bytes run from 1 to 32, so none can be mistaken for a cleared pixel or for the 0xEE
        // that marks untouched output.
        host[i] = static_cast<uint8_t>(i + 1);
    }
    for (const HostEdgeCase& c : cases) {
        f.Clear(0);
        LIB_SetWindowing(f.w(), c.windowing);
        LIB_Host2GspXY(f.w(), host.data(), 8, 0, 0, 0, 0, c.x, c.y, c.width, c.height, 8, 0);
        EXPECT_TRUE(f.GuardsIntact()) << c.name;
        // Every pixel inside the buffer got its own host byte.
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                const int bx = c.x + x, by = c.y + y;
                // A cut must skip host bytes together with pixels: at x = -3, buffer column 0
                // takes byte 3 of each host row, not byte 0.
                if (bx >= 0 && bx < f.Width() && by >= 0 && by < f.Height()) {
                    EXPECT_EQ(f.Get(bx, by), host[static_cast<size_t>(y * 8 + x)]) << c.name;
                }
            }
        }
        std::vector<uint8_t> out(8 * 4, 0xEE);
        // Reads the block back from the same place. Output bytes whose pixel lies outside the
        // buffer must keep 0xEE; at x = -3 those are the first three of each row.
        LIB_Gsp2HostXY(f.w(), 0, 0, out.data(), 8, c.x, c.y, 0, 0, c.width, c.height, 8, 0);
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                const int bx = c.x + x, by = c.y + y;
                const bool inside = bx >= 0 && bx < f.Width() && by >= 0 && by < f.Height();
                EXPECT_EQ(out[static_cast<size_t>(y * 8 + x)],
                          inside ? host[static_cast<size_t>(y * 8 + x)] : 0xEE)
                    << c.name;
            }
        }
    }
}

TEST_F(HostTest, ReadBackClipsToTheClipRectangleAndHonoursTheOffset) {
    for (int y = 0; y < f.Height(); ++y) {
        for (int x = 0; x < f.Width(); ++x) {
            f.Set(x, y, static_cast<uint8_t>(x + 10 * y));
        }
    }
    LIB_SetClipRect(f.w(), 4, 4, 2, 2);  // 2..5
    std::vector<uint8_t> out(6 * 6, 0xEE);
    // Of the 6 x 6 pixels asked for, the clip leaves 2..5 both ways. The first to arrive, with
    // value 22, goes to index 2 * 6 + 2 = 14, not to the start of the output.
    LIB_Gsp2HostXY(f.w(), 0, 0, out.data(), 6, 0, 0, 0, 0, 6, 6, 8, 0);
    EXPECT_EQ(out[0], 0xEE);
    EXPECT_EQ(out[2 * 6 + 2], 2 + 10 * 2);  // moved with the clipped corner
    EXPECT_EQ(out[5 * 6 + 5], 5 + 10 * 5);
    EXPECT_EQ(out[5 * 6 + 1], 0xEE);
    // A byte offset of one row and three pixels.
    LIB_SetWindowing(f.w(), 0);
    std::array<uint8_t, 1> one{};
    // The offset of 48 + 3 = 51 bytes makes pixel (0, 0) of the request pixel (3, 1) of the
    // picture, whose value is 13. Windowing is off because (0, 0) lies outside the clip set above.
    LIB_Gsp2HostXY(f.w(), static_cast<uint32_t>(f.Pitch() + 3), 0, one.data(), 1, 0, 0, 0, 0, 1, 1,
                   8, 0);
    EXPECT_EQ(one[0], 3 + 10 * 1);
}

// ---- One-bit expansion ---------------------------------------------------------------------

class ExpandTest : public ::testing::Test {
  protected:
    Frame f{40, 20};
    void SetUp() override { LIB_SetColors(f.w(), 0x0F, 0xF0); }
    std::vector<uint8_t> Row(int y, int n) const {
        std::vector<uint8_t> out;
        for (int x = 0; x < n; ++x) {
            out.push_back(f.Get(x, y));
        }
        return out;
    }
};

TEST_F(ExpandTest, BitOrder) {
    const uint8_t bits = 0x80;
    // The last argument picks the bit order: 1 makes the top bit of a byte the leftmost pixel, 0
    // the lowest bit. The one set bit of 0x80 thus lands in column 0 here and in column 7 below.
    LIB_Host2GspXYexp(f.w(), &bits, 8, 0, 0, 0, 0, 0, 0, 8, 1, 1, 1);
    LIB_Host2GspXYexp(f.w(), &bits, 8, 0, 0, 0, 0, 0, 1, 8, 1, 1, 0);
    const uint8_t F = 0x0F, B = 0xF0;
    EXPECT_EQ(Row(0, 8), (std::vector<uint8_t>{F, B, B, B, B, B, B, B}));
    EXPECT_EQ(Row(1, 8), (std::vector<uint8_t>{B, B, B, B, B, B, B, F}));
}

TEST_F(ExpandTest, RowsFollowEachOtherAndThePpopApplies) {
    const std::array<uint8_t, 4> bits{0xF0, 0x0F, 0xAA, 0x55};  // two rows of 2 bytes
    // Twelve pixels take two bytes, so the second row starts at byte 2 in spite of the pitch of
    // 999 * 8; that argument matters when rows are skipped at the clip top. The last four bits of
    // each row are not drawn.
    LIB_Host2GspXYexp(f.w(), bits.data(), 999 * 8, 0, 0, 0, 0, 2, 3, 12, 2, 1, 1);
    const uint8_t F = 0x0F, B = 0xF0;
    EXPECT_EQ(Row(3, 14), (std::vector<uint8_t>{0, 0, F, F, F, F, B, B, B, B, B, B, B, B}));
    EXPECT_EQ(Row(4, 14), (std::vector<uint8_t>{0, 0, F, B, F, B, F, B, F, B, B, F, B, F}));
    f.Clear(0xFF);
    LIB_SetPpop(f.w(), PPOP_AND);
    LIB_Host2GspXYexp(f.w(), bits.data(), 16, 0, 0, 0, 0, 0, 0, 8, 1, 1, 1);
    EXPECT_EQ(Row(0, 8), (std::vector<uint8_t>{F, F, F, F, B, B, B, B}));
    LIB_SetPpop(f.w(), PPOP_XOR);
    // The row still holds the result of the AND, which on 0xFF is the source colour itself. XOR
    // with the same bits therefore brings each pixel to 0.
    LIB_Host2GspXYexp(f.w(), bits.data(), 16, 0, 0, 0, 0, 0, 0, 8, 1, 1, 1);
    EXPECT_EQ(Row(0, 8), std::vector<uint8_t>(8, 0));
}

TEST_F(ExpandTest, OnlyOneBitPerPixelIsExpanded) {
    const uint8_t bits = 0xFF;
    LIB_Host2GspXYexp(f.w(), &bits, 8, 0, 0, 0, 0, 0, 0, 8, 1, 8, 1);
    EXPECT_EQ(Row(0, 8), std::vector<uint8_t>(8, 0));
}

TEST_F(ExpandTest, ClipsTopRightAndBottomAndNeverLeavesTheBuffer) {
    // Rows skipped at the clip top advance the first row by whole pitches.
    LIB_SetClipRect(f.w(), 6, 2, 0, 5);  // 0..5, 5..6
    const std::array<uint8_t, 8> bits{0x01, 0x02, 0x80, 0x40, 0x20, 0x10, 0x08, 0x04};
    // The bitmap covers rows 3..6 and the clip hides 3 and 4. The skip uses the pitch argument,
    // two rows of 16 bits or 4 bytes, but the rows after it are packed at one byte for 8 pixels.
    // So row 6 takes byte 5 (0x10, column 3), not byte 6 (0x08, column 4).
    LIB_Host2GspXYexp(f.w(), bits.data(), 16, 0, 0, 0, 0, 0, 3, 8, 4, 1, 1);
    const uint8_t F = 0x0F, B = 0xF0;
    // First visible row: bitmap row 2 at pitch 2 bytes = byte 4 (0x20); next row byte 5.
    EXPECT_EQ(Row(5, 8), (std::vector<uint8_t>{B, B, F, B, B, B, 0, 0}));
    EXPECT_EQ(Row(6, 8), (std::vector<uint8_t>{B, B, B, F, B, B, 0, 0}));
    EXPECT_EQ(Row(4, 8), std::vector<uint8_t>(8, 0));
    EXPECT_EQ(Row(7, 8), std::vector<uint8_t>(8, 0));
    // The left edge is not clipped by the clip rectangle, but by the buffer.
    LIB_SetClipRect(f.w(), 40, 20, 0, 0);
    std::vector<uint8_t> wide(8 * 40, 0xFF);
    for (int x : {-20, 30, 35}) {
        for (bool windowing : {true, false}) {
            LIB_SetWindowing(f.w(), windowing);
            LIB_Host2GspXYexp(f.w(), wide.data(), 64, 0, 0, 0, 0, x, -3, 64, 30, 1, 1);
            EXPECT_TRUE(f.GuardsIntact()) << x;
        }
    }
    // At x = -20 the block spans columns -20..43 and rows -3..26, which covers the whole 40 x 20
    // buffer, so both opposite corners must be set.
    EXPECT_EQ(f.Get(0, 0), F);
    EXPECT_EQ(f.Get(39, 19), F);
}

// ---- Clip rectangle, clearing, sizes -------------------------------------------------------

struct ClipRectCase {
    const char* name;
    int width, height, x, y;
    ClipRect expected;
};

TEST(ClipRectTest, EdgesComeFromTheUnclampedCorner) {
    Frame f{100, 50};
    // The far edge is corner + size - 1, taken before the corner is raised to 0: -10 + 20 - 1 = 9,
    // where a raised corner would give 19. Width 0 at x = 30 gives xmax 29, below xmin, which is
    // an empty clip.
    const std::vector<ClipRectCase> cases = {
        {"inside", 10, 5, 3, 4, {3, 4, 12, 8}},
        {"negative corner", 20, 20, -10, -5, {0, 0, 9, 14}},
        {"width 0", 0, 5, 30, 0, {30, 0, 29, 4}},
        {"beyond the buffer", 500, 500, 90, 40, {90, 40, 99, 49}},
    };
    for (const ClipRectCase& c : cases) {
        EXPECT_EQ(LIB_SetClipRect(f.w(), c.width, c.height, c.x, c.y), f.w()) << c.name;
        const ClipRect& r = f.w()->clip;
        EXPECT_EQ((Rect4{r.xmin, r.ymin, r.xmax, r.ymax}),
                  (Rect4{c.expected.xmin, c.expected.ymin, c.expected.xmax, c.expected.ymax}))
            << c.name;
    }
    EXPECT_EQ(LIB_SetClipRect(nullptr, 1, 1, 0, 0), nullptr);
}

TEST(ClearTest, FillsTheWholeBufferIgnoringTheClip) {
    Frame f{30, 10, 36};
    LIB_SetClipRect(f.w(), 2, 2, 0, 0);
    // Pixels take the low byte of the colour, so 0x1AB becomes 0xAB. The count of 300 is 30 * 10,
    // although the clip covers 2 x 2.
    LIB_ClearFrameBuffer(f.w(), 0x1AB);
    EXPECT_EQ(f.PixelsOf(0xAB).size(), 300u);
    EXPECT_EQ(LIB_GetHostsize(f.w(), 0, 7, 3), 21);
}

TEST(GeometryTest, TallBuffersAreCutTo2047Rows) {
    Frame f{4, 3000};
    EXPECT_EQ(f.w()->info.height, 2047);
    EXPECT_EQ(f.w()->clip.ymax, 2046);
    LIB_SetWindowing(f.w(), 0);
    LIB_DrawLine(f.w(), 0, 0, 3, 2999);
    EXPECT_EQ(f.Get(0, 0), 0);  // colour 0 drawn: nothing visible changes
    LIB_SetColors(f.w(), 5, 0);
    // With windowing off the buffer bound decides. Rows 2990..2999 lie below the last usable row,
    // 2046, so the line must vanish and not be pulled up onto that row.
    LIB_DrawLine(f.w(), 0, 2990, 0, 2999);
    EXPECT_EQ(f.Get(0, 2046), 0);
    EXPECT_EQ(LIB_GetPixel(f.w(), 0, 2047), 0u);
    EXPECT_TRUE(f.GuardsIntact());
}

}  // namespace
}  // namespace kdx::drawlib::test
