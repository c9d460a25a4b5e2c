// KDX_HW on an 8-bit palette screen: the screen's depth in the information
// blocks, and copies of colours the screen holds exactly (its static colours).
#include "hw_fixture.h"

namespace hwtest {
namespace {

// Runs the information and copy checks on a screen with 8 bits per pixel. The palette is built
// only from colours the screen keeps as static entries, so the window can be compared exactly,
// without allowing for nearest matches. The copy test flushes the whole frame, then a rectangle
// after screen2Buffer, then a rectangle that reaches outside the window. Each step refills the
// frame with random indices first, so a flush that copies nothing shows.
struct StaticColour {
    uint8_t r, g, b;
};

// Colours of the 20 static entries every 8-bit screen keeps.
constexpr StaticColour kStaticColours[] = {
    {0, 0, 0},     {128, 0, 0},     {0, 128, 0},     {128, 128, 0},   {0, 0, 128}, {128, 0, 128},
    {0, 128, 128}, {192, 192, 192}, {128, 128, 128}, {255, 0, 0},     {0, 255, 0}, {255, 255, 0},
    {0, 0, 255},   {255, 0, 255},   {0, 255, 255},   {255, 255, 255},
};
constexpr int kStaticCount = sizeof kStaticColours / sizeof kStaticColours[0];

TEST_F(HwTest, ScreenDescriptionHasTheEightBitDepth) {
    HwInfo info{};
    ASSERT_EQ(Hw().info(nullptr, &info), 0);
    EXPECT_EQ(info.width, TestScreen().width);
    EXPECT_EQ(info.height, TestScreen().height);
    EXPECT_EQ(info.bitsPerPixel, 8);
    EXPECT_EQ(info.screenBitsPerPixel, 8);

    TestWindow window(16, 8);
    ASSERT_NE(Hw().open(window.Handle(), 0, &info), nullptr);
    EXPECT_EQ(info.bitsPerPixel, 8);
    EXPECT_EQ(info.screenBitsPerPixel, 8);
}

TEST_F(HwTest, StaticColoursCopyExactlyToAPaletteScreen) {
    constexpr int kWidth = 37;
    constexpr int kHeight = 11;
    TestWindow window(kWidth, kHeight);
    HwSurface* surface = OpenDrawing(window);
    Palette palette;
    for (int i = 0; i < 256; ++i) {
        // The 16 colours repeat over the 256 indices, index 16 being black again, so a random
        // pixel value cannot reach a colour the screen lacks.
        const StaticColour& c = kStaticColours[i % kStaticCount];
        palette.Set(static_cast<uint8_t>(i), c.r, c.g, c.b);
    }
    ASSERT_EQ(Hw().setPalet(surface, 0x31, 256, 0, palette.bytes.data()), 0);
    const FrameView frame = ViewOf(Hw(), surface);
    std::mt19937 random(8);
    frame.FillRandom(random, 70);

    ASSERT_EQ(Hw().flush(surface, nullptr), 0);
    // The frame is one pixel larger than the client area each way: 38 by 12 here, so the last
    // column is 37 and the last row 11.
    const HwFlushRect all{0, 0, frame.width - 1, frame.height - 1};
    const std::vector<uint32_t> whole =
        ExpectedAfterCopy(window.Read(), kWidth, kHeight, frame, palette, all, false);
    EXPECT_TRUE(SamePicture(window.Read(), whole, kWidth));

    frame.FillRandom(random, 40);
    ASSERT_EQ(Hw().screen2Buffer(surface, 0), 0);
    HwFlushRect rect{3, 2, 30, 9};
    // Read before the flush, because pixels outside the rectangle must keep what the window shows
    // now.
    const std::vector<uint32_t> before = window.Read();
    ASSERT_EQ(Hw().flush(surface, &rect), 0);
    EXPECT_TRUE(SamePicture(window.Read(),
                            ExpectedAfterCopy(before, kWidth, kHeight, frame, palette, rect, true),
                            kWidth));

    frame.FillRandom(random, 100);
    // The left edge at -2 and the bottom edge at 40 lie outside the 37 by 11 window, so the copy
    // has to be clipped.
    HwFlushRect partial{-2, 5, 20, 40};
    const std::vector<uint32_t> beforePartial = window.Read();
    ASSERT_EQ(Hw().flush(surface, &partial), 0);
    EXPECT_TRUE(SamePicture(
        window.Read(),
        ExpectedAfterCopy(beforePartial, kWidth, kHeight, frame, palette, partial, false), kWidth));
}

}  // namespace
}  // namespace hwtest
