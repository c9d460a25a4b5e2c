// DispatchZentarEvent: the instance check, window binding and release, the
// end-of-batch copy, the logo and the palette handshake.
#include <algorithm>
#include <array>

#include "server_fixture.h"

namespace kdx::test {
namespace {

using DispatchTest = ServerTest;

// Preset in the status field before dispatch, so a record the server never answered can be told
// from one it answered with ready or failed.
constexpr int16_t kUntouched = 0x5555;

// Reads the call log of the hardware spy. Loading the module by name reaches the copy the server
// already uses, and the matching free gives back just this extra reference. Without the SpyHw_Log
// entry the result is an empty text.
std::string HwLog() {
    void* hw = kdx_host_load_module("kdx_hw.dll");
    const auto log = reinterpret_cast<const char* (*)()>(kdx_host_get_proc(hw, "SpyHw_Log"));
    // Copied into a string before the module is freed, because the pointer leads into memory the
    // module owns.
    std::string text = log != nullptr ? log() : "";
    kdx_host_free_module(hw);
    return text;
}

// A batch of one code-1 record with its status field preset.
struct GinitBatch {
    Batch batch;
    // An offset into the batch and not a pointer, since a later Add may move the bytes.
    size_t record;
    explicit GinitBatch(int16_t mode = 0) {
        record = batch.Add(stream::kCodeGinit, stream::kGinitLength);
        batch.Word(record, stream::kGinitMode, mode);
        batch.Word(record, stream::kGinitStatus, kUntouched);
    }
    int16_t Status() const { return batch.Answer(record, stream::kGinitStatus); }
};

TEST_F(DispatchTest, InvalidInstancesAnswerThreeAndTouchNothing) {
    // A token that was valid once. The loop sets it beside the null token and one that was made
    // up, so the check has to look the token up and not just compare it with zero.
    const ServerToken closed = Open(9);
    api_.close(9, closed);
    for (const ServerToken token : {kNoServerInstance, closed, ServerToken{0xDEADBEEF}}) {
        GinitBatch ginit;
        EXPECT_EQ(Run(token, ginit.batch), kDispatchBadInstance) << token;
        EXPECT_EQ(ginit.Status(), kUntouched) << token;
    }
    // The log is not cleared after Open and close, so this also shows that opening and closing an
    // unbound instance makes no library call.
    EXPECT_EQ(spy_.Log(), "");
}

// Follows one binding batch from registration to the final copy. InOrder lets other calls stand
// between the expected ones, so an extra library call does not break the test, but a changed order
// does.
TEST_F(DispatchTest, BindingRegistersTheWindowAndSetsUpTheInstance) {
    const ServerToken token = Open();
    GinitBatch ginit;
    EXPECT_EQ(Run(token, ginit.batch), kServerOk);
    EXPECT_EQ(ginit.Status(), stream::kGinitReady);
    const std::string window = std::to_string(window_.handle);
    EXPECT_TRUE(InOrder(
        spy_.Log(), {"LIB_RegisterWindow(" + window + ",0x10)", "LIB_GetModeinfo",
                     "LIB_InvalidAreaReset(-2)", "LIB_InvalidAreaP(-2,0,0)",
                     "LIB_ClearFrameBuffer(0)", "LIB_SetPpop(0)", "LIB_SetColorsExt(1,0)",
                     "LIB_SetFontFile(null)", "LIB_LoadinstFont(1)", "LIB_GetFontInfo(1)",
                     // the end of the batch shows everything once
                     "LIB_InvalidAreaGet(-1)", "LIB_ShowDrawing(all)", "LIB_InvalidAreaReset(-1)"}))
        << spy_.Log();
    EXPECT_EQ(HwLog(), "HW_GetHandle(" + window + ",1001)\n");
    // The test window is 320 by 200 and a fresh instance has 8 by 16 characters. The values 640,
    // 480, 9 and 15 can therefore only have come from the library's answers during binding.
    const ServerConfig config = ReadConfig(token);
    EXPECT_EQ(config.width, 640);
    EXPECT_EQ(config.height, 480);
    EXPECT_EQ(config.charWidth, 9);
    EXPECT_EQ(config.charHeight, 15);
}

// Checks both sides of the limit: mode 9 registers with 0x10, while 10 and 11 add the bit
// 0x40000000 and register with 0x40000010.
TEST_F(DispatchTest, ModeTenRegistersAScreenSizedFrameBuffer) {
    const std::string window = std::to_string(window_.handle);
    const std::array<std::pair<int16_t, const char*>, 3> cases = {
        {{9, ",0x10)"}, {10, ",0x40000010)"}, {11, ",0x40000010)"}}};
    for (const auto& [mode, flags] : cases) {
        // Each pass uses its own key (109, 110, 111), because opening with a known key would
        // return the instance that is already bound.
        const ServerToken token = Open(100 + mode);
        // Without this, the first registration line found below would be the one from the previous
        // mode.
        spy_.clear();
        GinitBatch ginit(mode);
        Run(token, ginit.batch);
        EXPECT_EQ(LinesStartingWith(spy_.Log(), "LIB_RegisterWindow").at(0),
                  "LIB_RegisterWindow(" + window + flags)
            << mode;
    }
}

TEST_F(DispatchTest, BindingWithoutWindowFails) {
    // The instance is opened with window 0. Opening succeeds without a window; the failure shows
    // up when the binding record is handled, before any library call.
    const ServerToken token = api_.open(3, 0, 0);
    GinitBatch ginit;
    Run(token, ginit.batch);
    EXPECT_EQ(ginit.Status(), stream::kGinitFailed);
    EXPECT_EQ(spy_.Log(), "");
}

TEST_F(DispatchTest, BindingRefusedByTheLibraryFails) {
    spy_.set("refuseRegister", 1);
    GinitBatch ginit;
    Run(Open(), ginit.batch);
    EXPECT_EQ(ginit.Status(), stream::kGinitFailed);
    // The hardware handle is asked for only once the registration has succeeded, so a refusal
    // leaves this log empty.
    EXPECT_EQ(HwLog(), "");
    // Nothing is bound, so nothing is copied at the end of the batch.
    EXPECT_TRUE(LinesStartingWith(spy_.Log(), "LIB_InvalidAreaGet").empty());
}

// One row of the font table: the number written to the configuration, what the spy answers, and
// what the configuration must hold after binding. The character size is taken from the font
// information only if the load gave back the number asked for; otherwise it stays 8 by 16.
struct FontCase {
    const char* name;
    int32_t configured;
    int32_t loadResult;  // -1000: the library loads what it is asked
    // What the spy answers to LIB_GetFontInfo; 0 stands for no information.
    int32_t fontInfo;
    const char* loadCall;
    // The number left in the configuration after binding. It is the load result, so it can be 0 or
    // negative.
    int32_t fontNumber;
    int32_t charWidth;
    int32_t charHeight;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name instead of the raw
// bytes of the structure.
void PrintTo(const FontCase& c, std::ostream* out) {
    *out << c.name;
}

class FontTest : public ServerTest, public ::testing::WithParamInterface<FontCase> {};

TEST_P(FontTest, Binding) {
    const FontCase& c = GetParam();
    spy_.set("loadFont", c.loadResult);
    spy_.set("fontInfo", c.fontInfo);
    // The font number has to be written between opening and binding, since the font is loaded
    // while the binding record is handled. Reading the block first keeps its other fields as they
    // were.
    const ServerToken token = Open();
    ServerConfig config = ReadConfig(token);
    config.fontNumber = c.configured;
    ASSERT_EQ(api_.config(token, kConfigWrite, &config), kServerOk);
    GinitBatch ginit;
    Run(token, ginit.batch);
    EXPECT_EQ(ginit.Status(), stream::kGinitReady);
    // The call shows the number after the range check: 17 is configured, yet LIB_LoadinstFont(1)
    // is logged.
    EXPECT_EQ(LinesStartingWith(spy_.Log(), "LIB_LoadinstFont").at(0), c.loadCall);
    const ServerConfig bound = ReadConfig(token);
    EXPECT_EQ(bound.fontNumber, c.fontNumber);
    EXPECT_EQ(bound.charWidth, c.charWidth);
    EXPECT_EQ(bound.charHeight, c.charHeight);
}

// 0 and 16 are the ends of the accepted range; -1 and 17 lie just outside and become 1. ZeroStays
// and NotInTheFile both end with font 0, but the first asked for 0 and gets 9 by 15, while the
// second asked for 3 and keeps 8 by 16.
INSTANTIATE_TEST_SUITE_P(
    Cases, FontTest,
    ::testing::Values(FontCase{"SeventeenBecomesOne", 17, -1000, 1, "LIB_LoadinstFont(1)", 1, 9,
                               15},
                      FontCase{"NegativeBecomesOne", -1, -1000, 1, "LIB_LoadinstFont(1)", 1, 9, 15},
                      FontCase{"SixteenStays", 16, -1000, 1, "LIB_LoadinstFont(16)", 16, 9, 15},
                      FontCase{"ZeroStays", 0, -1000, 1, "LIB_LoadinstFont(0)", 0, 9, 15},
                      FontCase{"NotInTheFile", 3, 0, 1, "LIB_LoadinstFont(3)", 0, 8, 16},
                      FontCase{"LibraryError", 3, -4, 1, "LIB_LoadinstFont(3)", -4, 8, 16},
                      FontCase{"NoInformation", 3, -1000, 0, "LIB_LoadinstFont(3)", 3, 8, 16}),
    [](const auto& info) { return std::string(info.param.name); });

// The -1 in the message is the load result and not the font asked for, which is 1 in a fresh
// configuration. The test binds by hand because OpenBound would clear the debug log.
TEST_F(DispatchTest, AFontThatCannotBeLoadedIsReportedToTheDebugOutput) {
    spy_.set("loadFont", -1);
    GinitBatch ginit;
    Run(Open(), ginit.batch);
    EXPECT_NE(DebugLog().find("tavo(release): Error, unable to load font(-1)\r\n"),
              std::string::npos)
        << DebugLog();
}

// A library without the font entries: the server skips the empty slots.
class NoFontEntriesTest : public ServerTest {
  protected:
    // SetUp calls this to choose the folder from which kdx_lib.so is linked, before the server is
    // loaded.
    std::string LibVariant() const override { return "lib_nofonts"; }
};

TEST_F(NoFontEntriesTest, BindingSkipsTheMissingEntries) {
    const ServerToken token = Open();
    ServerConfig config = ReadConfig(token);
    // Out of range on purpose: the number is corrected to 1 even though there is no load entry to
    // call, and the character size keeps its default.
    config.fontNumber = 17;
    api_.config(token, kConfigWrite, &config);
    GinitBatch ginit;
    Run(token, ginit.batch);
    EXPECT_EQ(ginit.Status(), stream::kGinitReady);
    const ServerConfig bound = ReadConfig(token);
    EXPECT_EQ(bound.fontNumber, 1);
    EXPECT_EQ(bound.charWidth, 8);
    EXPECT_EQ(bound.charHeight, 16);
}

// OpenBound has cleared the logs, so what is left comes from this batch. Queries do not mark the
// batch changed, and the end of the batch does not even ask for the invalid area.
TEST_F(DispatchTest, QueriesAloneCopyNothing) {
    const ServerToken token = OpenBound();
    Batch batch;
    batch.Add(stream::kCodeQpalcap, stream::kQpalcapLength);
    const size_t query = batch.Add(stream::kCodeQpalrgb, stream::kQpalrgbLength);
    batch.Word(query, stream::kQpalrgbIndex, 3);
    batch.Add(stream::kCodeQtxtn, 6);
    EXPECT_EQ(Run(token, batch), kServerOk);
    EXPECT_TRUE(LinesStartingWith(spy_.Log(), "LIB_InvalidAreaGet").empty()) << spy_.Log();
    EXPECT_TRUE(LinesStartingWith(spy_.Log(), "LIB_ShowDrawing").empty());
}

TEST_F(DispatchTest, WindowClearAloneCopiesWhatTheLibraryMarked) {
    const ServerToken token = OpenBound();
    // Makes the spy mark the point (7,7) in area -1 during the clear. The copy then covers the
    // rectangle 7,7,7,7, and the reset follows it so that the next batch starts with nothing
    // marked.
    spy_.set("markMain", 7);
    Batch batch;
    batch.Add(stream::kCodeDlWinvwpClear, stream::kDlWinvwpClearLength);
    Run(token, batch);
    EXPECT_EQ(spy_.Log(),
              "LIB_InvalidAreaP(-1,7,7)\n"
              "LIB_InvalidAreaGet(-1)\n"
              "LIB_ShowDrawing(7,7,7,7)\n"
              "LIB_InvalidAreaReset(-1)\n");
}

// Unlike a query, the clear does mark the batch changed, so the area is asked for. It comes back
// empty, and both the copy and the reset are left out.
TEST_F(DispatchTest, WindowClearAloneWithNothingMarkedCopiesNothing) {
    const ServerToken token = OpenBound();
    Batch batch;
    batch.Add(stream::kCodeDlWinvwpClear, stream::kDlWinvwpClearLength);
    Run(token, batch);
    EXPECT_EQ(spy_.Log(), "LIB_InvalidAreaGet(-1)\n");
}

TEST_F(DispatchTest, UnknownCodesDoNothing) {
    const ServerToken token = OpenBound();
    // A clear that reached the library would now leave a mark, so an empty log means that none of
    // the codes below got that far.
    spy_.set("markMain", 7);
    spy_.clear();
    Batch batch;
    // Gaps between known codes together with the extremes 0, -1 and 32767. That LIB_InvalidAreaGet
    // is missing too shows that an unknown code does not count as a change.
    for (const int16_t code :
         {0, 3, 4, 11, 28, 29, 31, 57, 63, 70, 99, 110, 119, 121, 123, -1, 32767}) {
        batch.Add(code, 6);
    }
    Run(token, batch);
    EXPECT_EQ(spy_.Log(), "");
}

// Marking area -2 makes the end of the batch show everything instead of a rectangle, whatever the
// spy has marked.
TEST_F(DispatchTest, WholeFrameBufferCodeShowsEverything) {
    const ServerToken token = OpenBound();
    Batch batch;
    batch.Add(stream::kCodeCpymem2scr, stream::kCpymem2scrLength);
    Run(token, batch);
    EXPECT_EQ(spy_.Log(),
              "LIB_InvalidAreaP(-2,0,0)\n"
              "LIB_InvalidAreaGet(-1)\n"
              "LIB_ShowDrawing(all)\n"
              "LIB_InvalidAreaReset(-1)\n");
}

// Release takes away the binding but not the instance: the later batch still answers kServerOk,
// but has no window to copy to. The release batch itself ends without a copy as well.
TEST_F(DispatchTest, ReleaseUnregistersAndLaterBatchesCopyNothing) {
    const ServerToken token = OpenBound();
    Batch release;
    release.Add(stream::kCodeGclose, stream::kGcloseLength);
    Run(token, release);
    EXPECT_EQ(spy_.Log(), "LIB_UnregisterWindow\n");
    spy_.clear();
    Batch batch;
    batch.Add(stream::kCodeCpymem2scr, stream::kCpymem2scrLength);
    EXPECT_EQ(Run(token, batch), kServerOk);
    EXPECT_EQ(spy_.Log(), "");
}

// The old registration has to go before the new one is made, although both are for the same
// window.
TEST_F(DispatchTest, SecondBindingReleasesTheFirst) {
    const ServerToken token = OpenBound();
    GinitBatch ginit;
    Run(token, ginit.batch);
    EXPECT_EQ(ginit.Status(), stream::kGinitReady);
    EXPECT_TRUE(
        InOrder(spy_.Log(), {"LIB_UnregisterWindow",
                             "LIB_RegisterWindow(" + std::to_string(window_.handle) + ",0x10)"}))
        << spy_.Log();
}

// The logical palette has no entries yet, so there is no palette object to
// give to the library; and the code does not mark the batch changed.
TEST_F(DispatchTest, PaletteRealisationOfAnEmptyPaletteCopiesNothing) {
    const ServerToken token = OpenBound();
    Batch batch;
    batch.Add(stream::kCodeRealizepal, stream::kRealizepalLength);
    Run(token, batch);
    EXPECT_EQ(spy_.Log(), "");
}

// ---- Logo -------------------------------------------------------------------------------

constexpr uint32_t kMarker = 0x123456;
constexpr int kLogoWidth = 128;
// With the width above, the logo covers x 96 to 223 and y 76 to 123 of the 320 by 200 test window.
constexpr int kLogoHeight = 48;
// Colour of the logo's top-left pixel, which the tests use to tell whether the logo was drawn.
constexpr uint32_t kLogoGround = 0x102050;
constexpr uint32_t kLogoAccent = 0x60A0E0;

// Each check first overwrites the logo's corner with a marker colour, then runs a batch and looks
// which of the two colours is there. The 320 and 200 below have to match the window that
// ServerTest::SetUp creates.
class LogoTest : public ServerTest {
  protected:
    // The window's pixel, rows top down.
    uint32_t Pixel(int x, int y) {
        // Room for the whole client area, since the host hands out the window as one block.
        std::vector<uint32_t> pixels(320 * 200);
        kdx_host_read_window(window_.handle, pixels.data(), pixels.size());
        // Rows follow each other without padding: the corner (96,76) is at 76 * 320 + 96 = 24416.
        return pixels[static_cast<size_t>(y) * 320 + static_cast<size_t>(x)];
    }
    // The logo's top-left corner: centred, divisions toward zero.
    static constexpr int kLeft = (320 - kLogoWidth) / 2;
    static constexpr int kTop = (200 - kLogoHeight) / 2;

