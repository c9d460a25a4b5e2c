// The configured operating-system version.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "kdx/win32.h"
#include "test_support.h"

namespace {

using kdx::test::ScopedEnv;

// One configuration and the version it must give. GetVersion packs the major number into the low
// byte, the minor into the next and, for NT, the build into the high word: 0x05650004 is 4.0 build
// 1381 (0x565). For the 9x family the top bit is set, so 0x80000A04 is 4.10 and its build is
// checked through GetVersionExA only.
struct VersionCase {
    const char* name;
    const char* iniFile;  // file name in the system folder, or null for none
    std::string_view iniText;
    const char* variable;  // KDX_PLATFORM, or null for unset
    win32::DWORD version;  // GetVersion
    win32::DWORD minor;
    win32::DWORD build;
    win32::DWORD platformId;
};

// googletest finds this by argument-dependent lookup and prints the case name instead of the raw
// bytes.
void PrintTo(const VersionCase& c, std::ostream* out) {
    *out << c.name;
}

constexpr win32::DWORD kNT = win32::VER_PLATFORM_WIN32_NT;
constexpr win32::DWORD k9x = win32::VER_PLATFORM_WIN32_WINDOWS;

// JunkFile states its length, 22, because its leading zero byte would otherwise end the text at
// once.
const VersionCase kVersionCases[] = {
    {"DefaultIsNT4", nullptr, {}, nullptr, 0x05650004u, 0, 1381, kNT},
    {"Windows95", "KDX.INI", "[Platform]\nFamily=95\n", nullptr, 0x80000004u, 0, 950, k9x},
    {"Windows98", "KDX.INI", "[Platform]\nFamily=98\n", nullptr, 0x80000A04u, 10, 1998, k9x},
    {"NamesIgnoreCaseAndBlanks", "kdx.ini", "; settings\n[ platform ]\r\n  FAMILY =  98 \r\n",
     nullptr, 0x80000A04u, 10, 1998, k9x},
    {"NTInLowerCase", "KDX.INI", "[Platform]\nFamily=nt\n", nullptr, 0x05650004u, 0, 1381, kNT},
    {"UnknownFamilyGivesDefault", "KDX.INI", "[Platform]\nFamily=XP\n", nullptr, 0x05650004u, 0,
     1381, kNT},
    {"OtherSectionIgnored", "KDX.INI", "[Other]\nFamily=95\n", nullptr, 0x05650004u, 0, 1381, kNT},
    {"VariableOverridesFile", "KDX.INI", "[Platform]\nFamily=98\n", "95", 0x80000004u, 0, 950, k9x},
    {"VariableAlone", nullptr, {}, "98", 0x80000A04u, 10, 1998, k9x},
    {"UnknownVariableFallsToFile", "KDX.INI", "[Platform]\nFamily=95\n", "bogus", 0x80000004u, 0,
     950, k9x},
    {"JunkFile", "KDX.INI", std::string_view("\0\xff[Platform\nFamily=95\n", 22), nullptr,
     0x05650004u, 0, 1381, kNT},
};

class VersionTest : public ::testing::TestWithParam<VersionCase> {};

// The folder and the variable are set before the first version call. When cases share a process,
// an answer remembered from an earlier case would fail here.
TEST_P(VersionTest, ReportsTheConfiguredSystem) {
    const VersionCase& c = GetParam();
    const std::string dir = kdx::test::FreshSystemDir();
    if (c.iniFile != nullptr) {
        kdx::test::WriteFile(dir + "/" + c.iniFile, c.iniText);
    }
    // A null entry removes the variable, so a value from the caller's environment cannot decide
    // the result.
    ScopedEnv variable("KDX_PLATFORM", c.variable != nullptr
                                           ? std::optional<std::string>(c.variable)
                                           : std::nullopt);

    EXPECT_EQ(win32::GetVersion(), c.version);
    win32::OSVERSIONINFOA info{};
    info.dwOSVersionInfoSize = sizeof info;
    ASSERT_EQ(win32::GetVersionExA(&info), win32::TRUE);
    EXPECT_EQ(info.dwMajorVersion, 4u);
    EXPECT_EQ(info.dwMinorVersion, c.minor);
    EXPECT_EQ(info.dwBuildNumber, c.build);
    EXPECT_EQ(info.dwPlatformId, c.platformId);
    EXPECT_LT(std::strlen(info.szCSDVersion), sizeof info.szCSDVersion);
}

INSTANTIATE_TEST_SUITE_P(Families, VersionTest, ::testing::ValuesIn(kVersionCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The size field must be exactly 148, which is five DWORDs and 128 characters; 156 is the size of
// the longer OSVERSIONINFOEXA record. The 77 is a marker that shows a refused call left the field
// alone.
TEST(VersionEx, RefusesAWrongRecordSize) {
    static_assert(sizeof(win32::OSVERSIONINFOA) == 148);
    for (const win32::DWORD size : {0u, 147u, 149u, 156u}) {
        win32::OSVERSIONINFOA info{};
        info.dwOSVersionInfoSize = size;
        info.dwMajorVersion = 77;
        EXPECT_EQ(win32::GetVersionExA(&info), win32::FALSE) << size;
        EXPECT_EQ(info.dwMajorVersion, 77u);
    }
    EXPECT_EQ(win32::GetVersionExA(nullptr), win32::FALSE);
}

}  // namespace
