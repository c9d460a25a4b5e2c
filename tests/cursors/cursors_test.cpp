// Cursors are drawn onto the window only and removed by copying the frame
// buffer back; exclusive-or lines undo themselves.
#include "host_path.h"
#include "kdx/win32_gdi.h"

namespace kdx::test {
namespace {

// Indexes into the test palette. The commands and the frame buffer carry the index, while the
// window shows the colour PaletteRgb gives for it.
constexpr int kWhite = 1;
constexpr int kRed = 2;
constexpr int kGreen = 3;
constexpr int kBlue = 4;

// The pixels where two pictures differ.
int Differences(const Picture& a, const Picture& b) {
    int count = 0;
    // Stops at the end of the shorter picture, so surplus pixels of the longer one are not
    // counted.
    for (size_t i = 0; i < a.rgb.size() && i < b.rgb.size(); ++i) {
        count += a.rgb[i] != b.rgb[i];
    }
    return count;
}

using CursorHostTest = HostPath;

// No remove command is sent between the two cursors: drawing the line has to take the box away by
// itself. The white bar is what must reappear where the box was.
TEST_F(CursorHostTest, BoxCursorIsRemovedBeforeTheLineCursorIsDrawn) {
    Entry<decltype(&BAR)>("BAR")(0, 0, 159, 119, kWhite);
    Flush();  // a changed area copied at the end of the cursor's batch would cover it
    Entry<decltype(&BOXCUR)>("BOXCUR")(20, 30, 60, 80, kRed);
    Flush();
    // The box's corners in frame-buffer rows: y1' = H - 80 at the top.
    Picture window = Window();
    // Entry 0 is black, so the exclusive or changes nothing: 0xFF0000 ^ 0 = 0xFF0000. Row(80) is
    // 121 - 80 = 41, and the same row number serves the window and the frame buffer, both counted
    // from the top.
    EXPECT_EQ(window.At(20, Row(80)), PaletteRgb(kRed) ^ PaletteRgb(0));
    EXPECT_EQ(window.At(60, Row(50)), PaletteRgb(kRed));
    EXPECT_EQ(window.At(40, Row(30)), PaletteRgb(kRed));
    // The middle of the box keeps the background, since the cursor is an outline and not a filled
    // area.
    EXPECT_EQ(window.At(40, Row(50)), PaletteRgb(kWhite));
    EXPECT_EQ(Frame(20, Row(80)), kWhite) << "cursors never reach the frame buffer";

    Entry<decltype(&LNCUR)>("LNCUR")(100, 10, 140, 110, kGreen);
    Flush();
    window = Window();
    EXPECT_EQ(window.At(20, Row(80)), PaletteRgb(kWhite));
    EXPECT_EQ(window.At(60, Row(50)), PaletteRgb(kWhite));
    EXPECT_EQ(window.At(100, Row(10)), PaletteRgb(kGreen));
    // (120, 60) is the midpoint of the line from (100, 10) to (140, 110), so this checks its
    // course and not just its start.
    EXPECT_EQ(window.At(120, Row(60)), PaletteRgb(kGreen));
    // Only the line differs from the frame buffer now.
    const Picture frame = FrameAsPicture();
    for (int y = 0; y < kClientHeight; ++y) {
        for (int x = 0; x < kClientWidth; ++x) {
            // Columns 100 to 140 hold the line and are left out. Elsewhere a leftover pixel of the
            // box would differ from the frame buffer, and the assertion stops at the first one
            // instead of reporting thousands.
            if (x < 100 || x > 140) {
                ASSERT_EQ(window.At(x, y), frame.At(x, y)) << x << ", " << y;
            }
        }
    }
}

TEST_F(CursorHostTest, LineRemoveCommandRemovesABox) {
    Entry<decltype(&BAR)>("BAR")(10, 10, 90, 90, kBlue);
    Flush();
    Entry<decltype(&BOXCUR)>("BOXCUR")(5, 5, 100, 100, kRed);
    Flush();
    // The outline from 5 to 100 lies wholly outside the blue bar and has about 4 * 95 = 380
    // pixels, so 300 proves it is drawn while leaving some slack. Without this check the test
    // would pass even if no box had appeared.
    EXPECT_GT(Differences(Window(), FrameAsPicture()), 300);
    Entry<decltype(&RMLNCUR)>("RMLNCUR")();
    Flush();
    EXPECT_EQ(Mismatch(Window(), FrameAsPicture()), "");
}

// The adapter sends these two remove codes (the crosshair and the arrow are
// not the host's); each removes whatever cursor is shown.
TEST_F(CursorHostTest, EveryRemoveCommandRemovesTheLine) {
    for (const char* remove : {"RMBOXCUR", "RMLNCUR"}) {
        // Drawn right to left and upwards: the copy still covers it.
        Entry<decltype(&LNCUR)>("LNCUR")(150, 5, 3, 100, kGreen);
        Flush();
        // The line spans 147 columns, more than its 95 rows, so about 148 pixels change. The
        // second pass relies on the first having left the window equal to the frame buffer.
        EXPECT_GT(Differences(Window(), FrameAsPicture()), 100) << remove;
        // Just the name varies; the function type is taken from RMLNCUR for both entries, so a
        // name added to the list must have the same signature.
        Entry<decltype(&RMLNCUR)>(remove)();
        Flush();
        EXPECT_EQ(Mismatch(Window(), FrameAsPicture()), "") << remove;
    }
}

// Applying one colour twice cancels out, as p ^ c ^ c = p for any pixel p. The mode is set once
// and has to hold for both lines, which must have the same end points and colour.
TEST_F(CursorHostTest, SecondExclusiveOrLineLeavesTheWindowAsItWas) {
    Entry<decltype(&BAR)>("BAR")(30, 30, 120, 100, kBlue);
    Flush();
    // Taken after the flush, or the bar itself would count as a difference.
    const Picture before = Window();
    Entry<decltype(&SDRWMODE)>("SDRWMODE")(1);
    Entry<decltype(&LN)>("LN")(0, 5, 150, 110, kRed);
    Flush();
    const Picture between = Window();
    EXPECT_GT(Differences(before, between), 100);
    // This end lies outside the bar on black, where the exclusive or gives plain red; over the
    // blue bar the result would be another colour.
    EXPECT_EQ(between.At(0, Row(5)), PaletteRgb(kRed));
    Entry<decltype(&LN)>("LN")(0, 5, 150, 110, kRed);
    Flush();
    EXPECT_EQ(Mismatch(Window(), before), "");
}

// ---- Straight through the server ------------------------------------------------------

class CursorServerTest : public DirectServer {
  protected:
    // The crosshair's remove code is used for the box and the arrow as well, and is also sent when
    // no cursor is shown.
    void Remove() { Send(stream::kCodeRmchcur, stream::kRmchcurLength, {}); }
    void WhiteBackground() {
        Send(stream::kCodeBar, stream::kBarLength, {0, 0, kClientWidth, kClientHeight, kWhite});
    }
    // Reads colours through the palette so that the result can be compared with Window; the frame
    // buffer's extra last row and column are left out.
    Picture FramePicture() const {
        Picture picture{kClientWidth, kClientHeight, {}};
        for (int y = 0; y < kClientHeight; ++y) {
            for (int x = 0; x < kClientWidth; ++x) {
                picture.rgb.push_back(PaletteRgb(Frame(x, y)));
            }
        }
        return picture;
    }
};

// left = 5 - 40 / 2 = -15, raised to 0; right = -15 + 40 = 25.
TEST_F(CursorServerTest, CrosshairArmIsCutAtTheLeftEdge) {
    Bind();
    WhiteBackground();
    Send(stream::kCodeChcur, stream::kChcurMinLength, {5, 60, 40, 30, kRed});
    const Picture window = Window();
    const int row = Row(60);
    // Checks columns 0 to 24. The end column 25 is left unasserted, and 26 must be background
    // again.
    for (int x = 0; x < 25; ++x) {
        EXPECT_EQ(window.At(x, row), PaletteRgb(kRed) ^ PaletteRgb(0)) << x;
    }
    EXPECT_EQ(window.At(26, row), PaletteRgb(kWhite));
    // The vertical arm: rows y - 15 to y + 15 of column 5.
    EXPECT_EQ(window.At(5, row - 15), PaletteRgb(kRed));
    // Row(60) is 61, so the arm is checked at rows 46 and 75. Its lower end, row 76, is left open,
    // while row 45 just above it must be white.
    EXPECT_EQ(window.At(5, row + 14), PaletteRgb(kRed));
    EXPECT_EQ(window.At(5, row - 16), PaletteRgb(kWhite));
    EXPECT_EQ(window.At(6, row - 10), PaletteRgb(kWhite));
    Remove();
    EXPECT_EQ(Mismatch(Window(), FramePicture()), "");
}

TEST_F(CursorServerTest, ArrowHasABlackOutlineAndAnInteriorInItsColour) {
    Bind();
    WhiteBackground();
    constexpr int kX = 30;
    constexpr int kY = 100;
    Send(stream::kCodeArrowcur, stream::kArrowcurMinLength, {kX, kY, kGreen});
    const Picture window = Window();
    const int top = Row(kY);
    EXPECT_EQ(window.At(kX, top), 0x000000u) << "the tip's outline";
    EXPECT_EQ(window.At(kX + 3, top + 10), PaletteRgb(kGreen));
    EXPECT_EQ(window.At(kX + 20, top + 5), PaletteRgb(kWhite));
    // The last corner of the 22 by 40 area that is counted below. It has to stay white, as the
    // arrow must not paint its whole rectangle.
    EXPECT_EQ(window.At(kX + 21, top + 39), PaletteRgb(kWhite));
    EXPECT_EQ(window.At(kX - 1, top + 10), PaletteRgb(kWhite));
    int outline = 0;
    int interior = 0;
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 22; ++x) {
            outline += window.At(kX + x, top + y) == 0x000000u;
            interior += window.At(kX + x, top + y) == PaletteRgb(kGreen);
        }
    }
    // Lower bounds, not exact counts: they show that outline and interior both have substance
    // without fixing the shape pixel by pixel. The white background counts towards neither.
    EXPECT_GT(outline, 60);
    EXPECT_GT(interior, 150);
    Remove();
    EXPECT_EQ(Mismatch(Window(), FramePicture()), "");
}

