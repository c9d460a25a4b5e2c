// The display-list codes through the whole host path.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "dl_host.h"
#include "kdx/tavow2w.h"
#include "scratch.h"

namespace kdx::test {
namespace {

constexpr int kRed = 2;
constexpr int kGreen = 3;
constexpr int kBlue = 4;

using DlBridgeTest = DlHost;
using kdx::tavow2w::kBlockWord4;
using kdx::tavow2w::kBlockWord6;

// The server's own view maps world units one to one onto the frame buffer,
// y upwards from its bottom row.
int RowOf(int worldY) {
    return kFrameHeight - 1 - worldY;
}

TEST_F(DlBridgeTest, StatusBeforeOpenAnswersZeros) {
    Block block{};
    stream::WriteI16(block.data(), kBlockWord4, 77);
    stream::WriteI16(block.data(), kBlockWord6, 77);
    Entry<void (*)(void*)>("DL_STATUS")(block.data());
    EXPECT_EQ(stream::ReadI16(block.data(), kBlockWord4), 0);
    EXPECT_EQ(stream::ReadI16(block.data(), kBlockWord6), 0);
    Open();
    const Block open = Call("DL_STATUS");
    EXPECT_GT(stream::ReadI16(open.data(), kBlockWord4), 0);
}

TEST_F(DlBridgeTest, CreatingAListTwiceAnswersMinusOne) {
    EXPECT_EQ(CreateList(), -1);  // not loaded
    Open();
    EXPECT_EQ(CreateList(), 0);
    EXPECT_EQ(CreateList(), -1);
    EXPECT_EQ(CreateView(), 1);  // view 0 is the server's own
}

TEST_F(DlBridgeTest, ClearWithListMinusOneDoesNothing) {
    Open();
    Block block{};
    stream::WriteI16(block.data(), kBlockWord4, -1);
    Entry<void (*)(void*)>("DL_CLEAR")(block.data());
    EXPECT_EQ(stream::ReadI16(block.data(), kBlockWord4), -1);
    EXPECT_EQ(CreateList(), 0);
    EXPECT_EQ(stream::ReadI16(Call("DL_CLEAR", {0}).data(), kBlockWord4), 0);
}

// A polyline of three points adds two lines when recorded, none outside
// recording, and is drawn either way.
TEST_F(DlBridgeTest, RecordedPolylineCountsItsSegments) {
    Open();
    const int list = CreateList();
    Activate(0);
    Call("DL_SET_COLOR", {kRed});
    Entry<decltype(&DL_START)>("DL_START")();
    Polyline({{10, 10}, {50, 10}, {50, 40}});
    Entry<decltype(&DL_STOP)>("DL_STOP")();
    Call("DL_SET_COLOR", {kGreen});
    Polyline({{10, 60}, {50, 60}, {50, 90}});
    Flush();
    EXPECT_EQ(Frame(30, RowOf(10)), kRed);
    EXPECT_EQ(Frame(30, RowOf(60)), kGreen);
    const auto info = Dl<dl::InfoList>("KDL_info_list");
    info(list, dl::kInfoClose);
    EXPECT_EQ(info(list, dl::kInfoLineCount), 2);
}

TEST_F(DlBridgeTest, XorPolylineOutsideRecordingLeavesTheStoreAlone) {
    Open();
    const int list = CreateList();
    Activate(0);
    Entry<decltype(&SDRWMODE)>("SDRWMODE")(1);
    Call("DL_SET_COLOR", {kBlue});
    Polyline({{20, 20}, {80, 20}});
    Flush();
    EXPECT_EQ(Frame(50, RowOf(20)), kBlue);
    EXPECT_EQ(Window().At(50, RowOf(20)), PaletteRgb(kBlue));
    EXPECT_EQ(Window().At(80, RowOf(20)), PaletteRgb(kBlue));
    Entry<decltype(&SDRWMODE)>("SDRWMODE")(0);
    // Nothing was recorded: a replay over a cleared buffer draws nothing.
    Entry<decltype(&BAR)>("BAR")(0, 0, kClientWidth, kClientHeight, 0);
    Flush();
    Replay();
    EXPECT_TRUE(PixelsOf(kBlue).empty());
    const auto info = Dl<dl::InfoList>("KDL_info_list");
    info(list, dl::kInfoClose);
    EXPECT_EQ(info(list, dl::kInfoLineCount), 0);
}

// A recorded line replayed in a view over the whole window that zooms and
// pans: its pixels follow from the view's scale and the host's viewport,
// whose y counts upwards (computed here by hand).
TEST_F(DlBridgeTest, ReplayInZoomedAndPannedViews) {
    Open();
    CreateList();
    Activate(0);
    Call("DL_SET_COLOR", {kRed});
    Entry<decltype(&DL_START)>("DL_START")();
    Polyline({{20, 50}, {60, 50}});
    Entry<decltype(&DL_STOP)>("DL_STOP")();
    CallDword("DL_SET_PICKID", 3);  // finishes the record
    const int view = CreateView();
    Activate(view);
    struct Case {
        int wx0, wy0, wx1, wy1;  // the window, two pixels a unit over 0..160
        int x0, x1, row;
    };
    for (const Case& c : {Case{0, 0, 80, 60, 40, 120, kFrameHeight - 100},
                          Case{10, 0, 90, 60, 20, 100, kFrameHeight - 100},
                          Case{0, 20, 80, 80, 40, 120, kFrameHeight - 60}}) {
        SetView(c.wx0, c.wy0, c.wx1, c.wy1, 0, 0, kClientWidth, kClientHeight);
        Entry<decltype(&BAR)>("BAR")(0, 0, kClientWidth, kClientHeight, 0);
        Flush();
        Replay();
        std::vector<std::pair<int, int>> expected;
        for (int x = c.x0; x <= c.x1; ++x) {
            expected.emplace_back(x, c.row);
        }
        EXPECT_EQ(PixelsOf(kRed), expected) << c.wx0 << "," << c.wy0;
        EXPECT_EQ(Mismatch(Window(), FrameAsPicture()), "");
    }
}

// Lines recorded after an unrecorded polyline keep the current pick
// identifier: the fresh position is taken with it.
TEST_F(DlBridgeTest, RecordedLinesKeepThePickIdAfterAnUnrecordedPolyline) {
    Open();
    CreateList();
    Activate(0);
    CallDword("DL_SET_PICKID", 55);
    Polyline({{5, 5}, {6, 6}});  // drawn and forgotten; the position goes
    Entry<decltype(&DL_START)>("DL_START")();
    Polyline({{30, 30}, {40, 40}});
    Entry<decltype(&DL_STOP)>("DL_STOP")();
    PickBox(25, 25, 45, 45);
    EXPECT_EQ(Pick(), 55);
    EXPECT_EQ(Pick(), -1);
}

// Commands that need a view, without one or with one that does not exist,
// and a pick without a box: refused, the pick answering -1.
TEST_F(DlBridgeTest, CommandsWithoutAViewAreRefused) {
    struct Case {
        const char* what;
        int view;  // -2: never activated
    };
    for (const Case& c : {Case{"no view", -2}, Case{"view 57", 57}, Case{"free view 5", 5},
                          Case{"negative view", -3}}) {
        Open();
        CreateList();
        Activate(0);
        CallDword("DL_SET_PICKID", 9);
        Entry<decltype(&DL_START)>("DL_START")();
        Polyline({{10, 10}, {20, 20}});
        Entry<decltype(&DL_STOP)>("DL_STOP")();
        Open();  // reopened: the store is empty again, and no view is current
        CreateList();
        CallDword("DL_SET_PICKID", 9);
        Entry<decltype(&DL_START)>("DL_START")();
        Polyline({{10, 10}, {20, 20}});
        Entry<decltype(&DL_STOP)>("DL_STOP")();
        if (c.view != -2) {
            Activate(c.view);
        }
        EXPECT_EQ(Pick(), -1) << c.what << ": pick before any box";
        PickBox(0, 0, 100, 100);
        EXPECT_EQ(Pick(), -1) << c.what << ": pick after a refused box";
        Entry<decltype(&BAR)>("BAR")(0, 0, kClientWidth, kClientHeight, 0);
        Flush();
        Replay();
        EXPECT_TRUE(PixelsOf(1).empty()) << c.what << ": replay";
    }
}

// After anything that closes records or frees store memory the bridge asks
// for a fresh insert position; the next recorded lines land whole in the
// store (the sanitizers catch a write at a stale one).
TEST_F(DlBridgeTest, NoWriteAtAStalePosition) {
    const char* const steps[] = {"replay",      "pick box", "tag deletion",
                                 "list change", "clear",    "unrecorded polyline"};
    for (const char* step : steps) {
        Open();
        CreateList();
        Activate(0);
        Call("DL_SET_COLOR", {kRed});
        CallDword("DL_SET_PICKID", 1);
        Entry<decltype(&DL_START)>("DL_START")();
        for (int i = 0; i < 40; ++i) {
            Polyline({{i, 0}, {i, 30}, {i + 1, 30}});
        }
        const std::string what = step;
        if (what == "replay") {
            Replay();
        } else if (what == "pick box") {
            PickBox(0, 0, 5, 5);
        } else if (what == "tag deletion") {
            CallDword("DL_DEL_PICKID", 1);
        } else if (what == "list change") {
            Call("DL_SELECT", {0});
        } else if (what == "clear") {
            Call("DL_CLEAR", {0});
        } else {
            Entry<decltype(&DL_STOP)>("DL_STOP")();
            Polyline({{1, 1}, {2, 2}});
        }
        Entry<decltype(&DL_START)>("DL_START")();
        CallDword("DL_SET_PICKID", 2);
        for (int i = 0; i < 40; ++i) {
            Polyline({{100 + i, 50}, {100 + i, 80}});
        }
        Entry<decltype(&DL_STOP)>("DL_STOP")();
        PickBox(95, 45, 150, 85);
        EXPECT_EQ(Pick(), 2) << step;
        Entry<decltype(&BAR)>("BAR")(0, 0, kClientWidth, kClientHeight, 0);
        Flush();
        Replay();
        EXPECT_EQ(Frame(120, RowOf(60)), kRed) << step;
    }
    // A list outside 0..9 gets no position: its lines are refused.
    Open();
    Entry<decltype(&BAR)>("BAR")(0, 0, kClientWidth, kClientHeight, 0);
    Call("DL_SELECT", {12});
    Activate(0);
    Entry<decltype(&DL_START)>("DL_START")();
    Polyline({{10, 10}, {20, 20}});
    Flush();
    EXPECT_EQ(Frame(15, RowOf(15)), 0);
}

// A record that claims more points than it carries is not drawn, and
// nothing past its end is read (the record ends its buffer).
using DlRecordTest = DirectServer;

TEST_F(DlRecordTest, PolylineCountIsCheckedAgainstTheRecord) {
    Bind();
    Send(stream::kCodeDlOpen, stream::kDlOpenLength, {0, 0, 0, 0});
    Send(stream::kCodeDlCreateDl, stream::kDlCreateDlLength, {0});
    Send(stream::kCodeDlWinvwpActive, stream::kDlWinvwpActiveLength, {0});
    Send(stream::kCodeDlSetColor, stream::kDlSetColorLength, {kRed});
    struct Case {
        int16_t claimed;
        int carried;
        bool drawn;
    };
    for (const Case& c : {Case{2, 2, true}, Case{3, 2, false}, Case{30000, 2, false},
                          Case{-4, 2, false}, Case{0, 0, false}}) {
        Send(stream::kCodeBar, stream::kBarLength, {0, 0, kClientWidth, kClientHeight, 0});
        Records records;
        const auto length = static_cast<int16_t>(stream::kDlPolylineMinLength + 4 * c.carried);
        const size_t at = records.Add(stream::kCodeDlPolyline, length);
        records.Word(at, stream::kDlPolylineCount, c.claimed);
        records.Dword(at, stream::kDlPolylineAddress, 1);
        for (int i = 0; i < c.carried; ++i) {
            records.Word(at, stream::kDlPolylinePoints + 4 * static_cast<size_t>(i), 10 + 50 * i);
            records.Word(at, stream::kDlPolylinePoints + 4 * static_cast<size_t>(i) + 2, 10);
        }
        Run(records);
        EXPECT_EQ(Frame(30, kFrameHeight - 1 - 10), c.drawn ? kRed : 0) << c.claimed;
    }
    Send(stream::kCodeDlClose, stream::kDlCloseLength, {});
}

// Without KDX_DL the open shows its message, and the queries answer what
// they answer before an open.
TEST_F(DlRecordTest, MissingModuleIsReportedAndRefused) {
    Bind();
    const std::string modules = std::getenv("KDX_MODULE_DIR");
    const std::string empty = ScratchPath("no-modules");
    std::filesystem::create_directories(empty);
    ::setenv("KDX_MODULE_DIR", empty.c_str(), 1);
    kdx_host_clear_logs();
    Send(stream::kCodeDlOpen, stream::kDlOpenLength, {0, 0, 0, 0});
    ::setenv("KDX_MODULE_DIR", modules.c_str(), 1);
    std::filesystem::remove_all(empty);
    char log[1024] = {};
    kdx_host_message_log(log, sizeof log - 1);
    EXPECT_NE(std::string(log).find("ZT_SERV: Unable to load KDX_DL.DLL!"), std::string::npos);
    Records records;
    const size_t list = records.Add(stream::kCodeDlCreateDl, stream::kDlCreateDlLength);
    const size_t view = records.Add(stream::kCodeDlCreateWinvwp, stream::kDlCreateWinvwpLength);
    const size_t status = records.Add(stream::kCodeDlStatus, stream::kDlStatusLength);
    records.Word(status, stream::kDlStatusTotal, 5);
    Run(records);
    EXPECT_EQ(records.AnswerWord(list, stream::kDlCreateDlAnswer), -1);
    EXPECT_EQ(records.AnswerWord(view, stream::kDlCreateWinvwpAnswer), -1);
    EXPECT_EQ(records.AnswerWord(status, stream::kDlStatusTotal), 0);
}

}  // namespace
}  // namespace kdx::test
