// LIB_GetModeinfo: the geometry of a window or of the screen, and the screen
// queries answered from the settings, the display driver or the registry.
#include <array>
#include <cstring>

#include "kdx/export.h"
#include "kdx/win32.h"
#include "lib_private.h"

namespace kdx::drawlib {
namespace {

// Fills a ModeInfo with the pitch, size and depth of a window's surface or of the screen, and
// answers a screen query held in the same structure. LIB_GetModeinfo takes the basic values from
// KDX_HW first; without a window it then goes on to the settings, or by platform kind to the
// driver or the registry. The answer replaces the query field: a screen count, the number of the
// described screen, or 0. Driver and registry share lib.screenCountCache, where 0 means not known,
// so their geometry functions count the screens first when needed.
constexpr const char* kSettingsFile = "SYSTEM.INI";
constexpr const char* kSection = "KDX";
constexpr const char* kScreenCountKey = "ScreenCount";
constexpr win32::UINT kScreenCountOffset = 100;

constexpr int32_t kKindWin95 = 2;
constexpr int32_t kKindNt = 3;
constexpr int32_t kKindWin98 = 4;
constexpr int32_t kMaxScreen = 4;

// The display driver's private escape and its sub-functions.
constexpr int kDriverEscape = 0x4003;
constexpr uint16_t kSubQuery = 0;
constexpr uint16_t kSubGeometry = 7;
constexpr uint16_t kSubSelect = 8;
// Both bits must be set: 0x81 passes the test, 0x80 alone does not.
constexpr uint32_t kAnswerExtension = 0x01 | 0x80;
constexpr uint32_t kAnswerTwoScreens = 0x100;
constexpr size_t kGeometrySize = 20;

constexpr const char* kVideoMapKey = "HARDWARE\\DEVICEMAP\\VIDEO";
constexpr const char* kVideoMapValue = "\\Device\\Video0";
constexpr const char* kTwoScreenDriver = "corvane2";
constexpr const char* kDriverKey = "SYSTEM\\CurrentControlSet\\Services\\corvane2\\Device0";
constexpr size_t kRegistryTextRoom = 256;

// The driver's 20-byte geometry answer, little-endian and unaligned.
struct DriverGeometry {
    int32_t visualWidth;
    int32_t visualHeight;
    bool secondScreen;
    int32_t virtualWidth;
    int32_t virtualHeight;
};

// Joins two bytes, low one first, into a value from 0 to 65535: 0x20 0x03 gives 800. The caller
// keeps at + 1 inside the 20 bytes.
int32_t Word16(const std::array<uint8_t, kGeometrySize>& b, size_t at) {
    return static_cast<int32_t>(b[at] | (b[at + 1] << 8));
}

// The flag takes the single byte 10, so the words after it start at the odd offsets 11 and 13.
// That is why the answer is put together from bytes and not read through a struct.
DriverGeometry DecodeGeometry(const std::array<uint8_t, kGeometrySize>& b) {
    return DriverGeometry{Word16(b, 6), Word16(b, 8), b[10] != 0, Word16(b, 11), Word16(b, 13)};
}

int Escape(win32::HDC dc, uint16_t sub, uint16_t arg, void* answer, int answerSize) {
    // Two 16-bit words, low byte first: sub-function 8 with argument 2 is sent as 08 00 02 00.
    const std::array<char, 4> input{static_cast<char>(sub & 0xFF), static_cast<char>(sub >> 8),
                                    static_cast<char>(arg & 0xFF), static_cast<char>(arg >> 8)};
    return win32::ExtEscape(dc, kDriverEscape, static_cast<int>(input.size()), input.data(),
                            answerSize, static_cast<char*>(answer));
}

// Sub-function 7; the answer is zeroed when the driver does not fill it.
std::array<uint8_t, kGeometrySize> AskGeometry(win32::HDC dc) {
    std::array<uint8_t, kGeometrySize> answer{};
    const int result = Escape(dc, kSubGeometry, 0, answer.data(), kGeometrySize);
    // Only the low word is judged. Zero, or the escape's own number coming back, counts as no
    // answer, and the caller then decodes sizes of 0 and no second screen.
    const int low = result & 0xFFFF;
    if (low == 0 || low == kDriverEscape) {
        answer.fill(0);
    }
    return answer;
}

int32_t DriverScreenCount() {
    LibState& lib = Lib();
    // Reset before anything can fail: without a device context the cache stays 0 and the next
    // geometry query counts again.
    lib.screenCountCache = 0;
    const win32::HDC dc = win32::GetDC(0);
    if (dc == 0) {
        return 0;
    }
    int32_t count = 0;
    std::array<uint8_t, 4> first{};
    Escape(dc, kSubQuery, 0, first.data(), static_cast<int>(first.size()));
    // The bytes 81 01 00 00 give 0x181: the extension is there and two screens are reported. The
    // last byte is widened to unsigned first, so that its shift into the top bit stays defined.
    const uint32_t answer =
        first[0] | (first[1] << 8) | (first[2] << 16) | (static_cast<uint32_t>(first[3]) << 24);
    if ((answer & kAnswerExtension) == kAnswerExtension) {
        lib.driverExtension = 1;
        const DriverGeometry g = DecodeGeometry(AskGeometry(dc));
        // Two screens need both the bit in the first answer and the flag in the geometry; either
        // one alone counts as one screen.
        count = ((answer & kAnswerTwoScreens) != 0 && g.secondScreen) ? 2 : 1;
    } else {
        lib.driverExtension = 0;
    }
    win32::ReleaseDC(0, dc);
    lib.screenCountCache = count;
    return count;
}

// Answers s when m was filled and 0 when the screen does not exist or no device context is to be
// had. The early returns leave m with the values from KDX_HW.
int32_t DriverScreenGeometry(int32_t s, kdx::ModeInfo& m) {
    LibState& lib = Lib();
    const int32_t count = lib.screenCountCache != 0 ? lib.screenCountCache : DriverScreenCount();
    if (s < 1 || s > count) {
        return 0;
    }
    if (lib.driverExtension == 0) {
        return s;
    }
    const win32::HDC dc = win32::GetDC(0);
    if (dc == 0) {
        return 0;
    }
    // The select has to come before the geometry request, which carries no screen number of its
    // own.
    Escape(dc, kSubSelect, static_cast<uint16_t>(s), nullptr, 0);
    const DriverGeometry g = DecodeGeometry(AskGeometry(dc));
    win32::ReleaseDC(0, dc);
    m.height = g.virtualHeight;
    m.width = g.virtualWidth;
    m.visualHeight = g.visualHeight;
    m.visualWidth = g.visualWidth;
    m.reserved3 = 0;
    m.reserved4 = 0;
    return s;
}

// Answers 0 only when the video map key cannot be opened. A missing value, another type or a text
// longer than the buffer counts as one screen.
int32_t RegistryScreenCount() {
    LibState& lib = Lib();
    lib.screenCountCache = 0;
    win32::HKEY key = 0;
    if (win32::RegOpenKeyExA(win32::HKEY_LOCAL_MACHINE, kVideoMapKey, 0, win32::KEY_READ, &key) !=
        win32::ERROR_SUCCESS) {
        return 0;
    }
    // One byte more than the size told to the registry, and zeroed, so strstr finds an end even
    // when the stored text has no terminator.
    std::array<char, kRegistryTextRoom + 1> path{};
    win32::DWORD type = win32::REG_NONE;
    win32::DWORD size = kRegistryTextRoom;
    const win32::LONG result = win32::RegQueryValueExA(
        key, kVideoMapValue, nullptr, &type, reinterpret_cast<win32::BYTE*>(path.data()), &size);
    const bool twoScreens = result == win32::ERROR_SUCCESS && type == win32::REG_SZ &&
                            std::strstr(path.data(), kTwoScreenDriver) != nullptr;
    win32::RegCloseKey(key);
    lib.screenCountCache = twoScreens ? 2 : 1;
    return lib.screenCountCache;
}

// Leaves value untouched on failure. The size passed in is 4 bytes, so longer data makes the query
// fail.
bool ReadDword(win32::HKEY key, const char* name, int32_t& value) {
    win32::DWORD type = win32::REG_NONE;
    win32::DWORD data = 0;
    win32::DWORD size = sizeof data;
    if (win32::RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<win32::BYTE*>(&data),
                                &size) != win32::ERROR_SUCCESS) {
        return false;
    }
    value = static_cast<int32_t>(data);
    return true;
}

int32_t RegistryScreenGeometry(int32_t s, kdx::ModeInfo& m) {
    LibState& lib = Lib();
    const int32_t count = lib.screenCountCache != 0 ? lib.screenCountCache : RegistryScreenCount();
    if (s < 1 || s > count) {
        return 0;
    }
    // A single screen needs no driver key: its visible size is the height and width that
    // LIB_GetModeinfo has already stored in m.
    if (count == 1) {
        m.visualHeight = m.height;
        m.visualWidth = m.width;
        m.reserved3 = 0;
        m.reserved4 = 0;
        return 1;
    }
    win32::HKEY key = 0;
    if (win32::RegOpenKeyExA(win32::HKEY_LOCAL_MACHINE, kDriverKey, 0, win32::KEY_READ, &key) !=
        win32::ERROR_SUCCESS) {
        return 0;
    }
    const bool left = s == 1;
    int32_t visualX = 0;
    int32_t visualY = 0;
    int32_t virtualY = 0;
    // Reads into locals and stops at the first missing value, so m is changed only when all three
    // are there. The key is closed either way.
    const bool read =
        ReadDword(key, left ? "LeftAdapterVisualXRes" : "RightAdapterVisualXRes", visualX) &&
        ReadDword(key, left ? "LeftAdapterVisualYRes" : "RightAdapterVisualYRes", visualY) &&
        ReadDword(key, left ? "LeftAdapterVirtualYRes" : "RightAdapterVirtualYRes", virtualY);
    win32::RegCloseKey(key);
    if (!read) {
        return 0;
    }
    // This source puts the value named VisualYRes into the height and the
    // one named VirtualYRes into the visible height.
    m.width = visualX;
    m.height = visualY;
    m.visualWidth = visualX;
    m.visualHeight = virtualY;
    m.reserved3 = 0;
    m.reserved4 = 0;
    return s;
}

int32_t ProfileInt(const char* key) {
    return static_cast<int32_t>(win32::GetPrivateProfileIntA(kSection, key, 0, kSettingsFile));
}

// Appends the screen number to the stem: "VirtualXResolution" and 2 give "VirtualXResolution2".
// The longest stem used here needs 20 of the 32 characters.
int32_t ScreenKey(const char* stem, int32_t s) {
    std::array<char, 32> key{};
    win32::wsnprintfA(key.data(), key.size(), "%s%d", stem, s);
    return ProfileInt(key.data());
}

// The base itself is not a screen query; only base + 1 to base + 4 are.
bool IsScreenQuery(int32_t query) {
    return query > kdx::MODEINFO_SCREEN_BASE && query <= kdx::MODEINFO_SCREEN_BASE + kMaxScreen;
}

void AnswerFromSettings(int32_t count, kdx::ModeInfo& m) {
    if (m.query == kdx::MODEINFO_SCREEN_COUNT) {
        m.query = count;
        return;
    }
    if (!IsScreenQuery(m.query)) {
        return;
    }
    // Screens up to 4 are read even when fewer are configured.
    const int32_t s = m.query - kdx::MODEINFO_SCREEN_BASE;
    m.query = s;
    // A key missing from the settings reads as 0 and replaces the value from KDX_HW; pitch and
    // depth are kept.
    m.width = ScreenKey("VirtualXResolution", s);
    m.height = ScreenKey("VirtualYResolution", s);
    m.visualWidth = ScreenKey("VisualXResolution", s);
    m.visualHeight = ScreenKey("VisualYResolution", s);
}

void AnswerFromPlatform(kdx::ModeInfo& m) {
    const int32_t kind = Lib().platformKind;
    const bool countQuery = m.query == kdx::MODEINFO_SCREEN_COUNT;
    if (!countQuery && !IsScreenQuery(m.query)) {
        return;
    }
    const int32_t s = m.query - kdx::MODEINFO_SCREEN_BASE;
    switch (kind) {
        case kKindWin95:
            m.query = countQuery ? DriverScreenCount() : DriverScreenGeometry(s, m);
            break;
        case kKindNt:
            m.query = countQuery ? RegistryScreenCount() : RegistryScreenGeometry(s, m);
            break;
        case kKindWin98:
            // This kind reports one screen and answers a geometry query with 0, leaving the sizes
            // from KDX_HW in m.
            m.query = countQuery ? 1 : 0;
            break;
        default:
            break;  // not started: the query stays as it is
    }
}

}  // namespace
}  // namespace kdx::drawlib

