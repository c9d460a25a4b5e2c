// Opening the module, the depth region's geometry and its failures, clearing,
// and the version entry.
#include <cstdint>
#include <limits>

#include "writers.h"
#include "zf_fixture.h"

namespace kdx::zf::test {
namespace {

using ZBufferTest = ZfCore;

struct Geometry {
    const char* name;
    int32_t x0, y0, x1, y1;
    int32_t xOrigin, widthCells, pitch;
    int64_t size;
};

// The left edge is rounded down to a multiple of four and the cell count up to one; a cell takes
// two bytes. For columns 6 to 15 the origin is 4, the 12 cells make a pitch of 24, and five rows
// need 120 bytes. The rounding goes towards minus infinity: -3 becomes -4, not 0, so that 4 + 4 +
// 1 = 9 cells are padded to 12.
TEST_F(ZBufferTest, DepthGeometryAlignsTheLeftEdgeAndPadsRows) {
    const Geometry cases[] = {
        {"10 x 5 at (6, 3)", 6, 3, 15, 7, 4, 12, 24, 120},
        {"aligned", 8, 0, 15, 0, 8, 8, 16, 16},
        {"one cell at column 3", 3, 2, 3, 2, 0, 4, 8, 8},
        {"negative left edge", -3, -1, 4, 0, -4, 12, 24, 48},
    };
    for (const Geometry& g : cases) {
        SCOPED_TRACE(g.name);
        ASSERT_EQ(KZF_OpenZBuffer(frame_->Window(), ZBUF_DEPTH, g.x0, g.y0, g.x1, g.y1),
                  kZBufferOk);
        const kzf::ZfRaster& d = kzf::State().depth;
        EXPECT_EQ(d.xOrigin, g.xOrigin);
        EXPECT_EQ(d.yOrigin, g.y0);
        EXPECT_EQ(d.width, g.widthCells);
        EXPECT_EQ(d.height, g.y1 - g.y0 + 1);
        EXPECT_EQ(d.pitch, g.pitch);
        EXPECT_EQ(d.size, g.size);
        EXPECT_NE(d.memory, nullptr);
    }
}

struct OpenFailure {
    const char* name;
    int32_t bitsPerPixel;
    uint32_t flags;
    int32_t x0, y0, x1, y1;
    int32_t result;
    bool depthAfter;
};

TEST_F(ZBufferTest, OpenZBufferFailuresAnswerTheirCodes) {
    // The extreme limits give 2^32 columns, so x1 - x0 + 1 does not fit in 32 bits. One such row
    // takes 2^33 bytes at two per cell, and 2^32 such rows take 2^65. The answer depends on the
    // buffer asked for: the depth code for ZBUF_DEPTH alone, the region code once ZBUF_PRIVATE is
    // added.
    constexpr int32_t kBig = std::numeric_limits<int32_t>::max();
    constexpr int32_t kSmall = std::numeric_limits<int32_t>::min();
    const OpenFailure cases[] = {
        {"y1 below y0", 8, ZBUF_FRAME | ZBUF_DEPTH, 0, 10, 10, 9, kZBufferRegionFailed, false},
        {"x1 left of x0", 8, ZBUF_DEPTH, 5, 0, 4, 10, kZBufferRegionFailed, false},
        {"16-bit frame", 16, ZBUF_FRAME | ZBUF_DEPTH, 0, 0, 9, 9, kZBufferOpenFailed, false},
        {"region off the frame", 8, ZBUF_FRAME | ZBUF_DEPTH, 100, 100, 120, 120,
         kZBufferRegionFailed, false},
        // Both sides near 2^31: more bytes than 64 bits count.
        {"full range", 8, ZBUF_DEPTH, kSmall, kSmall, kBig, kBig, kZBufferDepthFailed, false},
        {"one row of 2^31 cells", 8, ZBUF_DEPTH, kSmall, 0, kBig, 0, kZBufferDepthFailed, false},
        {"private full range", 8, ZBUF_PRIVATE | ZBUF_DEPTH, kSmall, kSmall, kBig, kBig,
         kZBufferRegionFailed, false},
    };
    for (const OpenFailure& c : cases) {
        SCOPED_TRACE(c.name);
        // Set for each case, so the 16-bit depth of one does not carry over to the next.
        frame_->bitsPerPixel = c.bitsPerPixel;
        EXPECT_EQ(KZF_OpenZBuffer(frame_->Window(), c.flags, c.x0, c.y0, c.x1, c.y1), c.result);
        EXPECT_EQ(kzf::HasDepth(kzf::State()), c.depthAfter);
        // Whatever failed, a polygon draws nothing and touches nothing.
        Polygon p(Flat(3), {V(0, 0), V(9, 0), V(9, 9)});
        // Calls recorded up to this point are dropped, so the check below concerns the polygon
        // alone.
        frame_->calls.clear();
        Fill(p);
        EXPECT_TRUE(CallsOf(LibCall::kHline).empty());
    }
}

TEST_F(ZBufferTest, NoPitchAnswersMinusOne) {
    // A window the library does not know leaves the mode record as it is.
    kzf::State().calls.getModeinfo = [](LibWindow*, kdx::ModeInfo*) { return 0; };
    // The replaced call reports nothing about the window, so no pitch becomes known and the open
    // fails with its own code, distinct from the one for a frame of unsuitable depth.
    EXPECT_EQ(KZF_OpenZBuffer(frame_->Window(), ZBUF_FRAME | ZBUF_DEPTH, 0, 0, 9, 9),
              kZBufferNoPitch);
}

TEST_F(ZBufferTest, FrameRegionIsCutToTheFrameWhileTheDepthBufferCoversTheRequest) {
    ASSERT_EQ(KZF_OpenZBuffer(frame_->Window(), ZBUF_FRAME | ZBUF_DEPTH, -10, 40, 70, 60),
              kZBufferOk);
    const kzf::ZfState& s = kzf::State();
    EXPECT_EQ(s.clip.xmin, 0);
    EXPECT_EQ(s.clip.ymin, 40);
    EXPECT_EQ(s.clip.xmax, kWidth - 1);
    EXPECT_EQ(s.clip.ymax, kHeight - 1);
    // The depth buffer ignores the cut to the frame. Its left edge -10 is rounded down to -12, and
    // columns -12 to 70 are 83 cells, padded to 84. Rows 40 to 60 make 21, although the clip
    // rectangle ends at the frame's last row.
    EXPECT_EQ(s.depth.xOrigin, -12);
    EXPECT_EQ(s.depth.yOrigin, 40);
    EXPECT_EQ(s.depth.height, 21);
    EXPECT_EQ(s.depth.width, 84);
}

TEST_F(ZBufferTest, ClearSetsEveryDepthCellToTheByteTwice) {
    ASSERT_EQ(KZF_OpenZBuffer(frame_->Window(), ZBUF_DEPTH, 6, 3, 15, 7), kZBufferOk);
    // Just the low eight bits of the value count, so 0x1FF clears like 0xFF and gives 0xFFFF. A
    // cell is two equal bytes, which means a clear cannot set an arbitrary 16-bit depth.
    for (const auto& [byte, cell] :
         {std::pair{0, 0}, std::pair{0x7F, 0x7F7F}, std::pair{0x1FF, 0xFFFF}}) {
        KZF_Clear(ZBUF_DEPTH, 0, byte);
        const auto* cells = static_cast<const uint16_t*>(kzf::State().depth.memory);
        // The size is in bytes, two per cell. The loop covers the padding too: 60 cells, where the
        // requested region has 50.
        for (int64_t i = 0; i < kzf::State().depth.size / 2; ++i) {
            ASSERT_EQ(cells[i], cell) << "cell " << i;
        }
    }
}

TEST_F(ZBufferTest, ClearFrameFillsWhatPolygonsCanReach) {
    ASSERT_EQ(KZF_OpenZBuffer(frame_->Window(), ZBUF_FRAME | ZBUF_DEPTH, 5, 6, 14, 20), kZBufferOk);
    // The colour is cut to eight bits, so 456 arrives as 200.
    KZF_Clear(ZBUF_FRAME, 200 + 256, 0);
    EXPECT_EQ(CallsOf(LibCall::kColour).back(), (LibCall{LibCall::kColour, {200, 0, 0, 0}}));
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            // The region's last column 14 and last row 20 stay untouched, matching the pixels that
            // fills leave out at their right and bottom limits.
            const bool inside = x >= 5 && x < 14 && y >= 6 && y < 20;
            ASSERT_EQ(frame_->At(x, y), inside ? 200 : 0) << x << ", " << y;
        }
    }
}

