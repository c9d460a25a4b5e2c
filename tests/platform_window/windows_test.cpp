// Windows: handles, sizes, visibility, class values, cursors and painting.
#include "window_fixture.h"

namespace kdx::test {
namespace {

// Checks the window calls against windows made through the host interface: their handles, sizes,
// visibility, class values, cursors and painting. PaintingProc writes the paint rectangles and
// size messages it receives into the global g_paints, since a window procedure has no other link
// to the running test. WindowsTest sets an 800x600 screen of 32 bits and empties that log before
// each test. Tests then cause a paint or a resize and read the log, clearing it again where the
// first paint of a new window would get in the way.
struct PaintLog {
    std::vector<RECT> painted;
    std::vector<LPARAM> sizes;
};
PaintLog g_paints;

LRESULT PaintingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_PAINT) {
        PAINTSTRUCT ps{};
        EXPECT_NE(BeginPaint(window, &ps), 0u);
        // BeginPaint fills rcPaint and validates the window, so without this pair the same
        // WM_PAINT would keep coming back.
        g_paints.painted.push_back(ps.rcPaint);
        EndPaint(window, &ps);
        return 0;
    }
    if (message == WM_SIZE) {
        g_paints.sizes.push_back(lParam);
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

class WindowsTest : public WindowTest {
  protected:
    void SetUp() override {
        // This works only while no window exists, so it relies on the previous test having
        // destroyed its own.
        UseScreen(800, 600, 32);
        g_paints = PaintLog{};
    }
};

TEST_F(WindowsTest, DesktopCoversTheScreen) {
    const HWND desktop = GetDesktopWindow();
    ASSERT_NE(desktop, 0u);
    EXPECT_LE(desktop, 0xFFFFu);
    EXPECT_TRUE(IsWindow(desktop));
    RECT r{};
    ASSERT_TRUE(GetClientRect(desktop, &r));
    EXPECT_EQ(r.right, 800);
    EXPECT_EQ(r.bottom, 600);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0);
}

TEST_F(WindowsTest, NewWindowIsShownForegroundAndSized) {
    const uint16_t w = MakeWindow(320, 200);
    EXPECT_TRUE(IsWindow(w));
    EXPECT_TRUE(IsWindowVisible(w));
    EXPECT_EQ(GetForegroundWindow(), w);
    RECT r{};
    ASSERT_TRUE(GetClientRect(w, &r));
    EXPECT_EQ(r.right, 320);
    EXPECT_EQ(r.bottom, 200);
    EXPECT_NE(w, GetDesktopWindow());
}

TEST_F(WindowsTest, RefusedSizes) {
    // Each pair spoils one side only, so width and height are proved to be checked separately. A
    // refused window is handle 0.
    for (const auto& [width, height] :
         std::vector<std::pair<int, int>>{{-1, 10}, {10, -1}, {16385, 10}, {10, 16385}}) {
        EXPECT_EQ(kdx_host_create_window(width, height, 0), 0) << width << "x" << height;
    }
}

TEST_F(WindowsTest, ScreenModeIsRefusedWhileWindowsExist) {
    MakeWindow(10, 10);
    // The mode itself is acceptable, so the 2 comes from the open window; a bad mode gives 1, as
    // the next test shows.
    EXPECT_EQ(kdx_host_set_screen(640, 480, 8), 2);
    int width = 0, height = 0, bits = 0;
    ASSERT_EQ(kdx_host_get_screen(&width, &height, &bits), 0);
    EXPECT_EQ(width, 800);
    EXPECT_EQ(bits, 32);
}

TEST_F(WindowsTest, BadScreenModesAreRefused) {
    for (const auto& [width, height, bits] : std::vector<std::tuple<int, int, int>>{
             {0, 480, 8}, {640, 0, 8}, {640, 480, 15}, {640, 480, 4}, {9000, 480, 32}}) {
        EXPECT_EQ(kdx_host_set_screen(width, height, bits), 1) << width << " " << bits;
    }
}

TEST_F(WindowsTest, DestroyedWindowRefusesEverything) {
    // Created directly because the test destroys it itself; MakeWindow would have TearDown destroy
    // the same handle again.
    const uint16_t w = kdx_host_create_window(50, 50, CS_OWNDC);
    ASSERT_NE(w, 0);
    const HDC dc = GetDC(w);
    ASSERT_NE(dc, 0u);
    kdx_host_destroy_window(w);
    RECT r{};
    EXPECT_FALSE(IsWindow(w));
    EXPECT_FALSE(GetClientRect(w, &r));
    EXPECT_EQ(GetDC(w), 0u);
    // The DC was never released, so the 0 shows that destroying the window ended it.
    EXPECT_EQ(SetROP2(dc, R2_XORPEN), 0) << "the window's DC goes with it";
    EXPECT_FALSE(PostMessageA(w, WM_USER, 0, 0));
    uint32_t pixel = 0;
    EXPECT_EQ(kdx_host_read_window(w, &pixel, 1), 0u);
    EXPECT_FALSE(DestroyWindow(GetDesktopWindow()));
}

TEST_F(WindowsTest, ResizeKeepsOverlapAndSendsSize) {
    const uint16_t w = MakeWindow(4, 3);
    kdx_host_set_window_proc(w, &PaintingProc);
    const HDC dc = GetDC(w);
    SetPixel(dc, 1, 1, RGB(255, 0, 0));
    SetPixel(dc, 3, 2, RGB(0, 255, 0));
    ReleaseDC(w, dc);
    // Going from 4x3 to 2x5 leaves an overlap of 2x3: the red pixel at (1,1) is inside it, the
    // green one at (3,2) is cut off.
    ASSERT_EQ(kdx_host_resize_window(w, 2, 5), 0);
    ASSERT_EQ(g_paints.sizes.size(), 1u);
    // The width is in the low word and the height in the high one, here 0x00050002. No message is
    // pumped in between, so the size arrives during the resize call itself.
    EXPECT_EQ(g_paints.sizes[0], MakeLParam(2, 5));
    const auto px = Read(w);
    ASSERT_EQ(px.size(), 10u);
    // Rows are now 2 pixels wide, so (1,1) is index 3. Index 9 below is (1,4), a row the old
    // height of 3 did not have.
    EXPECT_EQ(px[1 * 2 + 1], HostRgb(255, 0, 0));
    EXPECT_EQ(px[4 * 2 + 1], 0u) << "new area is black";
    EXPECT_NE(kdx_host_resize_window(w, -1, 5), 0);
    EXPECT_NE(kdx_host_resize_window(GetDesktopWindow(), 5, 5), 0);
}

TEST_F(WindowsTest, SetWindowPosSizesShowsAndHides) {
    const uint16_t w = MakeWindow(10, 10);
    ASSERT_TRUE(SetWindowPos(w, 0, 5, 5, 30, 20, SWP_NOZORDER | SWP_HIDEWINDOW));
    EXPECT_FALSE(IsWindowVisible(w));
    RECT r{};
    GetClientRect(w, &r);
    EXPECT_EQ(r.right, 30);
    EXPECT_EQ(r.bottom, 20);
    // The zero width and height must be ignored here, or the window would shrink to nothing.
    ASSERT_TRUE(
        SetWindowPos(w, 0, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_SHOWWINDOW | SWP_NOCOPYBITS));
    EXPECT_TRUE(IsWindowVisible(w));
    GetClientRect(w, &r);
    EXPECT_EQ(r.right, 30) << "SWP_NOSIZE keeps the size";
    EXPECT_FALSE(SetWindowPos(0x7777, 0, 0, 0, 0, 0, SWP_NOSIZE));
}

TEST_F(WindowsTest, ShowWindowAnswersThePreviousVisibility) {
    const uint16_t w = MakeWindow(10, 10);
    EXPECT_TRUE(ShowWindow(w, SW_HIDE));
    EXPECT_FALSE(IsWindowVisible(w));
    // False means the window was hidden before, not that the call failed; an unknown handle gives
    // the same answer.
    EXPECT_FALSE(ShowWindow(w, SW_SHOW));
    EXPECT_TRUE(IsWindowVisible(w));
    EXPECT_FALSE(ShowWindow(0x7777, SW_SHOW));
}

TEST_F(WindowsTest, ClassValuesAnswerThePreviousOne) {
    const uint16_t w = MakeWindow(10, 10, CS_OWNDC);
    const HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW());
    ASSERT_NE(arrow, 0u);
    EXPECT_EQ(GetClassLongA(w, GCL_HCURSOR), arrow);
    // The setter answers the value it replaces, so the 0 just stored only shows in the next query.
    EXPECT_EQ(SetClassLongA(w, GCL_HCURSOR, 0), arrow);
    EXPECT_EQ(GetClassLongA(w, GCL_HCURSOR), 0u);
    EXPECT_EQ(GetClassLongA(w, GCL_STYLE), CS_OWNDC);
    EXPECT_EQ(GetClassLongA(w, -999), 0u);
    EXPECT_EQ(GetClassLongA(0x7777, GCL_STYLE), 0u);
}

