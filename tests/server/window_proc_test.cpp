// ZentarServerWndProc: what each message does while the current instance is
// bound, and that nothing is done while it is not.
#include <algorithm>

#include "server_fixture.h"

namespace kdx::test {
namespace {

using WindowProcTest = ServerTest;

size_t CountOf(uint32_t message) {
    const auto& messages = HostWindow::Messages();
    return static_cast<size_t>(std::count(messages.begin(), messages.end(), message));
}

// The batch after this one starts with the handshake exactly when the palette
// is marked for realisation.
bool HandshakePending(DispatchZentarEventProc dispatch, ServerToken token) {
    // Earlier handshakes must not be counted.
    HostWindow::Messages().clear();
    // An empty batch runs no record, so a handshake can come only from the start of the dispatch.
    dispatch(token, 0, nullptr);
    kdx_host_pump_messages();
    return CountOf(kPaletteHandshakeMessage) == 1;
}

TEST_F(WindowProcTest, WithoutABoundInstanceEveryMessageGoesToTheDefault) {
    // Opened without the code-1 batch, so the instance exists but is not bound.
    Open();
    for (const uint32_t message :
         {win32::WM_QUERYNEWPALETTE, win32::WM_SIZE, kPaletteHandshakeMessage, win32::WM_USER}) {
        EXPECT_EQ(api_.wndProc(window_.handle, message, 0, 0),
                  win32::DefWindowProcA(window_.handle, message, 0, 0))
            << message;
    }
    EXPECT_EQ(spy_.Log(), "");
}

TEST_F(WindowProcTest, CloseKeepsTheWindow) {
    OpenBound();
    EXPECT_EQ(win32::SendMessageA(window_.handle, win32::WM_CLOSE, 0, 0), 0);
    // The default procedure would destroy the window on WM_CLOSE, so its survival shows that the
    // server handled the message.
    EXPECT_TRUE(win32::IsWindow(window_.handle));
}

TEST_F(WindowProcTest, QueryNewPaletteRealisesAndRepaints) {
    const ServerToken token = OpenBound();
    // Marks the realisation first, with a handle other than the window's own; otherwise the last
    // check would pass even if the query cleared nothing.
    win32::SendMessageA(window_.handle, win32::WM_PALETTECHANGED, 0x7FFF, 0);
    kdx_host_pump_messages();
    ClearLogs();
    EXPECT_EQ(win32::SendMessageA(window_.handle, win32::WM_QUERYNEWPALETTE, 0, 0), 1);
    kdx_host_pump_messages();
    EXPECT_EQ(LinesStartingWith(spy_.Log(), "LIB_ShowDrawing").size(), 1u) << spy_.Log();
    EXPECT_FALSE(HandshakePending(api_.dispatch, token));
}

TEST_F(WindowProcTest, PaletteChangedByItsOwnWindowNeedsNothing) {
    const ServerToken token = OpenBound();
    // The wParam names the window that changed the palette, here the receiver itself.
    win32::SendMessageA(window_.handle, win32::WM_PALETTECHANGED, window_.handle, 0);
    EXPECT_FALSE(HandshakePending(api_.dispatch, token));
}

TEST_F(WindowProcTest, PaletteChangedByAnotherWindowMarksTheRealisation) {
    const ServerToken token = OpenBound();
    const uint16_t other = kdx_host_create_window(40, 40, 0);
    win32::SendMessageA(window_.handle, win32::WM_PALETTECHANGED, other, 0);
    EXPECT_TRUE(HandshakePending(api_.dispatch, token));
    kdx_host_destroy_window(other);
}

TEST_F(WindowProcTest, PaintShowsThePaintRectangle) {
    OpenBound();
    // Delivers any paint still pending from set-up, which would otherwise add a line to the exact
    // log comparison below.
    kdx_host_pump_messages();
    ClearLogs();
    const win32::RECT dirty{10, 20, 30, 40};
    win32::InvalidateRect(window_.handle, &dirty, win32::FALSE);
    kdx_host_pump_messages();
    EXPECT_EQ(spy_.Log(), "LIB_ShowDrawing(10,20,30,40)\n");
}

TEST_F(WindowProcTest, PaintWithAnEmptyRectangleStillShowsIt) {
    OpenBound();
    kdx_host_pump_messages();
    ClearLogs();
    // Sent directly with nothing invalidated, so the paint rectangle is all zeros.
    EXPECT_EQ(win32::SendMessageA(window_.handle, win32::WM_PAINT, 0, 0), 0);
    EXPECT_EQ(spy_.Log(), "LIB_ShowDrawing(0,0,0,0)\n");
}

TEST_F(WindowProcTest, SizeAnswersZero) {
    OpenBound();
    EXPECT_EQ(win32::SendMessageA(window_.handle, win32::WM_SIZE, 0, 0), 0);
}

TEST_F(WindowProcTest, HandshakeTakesTheForegroundAndAsksForTheRealisation) {
    OpenBound();
    kdx_host_pump_messages();
    HostWindow::Messages().clear();
    EXPECT_EQ(win32::SendMessageA(window_.handle, kPaletteHandshakeMessage, window_.handle, 0), 0);
    // The request is counted only after the queue has been pumped, so a posted message is
    // included.
    kdx_host_pump_messages();
    EXPECT_EQ(CountOf(win32::WM_QUERYNEWPALETTE), 1u);
}

TEST_F(WindowProcTest, DestroyHidesTheWindowAndQuits) {
    OpenBound();
    kdx_host_pump_messages();
    // Called directly rather than by destroying the window, so the visibility check looks at what
    // the handler did.
    EXPECT_EQ(api_.wndProc(window_.handle, win32::WM_DESTROY, 0, 0), 0);
    EXPECT_FALSE(win32::IsWindowVisible(window_.handle));
    win32::MSG message{};
    // Both filter bounds are WM_QUIT, so other queued messages cannot satisfy the check, and
    // removing it keeps the quit from reaching later tests in the same process.
    EXPECT_TRUE(win32::PeekMessageA(&message, 0, win32::WM_QUIT, win32::WM_QUIT, win32::PM_REMOVE));
}

TEST_F(WindowProcTest, OtherMessagesGoToTheDefault) {
    OpenBound();
    // Nonzero parameters are used so that both calls get the same distinct values.
    EXPECT_EQ(api_.wndProc(window_.handle, win32::WM_USER + 5, 1, 2),
              win32::DefWindowProcA(window_.handle, win32::WM_USER + 5, 1, 2));
}

}  // namespace
}  // namespace kdx::test