TEST_F(ZBufferTest, PrivateBufferCoversTheClipRectangleInPaddedRows) {
    ASSERT_EQ(KZF_OpenZBuffer(frame_->Window(), ZBUF_PRIVATE | ZBUF_DEPTH, 5, 2, 10, 4),
              kZBufferOk);
    const kzf::ZfRaster& t = kzf::State().target;
    EXPECT_EQ(t.xOrigin, 5);
    EXPECT_EQ(t.width, 6);
    EXPECT_EQ(t.height, 3);
    EXPECT_EQ(t.pitch, 8);  // (5 AND 3) + 6 rounded up to four
    // Three rows of eight bytes. The clear fills the padding as well, as the loop over the full
    // size shows.
    EXPECT_EQ(t.size, 24);
    KZF_Clear(ZBUF_PRIVATE, 9, 0);
    const auto* bytes = static_cast<const uint8_t*>(t.memory);
    for (int64_t i = 0; i < t.size; ++i) {
        ASSERT_EQ(bytes[i], 9);
    }
    // Nothing reaches the window.
    KZF_Clear(ZBUF_PRIVATE, 9, 0);
    EXPECT_TRUE(frame_->calls.empty());
}

TEST_F(ZBufferTest, ASecondOpenReplacesTheFirstBuffers) {
    ASSERT_EQ(KZF_OpenZBuffer(frame_->Window(), ZBUF_DEPTH | ZBUF_PRIVATE, 0, 0, 9, 9), kZBufferOk);
    // No close stands between the two opens, so the second one has to let go of the private buffer
    // itself and switch the writers back. If the private writers stayed, drawing would go on
    // without a buffer behind them.
    ASSERT_EQ(KZF_OpenZBuffer(frame_->Window(), ZBUF_FRAME | ZBUF_DEPTH, 0, 0, 19, 4), kZBufferOk);
    const kzf::ZfState& s = kzf::State();
    EXPECT_EQ(s.depth.width, 20);
    EXPECT_EQ(s.depth.height, 5);
    EXPECT_EQ(s.privatePixels, nullptr);
    EXPECT_EQ(s.writers, &kzf::WindowWriters());
}

