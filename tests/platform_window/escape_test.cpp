// The display escape 0x4003 and the screen-mode settings.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "window_fixture.h"

namespace kdx::test {
namespace {

namespace fs = std::filesystem;

// A settings folder of the running test's own, under the one the test run was
// given, so that tests running side by side never share a "KDX.INI".
fs::path SystemFolder() {
    // Read once per process, because the setenv below overwrites the same variable. Reading it
    // again would nest each new folder inside the previous one.
    static const fs::path base = [] {
        const char* dir = std::getenv("KDX_SYSTEM_DIR");
        return dir != nullptr ? fs::path(dir) : fs::temp_directory_path() / "kdx_window_tests";
    }();
    // Null outside a running test, so this may be called only from a test body, SetUp or TearDown.
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const fs::path folder = base / (std::string(test->test_suite_name()) + "." + test->name() +
                                    "." + std::to_string(::getpid()));
    fs::create_directories(folder);
    setenv("KDX_SYSTEM_DIR", folder.c_str(), 1);
    return folder;
}

// The temporary stream closes at the end of the statement, so the text is on disk before the
// caller's next call. An empty text leaves an empty file, which stands for no settings.
void WriteSettings(const std::string& text) {
    std::ofstream(SystemFolder() / "KDX.INI", std::ios::trunc) << text;
}

// Reads a little-endian word at any offset, odd ones included. The casts stop a signed char from
// spreading its sign: 1200 is stored as B0 04, and an uncast B0 would turn the result into 0xFFB0.
uint16_t Word(const char* bytes, int at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) |
                                 (static_cast<uint8_t>(bytes[at + 1]) << 8));
}

// Sends the two words as a 4-byte request and hands back the raw result, so that tests can tell 1,
// 0 and -1 apart.
int Escape(HDC dc, uint16_t sub, uint16_t argument, char* answer, int size) {
    const uint16_t request[2] = {sub, argument};
    return ExtEscape(dc, KDX_DISPLAY_ESCAPE, 4, reinterpret_cast<const char*>(request), size,
                     answer);
}

// How a drawing library counts the driver's screens.
int DriverScreenCount(HDC dc, bool& extension) {
    // Zeroed so that a refused escape, which writes nothing, reads as flags 0 and therefore as no
    // extension.
    char first[4] = {};
    Escape(dc, 0, 0, first, 4);
    uint32_t flags;
    std::memcpy(&flags, first, 4);
    extension = (flags & 0x01) != 0 && (flags & 0x80) != 0;
    if (!extension) {
        return 0;
    }
    char answer[20] = {};
    const int result = Escape(dc, 7, 0, answer, 20);
    // A low word of 0 or 0x4003 counts as no answer. Clearing the buffer makes byte 10 zero, so
    // the count drops to one screen.
    if ((result & 0xFFFF) == 0 || (result & 0xFFFF) == 0x4003) {
        std::memset(answer, 0, sizeof(answer));
    }
    return (flags & 0x100) != 0 && answer[10] != 0 ? 2 : 1;
}

class EscapeTest : public WindowTest {
  protected:
    void SetUp() override {
        UseScreen(1024, 768, 8);
        dc_ = GetDC(0);
    }
    void TearDown() override {
        ReleaseDC(0, dc_);
        // The variable still names this test's folder afterwards, so later tests in the process
        // would otherwise read these settings.
        WriteSettings("");
        WindowTest::TearDown();
    }
    HDC dc_ = 0;
};

TEST_F(EscapeTest, SwitchedOffTheEscapeIsUnsupported) {
    WriteSettings("");
    char answer[20];
    std::memset(answer, 0x5A, sizeof(answer));
    EXPECT_EQ(Escape(dc_, 0, 0, answer, 4), 0);
    EXPECT_EQ(Escape(dc_, 7, 0, answer, 20), 0);
    EXPECT_EQ(answer[0], 0x5A) << "nothing written";
    const int32_t asked = KDX_DISPLAY_ESCAPE;
    EXPECT_EQ(ExtEscape(dc_, QUERYESCSUPPORT, 4, reinterpret_cast<const char*>(&asked), 0, nullptr),
              0);
    // Starts as the opposite of the expected value, so the check below proves that the call set
    // it.
    bool extension = true;
    EXPECT_EQ(DriverScreenCount(dc_, extension), 0);
    EXPECT_FALSE(extension);
}

TEST_F(EscapeTest, TwoScreensWithTheirGeometry) {
    // Screen 2 gets no virtual size on purpose: the 1600 x 1200 expected below must come from its
    // visible size.
    WriteSettings(
        "[Display]\nEscape4003=1\nScreens=2\n"
        "Screen1VisibleWidth=1280\nScreen1VisibleHeight=1024\n"
        "Screen1VirtualWidth=1280\nScreen1VirtualHeight=2048\n"
        "Screen2VisibleWidth=1600\nScreen2VisibleHeight=1200\n");
    const int32_t asked = KDX_DISPLAY_ESCAPE;
    EXPECT_EQ(ExtEscape(dc_, QUERYESCSUPPORT, 4, reinterpret_cast<const char*>(&asked), 0, nullptr),
              1);
    char first[4] = {};
    ASSERT_EQ(Escape(dc_, 0, 0, first, 4), 1);
    uint32_t flags;
    std::memcpy(&flags, first, 4);
    // 0x100 + 0x80 + 0x01: the two bits that mark the extension and the one needed to count a
    // second screen.
    EXPECT_EQ(flags, 0x181u);
    bool extension = false;
    EXPECT_EQ(DriverScreenCount(dc_, extension), 2);
    EXPECT_TRUE(extension);

    struct Geometry {
        uint16_t screen, visibleWidth, visibleHeight, virtualWidth, virtualHeight;
    };
    for (const Geometry g :
         {Geometry{1, 1280, 1024, 1280, 2048}, Geometry{2, 1600, 1200, 1600, 1200}}) {
        // Sub-function 8 selects the screen that the following sub-function 7 describes, so this
        // order matters.
        ASSERT_EQ(Escape(dc_, 8, g.screen, nullptr, 0), 1);
        // Two bytes longer than the size passed, to catch a write past the end.
        char answer[22];
        std::memset(answer, 0x5A, sizeof(answer));
        ASSERT_EQ(Escape(dc_, 7, 0, answer, 20), 1);
        EXPECT_EQ(Word(answer, 6), g.visibleWidth) << g.screen;
        EXPECT_EQ(Word(answer, 8), g.visibleHeight) << g.screen;
        EXPECT_EQ(answer[10], 1);
        EXPECT_EQ(Word(answer, 11), g.virtualWidth) << g.screen;
        EXPECT_EQ(Word(answer, 13), g.virtualHeight) << g.screen;
        EXPECT_EQ(answer[20], 0x5A) << "nothing past the 20 bytes";
        EXPECT_EQ(answer[21], 0x5A);
    }
}

