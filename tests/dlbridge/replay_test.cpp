// The replay in slices: its budget, the interrupt keys posted to the window
// through the host API, and the host resuming the replay.
#include "dl_host.h"
#include "kdx/tavow2w.h"
#include "kdx/win32_gdi.h"

namespace kdx::test {
namespace {

constexpr int kRed = 2;
constexpr int kRecords = 150;
constexpr int kDown = 0x28;
constexpr int kHome = 0x24;

class ReplayTest : public DlHost {
  protected:
    // kRecords vertical lines, one record each (every line its own tag).
    void RecordColumns(int budget) {
        Open(budget);
        CreateList();
        Activate(0);
        Call("DL_SET_COLOR", {kRed});
        Entry<decltype(&DL_START)>("DL_START")();
        for (int i = 0; i < kRecords; ++i) {
            CallDword("DL_SET_PICKID", i + 1);
            Polyline({{i, 10}, {i, 40}});
        }
        Entry<decltype(&DL_STOP)>("DL_STOP")();
        CallDword("DL_SET_PICKID", 0);  // finishes (and draws) the last record
        Entry<decltype(&BAR)>("BAR")(0, 0, kClientWidth, kClientHeight, 0);
        Flush();
        DrainQueue();
    }
    // Columns drawn by the replay.
    int DrawnColumns() const {
        int count = 0;
        for (int x = 0; x < kRecords; ++x) {
            count += Frame(x, kFrameHeight - 1 - 20) == kRed ? 1 : 0;
        }
        return count;
    }
    // The host's own message loop: every waiting message handled; the first
    // key pressed among them, or 0.
    static int DrainQueue() {
        int key = 0;
        win32::MSG msg{};
        while (win32::PeekMessageA(&msg, 0, 0, 0, win32::PM_REMOVE)) {
            if (msg.message == win32::WM_KEYDOWN && key == 0) {
                key = static_cast<int>(msg.wParam);
            }
            win32::TranslateMessage(&msg);
            win32::DispatchMessageA(&msg);
        }
        return key;
    }
    static int WaitingKey() { return DrainQueue(); }
};

TEST_F(ReplayTest, KeyStopsTheReplayAfterASliceAndTheHostResumesIt) {
    RecordColumns(50);
    kdx_host_post_key(window_, kDown, 1);
    Replay();
    EXPECT_EQ(DrawnColumns(), 50);
    // The whole window was marked changed: it shows what the frame holds.
    EXPECT_EQ(Mismatch(Window(), FrameAsPicture()), "");
    EXPECT_EQ(WaitingKey(), kDown);
    // The host takes its key and asks for the full picture again.
    Replay();
    EXPECT_EQ(DrawnColumns(), kRecords);
    EXPECT_EQ(Mismatch(Window(), FrameAsPicture()), "");
}

TEST_F(ReplayTest, HomeDoesNotInterrupt) {
    RecordColumns(50);
    kdx_host_post_key(window_, kHome, 1);
    Replay();
    EXPECT_EQ(DrawnColumns(), kRecords);
    EXPECT_EQ(WaitingKey(), 0);  // dispatched by the replay's pump
}

TEST_F(ReplayTest, BudgetBelowFiftyMeansNoLimit) {
    struct Case {
        int budget;
        int drawn;
    };
    for (const Case& c : {Case{49, kRecords}, Case{0, kRecords}, Case{50, 50}, Case{100, 100}}) {
        RecordColumns(c.budget);
        kdx_host_post_key(window_, kDown, 1);
        Replay();
        EXPECT_EQ(DrawnColumns(), c.drawn) << "budget " << c.budget;
        DrainQueue();
    }
}

// Every interrupt key stops the replay; the keys between them do not.
TEST_F(ReplayTest, InterruptKeys) {
    for (int key = 0x20; key <= 0x2E; ++key) {
        RecordColumns(50);
        kdx_host_post_key(window_, key, 1);
        Replay();
        const bool interrupts = key == 0x21 || key == 0x22 || key == 0x23 || key == 0x25 ||
                                key == 0x26 || key == 0x27 || key == 0x28 || key == 0x2E;
        EXPECT_EQ(DrawnColumns(), interrupts ? 50 : kRecords) << "key " << key;
        DrainQueue();
    }
}

}  // namespace
}  // namespace kdx::test
