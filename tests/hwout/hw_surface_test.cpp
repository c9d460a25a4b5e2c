// Surfaces of KDX_HW: opening, the information block, size changes, start
// and end of draw, closing, and the module's life.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "hw_fixture.h"

namespace hwtest {
namespace {

// Drives the module's entries through the life of a surface: open, start of draw, flush, end of
// draw, size change and close, and then the release of the module itself. Open describes the
// buffer without making it; startDraw supplies buffer and context, and a size change or the end of
// a draw can take them away again. The tests therefore follow the order of calls and look at the
// handles in between. A failure stores a code that stays until errorCode reads it, so tests clear
// it before they rely on its value.
constexpr uint32_t kGuard = 0xA5A5A5A5u;

// An information block between two guard words, so that a write past either
// end shows.
struct GuardedInfo {
    // The guards surround info because members are laid out in the order they are declared. Moving
    // a field would defeat the check.
    uint32_t before = kGuard;
    HwInfo info{};
    uint32_t after = kGuard;

    bool GuardsIntact() const { return before == kGuard && after == kGuard; }
};

TEST_F(HwTest, VersionEntryReportsThreeTwo) {
    kdx::VersionInfo version{0, 0, kdx::kVersionInfoSize};
    EXPECT_EQ(Hw().getVersionInfo(&version), 0);
    // The high half holds 3 and the low half 2. Neither this value nor the -1 below is among the
    // starting values, so both must come from the call.
    EXPECT_EQ(version.version, 0x30002u);
    EXPECT_EQ(version.reserved, -1);
    EXPECT_EQ(version.size, 12u);
}

TEST_F(HwTest, BannerTextIsInTheModuleFile) {
    const char* dir = std::getenv("KDX_MODULE_DIR");
    ASSERT_NE(dir, nullptr);
    std::ifstream file(std::string(dir) + "/kdx_hw.so", std::ios::binary);
    ASSERT_TRUE(file.good());
    // The file is read as raw bytes into a string that knows its length, so zero bytes ahead of
    // the text do not end the search early.
    const std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    EXPECT_NE(bytes.find("LINEAR MEMORY DRAWING HARDWARE MODULE"), std::string::npos);
}

TEST_F(HwTest, InfoWithoutSurfaceDescribesTheScreen) {
    const ScreenMode screen = TestScreen();
    GuardedInfo block;
    EXPECT_EQ(Hw().info(nullptr, &block.info), 0);
    const HwInfo& info = block.info;
    EXPECT_EQ(info.width, screen.width);
    EXPECT_EQ(info.height, screen.height);
    EXPECT_EQ(info.stride, 0);
    // This depth is 8 whatever the screen has; only screenBitsPerPixel follows the screen.
    EXPECT_EQ(info.bitsPerPixel, 8);
    EXPECT_EQ(info.screenBitsPerPixel, screen.bitsPerPixel);
    EXPECT_EQ(info.frameBuffer, 0u);
    EXPECT_EQ(info.clientLeft, 0);
    EXPECT_EQ(info.clientTop, 0);
    EXPECT_EQ(info.clientRight, screen.width);
    EXPECT_EQ(info.clientBottom, screen.height);
    EXPECT_TRUE(block.GuardsIntact());
}

struct GeometryCase {
    int clientWidth;
    int clientHeight;
    // Client width 3 gives 4, which needs no rounding, while width 4 gives 5 and so a stride of 8,
    // and 64 gives 65 and so 68.
    int32_t stride;  // (client width + 1) rounded up to 4
};

class SurfaceGeometry : public HwTest, public ::testing::WithParamInterface<GeometryCase> {};

TEST_P(SurfaceGeometry, OpenDescribesABufferOnePixelLargerThanTheClientArea) {
    const GeometryCase c = GetParam();
    TestWindow window(c.clientWidth, c.clientHeight);
    GuardedInfo block;
    HwSurface* surface = Hw().open(window.Handle(), 0, &block.info);
    ASSERT_NE(surface, nullptr);
    const HwInfo& info = block.info;
    EXPECT_EQ(info.width, c.clientWidth + 1);
    EXPECT_EQ(info.height, c.clientHeight + 1);
    EXPECT_EQ(info.stride, c.stride);
    EXPECT_EQ(info.bitsPerPixel, 8);
    EXPECT_EQ(info.screenBitsPerPixel, TestScreen().bitsPerPixel);
    EXPECT_EQ(info.frameBuffer, 0u) << "no buffer before the first start of draw";
    EXPECT_EQ(info.clientLeft, 0);
    EXPECT_EQ(info.clientTop, 0);
    EXPECT_EQ(info.clientRight, c.clientWidth);
    EXPECT_EQ(info.clientBottom, c.clientHeight);
    EXPECT_TRUE(block.GuardsIntact());
    // Both handles are zero until startDraw, so a caller that needs the context or the buffer has
    // to start a draw first.
    EXPECT_EQ(Handle(surface, kdx::HW_HANDLE_DC), 0);
    EXPECT_EQ(Handle(surface, kdx::HW_HANDLE_FRAME_BUFFER), 0);

    ASSERT_EQ(Hw().startDraw(surface), 0);
    // The record filled by open still says there is no buffer, so the address has to be asked for
    // again after startDraw.
    HwInfo drawing{};
    EXPECT_EQ(Hw().info(surface, &drawing), 0);
    EXPECT_NE(drawing.frameBuffer, 0u);
    EXPECT_EQ(drawing.stride, c.stride);
    EXPECT_NE(Handle(surface, kdx::HW_HANDLE_DC), 0);
    EXPECT_NE(Handle(surface, kdx::HW_HANDLE_FRAME_BUFFER), 0);

    // Every byte of the buffer is writable (the sanitizers catch a short one).
    FrameView frame = ViewOf(Hw(), surface);
    for (int32_t y = 0; y < frame.height; ++y) {
        // Fills the whole stride and not just the width, so the padding is covered too: for client
        // width 4, a row has 5 pixels but 8 bytes.
        std::fill_n(&frame.At(0, y), frame.stride, uint8_t{0x5A});
    }
    EXPECT_EQ(Hw().close(surface), 0);
}

INSTANTIATE_TEST_SUITE_P(ClientSizes, SurfaceGeometry,
                         ::testing::Values(GeometryCase{1, 1, 4}, GeometryCase{2, 5, 4},
                                           GeometryCase{3, 2, 4}, GeometryCase{4, 3, 8},
                                           GeometryCase{7, 7, 8}, GeometryCase{63, 10, 64},
                                           GeometryCase{64, 48, 68}));

TEST_F(HwTest, OpenRefusesNullAndForeignWindows) {
    ClearErrorCode();
    HwInfo info{};
    EXPECT_EQ(Hw().open(0, 0, &info), nullptr);
    EXPECT_EQ(Hw().errorCode(), 0) << "a null window stores no code";

    // A non-zero handle that is no window gives the same null result as a null window, but this
    // time with a code, so the code tells the two apart.
    EXPECT_EQ(Hw().open(0xFFF0, 0, &info), nullptr);
    EXPECT_EQ(Hw().errorCode(), kdx::HWE_INVALID_HANDLE);
}

TEST_F(HwTest, ScreenSizedSurfaceTakesTheScreenAndReportsEveryClientSizeAsAChange) {
    const ScreenMode screen = TestScreen();
    TestWindow window(100, 80);
    HwInfo info{};
    HwSurface* surface = Hw().open(window.Handle(), kdx::HWF_SCREEN_SIZE, &info);
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(info.width, screen.width);
    EXPECT_EQ(info.height, screen.height);
    // Rounds up to a multiple of 4, so a width of 1366 would give 1368. No extra pixel is added to
    // the width, unlike for a surface that follows its window.
    EXPECT_EQ(info.stride, (screen.width + 3) & ~3);
    EXPECT_EQ(info.clientLeft, 0);
    EXPECT_EQ(info.clientTop, 0);
    // The client edges are all 0 although the window is 100 by 80. The window is never resized in
    // this test, yet checkWinSize below reports a change.
    EXPECT_EQ(info.clientRight, 0);
    EXPECT_EQ(info.clientBottom, 0);
    ASSERT_EQ(Hw().startDraw(surface), 0);
    EXPECT_NE(Handle(surface, kdx::HW_HANDLE_FRAME_BUFFER), 0);

    EXPECT_EQ(Hw().checkWinSize(surface), kdx::HW_SIZE_CHANGED);
    EXPECT_EQ(Handle(surface, kdx::HW_HANDLE_FRAME_BUFFER), 0) << "released until the next draw";
    ASSERT_EQ(Hw().startDraw(surface), 0);
    EXPECT_EQ(Hw().info(surface, &info), 0);
    EXPECT_EQ(info.width, screen.width) << "a new screen-sized buffer";
    EXPECT_EQ(info.height, screen.height);
    EXPECT_NE(info.frameBuffer, 0u);
}

TEST_F(HwTest, UnchangedSizeKeepsTheBufferAndItsContents) {
    TestWindow window(40, 30);
    HwSurface* surface = OpenDrawing(window);
    const FrameView frame = ViewOf(Hw(), surface);
    for (int32_t y = 0; y < frame.height; ++y) {
        for (int32_t x = 0; x < frame.width; ++x) {
            // The value is cut to a byte and differs by 7 from one column to the next and by 1
            // from row to row, so a cleared or shifted buffer shows.
            frame.At(x, y) = static_cast<uint8_t>(x * 7 + y);
        }
    }
    EXPECT_EQ(Hw().checkWinSize(surface), kdx::HW_SIZE_UNCHANGED);
    // The address must stay the same as well, since a caller may go on drawing through the pointer
    // it already has.
    EXPECT_EQ(Handle(surface, kdx::HW_HANDLE_FRAME_BUFFER),
              reinterpret_cast<intptr_t>(frame.pixels));
    for (int32_t y = 0; y < frame.height; ++y) {
        for (int32_t x = 0; x < frame.width; ++x) {
            ASSERT_EQ(frame.At(x, y), static_cast<uint8_t>(x * 7 + y)) << x << ", " << y;
        }
    }
}

TEST_F(HwTest, SizeChangeSetsTheSurfaceUpAgain) {
    TestWindow window(40, 30);
    HwSurface* surface = OpenDrawing(window);
    // Gives the surface a palette handle without touching its colours, so that the zero found
    // after the size change is known to be a reset.
    ASSERT_EQ(Hw().setPalet(surface, 0x77, 0, 0, nullptr), 0);
    const intptr_t dcBefore = HandleOfWindow(window, kdx::HW_HANDLE_BY_WINDOW + kdx::HW_HANDLE_DC);
    ASSERT_NE(dcBefore, 0);
    ASSERT_TRUE(window.Resize(57, 21));

    EXPECT_EQ(Hw().checkWinSize(surface), kdx::HW_SIZE_CHANGED);
    HwInfo info{};
    EXPECT_EQ(Hw().info(surface, &info), 0);
    EXPECT_EQ(info.width, 58);
    EXPECT_EQ(info.height, 22);
    // The new client width of 57 gives 58 pixels, rounded up to 60 bytes.
    EXPECT_EQ(info.stride, 60);
    EXPECT_EQ(info.frameBuffer, 0u);
    EXPECT_EQ(info.clientRight, 57);
    EXPECT_EQ(info.clientBottom, 21);
    EXPECT_EQ(Handle(surface, kdx::HW_HANDLE_DC), 0) << "set-up forgets the device context";
    EXPECT_EQ(Handle(surface, kdx::HW_HANDLE_PALETTE), 0);

    ClearErrorCode();
    EXPECT_EQ(Hw().flush(surface, nullptr), 1) << "no buffer until the next start of draw";
    EXPECT_EQ(Hw().errorCode(), kdx::HWE_NOTHING_TO_SHOW);

    ASSERT_EQ(Hw().startDraw(surface), 0);
    EXPECT_NE(Handle(surface, kdx::HW_HANDLE_FRAME_BUFFER), 0);
    // The context handed out before the change (the server keeps it for its
    // cursors) is still the surface's context.
    EXPECT_EQ(Handle(surface, kdx::HW_HANDLE_DC), dcBefore);
    // A change is reported once. The new size has been taken over by now, so the next check finds
    // nothing to do.
    EXPECT_EQ(Hw().checkWinSize(surface), kdx::HW_SIZE_UNCHANGED);
    EXPECT_EQ(Hw().flush(surface, nullptr), 0);
}

TEST_F(HwTest, CheckWinSizeWithoutSurfaceAnswersTwoAndStoresNoCode) {
    ClearErrorCode();
    EXPECT_EQ(Hw().checkWinSize(nullptr), kdx::HW_SIZE_NO_SURFACE);
    EXPECT_EQ(Hw().errorCode(), 0);
}

struct EndDrawCase {
    const char* name;
    uint32_t classStyle;
    bool keepsDc;
};

class EndDrawByClassStyle : public HwTest, public ::testing::WithParamInterface<EndDrawCase> {};

TEST_P(EndDrawByClassStyle, KeepsTheContextOnlyForWindowsWithTheirOwn) {
    const EndDrawCase c = GetParam();
    TestWindow window(32, 16, c.classStyle);
    HwSurface* surface = OpenDrawing(window);
    EXPECT_EQ(Hw().endDraw(surface), 0);
    // Cleared after endDraw, so that the code read below can only come from the flush.
    ClearErrorCode();
    if (c.keepsDc) {
        EXPECT_NE(Handle(surface, kdx::HW_HANDLE_DC), 0);
        EXPECT_EQ(Hw().flush(surface, nullptr), 0);
        EXPECT_EQ(Hw().errorCode(), 0);
    } else {
        EXPECT_EQ(Handle(surface, kdx::HW_HANDLE_DC), 0);
        EXPECT_EQ(Hw().flush(surface, nullptr), 1);
        // The buffer is still there and only the context is gone. Without a buffer, flush would
        // store HWE_NOTHING_TO_SHOW instead.
        EXPECT_EQ(Hw().errorCode(), kdx::HWE_NO_DC);
    }
    // A new draw works either way.
    EXPECT_EQ(Hw().startDraw(surface), 0);
    EXPECT_EQ(Hw().flush(surface, nullptr), 0);
}

// Either 0x20 or 0x80 is enough to keep the context, and 0xA0 has both bits. 0x40 behaves like a
// plain window, so its context is gone after endDraw.
INSTANTIATE_TEST_SUITE_P(ClassStyles, EndDrawByClassStyle,
                         ::testing::Values(EndDrawCase{"Plain", 0, false},
                                           EndDrawCase{"OwnDc", 0x20, true},
                                           EndDrawCase{"ParentDc", 0x80, true},
                                           EndDrawCase{"ClassDc", 0x40, false},
                                           EndDrawCase{"OwnAndParent", 0xA0, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HwTest, EndDrawUnderFreeAfterDrawReleasesTheBuffer) {
    TestWindow window(20, 10);
    // The flag is given once at open and takes effect at each endDraw, so the calls that follow
    // need no extra argument.
    HwSurface* surface = OpenDrawing(window, kdx::HWF_FREE_AFTER_DRAW);
    EXPECT_NE(Handle(surface, kdx::HW_HANDLE_FRAME_BUFFER), 0);
    EXPECT_EQ(Hw().endDraw(surface), 0);
    EXPECT_EQ(Handle(surface, kdx::HW_HANDLE_FRAME_BUFFER), 0);
    HwInfo info{};
    EXPECT_EQ(Hw().info(surface, &info), 0);
    EXPECT_EQ(info.frameBuffer, 0u);
    // The next draw gets a buffer again, but a pointer kept from the earlier draw is dead and the
    // address has to be asked for anew.
    EXPECT_EQ(Hw().startDraw(surface), 0);
    EXPECT_NE(Handle(surface, kdx::HW_HANDLE_FRAME_BUFFER), 0);
    EXPECT_EQ(Hw().flush(surface, nullptr), 0);
}

TEST_F(HwTest, EndDrawWithoutSurfaceAnswersZero) {
    ClearErrorCode();
    EXPECT_EQ(Hw().endDraw(nullptr), 0);
    EXPECT_EQ(Hw().errorCode(), 0);
}

TEST_F(HwTest, CloseRefusesNullAndClosedSurfaces) {
    TestWindow window(20, 10);
    HwSurface* surface = OpenDrawing(window);
    ClearErrorCode();
    EXPECT_EQ(Hw().close(nullptr), 1);
    EXPECT_EQ(Hw().errorCode(), kdx::HWE_NULL_SURFACE);

    EXPECT_EQ(Hw().close(surface), 0);
    // The window still exists, so this zero shows that close took the surface off the module's
    // list.
    EXPECT_EQ(HandleOfWindow(window, kdx::HW_HANDLE_BY_WINDOW + kdx::HW_HANDLE_DC), 0);
    // The freed surface is no longer one of the module's: refused, not touched.
    EXPECT_EQ(Hw().close(surface), 1);
    EXPECT_EQ(Hw().errorCode(), kdx::HWE_NULL_SURFACE);
    // The pointer dangles by now, so the module has to recognise it by its value alone, without
    // reading through it. Flush then answers as it does for a null surface.
    EXPECT_EQ(Hw().flush(surface, nullptr), 1);
    EXPECT_EQ(Hw().errorCode(), kdx::HWE_NOTHING_TO_SHOW);
}

TEST_F(HwTest, ClosingAnySurfaceKeepsTheOthersReachable) {
    TestWindow a(10, 10);
    TestWindow b(11, 11);
    TestWindow c(12, 12);
    HwSurface* sa = OpenDrawing(a);
    HwSurface* sb = OpenDrawing(b);
    HwSurface* sc = OpenDrawing(c);
    // The newest surface is at the head, so the list runs sc, sb, sa, and the three closes remove
    // a middle, a first and a last element.
    EXPECT_EQ(Hw().close(sb), 0);  // from the middle of the list
    // sa lies behind sb in the list, so its window is found only if closing sb joined sc to sa.
    EXPECT_EQ(Handle(sa, kdx::HW_HANDLE_DC), HandleOfWindow(a, 1001));
    EXPECT_EQ(Handle(sc, kdx::HW_HANDLE_DC), HandleOfWindow(c, 1001));
    EXPECT_EQ(Hw().close(sc), 0);  // the head
    EXPECT_NE(HandleOfWindow(a, 1001), 0);
    EXPECT_EQ(Hw().close(sa), 0);  // the last one
    EXPECT_EQ(HandleOfWindow(a, 1001), 0);
}

TEST_F(HwTest, DetachFreesEverySurfaceStillOpen) {
    TestWindow window(30, 20);
    {
        LoadedHw second;  // a second reference: its release does not detach
        ASSERT_TRUE(second.Loaded());
        OpenDrawing(window);
        OpenDrawing(window);
    }
    // Shows that the surfaces are still there after the inner release. Without this check, the
    // zero at the end could also mean that they were lost earlier.
    EXPECT_NE(HandleOfWindow(window, 1001), 0);
    hw_.Release();  // the last release: detach
    // The entries can be called only while the module is loaded, so it has to be loaded again
    // before the window is asked for.
    hw_.Load();
    ASSERT_TRUE(hw_.Loaded());
    EXPECT_EQ(HandleOfWindow(window, 1001), 0) << "a new attach starts with no surface";
}

struct ErrorCase {
    const char* name;
    // A plain function pointer accepts only lambdas that capture nothing, so each case builds the
    // entries or rectangle it needs inside its own body.
    int32_t (*call)(const HwEntries&);
    int32_t result;
    // Zero means that the call stores no code.
    int32_t code;
};

// A null surface is not reported in one uniform way. Four entries store HWE_INVALID_HANDLE, close
// and flush have codes of their own, and checkWinSize and endDraw store none. A caller therefore
// cannot test for one single code.
const ErrorCase kNullSurfaceErrors[] = {
    {"StartDraw", [](const HwEntries& hw) { return hw.startDraw(nullptr); }, 1,
     kdx::HWE_INVALID_HANDLE},
    {"SetPalet",
     [](const HwEntries& hw) {
         const uint8_t entry[4] = {1, 2, 3, 0};
         return hw.setPalet(nullptr, 5, 1, 0, entry);
     },
     1, kdx::HWE_INVALID_HANDLE},
    {"GetPalet",
     [](const HwEntries& hw) {
         uint8_t entry[4] = {};
         return hw.getPalet(nullptr, 1, 0, entry);
     },
     1, kdx::HWE_INVALID_HANDLE},
    {"Screen2Buffer", [](const HwEntries& hw) { return hw.screen2Buffer(nullptr, 0); }, 1,
     kdx::HWE_INVALID_HANDLE},
    {"Close", [](const HwEntries& hw) { return hw.close(nullptr); }, 1, kdx::HWE_NULL_SURFACE},
    {"Flush", [](const HwEntries& hw) { return hw.flush(nullptr, nullptr); }, 1,
     kdx::HWE_NOTHING_TO_SHOW},
    {"FlushRect",
     [](const HwEntries& hw) {
         HwFlushRect rect{0, 0, 3, 3};
         return hw.flush(nullptr, &rect);
     },
     1, kdx::HWE_NOTHING_TO_SHOW},
    {"CheckWinSize", [](const HwEntries& hw) { return hw.checkWinSize(nullptr); }, 2, 0},
    {"EndDraw", [](const HwEntries& hw) { return hw.endDraw(nullptr); }, 0, 0},
};

class NullSurfaceErrors : public HwTest, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(NullSurfaceErrors, GiveTheirResultAndCode) {
    const ErrorCase& c = GetParam();
    // The cases that expect code 0 depend on this, because a code left by an earlier call would be
    // read in its place.
    ClearErrorCode();
    EXPECT_EQ(c.call(Hw()), c.result);
    EXPECT_EQ(Hw().errorCode(), c.code);
}

INSTANTIATE_TEST_SUITE_P(Entries, NullSurfaceErrors, ::testing::ValuesIn(kNullSurfaceErrors),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HwTest, StateErrorsGiveTheirCodes) {
    TestWindow window(20, 10);
    HwInfo info{};
    HwSurface* surface = Hw().open(window.Handle(), 0, &info);
    ASSERT_NE(surface, nullptr);
    ClearErrorCode();

    EXPECT_EQ(Hw().flush(surface, nullptr), 1) << "opened, never drawn: no buffer";
    EXPECT_EQ(Hw().errorCode(), kdx::HWE_NOTHING_TO_SHOW);
    EXPECT_EQ(Hw().screen2Buffer(surface, 0), 1) << "no draw in progress";
    // The surface itself is known, so the code differs from the HWE_INVALID_HANDLE that a null
    // surface gives.
    EXPECT_EQ(Hw().errorCode(), kdx::HWE_BAD_REQUEST);

    ASSERT_EQ(Hw().startDraw(surface), 0);
    ASSERT_EQ(Hw().endDraw(surface), 0);
    EXPECT_EQ(Hw().flush(surface, nullptr), 1) << "draw ended: no device context";
    // The buffer is checked before the context. A surface that was never drawn lacks both and
    // gives HWE_NOTHING_TO_SHOW; after endDraw only the context is missing.
    EXPECT_EQ(Hw().errorCode(), kdx::HWE_NO_DC);
    HwFlushRect rect{0, 0, 5, 5};
    EXPECT_EQ(Hw().flush(surface, &rect), 1);
    EXPECT_EQ(Hw().errorCode(), kdx::HWE_NO_DC);
    EXPECT_EQ(Hw().screen2Buffer(surface, 0), 1);
    EXPECT_EQ(Hw().errorCode(), kdx::HWE_BAD_REQUEST);
}

TEST_F(HwTest, ErrorCodeIsReadOnceAndSuccessDoesNotClearIt) {
    TestWindow window(20, 10);
    HwSurface* surface = OpenDrawing(window);
    ClearErrorCode();
    // The code from this failure has to survive the two successful calls that follow. A stored
    // code thus tells that some call failed since the last read, not that the latest one did.
    EXPECT_EQ(Hw().close(nullptr), 1);
    EXPECT_EQ(Hw().flush(surface, nullptr), 0);
    EXPECT_EQ(Hw().startDraw(surface), 0);
    EXPECT_EQ(Hw().errorCode(), kdx::HWE_NULL_SURFACE);
    EXPECT_EQ(Hw().errorCode(), 0);
}

TEST_F(HwTest, LastFailureWinsTheErrorCode) {
    ClearErrorCode();
    EXPECT_EQ(Hw().close(nullptr), 1);
    // Nothing reads the code between the two failures, so the second overwrites HWE_NULL_SURFACE
    // and the first is lost. A caller that needs each code must read it after each call.
    EXPECT_EQ(Hw().startDraw(nullptr), 1);
    EXPECT_EQ(Hw().errorCode(), kdx::HWE_INVALID_HANDLE);
}

// A block of memory that is not a surface: every entry must refuse it as it
// refuses a null surface and leave the memory as it was.
TEST_F(HwTest, UnknownSurfaceIsRefusedAndNeverTouched) {
    std::array<uint8_t, 4096> fake;
    // A known fill makes a stray write visible. An entry that read fields from this block would
    // find nonsense such as 0xCDCDCDCD in them.
    fake.fill(0xCD);
    auto* bogus = reinterpret_cast<HwSurface*>(fake.data());
    uint8_t entries[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    HwFlushRect rect{0, 0, 10, 10};
    HwInfo info{};
    ClearErrorCode();

    EXPECT_EQ(Hw().startDraw(bogus), 1);
    EXPECT_EQ(Hw().errorCode(), kdx::HWE_INVALID_HANDLE);
    EXPECT_EQ(Hw().endDraw(bogus), 0);
    EXPECT_EQ(Hw().checkWinSize(bogus), kdx::HW_SIZE_NO_SURFACE);
    EXPECT_EQ(Hw().flush(bogus, &rect), 1);
    EXPECT_EQ(Hw().errorCode(), kdx::HWE_NOTHING_TO_SHOW);
    EXPECT_EQ(Hw().setPalet(bogus, 9, 2, 0, entries), 1);
    EXPECT_EQ(Hw().errorCode(), kdx::HWE_INVALID_HANDLE);
    EXPECT_EQ(Hw().getPalet(bogus, 2, 0, entries), 1);
    EXPECT_EQ(Hw().errorCode(), kdx::HWE_INVALID_HANDLE);
    EXPECT_EQ(Hw().screen2Buffer(bogus, 0), 1);
    EXPECT_EQ(Hw().errorCode(), kdx::HWE_INVALID_HANDLE);
    EXPECT_EQ(Hw().info(bogus, &info), 1);
    EXPECT_EQ(Hw().errorCode(), kdx::HWE_INVALID_HANDLE);
    for (int32_t selector : {1, 2, 3}) {
        // getHandle has no separate error result: zero stands for an unknown surface as well as
        // for a handle that is not there.
        EXPECT_EQ(Handle(bogus, selector), 0);
    }
    EXPECT_EQ(Hw().close(bogus), 1);
    EXPECT_EQ(Hw().errorCode(), kdx::HWE_NULL_SURFACE);

    for (uint8_t byte : fake) {
        ASSERT_EQ(byte, 0xCD);
    }
    // The rectangle is passed by pointer, and a refused flush must leave its edges as the caller
    // set them.
    EXPECT_EQ(rect.x1, 10);
    const uint8_t untouched[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // The array was the input of setPalet and the output of getPalet, so unchanged bytes show that
    // the refused read wrote nothing.
    EXPECT_EQ(std::memcmp(entries, untouched, sizeof entries), 0);
}

TEST_F(HwTest, NullRecordsAreRefused) {
    TestWindow window(20, 10);
    ClearErrorCode();
    HwSurface* surface = Hw().open(window.Handle(), 0, nullptr);
    ASSERT_NE(surface, nullptr) << "the information copy is skipped";
    // Open can do without the record because the surface is its result. Here the record is all
    // there is to deliver, so null is an error.
    EXPECT_EQ(Hw().info(surface, nullptr), 1);
    EXPECT_EQ(Hw().errorCode(), kdx::HWE_BAD_REQUEST);
    EXPECT_EQ(Hw().getVersionInfo(nullptr), 1);
}

}  // namespace
}  // namespace hwtest