TEST_F(CursorServerTest, ANewCursorReplacesTheShownOne) {
    Bind();
    Send(stream::kCodeArrowcur, stream::kArrowcurMinLength, {10, 110, kRed});
    Send(stream::kCodeChcur, stream::kChcurMinLength, {100, 60, 20, 20, kBlue});
    const Picture window = Window();
    // Three columns right of the tip and ten rows down is inside the arrow, so a leftover arrow
    // would be red here. The crosshair spans columns 90 to 110 and cannot hide it.
    EXPECT_EQ(window.At(13, Row(110) + 10), PaletteRgb(0)) << "the arrow is gone";
    EXPECT_EQ(window.At(100, Row(60)), PaletteRgb(kBlue));
}

TEST_F(CursorServerTest, NothingHappensAfterTheRelease) {
    Bind();
    Send(stream::kCodeBoxcur, stream::kBoxcurLength, {10, 10, 50, 50, kRed});
    Send(stream::kCodeGclose, stream::kGcloseLength, {});
    // Taken after the close, so the test makes no claim about what closing does to the box on
    // show. Clearing the log next ties any later message to the two records that follow.
    const Picture released = Window();
    kdx_host_clear_logs();
    Remove();
    Send(stream::kCodeBoxcur, stream::kBoxcurLength, {60, 60, 90, 90, kRed});
    EXPECT_EQ(Mismatch(Window(), released), "");
    char log[256] = {};
    EXPECT_EQ(kdx_host_debug_log(log, sizeof log), 0u) << log;
}

