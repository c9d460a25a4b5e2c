// Out of memory on purpose. The platform's heap service refuses the n-th
// allocation from now; each out-of-memory path of the modules must end with
// its designed answer, leak nothing (the sanitizer run checks leaks at exit)
// and leave nothing half-built that a later call could trip over.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "kdx/host.h"
#include "kdx/hw.h"
#include "kdx/kdx_lib.h"
#include "runner.h"
#include "script.h"
#include "session.h"

namespace {

// Refuses the n-th allocation for the length of one scope.
class RefuseAllocation {
  public:
    explicit RefuseAllocation(long nth) { kdx_host_fail_allocation(nth); }
    ~RefuseAllocation() { kdx_host_fail_allocation(0); }
    RefuseAllocation(const RefuseAllocation&) = delete;
    RefuseAllocation& operator=(const RefuseAllocation&) = delete;
};

class Module {
  public:
    explicit Module(const char* file) : handle_(kdx_host_load_module(file)) {}
    ~Module() {
        if (handle_ != nullptr) {
            kdx_host_free_module(handle_);
        }
    }
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;
    bool Loaded() const { return handle_ != nullptr; }
    template <typename F>
    F Get(const char* name) const {
        return reinterpret_cast<F>(kdx_host_get_proc(handle_, name));
    }

  private:
    void* handle_;
};

constexpr int kWidth = 64;
constexpr int kHeight = 48;
using DrawCircleProc = int32_t (*)(LibWindow* w, int32_t radius, int32_t cx, int32_t cy,
                                   uint32_t style);

class HwOutOfMemory : public ::testing::Test {
  protected:
    Module hw{"kdx_hw.dll"};
    kdx::HwOpenProc open = hw.Get<kdx::HwOpenProc>("HW_Open");
    kdx::HwCloseProc close = hw.Get<kdx::HwCloseProc>("HW_Close");
    kdx::HwStartDrawProc startDraw = hw.Get<kdx::HwStartDrawProc>("HW_StartDraw");
    kdx::HwGetExtendetErrorcodeProc errorCode =
        hw.Get<kdx::HwGetExtendetErrorcodeProc>("HW_GetExtendetErrorcode");
    uint16_t window = kdx_host_create_window(kWidth, kHeight, 0);

    void SetUp() override {
        ASSERT_TRUE(hw.Loaded());
        ASSERT_NE(window, 0);
    }
    void TearDown() override { kdx_host_destroy_window(window); }
};

TEST_F(HwOutOfMemory, NoSurfaceRecordGivesNullAndItsCode) {
    kdx::HwInfo info{};
    {
        RefuseAllocation refuse(1);
        EXPECT_EQ(open(window, 0, &info), nullptr);
    }
    EXPECT_EQ(errorCode(), kdx::HWE_NO_MEMORY);
    kdx::HwSurface* surface = open(window, 0, &info);  // nothing left behind: the next open works
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(close(surface), 0);
}

TEST_F(HwOutOfMemory, NoFrameBufferFailsTheStartOfDrawAndTheNextStartMakesIt) {
    kdx::HwInfo info{};
    kdx::HwSurface* surface = open(window, 0, &info);
    ASSERT_NE(surface, nullptr);
    {
        RefuseAllocation refuse(1);
        EXPECT_EQ(startDraw(surface), 1);
    }
    EXPECT_EQ(errorCode(), kdx::HWE_NO_BUFFER);
    EXPECT_EQ(startDraw(surface), 0);
    EXPECT_EQ(close(surface), 0);
}

class LibOutOfMemory : public ::testing::Test {
  protected:
    Module lib{"kdx_lib.dll"};
    kdx::lib::RegisterWindow registerWindow =
        lib.Get<kdx::lib::RegisterWindow>("LIB_RegisterWindow");
    kdx::lib::UnregisterWindow unregisterWindow =
        lib.Get<kdx::lib::UnregisterWindow>("LIB_UnregisterWindow");
    kdx::lib::InvalidArea invalidArea = lib.Get<kdx::lib::InvalidArea>("LIB_InvalidArea");
    kdx::lib::InvalidAreaGet invalidAreaGet =
        lib.Get<kdx::lib::InvalidAreaGet>("LIB_InvalidAreaGet");
    kdx::lib::InvalidAreaReset invalidAreaReset =
        lib.Get<kdx::lib::InvalidAreaReset>("LIB_InvalidAreaReset");
    kdx::lib::GetPixel getPixel = lib.Get<kdx::lib::GetPixel>("LIB_GetPixel");
    kdx::lib::ClearFrameBuffer clear = lib.Get<kdx::lib::ClearFrameBuffer>("LIB_ClearFrameBuffer");
    DrawCircleProc drawCircle = lib.Get<DrawCircleProc>("LIB_DrawCircle");
    uint16_t window = kdx_host_create_window(kWidth, kHeight, 0);