TEST_F(WindowsTest, CursorsAreRecorded) {
    const HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW());
    const HCURSOR cross = LoadCursorA(nullptr, IDC_CROSS());
    ASSERT_NE(arrow, 0u);
    ASSERT_NE(cross, 0u);
    EXPECT_NE(arrow, cross);
    EXPECT_EQ(LoadCursorA(nullptr, MAKEINTRESOURCEA(12345)), 0u);
    EXPECT_EQ(LoadCursorA(nullptr, "NAMED"), 0u);
    SetCursor(arrow);
    EXPECT_EQ(SetCursor(cross), arrow);
    EXPECT_EQ(GetCursor(), cross);
    EXPECT_EQ(kdx_host_get_cursor(), cross);
    SetCursor(0);
    EXPECT_EQ(kdx_host_get_cursor(), 0u);
}

TEST_F(WindowsTest, WindowProcedureReplacementAnswersThePrevious) {
    const uint16_t w = MakeWindow(10, 10);
    // A window that was given no procedure of its own reports the default one.
    const auto def = reinterpret_cast<LONG_PTR>(&DefWindowProcA);
    EXPECT_EQ(GetWindowLongPtrA(w, GWLP_WNDPROC), def);
    EXPECT_EQ(SetWindowLongPtrA(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&PaintingProc)), def);
    EXPECT_EQ(GetWindowLongPtrA(w, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(&PaintingProc));
}