TEST_F(EscapeTest, OneScreenDefaultsToTheScreenSize) {
    WriteSettings("[Display]\nEscape4003=1\nScreens=1\n");
    bool extension = false;
    EXPECT_EQ(DriverScreenCount(dc_, extension), 1);
    EXPECT_TRUE(extension);
    char answer[20] = {};
    ASSERT_EQ(Escape(dc_, 7, 0, answer, 20), 1);
    // No sizes are configured, so both pairs come from the 1024 x 768 mode chosen in SetUp.
    EXPECT_EQ(Word(answer, 6), 1024);
    EXPECT_EQ(Word(answer, 8), 768);
    EXPECT_EQ(answer[10], 0);
    EXPECT_EQ(Word(answer, 11), 1024);
    EXPECT_EQ(Word(answer, 13), 768);
    EXPECT_EQ(Escape(dc_, 8, 2, nullptr, 0), -1) << "there is no second screen";
}

TEST_F(EscapeTest, BadRequestsWriteNothing) {
    WriteSettings("[Display]\nEscape4003=1\n");
    char answer[20];
    std::memset(answer, 0x5A, sizeof(answer));
    const uint16_t shortRequest = 0;
    EXPECT_EQ(ExtEscape(dc_, KDX_DISPLAY_ESCAPE, 2, reinterpret_cast<const char*>(&shortRequest),
                        20, answer),
              -1);
    // One byte short of the 4 and 20 bytes that these sub-functions need.
    EXPECT_EQ(Escape(dc_, 0, 0, answer, 3), -1);
    EXPECT_EQ(Escape(dc_, 7, 0, answer, 19), -1);
    EXPECT_EQ(Escape(dc_, 7, 0, nullptr, 20), -1);
    EXPECT_EQ(Escape(dc_, 9, 0, answer, 20), 0) << "unknown sub-function";
    // Screen numbers start at 1, so 0 is refused.
    EXPECT_EQ(Escape(dc_, 8, 0, nullptr, 0), -1);
    // The buffer is never refilled, so this single check covers all the calls above that were
    // given it.
    EXPECT_EQ(std::string(answer, 20), std::string(20, 0x5A));
    EXPECT_EQ(Escape(0x7777, 0, 0, answer, 4), -1);
    EXPECT_EQ(ExtEscape(dc_, 0x1234, 0, nullptr, 0, nullptr), 0);
}

// The screen mode comes from the environment or the settings when the host
// sets none; each case runs in a fresh process.
class ScreenSettingsTest : public ::testing::Test {
  protected:
    // This style runs the test binary afresh for each child, so a screen mode already settled in
    // the parent cannot carry over.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// Reports through the exit code, the only thing the parent checks: 0 when all three values match,
// otherwise 1.
[[noreturn]] void ExitWithScreen(int width, int height, int bits) {
    int w = 0, h = 0, b = 0;
    kdx_host_get_screen(&w, &h, &b);
    std::_Exit(w == width && h == height && b == bits ? 0 : 1);
}

TEST_F(ScreenSettingsTest, EnvironmentChoosesTheMode) {
    EXPECT_EXIT(
        {
            setenv("KDX_SCREEN", "1280x1024x8", 1);
            ExitWithScreen(1280, 1024, 8);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(ScreenSettingsTest, SettingsChooseTheModeWithoutTheEnvironment) {
    // The block runs only in the child, so its environment changes never reach the parent. The
    // variable is removed first because an inherited value could decide the mode instead.
    EXPECT_EXIT(
        {
            unsetenv("KDX_SCREEN");
            WriteSettings("[Screen]\nWidth=800\nHeight=600\nBitsPerPixel=16\n");
            ExitWithScreen(800, 600, 16);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(ScreenSettingsTest, MalformedValuesFallBackToTheDefault) {
    // The first value lacks a depth and 12 is not an accepted one. Neither is used in part: the
    // width stays 1024, not 1280.
    EXPECT_EXIT(
        {
            setenv("KDX_SCREEN", "1280x1024", 1);
            WriteSettings("[Screen]\nBitsPerPixel=12\n");
            ExitWithScreen(1024, 768, 32);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(ScreenSettingsTest, NothingConfiguredGivesTheDefault) {
    EXPECT_EXIT(
        {
            unsetenv("KDX_SCREEN");
            WriteSettings("");
            ExitWithScreen(1024, 768, 32);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace kdx::test