TEST_F(ZBufferTest, CloseZBufferKeepsTheModuleOpenWithoutBuffers) {
    OpenRegion();
    // Closing the buffers ends depth-tested filling but not the module. An outline needs no depth
    // cell and sends one line per edge, three for the triangle; a fill has nothing to test against
    // and sends no run.
    KZF_CloseZBuffer();
    EXPECT_FALSE(kzf::HasDepth(kzf::State()));
    EXPECT_TRUE(kzf::State().open);
    // Outlines still draw; fills do not.
    Polygon outline(WithLine(0, 4), {V(1, 1), V(20, 1), V(20, 20)});
    Fill(outline);
    EXPECT_EQ(CallsOf(LibCall::kLine).size(), 3u);
    Polygon filled(Flat(3), {V(1, 1), V(20, 1), V(20, 20)});
    Fill(filled);
    EXPECT_TRUE(CallsOf(LibCall::kHline).empty());
    KZF_Clear(ZBUF_DEPTH | ZBUF_PRIVATE, 1, 1);  // nothing to clear, nothing happens
}

TEST_F(ZBufferTest, OpenRefusesFramesItCannotDraw) {
    const ZfOpenParams good{frame_->Window(), kWidth, kHeight, 0, 0, 8, kWidth, nullptr, 0};
    EXPECT_EQ(KZF_Open(&good), kOpenDone);
    // The word holds the first four dither bytes, lowest byte first: 0xAF, 0x2F, 0x8F, 0x0F, that
    // is 175, 47, 143, 15.
    EXPECT_EQ(kzf::State().dither[0], 0x0F8F2FAFu);
    ZfOpenParams noPitch = good;
    noPitch.pitch = 0;
    EXPECT_EQ(KZF_Open(&noPitch), kOpenFailed);
    // A refused open does not leave the earlier successful one in force: the module counts as
    // closed afterwards.
    EXPECT_FALSE(kzf::State().open);
    ZfOpenParams deep = good;
    deep.bitsPerPixel = 16;
    EXPECT_EQ(KZF_Open(&deep), kOpenFailed);
    EXPECT_EQ(KZF_Open(nullptr), kOpenFailed);
    KZF_Close();
    EXPECT_EQ(kzf::State().dither[0], 0u);
}

// After KZF_Open alone the clip rectangle is (0, 0, 0, 0); outline polygons,
// which need no depth cell, still draw with their vertices as given.
TEST_F(ZBufferTest, OutlinesDrawAfterOpenAlone) {
    const ZfOpenParams params{frame_->Window(), kWidth, kHeight, 0, 0, 8, kWidth, nullptr, 0};
    ASSERT_EQ(KZF_Open(&params), kOpenDone);
    Polygon p(WithLine(0, 6), {V(5, 5), V(30, 5), V(30, 30)});
    Fill(p);
    // The colour is sent once, then the edges in vertex order, ending with the one back to the
    // first vertex. Clipping to (0, 0, 0, 0) would change these coordinates, so the exact list
    // shows that none took place.
    const std::vector<LibCall> expected = {
        {LibCall::kColour, {6, 0, 0, 0}},
        {LibCall::kLine, {5, 5, 30, 5}},
        {LibCall::kLine, {30, 5, 30, 30}},
        {LibCall::kLine, {30, 30, 5, 5}},
    };
    EXPECT_EQ(frame_->calls, expected);
}

TEST(ZfVersion, VersionEntryNeedsTwelveBytes) {
    // The fields are version, reserved and size. With size 8 the call answers 1 and leaves the
    // version alone; with 12 it answers 0 and writes it. The reserved 7 and the caller's size
    // survive both calls.
    VersionInfo info{0xDEAD, 7, 8};
    EXPECT_EQ(KZF_GetVersionInfo(&info), 1);
    EXPECT_EQ(info.version, 0xDEADu);
    EXPECT_EQ(info.size, 8u);
    info.size = 12;
    EXPECT_EQ(KZF_GetVersionInfo(&info), 0);
    EXPECT_EQ(info.version, 0x00030002u);
    EXPECT_EQ(info.reserved, 7);
    EXPECT_EQ(info.size, 12u);
}

}  // namespace
}  // namespace kdx::zf::test