    // Needed before each check, because a logo drawn by an earlier batch stays in the window and
    // would pass for a new one. RGB puts red in the low byte, giving 0x563412, while the window is
    // read back with red on top.
    void Mark() {
        const win32::HDC dc = win32::GetDC(window_.handle);
        win32::SetPixel(dc, kLeft, kTop, win32::RGB(0x12, 0x34, 0x56));  // reads back as kMarker
        win32::ReleaseDC(window_.handle, dc);
    }
    bool LogoShown() { return Pixel(kLeft, kTop) == kLogoGround; }

    // A batch that changes something and so ends with a copy.
    void DrawingBatch(ServerToken token, bool endLogo = false) {
        // The clear marks (1,1), so the batch ends with a copy far from the corner at (96,76), and
        // the marker there can be replaced only by the logo.
        spy_.set("markMain", 1);
        Batch batch;
        // Placed before the clear, so the logo is already ended when this same batch reaches its
        // copy.
        if (endLogo) {
            batch.Add(stream::kCodeDlSetPickid, stream::kDlSetPickidLength);
        }
        batch.Add(stream::kCodeDlWinvwpClear, stream::kDlWinvwpClearLength);
        Run(token, batch);
    }
};

TEST_F(LogoTest, ShownCentredAfterABatchThatDrew) {
    const ServerToken token = OpenBound();
    Mark();
    DrawingBatch(token);
    EXPECT_EQ(Pixel(kLeft, kTop), kLogoGround);
    EXPECT_EQ(Pixel(kLeft + 24, kTop + 24), kLogoAccent);  // the emblem's core
    // One pixel left of the logo, and below it one pixel right of its bottom row. Together they
    // catch a logo that is shifted or too wide.
    EXPECT_NE(Pixel(kLeft - 1, kTop), kLogoGround);
    EXPECT_NE(Pixel(kLeft + kLogoWidth, kTop + kLogoHeight - 1), kLogoGround);
}

TEST_F(LogoTest, NotShownAfterQueries) {
    const ServerToken token = OpenBound();
    Mark();
    Batch batch;
    batch.Add(stream::kCodeQpalcap, stream::kQpalcapLength);
    Run(token, batch);
    EXPECT_EQ(Pixel(kLeft, kTop), kMarker);
}

// Opens without binding so that the binding batch itself can be checked, as it counts as the first
// of the fifty.
TEST_F(LogoTest, ShownOverTheFirstFiftyBatchesThatDrew) {
    const ServerToken token = Open();
    GinitBatch ginit;
    Mark();
    Run(token, ginit.batch);  // the binding batch shows everything: the first
    EXPECT_TRUE(LogoShown());
    // Batches 2 to 50 make 49 more. The one after the loop is the 51st and must leave the marker
    // alone.
    for (int batch = 2; batch <= 50; ++batch) {
        Mark();
        DrawingBatch(token);
        ASSERT_TRUE(LogoShown()) << batch;
    }
    Mark();
    DrawingBatch(token);
    EXPECT_EQ(Pixel(kLeft, kTop), kMarker);
}

TEST_F(LogoTest, PickIdentifierEndsTheLogoForGood) {
    const ServerToken token = OpenBound();
    Mark();
    DrawingBatch(token, true);
    EXPECT_EQ(Pixel(kLeft, kTop), kMarker);
    // This batch has no pick record and is only the third since opening, so the limit of fifty
    // cannot be what keeps the logo away.
    DrawingBatch(token);
    EXPECT_EQ(Pixel(kLeft, kTop), kMarker);
}

// ---- Palette handshake ------------------------------------------------------------------

size_t CountOf(uint32_t message) {
    const auto& messages = HostWindow::Messages();
    return static_cast<size_t>(std::count(messages.begin(), messages.end(), message));
}

TEST_F(DispatchTest, APaletteChangedElsewhereStartsTheNextBatchWithTheHandshake) {
    const ServerToken token = OpenBound();
    const uint16_t other = kdx_host_create_window(50, 50, 0);
    // The first parameter names the window that changed the palette. It is another window here, so
    // the server has to realise its own palette again.
    win32::SendMessageA(window_.handle, win32::WM_PALETTECHANGED, other, 0);
    // Handles what the setup has queued before the logs are cleared, so the counts below start
    // from zero.
    kdx_host_pump_messages();
    ClearLogs();

    Batch empty;
    // The handshake belongs to the start of the batch and not to a record, so a count of 0 is
    // enough to set it off.
    EXPECT_EQ(api_.dispatch(token, 0, empty.Data()), kServerOk);
    EXPECT_EQ(CountOf(kPaletteHandshakeMessage), 1u);
    // Lets a queued WM_QUERYNEWPALETTE reach the window procedure, which is where messages are
    // counted.
    kdx_host_pump_messages();
    EXPECT_EQ(CountOf(win32::WM_QUERYNEWPALETTE), 1u);
    // A batch of no records copies nothing.
    EXPECT_TRUE(LinesStartingWith(spy_.Log(), "LIB_InvalidAreaGet").empty());

    // Realised: the next batch has no handshake.
    ClearLogs();
    api_.dispatch(token, 0, empty.Data());
    EXPECT_EQ(CountOf(kPaletteHandshakeMessage), 0u);
    kdx_host_destroy_window(other);
}

TEST_F(DispatchTest, TheHandshakeGivesTheForegroundBack) {
    const ServerToken token = OpenBound();
    const uint16_t other = kdx_host_create_window(50, 50, 0);
    win32::SetForegroundWindow(other);
    win32::SendMessageA(window_.handle, win32::WM_PALETTECHANGED, other, 0);
    // With a count of 0 there are no records to read, so the data pointer may be null.
    api_.dispatch(token, 0, nullptr);
    EXPECT_EQ(win32::GetForegroundWindow(), other);
    kdx_host_destroy_window(other);
}

// The host closes the instance while the handshake message is handled: the
// batch stops there and reads nothing of the freed instance.
ServerApi* g_closing = nullptr;
// The hook is a plain function pointer and its lambda can capture nothing, so the server and the
// token are handed over through globals.
ServerToken g_closingToken = 0;

TEST_F(DispatchTest, AnInstanceClosedDuringItsBatchEndsTheBatch) {
    const ServerToken token = OpenBound();
    win32::SendMessageA(window_.handle, win32::WM_PALETTECHANGED, 0x7FFF, 0);
    g_closing = &api_;
    g_closingToken = token;
    HostWindow::Hook() = [](uint32_t, uint32_t message) {
        if (message == kPaletteHandshakeMessage) {
            // Runs inside dispatch, while the server is still working on the instance that is
            // being closed.
            g_closing->close(kThunkOwnerKey, g_closingToken);
        }
    };
    ClearLogs();
    GinitBatch ginit;
    // The token was valid when the batch began, so the answer is kServerOk and not
    // kDispatchBadInstance, even though the binding record was never reached.
    EXPECT_EQ(Run(token, ginit.batch), kServerOk);
    EXPECT_EQ(ginit.Status(), kUntouched);
    EXPECT_EQ(spy_.Log(), "LIB_UnregisterWindow\n");
    HostWindow::Hook() = nullptr;
}

}  // namespace
}  // namespace kdx::test