    void SetUp() override {
        ASSERT_TRUE(lib.Loaded());
        ASSERT_NE(window, 0);
    }
    void TearDown() override { kdx_host_destroy_window(window); }
};

// The window record, the surface record and the frame buffer are each refused
// in turn: registration answers null every time and frees what it had made.
TEST_F(LibOutOfMemory, RegistrationFailsAtEachOfItsAllocations) {
    long refused = 0;
    for (long nth = 1; nth < 64; ++nth) {
        LibWindow* w = nullptr;
        {
            RefuseAllocation refuse(nth);
            w = registerWindow(window, 0);
        }
        if (w != nullptr) {
            EXPECT_EQ(unregisterWindow(w), 0);
            break;
        }
        ++refused;
    }
    EXPECT_GE(refused, 3);
    EXPECT_LT(refused, 63) << "registration never succeeded";
}

TEST_F(LibOutOfMemory, AnAreaWithoutRoomForItsNodeJoinsTheMainArea) {
    LibWindow* w = registerWindow(window, 0);
    ASSERT_NE(w, nullptr);
    invalidAreaReset(w, kdx::kInvalidMain);
    {
        RefuseAllocation refuse(1);
        invalidArea(w, 7, 3, 4, 10, 12);
    }
    // The fold leaves the main area's count alone: it shows once the main area
    // itself is reported.
    invalidArea(w, kdx::kInvalidMain, 20, 20, 20, 20);
    const intptr_t main = invalidAreaGet(w, kdx::kInvalidMain);
    ASSERT_NE(main, kdx::kInvalidGetNothing);
    ASSERT_NE(main, kdx::kInvalidGetEverything);
    const auto* rect = reinterpret_cast<const kdx::FlushRect*>(main);
    EXPECT_EQ(rect->x0, 3);
    EXPECT_EQ(rect->y0, 4);
    EXPECT_EQ(rect->x1, 20);
    EXPECT_EQ(rect->y1, 20);
    EXPECT_EQ(invalidAreaGet(w, 7), kdx::kInvalidGetNothing);
    EXPECT_EQ(unregisterWindow(w), 0);
}

TEST_F(LibOutOfMemory, ACircleWithoutItsPointListAnswersOneAndDrawsNothing) {
    constexpr int kHeapListRadius = 300;
    LibWindow* w = registerWindow(window, 0);
    ASSERT_NE(w, nullptr);
    clear(w, 0);
    {
        // Small circles trace on the stack; this one needs its list allocated.
        RefuseAllocation refuse(1);
        EXPECT_EQ(drawCircle(w, kHeapListRadius, 30, 20, 0), 1);
    }
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            ASSERT_EQ(getPixel(w, x, y), 0u) << x << "," << y;
        }
    }
    EXPECT_EQ(drawCircle(w, kHeapListRadius, 30, 20, 0), 0);
    EXPECT_EQ(unregisterWindow(w), 0);
}

std::string MessageLog() {
    std::string log(8192, '\0');
    log.resize(kdx_host_message_log(log.data(), log.size()));
    return log;
}

// A session drawing with every module: 2-D, palette, text, level 3 and
// display lists.
constexpr const char* kSessionScript = R"(@window 96 64
GINIT 0 0 0 0 0
SPALRGB 1 255 255 255
SPALRGB 2 255 0 0
REALIZEPAL
BOX 2 2 93 61 1
LN 2 2 93 61 2
BAR 10 10 30 20 2
STXT 2
TXT 5 30 "Hi" 1 0 0 1
LEV3_ZF op=1
LEV3_ZF op=16 data=0000000050003c00
LEV3_ZF op=48
LEV3_ZF op=3 data=03000000010400000a000a006400000040000a00640000001e00280064000000
LEV3_ZF op=32
LEV3_ZF op=2
DL_OPEN budget=50
DL_CREATE_DL
DL_START
DL_SET_PICKID id=3
DL_POLYLINE points=10,10,50,10,50,40
DL_STOP
DL_CREATE_WINVWP
DL_WINVWP_ACTIVE view=1
DL_SET_WINVWP wx0=0 wy0=0 wx1=95 wy1=63 vx0=0 vy0=0 vx1=95 vy1=63
DL_WINVWP_REPLAY view=1
DL_CLOSE
QPGRES 0
GCLOSE
)";

