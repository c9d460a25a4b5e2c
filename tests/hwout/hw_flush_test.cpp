// HW_Flush and HW_Screen2Buffer against what a real window shows: whole and
// partial copies, the clamping of the rectangle, and the transparent copy.
// Every expected picture is computed here from the frame buffer and the
// colour table the test handed over.
#include <string>

#include "hw_fixture.h"

namespace hwtest {
namespace {

constexpr int kClientWidth = 61;  // odd sizes: rows are padded, edges are uneven
constexpr int kClientHeight = 37;
// The surface's buffer is one pixel larger than the client area both ways, 62 x 38 against 61 x
// 37. Its last column and row can be flushed but have no pixel in the window.
constexpr int32_t kBufferWidth = kClientWidth + 1;
constexpr int32_t kBufferHeight = kClientHeight + 1;
constexpr uint8_t kBackdropIndex = 200;

// Each test starts with an open surface in its draw, a full colour table and a window showing one
// known colour. Tests write through frame_, flush, and compare the window with a picture computed
// from the same frame and palette.
class FlushTest : public HwTest {
  protected:
    void SetUp() override {
        HwTest::SetUp();
        surface_ = OpenDrawing(window_);
        ASSERT_NE(surface_, nullptr);
        // The colour table has to be set before the backdrop is flushed, because the expected
        // colours come from palette_.
        ASSERT_EQ(Hw().setPalet(surface_, 0x42, 256, 0, palette_.bytes.data()), 0);
        frame_ = ViewOf(Hw(), surface_);
        ASSERT_EQ(frame_.width, kBufferWidth);
        ASSERT_EQ(frame_.height, kBufferHeight);
        ShowBackdrop();
    }

    // One colour over the whole window, so that every later copy shows
    // against a known picture.
    void ShowBackdrop() {
        frame_.Fill(kBackdropIndex);
        ASSERT_EQ(Hw().flush(surface_, nullptr), 0);
        // Expected pictures have the size of the client area, not that of the buffer.
        const std::vector<uint32_t> expected(kClientWidth * kClientHeight,
                                             palette_.Rgb(kBackdropIndex));
        ASSERT_TRUE(SamePicture(window_.Read(), expected, kClientWidth));
    }

    // Reads the frame and palette as they are at the time of the call, so a test has to ask for
    // the expected picture before it changes either of them.
    std::vector<uint32_t> Expected(const std::vector<uint32_t>& before, const HwFlushRect& rect,
                                   bool transparent) const {
        return ExpectedAfterCopy(before, kClientWidth, kClientHeight, frame_, palette_, rect,
                                 transparent);
    }

