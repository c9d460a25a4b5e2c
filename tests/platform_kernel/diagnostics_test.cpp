// Debug output and message boxes.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "kdx/host.h"
#include "kdx/win32.h"
#include "test_support.h"

namespace {

using kdx::test::DebugLog;
using kdx::test::MessageLog;
using kdx::test::ScopedEnv;

// Sends strings and message boxes through the platform calls and reads back what was recorded,
// both as text copied out by the log functions and as box records. The logs outlive the calls that
// fill them, so the fixture empties them around every test; the exact comparisons need that clean
// start. Where the echo to standard error matters, it is captured around the calls and compared as
// well.
class DiagnosticsTest : public ::testing::Test {
  protected:
    void SetUp() override { kdx_host_clear_logs(); }
    void TearDown() override { kdx_host_clear_logs(); }
};

TEST_F(DiagnosticsTest, MessageBoxesAreRecordedAndAnsweredOk) {
    constexpr win32::UINT kErrorStyle = win32::MB_TASKMODAL | win32::MB_ICONHAND;
    testing::internal::CaptureStderr();
    EXPECT_EQ(win32::MessageBoxA(0, "ZT_SERV: Unable to load KDX_HW.DLL!", "tavoERROR message",
                                 kErrorStyle),
              win32::IDOK);
    // A null text is recorded as empty, while the null caption in the next call becomes "Error".
    EXPECT_EQ(win32::MessageBoxA(7, nullptr, "ERROR message", win32::MB_OK), win32::IDOK);
    EXPECT_EQ(win32::MessageBoxA(0, "two\nlines\tand tab", nullptr, win32::MB_OK), win32::IDOK);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "tavoERROR message: ZT_SERV: Unable to load KDX_HW.DLL!\n"
              "ERROR message: \n"
              "Error: two\nlines\tand tab\n");

    // Tab separates caption from text and a newline ends the record, so those characters inside a
    // text are escaped here. Standard error and the box records keep them raw.
    EXPECT_EQ(MessageLog(),
              "tavoERROR message\tZT_SERV: Unable to load KDX_HW.DLL!\n"
              "ERROR message\t\n"
              "Error\ttwo\\nlines\\tand tab\n");
    const auto boxes = kdx::platform::MessageBoxes();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].style, kErrorStyle);
    EXPECT_EQ(boxes[0].owner, 0u);
    EXPECT_EQ(boxes[1].owner, 7u);
    EXPECT_EQ(boxes[2].caption, "Error");
    EXPECT_EQ(boxes[2].text, "two\nlines\tand tab");
    EXPECT_TRUE(DebugLog().empty());

    kdx_host_clear_logs();
    EXPECT_TRUE(MessageLog().empty());
    EXPECT_TRUE(kdx::platform::MessageBoxes().empty());
}

TEST_F(DiagnosticsTest, LogCopiesAreBoundedAndTerminated) {
    win32::OutputDebugStringA("tavo(release): first\r\n");
    win32::OutputDebugStringA(nullptr);
    win32::OutputDebugStringA("second");
    const std::string expected = "tavo(release): first\r\nsecond";
    // A null buffer of size zero still gets the full length, which lets a caller size its buffer
    // first. The null string above added nothing.
    EXPECT_EQ(kdx_host_debug_log(nullptr, 0), expected.size());
    EXPECT_EQ(DebugLog(), expected);

    std::array<char, 12> guarded;
    guarded.fill('#');
    // Bytes 1 to 10 are offered and 0 and 11 are fences: nine characters and the terminator fit,
    // yet the answer stays the full length.
    EXPECT_EQ(kdx_host_debug_log(guarded.data() + 1, 10), expected.size());
    EXPECT_EQ(std::string(guarded.data() + 1), expected.substr(0, 9));
    EXPECT_EQ(guarded[0], '#');
    EXPECT_EQ(guarded[11], '#');

    guarded.fill('#');
    EXPECT_EQ(kdx_host_debug_log(guarded.data() + 1, 1), expected.size());
    EXPECT_EQ(guarded[1], '\0');
    EXPECT_EQ(guarded[2], '#');
    // Size zero writes nothing; the terminator seen next is left from the call before.
    EXPECT_EQ(kdx_host_debug_log(guarded.data() + 1, 0), expected.size());
    EXPECT_EQ(guarded[1], '\0');

    win32::MessageBoxA(0, "text", "caption", 0);
    guarded.fill('#');
    EXPECT_EQ(kdx_host_message_log(guarded.data() + 1, 10), std::string("caption\ttext\n").size());
    EXPECT_EQ(std::string(guarded.data() + 1), "caption\tt");
    EXPECT_EQ(guarded[11], '#');
}

TEST_F(DiagnosticsTest, DebugLogKeepsItsNewestMegabyte) {
    const std::string block(256 * 1024, 'a');
    // Six blocks of 256 KiB make 1.5 MiB, past the 1 MiB kept, so the oldest text must go for
    // "end" to survive.
    for (int i = 0; i < 6; ++i) {
        win32::OutputDebugStringA(block.c_str());
    }
    win32::OutputDebugStringA("end");
    const std::string log = DebugLog();
    EXPECT_EQ(log.size(), 1u << 20);
    EXPECT_EQ(log.substr(log.size() - 3), "end");
}

TEST_F(DiagnosticsTest, DebugOutputGoesToStandardErrorWhenAsked) {
    {
        ScopedEnv quiet("KDX_DEBUG", std::nullopt);
        testing::internal::CaptureStderr();
        win32::OutputDebugStringA("hidden\n");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    }
    {
        ScopedEnv loud("KDX_DEBUG", "1");
        testing::internal::CaptureStderr();
        win32::OutputDebugStringA("shown\n");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "shown\n");
    }
    // Both strings are logged; the variable decides only the echo.
    EXPECT_EQ(DebugLog(), "hidden\nshown\n");
}

}  // namespace