// A host session printing into `out`.
struct HostSession {
    std::ostringstream out;
    kdx::tool::Session session{out};
    std::string Run(const std::string& text) {
        const kdx::tool::ParsedScript parsed = kdx::tool::ParseScript(text);
        EXPECT_FALSE(parsed.error.has_value()) << text;
        out.str("");
        kdx::tool::RunScript(parsed, session);
        return out.str();
    }
};

// The out-of-memory paths the host can reach, each with the answer it gets.
struct HostCase {
    const char* name;
    const char* before;   // run normally
    const char* refused;  // run with one of its allocations refused
    long nth;             // which one
    const char* printed;  // expected in what the refused part printed (or empty)
    const char* message;  // expected in the message boxes (or empty)
};

const HostCase kHostCases[] = {
    // The region opens the module again: its span buffer first, then the depth cells.
    {"SpanBuffer", "@window 96 64\nGINIT 0 0 0 0 0\nLEV3_ZF op=1\n",
     "LEV3_ZF op=16 data=0000000050003c00\n", 1, "LEV3_ZF result=-2", ""},
    {"DepthBuffer", "@window 96 64\nGINIT 0 0 0 0 0\nLEV3_ZF op=1\n",
     "LEV3_ZF op=16 data=0000000050003c00\n", 2, "LEV3_ZF result=-4", ""},
    {"StoreAtOpen", "@window 96 64\nGINIT 0 0 0 0 0\n", "DL_OPEN budget=50\n", 1, "",
     "KDX_DL: Out of memory!"},
    {"FontRecord", "@window 96 64\nGINIT 0 0 0 0 0\nQTXTRES 1\n", "STXT 2\nQTXTRES 1\n", 1,
     "QTXTRES width=8 height=16", ""},
};

class HostOutOfMemory : public ::testing::TestWithParam<HostCase> {};

TEST_P(HostOutOfMemory, EndsWithItsAnswerAndTheSessionGoesOn) {
    const HostCase& c = GetParam();
    HostSession host;
    host.Run(c.before);
    kdx_host_clear_logs();
    std::string printed;
    {
        RefuseAllocation refuse(c.nth);
        printed = host.Run(c.refused);
    }
    if (*c.printed != '\0') {
        EXPECT_NE(printed.find(c.printed), std::string::npos) << printed;
    }
    if (*c.message != '\0') {
        EXPECT_NE(MessageLog().find(c.message), std::string::npos) << MessageLog();
    }
    // Nothing half-built: the same session goes on to draw and close.
    host.Run("LN 0 0 95 63 1\nQPGRES 0\nGCLOSE\n");
}

INSTANTIATE_TEST_SUITE_P(Paths, HostOutOfMemory, ::testing::ValuesIn(kHostCases),
                         [](const auto& info) { return std::string(info.param.name); });

// What the window shows at the end of the session; finished is false when
// the script stopped early.
std::vector<uint32_t> RunSession(bool* finished) {
    std::ostringstream out;
    kdx::tool::Session session(out);
    const kdx::tool::ParsedScript parsed = kdx::tool::ParseScript(kSessionScript);
    EXPECT_FALSE(parsed.error.has_value());
    const auto failure = kdx::tool::RunScript(parsed, session);
    *finished = !failure.has_value();
    std::vector<uint32_t> rgb(96 * 64);
    if (session.Window() != 0) {
        kdx_host_read_window(session.Window(), rgb.data(), rgb.size());
    }
    return rgb;
}

// The whole session is run once with each of its allocations refused in
// turn. Every run ends, and the next clean run draws exactly the picture of a
// run that never failed.
TEST(SessionOutOfMemory, EveryAllocationOfASessionCanFail) {
    bool finished = false;
    const long before = kdx_host_allocation_count();
    const std::vector<uint32_t> reference = RunSession(&finished);
    ASSERT_TRUE(finished);
    const long allocations = kdx_host_allocation_count() - before;
    ASSERT_GT(allocations, 0);
    RecordProperty("allocations", static_cast<int>(allocations));
    for (long nth = 1; nth <= allocations; ++nth) {
        {
            RefuseAllocation refuse(nth);
            RunSession(&finished);
        }
        EXPECT_EQ(RunSession(&finished), reference) << "after refusing allocation " << nth;
    }
}

}  // namespace
