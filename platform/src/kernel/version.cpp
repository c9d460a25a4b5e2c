// The operating-system version the modules see: a setting, not the real machine.
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "kdx/win32_kernel.h"
#include "kernel/ini_text.h"
#include "kernel/system_files.h"
#include "kernel/text_util.h"

namespace kdx::kernel {
namespace {

constexpr const char* kPlatformVariable = "KDX_PLATFORM";
constexpr std::string_view kVersionFile = "KDX.INI";
constexpr std::string_view kVersionSection = "Platform";
constexpr std::string_view kFamilyKey = "Family";
constexpr win32::DWORD kWindows9xFlag = 0x80000000u;

struct SystemVersion {
    win32::DWORD major;
    win32::DWORD minor;
    win32::DWORD build;
    win32::DWORD platformId;
    const char* servicePack;
};

// Static storage lets the lookups below hand out pointers and references to these records without
// any ownership.
constexpr SystemVersion kWindows95{4, 0, 950, win32::VER_PLATFORM_WIN32_WINDOWS, ""};
constexpr SystemVersion kWindows98{4, 10, 1998, win32::VER_PLATFORM_WIN32_WINDOWS, ""};
constexpr SystemVersion kWindowsNT4{4, 0, 1381, win32::VER_PLATFORM_WIN32_NT, "Service Pack 6"};
// Without a setting the modules run as on Windows NT 4.0, where the display
// settings come from the registry.
constexpr const SystemVersion& kDefaultVersion = kWindowsNT4;

// Blanks around the name are dropped first, so " nt " still selects NT. Null means an unknown name
// and lets the caller try its next source.
const SystemVersion* VersionNamed(std::string_view family) {
    family = Trim(family);
    if (family == "95") {
        return &kWindows95;
    }
    if (family == "98") {
        return &kWindows98;
    }
    if (EqualsNoCase(family, "NT")) {
        return &kWindowsNT4;
    }
    return nullptr;
}

// KDX_PLATFORM first, then [Platform] Family of "KDX.INI"; a value that names no
// family is passed over.
const SystemVersion& ConfiguredVersion() {
    // Nothing is cached: the environment, and if need be the file, is consulted at each call, so a
    // changed setting shows at the next version query.
    if (const char* variable = std::getenv(kPlatformVariable)) {
        if (const SystemVersion* version = VersionNamed(variable)) {
            return *version;
        }
    }
    // The name has no slash, so the file is looked up in the system folder without regard to case.
    // A file cut off at the size limit is still searched, as the completeness flag is not
    // requested.
    if (const auto text = ReadSettingsFile(SettingsFilePath(kVersionFile))) {
        const auto family = FindIniValue(ParseIniLines(*text), kVersionSection, kFamilyKey);
        if (family) {
            if (const SystemVersion* version = VersionNamed(*family)) {
                return *version;
            }
        }
    }
    return kDefaultVersion;
}

}  // namespace
}  // namespace kdx::kernel

namespace win32 {

DWORD GetVersion() {
    const auto& version = kdx::kernel::ConfiguredVersion();
    // Major version in the low byte, minor in the next: 4.10 gives 4 | 10 << 8 = 0x0A04.
    const DWORD low = version.major | (version.minor << 8);
    if (version.platformId == VER_PLATFORM_WIN32_NT) {
        // NT carries the build in the high word with the top bit clear: 4.0 build 1381 (0x565)
        // gives 0x05650004.
        return low | (version.build << 16);
    }
    // The set top bit marks the 9x family and the build is left out, so Windows 98 gives
    // 0x80000A04.
    return low | kdx::kernel::kWindows9xFlag;
}

BOOL GetVersionExA(OSVERSIONINFOA* info) {
    // The caller must fill in the structure size beforehand; a different size fails with the
    // structure untouched.
    if (info == nullptr || info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOA)) {
        return FALSE;
    }
    const auto& version = kdx::kernel::ConfiguredVersion();
    info->dwMajorVersion = version.major;
    info->dwMinorVersion = version.minor;
    info->dwBuildNumber = version.build;
    info->dwPlatformId = version.platformId;
    kdx::kernel::CopyTerminated(version.servicePack, info->szCSDVersion, sizeof info->szCSDVersion);
    return TRUE;
}

}  // namespace win32