TEST_F(WindowsTest, PaintComesForTheUnionOfInvalidRectangles) {
    const uint16_t w = MakeWindow(100, 80);
    kdx_host_set_window_proc(w, &PaintingProc);
    // A new window starts out wholly invalid. That paint has to be handled and its log entry
    // dropped, or the union below would be the full client area.
    kdx_host_pump_messages();  // the first paint of a new window
    g_paints = PaintLog{};
    const RECT a{10, 10, 20, 20};
    const RECT b{50, 5, 200, 15};  // reaches past the client area
    InvalidateRect(w, &a, FALSE);
    InvalidateRect(w, &b, FALSE);
    MSG msg{};
    // Even PM_REMOVE leaves a paint pending, because it follows from the invalid area and is not
    // taken off like a posted message.
    ASSERT_TRUE(PeekMessageA(&msg, w, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_PAINT);
    ASSERT_TRUE(PeekMessageA(&msg, w, 0, 0, PM_NOREMOVE)) << "a paint stays until validated";
    DispatchMessageA(&msg);
    ASSERT_EQ(g_paints.painted.size(), 1u);
    // The union of both rectangles is (10,5)-(200,20), and the client width of 100 cuts its right
    // edge.
    const RECT& p = g_paints.painted[0];
    EXPECT_EQ(p.left, 10);
    EXPECT_EQ(p.top, 5);
    EXPECT_EQ(p.right, 100);
    EXPECT_EQ(p.bottom, 20);
    EXPECT_FALSE(PeekMessageA(&msg, w, 0, 0, PM_NOREMOVE));
}

TEST_F(WindowsTest, UpdateWindowPaintsAtOnceAndHiddenWindowsWait) {
    const uint16_t w = MakeWindow(30, 30);
    kdx_host_set_window_proc(w, &PaintingProc);
    // No message loop runs here: the call reaches the procedure directly, and the second one finds
    // nothing invalid.
    ASSERT_TRUE(UpdateWindow(w));
    EXPECT_EQ(g_paints.painted.size(), 1u);
    ASSERT_TRUE(UpdateWindow(w));
    EXPECT_EQ(g_paints.painted.size(), 1u) << "nothing left to paint";
    ShowWindow(w, SW_HIDE);
    InvalidateRect(w, nullptr, TRUE);
    MSG msg{};
    // The filter admits WM_PAINT alone, so other messages waiting for the window cannot affect the
    // answer.
    EXPECT_FALSE(PeekMessageA(&msg, w, WM_PAINT, WM_PAINT, PM_NOREMOVE));
    ShowWindow(w, SW_SHOW);
    EXPECT_TRUE(PeekMessageA(&msg, w, WM_PAINT, WM_PAINT, PM_NOREMOVE));
}

TEST_F(WindowsTest, RedrawWindowInvalidatesValidatesAndUpdates) {
    const uint16_t w = MakeWindow(30, 30);
    kdx_host_set_window_proc(w, &PaintingProc);
    // Clears the invalid area left from creation; otherwise the paint below would report a right
    // edge of 30 instead of 3.
    ASSERT_TRUE(RedrawWindow(w, nullptr, 0, RDW_VALIDATE));
    MSG msg{};
    EXPECT_FALSE(PeekMessageA(&msg, w, WM_PAINT, WM_PAINT, PM_NOREMOVE));
    const RECT r{1, 2, 3, 4};
    ASSERT_TRUE(RedrawWindow(w, &r, 0, RDW_INVALIDATE | RDW_UPDATENOW));
    ASSERT_EQ(g_paints.painted.size(), 1u);
    EXPECT_EQ(g_paints.painted[0].right, 3);
    EXPECT_FALSE(RedrawWindow(w, nullptr, 5, RDW_INVALIDATE)) << "no region objects exist";
}

TEST_F(WindowsTest, BeginPaintClipsToThePaintRectangle) {
    const uint16_t w = MakeWindow(20, 20);
    // Without this the whole window would be in the paint rectangle and the pixel at (1,1) would
    // not be clipped.
    RedrawWindow(w, nullptr, 0, RDW_VALIDATE);
    const RECT r{5, 5, 10, 10};
    InvalidateRect(w, &r, FALSE);
    PAINTSTRUCT ps{};
    const HDC dc = BeginPaint(w, &ps);
    ASSERT_NE(dc, 0u);
    EXPECT_EQ(SetPixel(dc, 6, 6, RGB(255, 255, 255)), RGB(255, 255, 255));
    // A clipped pixel answers CLR_INVALID and stays as it was, which the read of index 21 below
    // confirms.
    EXPECT_EQ(SetPixel(dc, 1, 1, RGB(255, 255, 255)), CLR_INVALID);
    EXPECT_TRUE(EndPaint(w, &ps));
    EXPECT_EQ(Read(w)[1 * 20 + 1], 0u);
    EXPECT_EQ(BeginPaint(w, nullptr), 0u);
    EXPECT_EQ(BeginPaint(0x7777, &ps), 0u);
}

}  // namespace
}  // namespace kdx::test
