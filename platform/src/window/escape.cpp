// ExtEscape: the display driver's private escape 0x4003, a simulated
// two-screen driver described by section [Display] of "KDX.INI":
//
//   Escape4003 = 1            answer the escape (default 0: unsupported)
//   Screens = 2               1 or 2 screens (default 2)
//   Screen<n>VisibleWidth,  Screen<n>VisibleHeight    visible size of screen n
//   Screen<n>VirtualWidth,  Screen<n>VirtualHeight    virtual size of screen n
//                             (n = 1, 2; visible sizes default to the screen's,
//                             virtual sizes to the visible ones)
//
// Every request has a 4-byte input: 16-bit sub-function, 16-bit argument.
//   0: 4-byte answer, flags: 0x01 | 0x80 (the extension is there), 0x100 when
//      there is a second screen.
//   7: 20-byte answer for the selected screen: bytes 6-7 visible width, 8-9
//      visible height, byte 10 second-screen flag, 11-12 virtual width, 13-14
//      virtual height (little-endian, unaligned); every other byte 0.
//   8: selects screen <argument> (1 or 2) for the following sub-function 7; no answer.
// A request served answers 1; an unknown sub-function 0; a bad request (input
// under 4 bytes, answer buffer too small, no such screen) -1 with nothing written.
// The settings are read at every request.
#include <algorithm>
#include <array>
#include <string>

#include "kdx/win32_kernel.h"
#include "window/window_system.h"

namespace kdx::window {
namespace {

constexpr const char* kSettingsFile = "KDX.INI";
constexpr const char* kDisplaySection = "Display";
constexpr int kMaxScreens = 2;
constexpr uint16_t kSubQuery = 0;
constexpr uint16_t kSubGeometry = 7;
constexpr uint16_t kSubSelect = 8;
constexpr uint32_t kFlagPresent = 0x01 | 0x80;
constexpr uint32_t kFlagSecondScreen = 0x100;
constexpr int kQueryAnswerSize = 4;
constexpr int kGeometryAnswerSize = 20;
constexpr int kVisibleWidthAt = 6;
constexpr int kVisibleHeightAt = 8;
constexpr int kSecondScreenAt = 10;
constexpr int kVirtualWidthAt = 11;
constexpr int kVirtualHeightAt = 13;
constexpr int kServed = 1;
constexpr int kUnsupported = 0;
constexpr int kBadRequest = -1;

struct ScreenGeometry {
    int visibleWidth, visibleHeight, virtualWidth, virtualHeight;
};

struct DisplaySettings {
    bool enabled = false;
    int screens = kMaxScreens;
    std::array<ScreenGeometry, kMaxScreens> geometry{};
};

int ReadInt(const std::string& key, int fallback) {
    return static_cast<int>(
        GetPrivateProfileIntA(kDisplaySection, key.c_str(), fallback, kSettingsFile));
}

DisplaySettings ReadDisplaySettings(const ScreenMode& screen) {
    DisplaySettings s;
    s.enabled = ReadInt("Escape4003", 0) != 0;
    s.screens = std::clamp(ReadInt("Screens", kMaxScreens), 1, kMaxScreens);
    for (int n = 0; n < kMaxScreens; ++n) {
        const std::string prefix = "Screen" + std::to_string(n + 1);
        ScreenGeometry& g = s.geometry[static_cast<size_t>(n)];
        g.visibleWidth = ReadInt(prefix + "VisibleWidth", screen.width);
        g.visibleHeight = ReadInt(prefix + "VisibleHeight", screen.height);
        g.virtualWidth = ReadInt(prefix + "VirtualWidth", g.visibleWidth);
        g.virtualHeight = ReadInt(prefix + "VirtualHeight", g.visibleHeight);
    }
    return s;
}

void PutWord(char* out, int at, int value) {
    const auto v = static_cast<uint16_t>(std::clamp(value, 0, 0xFFFF));
    out[at] = static_cast<char>(v & 0xFF);
    out[at + 1] = static_cast<char>(v >> 8);
}

int AnswerQuery(const DisplaySettings& s, int outputSize, char* output) {
    if (output == nullptr || outputSize < kQueryAnswerSize) {
        return kBadRequest;
    }
    const uint32_t flags = kFlagPresent | (s.screens >= 2 ? kFlagSecondScreen : 0);
    std::memcpy(output, &flags, sizeof(flags));
    return kServed;
}

int AnswerGeometry(const DisplaySettings& s, int selected, int outputSize, char* output) {
    if (output == nullptr || outputSize < kGeometryAnswerSize) {
        return kBadRequest;
    }
    const int screen = selected <= s.screens ? selected : 1;
    const ScreenGeometry& g = s.geometry[static_cast<size_t>(screen - 1)];
    std::memset(output, 0, kGeometryAnswerSize);
    PutWord(output, kVisibleWidthAt, g.visibleWidth);
    PutWord(output, kVisibleHeightAt, g.visibleHeight);
    output[kSecondScreenAt] = s.screens >= 2 ? 1 : 0;
    PutWord(output, kVirtualWidthAt, g.virtualWidth);
    PutWord(output, kVirtualHeightAt, g.virtualHeight);
    return kServed;
}

int DisplayEscape(WindowSystem& ws, const DisplaySettings& s, int inputSize, const char* input,
                  int outputSize, char* output) {
    if (input == nullptr || inputSize < 4) {
        return kBadRequest;
    }
    uint16_t request[2];
    std::memcpy(request, input, sizeof(request));
    switch (request[0]) {
        case kSubQuery:
            return AnswerQuery(s, outputSize, output);
        case kSubGeometry:
            return AnswerGeometry(s, ws.escape.selectedScreen, outputSize, output);
        case kSubSelect:
            if (request[1] < 1 || request[1] > s.screens) {
                return kBadRequest;
            }
            ws.escape.selectedScreen = request[1];
            return kServed;
        default:
            return kUnsupported;
    }
}

}  // namespace

}  // namespace kdx::window

namespace win32 {

using namespace kdx::window;

int ExtEscape(HDC handle, int escape, int inputSize, const char* input, int outputSize,
              char* output) {
    WindowSystem& ws = Ws();
    Lock lock(ws.lock);
    EnsureScreen(ws);
    if (FindDc(ws, handle) == nullptr) {
        return kBadRequest;
    }
    const DisplaySettings settings = ReadDisplaySettings(ws.screen);
    if (escape == QUERYESCSUPPORT) {
        int32_t asked = 0;
        if (input == nullptr || inputSize < static_cast<int>(sizeof(asked))) {
            return kBadRequest;
        }
        std::memcpy(&asked, input, sizeof(asked));
        const bool known =
            asked == QUERYESCSUPPORT || (asked == KDX_DISPLAY_ESCAPE && settings.enabled);
        return known ? kServed : kUnsupported;
    }
    if (escape != KDX_DISPLAY_ESCAPE || !settings.enabled) {
        return kUnsupported;
    }
    return DisplayEscape(ws, settings, inputSize, input, outputSize, output);
}

}  // namespace win32
