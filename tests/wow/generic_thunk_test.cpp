// The generic thunk: modules and procedures as 32-bit tokens, and calls of up
// to eight 32-bit parameters.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>

#include "kdx/win16.h"

namespace {

// The test-module folder from the environment, else the one this test was built with.
std::string ProbePath() {
    // A variable that is set but empty counts as unset; otherwise the path would become
    // /wow_probe.dll at the root.
    const char* dir = std::getenv("KDX_TEST_MODULE_DIR");
    return std::string(dir != nullptr && dir[0] != '\0' ? dir : KDX_WOW_TEST_MODULE_DIR) +
           "/wow_probe.dll";
}

// Loads the probe module before each test and releases it afterwards, so each test holds one load
// of its own. A module_ of 0 means there is nothing to release.
class GenericThunkTest : public ::testing::Test {
  protected:
    void SetUp() override {
        module_ = win32::LoadLibraryEx32W(ProbePath().c_str(), 0, 0);
        // A fatal failure in SetUp skips the test body, but TearDown still runs and therefore
        // checks for 0.
        ASSERT_NE(module_, 0u);
    }
    void TearDown() override {
        if (module_ != 0) {
            win32::FreeLibrary32W(module_);
        }
    }
    uint32_t module_ = 0;
};

// Each parameter shows up as one decimal digit, the first as the units and the eighth in front, so
// 1 to 8 give 87654321. Any swapped pair would change the number.
TEST_F(GenericThunkTest, CallsWithParametersInOrder) {
    const uint32_t proc = win32::GetProcAddress32W(module_, "ProbeWeighted8");
    ASSERT_NE(proc, 0u);
    const std::array<uint32_t, 8> params{1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(win32::CallProc32W(params.data(), proc, 0, 8), 87654321u);

    const uint32_t difference = win32::GetProcAddress32W(module_, "ProbeDifference");
    const std::array<uint32_t, 2> pair{10, 3};
    EXPECT_EQ(win32::CallProc32W(pair.data(), difference, 0, 2), 7u);
}

TEST_F(GenericThunkTest, CallsWithoutParameters) {
    const uint32_t proc = win32::GetProcAddress32W(module_, "ProbeNone");
    EXPECT_EQ(win32::CallProc32W(nullptr, proc, 0, 0), 0xC0FFEEu);
}

TEST_F(GenericThunkTest, RefusesBadCalls) {
    const uint32_t proc = win32::GetProcAddress32W(module_, "ProbeDifference");
    // Nine elements, so that the call claiming nine parameters still has an array of that length
    // behind it.
    const std::array<uint32_t, 9> params{};
    EXPECT_EQ(win32::CallProc32W(params.data(), proc, 1, 2), 0u);  // address conversion
    EXPECT_EQ(win32::CallProc32W(params.data(), proc, 0, 9), 0u);  // too many parameters
    EXPECT_EQ(win32::CallProc32W(params.data(), 0, 0, 2), 0u);     // no procedure
    // A nonzero value that is not a procedure token must be refused just like 0.
    EXPECT_EQ(win32::CallProc32W(params.data(), proc + 1000, 0, 2), 0u);
}

// Zero is the failure value throughout, and passing it on as a module must fail too.
TEST_F(GenericThunkTest, UnknownNamesAndModulesGiveTokenZero) {
    EXPECT_EQ(win32::GetProcAddress32W(module_, "NoSuchEntry"), 0u);
    EXPECT_EQ(win32::GetProcAddress32W(0, "ProbeNone"), 0u);
    EXPECT_EQ(win32::GetProcAddress32W(module_ + 1000, "ProbeNone"), 0u);
    EXPECT_EQ(win32::LoadLibraryEx32W("no_such_module.dll", 0, 0), 0u);
    EXPECT_EQ(win32::FreeLibrary32W(0), win32::FALSE);
}

TEST_F(GenericThunkTest, ReleasedModuleTokensAndTheirProceduresDie) {
    const uint32_t proc = win32::GetProcAddress32W(module_, "ProbeNone");
    ASSERT_NE(proc, 0u);
    EXPECT_EQ(win32::FreeLibrary32W(module_), win32::TRUE);
    const uint32_t released = module_;
    // Cleared so that TearDown does not release the module a second time; the old token is kept in
    // released for the checks below.
    module_ = 0;
    EXPECT_EQ(win32::CallProc32W(nullptr, proc, 0, 0), 0u);
    EXPECT_EQ(win32::GetProcAddress32W(released, "ProbeNone"), 0u);
    EXPECT_EQ(win32::FreeLibrary32W(released), win32::FALSE);
}

// Loads are counted: two loads need two releases. The procedure still answers after the first one,
// and TearDown makes the second.
TEST_F(GenericThunkTest, SecondLoadSharesTheTokenUntilTheLastRelease) {
    const uint32_t again = win32::LoadLibraryEx32W(ProbePath().c_str(), 0, 0);
    EXPECT_EQ(again, module_);
    const uint32_t proc = win32::GetProcAddress32W(module_, "ProbeNone");
    EXPECT_EQ(win32::FreeLibrary32W(again), win32::TRUE);
    EXPECT_EQ(win32::CallProc32W(nullptr, proc, 0, 0), 0xC0FFEEu);
}

}  // namespace