    TestWindow window_{kClientWidth, kClientHeight};
    Palette palette_ = DistinctPalette();
    HwSurface* surface_ = nullptr;
    FrameView frame_;
    // The seed is fixed, so a failing round can be repeated with the same pixels and rectangles.
    std::mt19937 random_{20261216};
};

TEST_F(FlushTest, WholeBufferFlushShowsEveryPixel) {
    frame_.FillRandom(random_);
    EXPECT_EQ(Hw().flush(surface_, nullptr), 0);
    const HwFlushRect all{0, 0, kBufferWidth - 1, kBufferHeight - 1};
    // The picture after the flush can stand in for the one before it, since the rectangle covers
    // the whole client area and no earlier pixel remains.
    EXPECT_TRUE(SamePicture(window_.Read(), Expected(window_.Read(), all, false), kClientWidth));
}

TEST_F(FlushTest, RowZeroIsTheTopRow) {
    frame_.Fill(0);
    // One buffer row gets a different index from the rest, so a picture shown upside down would
    // have the two colours exchanged.
    std::fill_n(&frame_.At(0, 0), kBufferWidth, uint8_t{7});
    ASSERT_EQ(Hw().flush(surface_, nullptr), 0);
    const std::vector<uint32_t> shown = window_.Read();
    EXPECT_EQ(shown[0], palette_.Rgb(7));
    EXPECT_EQ(shown[(kClientHeight - 1) * kClientWidth], palette_.Rgb(0));
}

struct RectCase {
    const char* name;
    HwFlushRect given;
    HwFlushRect after;  // the record after the call
    bool draws;         // false: the window keeps the backdrop
};

constexpr int32_t W = kBufferWidth;
constexpr int32_t H = kBufferHeight;

// Rectangles wholly outside are rejected before clamping and keep their values, so "X1Negative"
// still has -8 in x0. "EmptyAfterClamp" is not outside: its x0 goes from -3 to 0 first, and only
// then is it dropped because y1 lies above y0.
const RectCase kRectCases[] = {
    {"Inside", {3, 4, 20, 9}, {3, 4, 20, 9}, true},
    {"SinglePixel", {5, 6, 5, 6}, {5, 6, 5, 6}, true},
    {"TopLeftCorner", {0, 0, 0, 0}, {0, 0, 0, 0}, true},
    {"LastColumnAndRow", {W - 1, H - 1, W - 1, H - 1}, {W - 1, H - 1, W - 1, H - 1}, true},
    {"BottomRows", {0, H - 3, W - 1, H - 1}, {0, H - 3, W - 1, H - 1}, true},
    {"WholeBuffer", {0, 0, W - 1, H - 1}, {0, 0, W - 1, H - 1}, true},
    {"BeyondEveryEdge", {-5, -5, W + 10, H + 10}, {0, 0, W - 1, H - 1}, true},
    {"LeftOverhang", {-9, 2, 4, 7}, {0, 2, 4, 7}, true},
    {"BottomOverhang", {7, 30, 12, H + 100}, {7, 30, 12, H - 1}, true},
    {"X0AtWidth", {W, 0, W + 5, 5}, {W, 0, W + 5, 5}, false},
    {"Y0AtHeight", {0, H, 5, H + 5}, {0, H, 5, H + 5}, false},
    {"X1Negative", {-8, 0, -1, 5}, {-8, 0, -1, 5}, false},
    {"Y1Negative", {0, -8, 5, -1}, {0, -8, 5, -1}, false},
    {"Inverted", {10, 10, 4, 12}, {10, 10, 4, 12}, false},
    {"EmptyAfterClamp", {-3, 5, 0, 2}, {0, 5, 0, 2}, false},
};

class FlushRect : public FlushTest, public ::testing::WithParamInterface<RectCase> {};

TEST_P(FlushRect, CopiesExactlyTheClampedRectangle) {
    const RectCase& c = GetParam();
    const std::vector<uint32_t> before = window_.Read();
    frame_.FillRandom(random_);
    // The flush writes the clamped corners back into the record, so it works on a copy of the
    // constant case.
    HwFlushRect rect = c.given;
    EXPECT_EQ(Hw().flush(surface_, &rect), 0);
    EXPECT_EQ(rect.x0, c.after.x0);
    EXPECT_EQ(rect.y0, c.after.y0);
    EXPECT_EQ(rect.x1, c.after.x1);
    EXPECT_EQ(rect.y1, c.after.y1);
    const std::vector<uint32_t> expected = c.draws ? Expected(before, c.after, false) : before;
    EXPECT_TRUE(SamePicture(window_.Read(), expected, kClientWidth));
}

INSTANTIATE_TEST_SUITE_P(Rectangles, FlushRect, ::testing::ValuesIn(kRectCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FlushTest, PartialFlushesOfRandomRectanglesMatchTheReference) {
    // The corners range from 4 before the buffer to 4 beyond its last pixel and are not sorted, so
    // inverted and outside rectangles occur as well.
    std::uniform_int_distribution<int32_t> x(-4, W + 3);
    std::uniform_int_distribution<int32_t> y(-4, H + 3);
    for (int round = 0; round < 40; ++round) {
        frame_.FillRandom(random_);
        // Values in braces are evaluated from left to right, so the fixed seed gives the same
        // corners on each run.
        HwFlushRect rect{x(random_), y(random_), x(random_), y(random_)};
        const HwFlushRect given = rect;
        const std::vector<uint32_t> before = window_.Read();
        ASSERT_EQ(Hw().flush(surface_, &rect), 0);
        // Being outside is judged by the corners as given, being empty by the corners after
        // clamping, because the flush makes the two checks in that order.
        const bool outside = given.x0 >= W || given.y0 >= H || given.x1 < 0 || given.y1 < 0;
        const bool empty = rect.x1 < rect.x0 || rect.y1 < rect.y0;
        const std::vector<uint32_t> expected =
            outside || empty ? before : Expected(before, rect, false);
        ASSERT_TRUE(SamePicture(window_.Read(), expected, kClientWidth))
            << "round " << round << ": " << given.x0 << ", " << given.y0 << ", " << given.x1 << ", "
            << given.y1;
    }
}

TEST_F(FlushTest, TransparentFlushDrawsOnlyNonZeroPixelsThenReturnsToOpaque) {
    frame_.FillRandom(random_, 30);
    // Makes the next partial flush transparent. The second argument is 12345 here and 0 in the
    // other tests, with the same result expected.
    ASSERT_EQ(Hw().screen2Buffer(surface_, 12345), 0);
    const std::vector<uint32_t> before = window_.Read();
    HwFlushRect rect{2, 3, 50, 30};
    EXPECT_EQ(Hw().flush(surface_, &rect), 0);
    EXPECT_TRUE(SamePicture(window_.Read(), Expected(before, rect, true), kClientWidth));

    // The flag went with that flush: the next partial flush is opaque again.
    const std::vector<uint32_t> afterTransparent = window_.Read();
    EXPECT_EQ(Hw().flush(surface_, &rect), 0);
    EXPECT_TRUE(SamePicture(window_.Read(), Expected(afterTransparent, rect, false), kClientWidth));
}

TEST_F(FlushTest, TransparentFlushOfZerosChangesNoPixel) {
    // With the frame all zeros a transparent copy has nothing to draw, so the backdrop has to
    // survive although the clamped rectangle covers the whole buffer.
    frame_.Fill(0);
    ASSERT_EQ(Hw().screen2Buffer(surface_, 0), 0);
    const std::vector<uint32_t> before = window_.Read();
    HwFlushRect rect{-5, -5, W + 10, H + 10};
    EXPECT_EQ(Hw().flush(surface_, &rect), 0);
    EXPECT_TRUE(SamePicture(window_.Read(), before, kClientWidth));
}

// The rectangles lie inside the buffer, so clamping changes nothing and the same record serves for
// the call and for the expected picture.
struct TransparentRectCase {
    const char* name;
    HwFlushRect rect;
};

// Widths around the four-pixel test, at every alignment, and rectangles that
// end at the buffer's last byte.
const TransparentRectCase kTransparentRects[] = {
    {"Width1", {9, 2, 9, 20}},
    {"Width2", {10, 2, 11, 20}},
    {"Width3", {11, 2, 13, 20}},
    {"Width4", {12, 2, 15, 20}},
    {"Width5", {13, 2, 17, 20}},
    {"Width7Odd", {1, 0, 7, 5}},
    {"LastColumn", {W - 1, 0, W - 1, H - 1}},
    {"LastRowTail", {W - 6, H - 1, W - 1, H - 1}},
    {"Whole", {0, 0, W - 1, H - 1}},
};

class TransparentRect : public FlushTest,
                        public ::testing::WithParamInterface<TransparentRectCase> {};

TEST_P(TransparentRect, MatchesTheReferenceAtEveryAlignment) {
    // The shares of non-zero pixels range from nothing to draw, through mixed groups, to nothing
    // to skip.
    for (int nonZeroPercent : {0, 5, 50, 100}) {
        frame_.FillRandom(random_, nonZeroPercent);
        // Needed in each round, because the partial flush below uses up the request.
        ASSERT_EQ(Hw().screen2Buffer(surface_, 0), 0);
        const std::vector<uint32_t> before = window_.Read();
        HwFlushRect rect = GetParam().rect;
        ASSERT_EQ(Hw().flush(surface_, &rect), 0);
        ASSERT_TRUE(SamePicture(window_.Read(), Expected(before, rect, true), kClientWidth))
            << nonZeroPercent << "% non-zero";
    }
}

INSTANTIATE_TEST_SUITE_P(Rectangles, TransparentRect, ::testing::ValuesIn(kTransparentRects),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FlushTest, WholeBufferFlushIgnoresAndKeepsThePendingTransparentCopy) {
    frame_.Fill(0);
    ASSERT_EQ(Hw().screen2Buffer(surface_, 0), 0);
    // A null rectangle takes the whole-buffer path, which copies index 0 over the backdrop in
    // spite of the pending request.
    ASSERT_EQ(Hw().flush(surface_, nullptr), 0);
    const std::vector<uint32_t> zeros(kClientWidth * kClientHeight, palette_.Rgb(0));
    EXPECT_TRUE(SamePicture(window_.Read(), zeros, kClientWidth)) << "index 0 copied too";

    // Still pending: the next partial flush skips index 0.
    frame_.Fill(kBackdropIndex);
    frame_.At(4, 4) = 0;
    HwFlushRect rect{0, 0, 10, 10};
    std::vector<uint32_t> before = window_.Read();
    ASSERT_EQ(Hw().flush(surface_, &rect), 0);
    EXPECT_TRUE(SamePicture(window_.Read(), Expected(before, rect, true), kClientWidth));
    EXPECT_EQ(window_.Read()[4 * kClientWidth + 4], palette_.Rgb(0));
}

TEST_F(FlushTest, RejectedRectangleKeepsThePendingTransparentCopy) {
    frame_.FillRandom(random_, 50);
    ASSERT_EQ(Hw().screen2Buffer(surface_, 0), 0);
    // x0 equals the buffer width, so this call is rejected before it copies anything and must not
    // use up the request.
    HwFlushRect outside{W, 0, W + 3, 3};
    ASSERT_EQ(Hw().flush(surface_, &outside), 0);
    const std::vector<uint32_t> before = window_.Read();
    HwFlushRect rect{0, 0, 20, 20};
    ASSERT_EQ(Hw().flush(surface_, &rect), 0);
    EXPECT_TRUE(SamePicture(window_.Read(), Expected(before, rect, true), kClientWidth));
}

TEST_F(FlushTest, StartDrawCancelsAPendingTransparentCopy) {
    frame_.FillRandom(random_, 50);
    ASSERT_EQ(Hw().screen2Buffer(surface_, 0), 0);
    // A new draw on the same surface drops the request, so the flush below has to copy index 0 as
    // well.
    ASSERT_EQ(Hw().startDraw(surface_), 0);
    const std::vector<uint32_t> before = window_.Read();
    HwFlushRect rect{0, 0, 20, 20};
    ASSERT_EQ(Hw().flush(surface_, &rect), 0);
    EXPECT_TRUE(SamePicture(window_.Read(), Expected(before, rect, false), kClientWidth));
}

TEST_F(FlushTest, TransparentFlagGivenAtOpenIsClearedByTheFirstDraw) {
    TestWindow window(20, 12);
    HwInfo info{};
    // The flag is passed at open instead of through screen2Buffer, on a window of its own because
    // the fixture's surface was opened without flags.
    HwSurface* surface = Hw().open(window.Handle(), kdx::HWF_TRANSPARENT_FLUSH, &info);
    ASSERT_NE(surface, nullptr);
    ASSERT_EQ(Hw().startDraw(surface), 0);
    ASSERT_EQ(Hw().setPalet(surface, 1, 256, 0, palette_.bytes.data()), 0);
    const FrameView frame = ViewOf(Hw(), surface);
    frame.Fill(9);
    // Index 9 fills the window first. If the flag were still set, the flush of zeros would leave
    // that colour standing. This whole-buffer flush does not clear the flag itself, so the result
    // depends on startDraw.
    ASSERT_EQ(Hw().flush(surface, nullptr), 0);
    frame.Fill(0);
    HwFlushRect rect{0, 0, 30, 30};
    ASSERT_EQ(Hw().flush(surface, &rect), 0);
    const std::vector<uint32_t> zeros(20 * 12, palette_.Rgb(0));
    EXPECT_TRUE(SamePicture(window.Read(), zeros, 20)) << "an opaque copy";
}

TEST_F(FlushTest, FlushShowsTheColourTableOfTheMomentOfTheCopy) {
    frame_.FillRandom(random_);
    palette_.Set(17, 1, 2, 3);
    // Replaces one entry, starting at 17, with four bytes per entry. The frame was filled before
    // this change and has to appear with the new colour.
    ASSERT_EQ(Hw().setPalet(surface_, 0x42, 1, 17, &palette_.bytes[17 * 4]), 0);
    ASSERT_EQ(Hw().flush(surface_, nullptr), 0);
    const HwFlushRect all{0, 0, W - 1, H - 1};
    EXPECT_TRUE(SamePicture(window_.Read(), Expected(window_.Read(), all, false), kClientWidth));
}

TEST_F(FlushTest, FlushAfterTheWindowShrankCopiesOnlyWhatTheWindowHas) {
    ASSERT_TRUE(window_.Resize(30, 20));
    frame_.FillRandom(random_);  // the old buffer, still the surface's until the check
    // Read after the resize, so that the picture already has the new size of 30 x 20.
    const std::vector<uint32_t> before = window_.Read();
    HwFlushRect rect{-1, -1, W + 1, H + 1};
    EXPECT_EQ(Hw().flush(surface_, &rect), 0);
    // Clamping still follows the buffer's size, so x1 becomes 61 although the window is now 30
    // wide. The window itself limits what appears.
    EXPECT_EQ(rect.x1, W - 1);
    EXPECT_TRUE(SamePicture(window_.Read(),
                            ExpectedAfterCopy(before, 30, 20, frame_, palette_, rect, false), 30));
}

}  // namespace
}  // namespace hwtest
