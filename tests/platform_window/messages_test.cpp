// Messages: queue order and filters, sent and posted messages, quit, input,
// translation, the default procedure, the foreground window, one queue per thread.
#include <thread>

#include "window_fixture.h"

namespace kdx::test {
namespace {

// Posts, sends and injects messages, then checks both what peeking returns and what the window
// procedures were handed. Peeking alone calls no procedure, so the global record grows through
// sends, dispatches and the host's pump. The fixture starts each of its tests with two validated
// windows, a drained queue and an empty record. The tests at the end swap in procedures that count
// paints, to show that pumping comes to an end.
struct Received {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};
// Global because a window procedure is a plain function with no room for test state. A test that
// makes further windows clears it again before it counts.
std::vector<Received> g_received;

LRESULT RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Recorded before it is handled, so a message sent from inside the handling of another comes
    // after it in the list.
    g_received.push_back(Received{window, message, wParam, lParam});
    if (message == WM_USER + 1) {
        // A result that depends on wParam lets a test see that the procedure's own answer came
        // back: 21 gives 42.
        return static_cast<LRESULT>(wParam * 2);
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

class MessagesTest : public WindowTest {
  protected:
    void SetUp() override {
        UseScreen(640, 480, 32);
        a_ = MakeWindow(20, 20);
        b_ = MakeWindow(20, 20);
        kdx_host_set_window_proc(a_, &RecordingProc);
        kdx_host_set_window_proc(b_, &RecordingProc);
        // A new window has a paint pending. Without validation its WM_PAINT would mix with the
        // messages under test.
        RedrawWindow(a_, nullptr, 0, RDW_VALIDATE);
        RedrawWindow(b_, nullptr, 0, RDW_VALIDATE);
        DrainQueue();
        // Last, so that nothing recorded during set-up is left.
        g_received.clear();
    }
    void TearDown() override {
        DrainQueue();
        WindowTest::TearDown();
    }
    // Removes messages without dispatching them and returns their numbers in order. The defaults
    // mean any window and, with both bounds zero, any message.
    std::vector<UINT> Take(HWND filter = 0, UINT low = 0, UINT high = 0) {
        std::vector<UINT> taken;
        MSG msg{};
        // Removing a WM_PAINT does not clear it; it returns until the window is validated.
        // Stopping there keeps the loop finite, and posted messages have come out by then because
        // paints wait behind them.
        while (PeekMessageA(&msg, filter, low, high, PM_REMOVE) && msg.message != WM_PAINT) {
            taken.push_back(msg.message);
        }
        return taken;
    }
    uint16_t a_ = 0;
    uint16_t b_ = 0;
};

TEST_F(MessagesTest, PostedMessagesComeInOrder) {
    PostMessageA(a_, WM_USER + 1, 1, 0);
    PostMessageA(b_, WM_USER + 2, 2, 0);
    PostMessageA(a_, WM_USER + 3, 3, 0);
    // The order is that of posting across both windows, not grouped by window.
    EXPECT_EQ(Take(), (std::vector<UINT>{WM_USER + 1, WM_USER + 2, WM_USER + 3}));
    EXPECT_TRUE(g_received.empty()) << "peeking dispatches nothing";
}

TEST_F(MessagesTest, NoRemoveLeavesTheMessage) {
    PostMessageA(a_, WM_USER, 7, 8);
    MSG msg{};
    ASSERT_TRUE(PeekMessageA(&msg, 0, 0, 0, PM_NOREMOVE));
    // The second look must find the same message. After one removal the queue is empty, so looking
    // did not duplicate it either.
    ASSERT_TRUE(PeekMessageA(&msg, 0, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.hwnd, a_);
    EXPECT_EQ(msg.message, WM_USER);
    EXPECT_EQ(msg.wParam, 7u);
    EXPECT_EQ(msg.lParam, 8);
    ASSERT_TRUE(PeekMessageA(&msg, 0, 0, 0, PM_REMOVE));
    EXPECT_FALSE(PeekMessageA(&msg, 0, 0, 0, PM_REMOVE));
}

TEST_F(MessagesTest, FiltersByWindowAndRange) {
    PostMessageA(a_, WM_USER + 1, 0, 0);
    PostMessageA(b_, WM_USER + 2, 0, 0);
    PostMessageA(a_, WM_USER + 3, 0, 0);
    PostMessageA(0, WM_USER + 4, 0, 0);  // a thread message
    // Each call takes from what the last one left. Window b's message goes first, then the range
    // takes +3 and the thread message +4, leaving only +1.
    EXPECT_EQ(Take(b_), (std::vector<UINT>{WM_USER + 2}));
    EXPECT_EQ(Take(0, WM_USER + 3, WM_USER + 10), (std::vector<UINT>{WM_USER + 3, WM_USER + 4}));
    EXPECT_EQ(Take(HWND_THREAD_MESSAGES), (std::vector<UINT>{}));
    PostMessageA(0, WM_USER + 5, 0, 0);
    // A zero filter accepts everything, while this one accepts only messages without a window. It
    // passes over the older +1, which the last call then finds.
    EXPECT_EQ(Take(HWND_THREAD_MESSAGES), (std::vector<UINT>{WM_USER + 5}));
    EXPECT_EQ(Take(), (std::vector<UINT>{WM_USER + 1}));
}

TEST_F(MessagesTest, SendIsSynchronousAndAnswers) {
    EXPECT_EQ(SendMessageA(a_, WM_USER + 1, 21, 0), 42);
    ASSERT_EQ(g_received.size(), 1u);
    EXPECT_EQ(g_received[0].window, a_);
    // A handle that names no window answers 0 to a send and FALSE to a post.
    EXPECT_EQ(SendMessageA(0x7777, WM_USER + 1, 21, 0), 0);
    EXPECT_FALSE(PostMessageA(0x7777, WM_USER, 0, 0));
}

TEST_F(MessagesTest, DispatchCallsTheWindowProcedure) {
    PostMessageA(b_, WM_USER + 1, 5, 6);
    MSG msg{};
    ASSERT_TRUE(PeekMessageA(&msg, 0, 0, 0, PM_REMOVE));
    // Dispatching hands back the procedure's result, here 5 * 2.
    EXPECT_EQ(DispatchMessageA(&msg), 10);
    ASSERT_EQ(g_received.size(), 1u);
    EXPECT_EQ(g_received[0].window, b_);
    EXPECT_EQ(g_received[0].lParam, 6);
    EXPECT_EQ(DispatchMessageA(nullptr), 0);
    EXPECT_FALSE(PeekMessageA(nullptr, 0, 0, 0, PM_REMOVE));
}

TEST_F(MessagesTest, QuitComesAfterThePostedMessages) {
    PostMessageA(a_, WM_USER, 0, 0);
    PostQuitMessage(3);
    MSG msg{};
    ASSERT_TRUE(PeekMessageA(&msg, 0, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_USER);
    // Quit is reported once the posted message is gone. Looking without removal keeps it for the
    // pump check and for the final peek, which consumes it.
    ASSERT_TRUE(PeekMessageA(&msg, 0, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(kdx_host_pump_messages(), 0) << "the pump leaves the quit request";
    ASSERT_TRUE(PeekMessageA(&msg, 0, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_QUIT);
    // The exit code travels in wParam.
    EXPECT_EQ(msg.wParam, 3u);
    EXPECT_FALSE(PeekMessageA(&msg, 0, 0, 0, PM_REMOVE));
}

TEST_F(MessagesTest, KeysArePostedAndTranslated) {
    ASSERT_EQ(kdx_host_post_key(a_, 'A', 1), 0);
    ASSERT_EQ(kdx_host_post_key(a_, 'A', 1), 0);
    ASSERT_EQ(kdx_host_post_key(a_, 'A', 0), 0);
    ASSERT_EQ(kdx_host_post_key(a_, 0x28, 1), 0);  // Down: no character
    MSG msg{};
    std::vector<MSG> seen;
    while (PeekMessageA(&msg, 0, 0, 0, PM_REMOVE) && msg.message != WM_PAINT) {
        // Translation posts WM_CHAR behind what is already queued. All four key messages were
        // waiting, so both characters come after them: two presses of A give two, the release and
        // the Down key none, six in all.
        TranslateMessage(&msg);
        seen.push_back(msg);
    }
    ASSERT_EQ(seen.size(), 6u);
    EXPECT_EQ(seen[0].message, WM_KEYDOWN);
    EXPECT_EQ(seen[0].wParam, static_cast<WPARAM>('A'));
    EXPECT_EQ(seen[0].lParam, 1);
    EXPECT_EQ(seen[1].message, WM_KEYDOWN);
    EXPECT_EQ(seen[1].lParam, 1 | (LPARAM{1} << 30)) << "auto-repeat marks the key as down";
    EXPECT_EQ(seen[2].message, WM_KEYUP);
    // A release carries bits 31 and 30 and a repeat count of 1.
    EXPECT_EQ(seen[2].lParam, LPARAM{0xC0000001});
    EXPECT_EQ(seen[3].message, WM_KEYDOWN);
    EXPECT_EQ(seen[3].wParam, 0x28u);
    EXPECT_EQ(seen[4].message, WM_CHAR);
    // Lower case, since no Shift key was pressed.
    EXPECT_EQ(seen[4].wParam, static_cast<WPARAM>('a'));
    EXPECT_EQ(seen[5].message, WM_CHAR);
    // An unknown window and key codes 0 and 300 are reported by a nonzero result.
    EXPECT_NE(kdx_host_post_key(0x7777, 'A', 1), 0);
    EXPECT_NE(kdx_host_post_key(a_, 0, 1), 0);
    EXPECT_NE(kdx_host_post_key(a_, 300, 1), 0);
}

TEST_F(MessagesTest, MouseMovesAndButtons) {
    // The last argument is the whole button state, bit 0 left and bit 1 right. Messages come from
    // the difference to the state before, so an unchanged position gives no move.
    ASSERT_EQ(kdx_host_post_mouse(a_, 5, 6, 0), 0);
    ASSERT_EQ(kdx_host_post_mouse(a_, 5, 6, 1), 0);  // left down, no move
    ASSERT_EQ(kdx_host_post_mouse(a_, 7, 6, 3), 0);  // moved, right down
    ASSERT_EQ(kdx_host_post_mouse(a_, 7, 6, 0), 0);  // both up
    MSG msg{};
    std::vector<MSG> seen;
    while (PeekMessageA(&msg, 0, 0, 0, PM_REMOVE) && msg.message != WM_PAINT) {
        seen.push_back(msg);
    }
    // A move comes before the button change of the same call but already carries the new state:
    // the third call's move has both buttons set. The last call releases left before right, each
    // with wParam 0.
    const std::vector<std::pair<UINT, WPARAM>> expected = {
        {WM_MOUSEMOVE, 0},
        {WM_LBUTTONDOWN, MK_LBUTTON},
        {WM_MOUSEMOVE, MK_LBUTTON | MK_RBUTTON},
        {WM_RBUTTONDOWN, MK_LBUTTON | MK_RBUTTON},
        {WM_LBUTTONUP, 0},
        {WM_RBUTTONUP, 0},
    };
    ASSERT_EQ(seen.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(seen[i].message, expected[i].first) << i;
        EXPECT_EQ(seen[i].wParam, expected[i].second) << i;
    }
    EXPECT_EQ(seen[2].lParam, MakeLParam(7, 6));
    EXPECT_NE(kdx_host_post_mouse(0x7777, 1, 1, 0), 0);
}

TEST_F(MessagesTest, TakingAMouseMessageSetsTheClassCursor) {
    const HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW());
    const HCURSOR cross = LoadCursorA(nullptr, IDC_CROSS());
    // Starts from another cursor so that the change to the arrow can be seen. Taking the message
    // is enough; nothing is dispatched.
    SetCursor(cross);
    kdx_host_post_mouse(a_, 1, 1, 0);
    Take();
    EXPECT_EQ(GetCursor(), arrow);
    // With no class cursor the window leaves the cursor alone.
    SetClassLongA(a_, GCL_HCURSOR, 0);
    SetCursor(cross);
    // A new position, because repeating the old one would post no move.
    kdx_host_post_mouse(a_, 2, 2, 0);
    Take();
    EXPECT_EQ(GetCursor(), cross);
}

TEST_F(MessagesTest, DestroyedWindowsLoseTheirMessages) {
    const uint16_t c = kdx_host_create_window(5, 5, 0);
    PostMessageA(c, WM_USER, 0, 0);
    PostMessageA(a_, WM_USER + 1, 0, 0);
    kdx_host_destroy_window(c);
    // Only the dead window's message is dropped; the one posted after it survives.
    EXPECT_EQ(Take(), (std::vector<UINT>{WM_USER + 1}));
}

TEST_F(MessagesTest, DestroySendsDestroyAndCloseDestroys) {
    const uint16_t c = kdx_host_create_window(5, 5, 0);
    kdx_host_set_window_proc(c, &RecordingProc);
    g_received.clear();
    SendMessageA(c, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(c));
    // The default procedure answers WM_CLOSE by destroying the window, which sends WM_DESTROY from
    // within. The outer message is therefore first in the record.
    ASSERT_EQ(g_received.size(), 2u);
    EXPECT_EQ(g_received[0].message, WM_CLOSE);
    EXPECT_EQ(g_received[1].message, WM_DESTROY);
}

TEST_F(MessagesTest, ForegroundWindow) {
    ASSERT_TRUE(SetForegroundWindow(a_));
    EXPECT_EQ(GetForegroundWindow(), a_);
    EXPECT_FALSE(SetForegroundWindow(0x7777));
    EXPECT_FALSE(SetForegroundWindow(GetDesktopWindow()));
    // Neither refused request may disturb the window already in front.
    EXPECT_EQ(GetForegroundWindow(), a_);
}

TEST_F(MessagesTest, EachThreadHasItsOwnQueue) {
    // A message posted from another thread to this thread's window lands here;
    // that thread's own thread message stays in its queue.
    bool otherSawOwn = false;
    std::thread other([&] {
        PostMessageA(a_, WM_USER + 7, 0, 0);
        PostMessageA(0, WM_USER + 8, 0, 0);
        MSG msg{};
        // The first message this thread sees is +8 although it posted +7 earlier, so +7 went to
        // the queue of the window's owner.
        otherSawOwn = PeekMessageA(&msg, 0, 0, 0, PM_REMOVE) && msg.message == WM_USER + 8;
    });
    // Joining first makes the flag ready to read and guarantees that +7 has been posted before it
    // is looked for.
    other.join();
    EXPECT_TRUE(otherSawOwn);
    EXPECT_EQ(Take(), (std::vector<UINT>{WM_USER + 7}));
}

TEST_F(MessagesTest, PumpDispatchesPostedMessagesAndPaints) {
    PostMessageA(a_, WM_USER + 1, 1, 0);
    InvalidateRect(b_, nullptr, FALSE);
    // The count is one posted message and one paint; window a was validated in set-up and adds
    // none. The default procedure validates b, so the next pump finds nothing.
    EXPECT_EQ(kdx_host_pump_messages(), 2);
    ASSERT_EQ(g_received.size(), 2u);
    EXPECT_EQ(g_received[0].message, WM_USER + 1);
    EXPECT_EQ(g_received[1].message, WM_PAINT);
    EXPECT_EQ(kdx_host_pump_messages(), 0);
}

}  // namespace
}  // namespace kdx::test

namespace kdx::test {
namespace {

// Shared by both procedures below and reset before each pump, since the second one also uses the
// count to recognise its first call.
int g_paintCalls = 0;

LRESULT LazyPaintProc(HWND, UINT message, WPARAM, LPARAM) {
    if (message == WM_PAINT) {
        ++g_paintCalls;  // paints without BeginPaint
    }
    return 0;
}

LRESULT ReinvalidatingPaintProc(HWND window, UINT message, WPARAM, LPARAM) {
    if (message == WM_PAINT) {
        if (++g_paintCalls == 1) {
            InvalidateRect(window, nullptr, FALSE);  // asks for one more paint
        }
    }
    return 0;
}

TEST_F(WindowTest, PaintingEndsEvenWithoutValidation) {
    UseScreen(64, 64, 32);
    const uint16_t lazy = MakeWindow(8, 8);
    kdx_host_set_window_proc(lazy, &LazyPaintProc);
    g_paintCalls = 0;
    // New windows start with a paint pending, so no InvalidateRect is needed. The procedure never
    // validates, yet the pump must deliver one paint and return.
    EXPECT_EQ(kdx_host_pump_messages(), 1);
    EXPECT_EQ(g_paintCalls, 1);
    const uint16_t again = MakeWindow(8, 8);
    kdx_host_set_window_proc(again, &ReinvalidatingPaintProc);
    g_paintCalls = 0;
    // The invalidation made during the first paint earns a second. Had the lazy window been
    // painted again too, both counts would be higher.
    EXPECT_EQ(kdx_host_pump_messages(), 2);
    EXPECT_EQ(g_paintCalls, 2);
}

}  // namespace
}  // namespace kdx::test
