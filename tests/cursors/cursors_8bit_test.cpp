// Cursors on an 8-bit palette screen: the arrow's masks are made when the
// cursor state is, and serve every arrow after.
#include "host_path.h"

namespace kdx::test {
namespace {

// The screen mode must be set before the first window of the process.
const int kScreenSet = kdx_host_set_screen(1024, 768, 8);

constexpr int kWhite = 1;
constexpr int kGreen = 3;

using Cursor8BitTest = DirectServer;

TEST_F(Cursor8BitTest, ArrowsDrawnAgainAndAgainKeepTheirShape) {
    ASSERT_EQ(kScreenSet, 0);
    Bind();
    Send(stream::kCodeBar, stream::kBarLength, {0, 0, kClientWidth, kClientHeight, kWhite});
    const Picture background = Window();
    for (int x : {10, 60, 110}) {
        Send(stream::kCodeArrowcur, stream::kArrowcurMinLength, {x, 100, kGreen});
        const Picture window = Window();
        const int top = Row(100);
        EXPECT_EQ(window.At(x, top), 0x000000u) << x;
        EXPECT_EQ(window.At(x + 3, top + 10), PaletteRgb(kGreen)) << x;
        EXPECT_EQ(window.At(x + 20, top + 5), PaletteRgb(kWhite)) << x;
    }
    Send(stream::kCodeRmarrowcur, stream::kRmarrowcurLength, {});
    EXPECT_EQ(Mismatch(Window(), background), "");
}

}  // namespace
}  // namespace kdx::test