using namespace kdx;
using namespace kdx::drawlib;

// The return value is 0 on success and failure alike; the answer is in m. When Info reports 1, m
// is left as the caller passed it.
KDX_EXPORT int32_t LIB_GetModeinfo(LibWindow* w, kdx::ModeInfo* m) {
    if (m == nullptr || (w != nullptr && Registered(w) == nullptr)) {
        return 0;  // a released window describes nothing
    }
    HwInfo info{};
    if (Lib().hw.Info(w != nullptr ? w->surface : nullptr, &info) == 1) {
        return 0;
    }
    m->pitch = info.stride;
    m->height = info.height;
    m->width = info.width;
    m->reserved3 = 0;
    m->reserved4 = 0;
    m->bitsPerPixel = info.bitsPerPixel;
    m->visualHeight = info.height;
    m->visualWidth = info.width;
    // Only the screen has queries to answer; for a window the query field stays as it came.
    if (w != nullptr) {
        return 0;
    }
    int32_t count = ProfileInt(kScreenCountKey);
    // A stored 102 means the same as 2. After the offset is taken off, only 1 and 2 select the
    // settings; 0, 100 or 103 go to the platform.
    if (count >= static_cast<int32_t>(kScreenCountOffset)) {
        count -= static_cast<int32_t>(kScreenCountOffset);
    }
    if (count == 1 || count == 2) {
        AnswerFromSettings(count, *m);
    } else {
        AnswerFromPlatform(*m);
    }
    return 0;
}