// An exclusive-or line after the release has no cursor state to draw with.
TEST_F(CursorServerTest, ExclusiveOrLineWithoutCursorStateIsReported) {
    Bind();
    Send(stream::kCodeGclose, stream::kGcloseLength, {});
    kdx_host_clear_logs();
    Send(stream::kCodeSdrwmode, stream::kSdrwmodeLength, {stream::kDrawModeXor});
    Send(stream::kCodeLn, stream::kLnLength, {10, 10, 50, 50, kRed});
    char log[512] = {};
    kdx_host_debug_log(log, sizeof log);
    EXPECT_NE(std::string(log).find(
                  "tavo(release): ZT_CURS / ZT_XorLine break, cursor modul not initialized!\r\n"),
              std::string::npos)
        << log;
}

// The pen stays selected in the window's device context between cursors; the
// platform never hands out a deleted handle at once, so a rebuilt pen shows as
// a new handle.
TEST_F(CursorServerTest, PenIsBuiltAgainOnlyWhenItsColourOrModeChange) {
    Bind();
    using GetHandle = intptr_t (*)(intptr_t, int32_t);
    const auto getHandle = reinterpret_cast<GetHandle>(kdx_host_get_proc(hw_, "HW_GetHandle"));
    ASSERT_NE(getHandle, nullptr);
    const auto dc = static_cast<win32::HDC>(getHandle(window_, HW_HANDLE_BY_WINDOW + HW_HANDLE_DC));
    // SelectObject returns the object it displaces, so a stock pen is swapped in to learn the
    // current handle. The second call puts the pen back; otherwise the device context would keep
    // the black one.
    const auto selectedPen = [dc] {
        const win32::HGDIOBJ pen = win32::SelectObject(dc, win32::GetStockObject(win32::BLACK_PEN));
        win32::SelectObject(dc, pen);
        return pen;
    };
    Send(stream::kCodeBoxcur, stream::kBoxcurLength, {10, 10, 50, 50, kRed});
    const win32::HGDIOBJ red = selectedPen();
    Send(stream::kCodeChcur, stream::kChcurMinLength, {80, 60, 20, 20, kRed});
    EXPECT_EQ(selectedPen(), red) << "same colour, same exclusive-or mode";
    Send(stream::kCodeBoxcur, stream::kBoxcurLength, {10, 10, 50, 50, kBlue});
    const win32::HGDIOBJ blue = selectedPen();
    EXPECT_NE(blue, red) << "a new colour";
    // The colour is still blue, so a new handle here can be put down to the change from
    // exclusive-or to plain drawing.
    Send(stream::kCodeArrowcur, stream::kArrowcurMinLength, {30, 100, kBlue});
    const win32::HGDIOBJ plainBlue = selectedPen();
    EXPECT_NE(plainBlue, blue) << "the arrow's plain mode";
    Send(stream::kCodeArrowcur, stream::kArrowcurMinLength, {40, 90, kBlue});
    EXPECT_EQ(selectedPen(), plainBlue);
    Remove();
}

// The instance is open but GINIT has not been sent. Bind must still succeed afterwards, and its
// final copy must leave no trace of the early box.
TEST_F(CursorServerTest, CursorsBeforeTheBindingDoNothing) {
    Send(stream::kCodeBoxcur, stream::kBoxcurLength, {10, 10, 50, 50, kRed});
    Remove();
    Bind();
    EXPECT_EQ(Mismatch(Window(), FramePicture()), "");
}

}  // namespace
}  // namespace kdx::test
