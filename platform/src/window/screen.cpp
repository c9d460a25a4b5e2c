// The screen: its mode (set by the host, configured, or the default) and the
// device capabilities it reports.
//
// Mode sources, first found wins:
//   kdx_host_set_screen before any window;
//   KDX_SCREEN = "<width>x<height>x<bits>", e.g. "1280x1024x8";
//   "KDX.INI" in the system folder, section [Screen]: Width, Height, BitsPerPixel;
//   1024 x 768 at 32 bits.
#include <charconv>
#include <cstdlib>
#include <string_view>

#include "kdx/host.h"
#include "kdx/win32_kernel.h"
#include "window/window_system.h"

namespace kdx::window {
namespace {

// Settles the one screen mode of the process and answers questions about it. A mode from any
// source passes through MakeMode, which checks it, and ApplyScreen, which installs it and resets
// what depended on the former one. EnsureScreen does this once, on first need, and ApplyScreen
// sets screenReady so that later calls return at once. The host can still replace the mode while
// no window but the desktop exists. The state is in WindowSystem, so the helpers run under its
// lock, which the public entries take first.
constexpr const char* kSettingsFile = "KDX.INI";
constexpr const char* kScreenSection = "Screen";
constexpr int kColourResolutionPalette = 18;  // 6 bits per gun in the palette DAC
constexpr int kColourResolutionTrue = 24;

// Leaves format as it was for an unlisted depth. 15 bits, for instance, is refused and not rounded
// to 16.
bool FormatForDepth(int bits, PixelFormat& format) {
    switch (bits) {
        case 8:
            format = PixelFormat::kIndex8;
            return true;
        case 16:
            format = PixelFormat::kRgb565;
            return true;
        case 24:
            format = PixelFormat::kRgb888;
            return true;
        case 32:
            format = PixelFormat::kXrgb8888;
            return true;
        default:
            return false;
    }
}

// The common gate for host, environment and settings values: sides from 1 to kMaxScreenSide and a
// depth that FormatForDepth knows. The sizes are written only after every check has passed, so a
// refused request leaves mode unchanged.
bool MakeMode(int width, int height, int bits, ScreenMode& mode) {
    if (width < 1 || height < 1 || width > kMaxScreenSide || height > kMaxScreenSide) {
        return false;
    }
    if (!FormatForDepth(bits, mode.format)) {
        return false;
    }
    mode.width = width;
    mode.height = height;
    mode.bitsPerPixel = bits;
    return true;
}

// Consumes the digits it reads from the front of text. Given "1280x1024x8" it yields 1280 and
// leaves "x1024x8". Leading spaces and a plus sign fail, and so does a number too large for int; a
// minus sign is read here and refused later by MakeMode.
bool ParseNumber(std::string_view& text, int& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end == text.data()) {
        return false;
    }
    text.remove_prefix(static_cast<size_t>(end - text.data()));
    return true;
}

bool ParseSeparator(std::string_view& text) {
    if (text.empty() || (text.front() != 'x' && text.front() != 'X')) {
        return false;
    }
    text.remove_prefix(1);
    return true;
}

// "<width>x<height>x<bits>"
bool ParseScreenText(std::string_view text, ScreenMode& mode) {
    int width = 0;
    int height = 0;
    int bits = 0;
    // The || chain reads strictly left to right, each call going on where the last one stopped.
    // The final empty() test refuses trailing text, so "1280x1024x8bit" fails.
    if (!ParseNumber(text, width) || !ParseSeparator(text) || !ParseNumber(text, height) ||
        !ParseSeparator(text) || !ParseNumber(text, bits) || !text.empty()) {
        return false;
    }
    return MakeMode(width, height, bits, mode);
}

bool ScreenFromEnvironment(ScreenMode& mode) {
    const char* text = std::getenv("KDX_SCREEN");
    // An empty variable counts as unset and gives no debug message.
    if (text == nullptr || *text == '\0') {
        return false;
    }
    if (ParseScreenText(text, mode)) {
        return true;
    }
    OutputDebugStringA("kdx platform: KDX_SCREEN is not <width>x<height>x<bits>; ignored\r\n");
    return false;
}

// Reads 0 for a missing key, so a key set to 0 counts as missing too. A section with only
// Width=1280 gives 1280 x 768 at 32 bits.
bool ScreenFromSettings(ScreenMode& mode) {
    const auto read = [](const char* key) {
        return static_cast<int>(GetPrivateProfileIntA(kScreenSection, key, 0, kSettingsFile));
    };
    const int width = read("Width");
    const int height = read("Height");
    const int bits = read("BitsPerPixel");
    // With no key present there is nothing to complain about, so this returns before the message
    // below.
    if (width == 0 && height == 0 && bits == 0) {
        return false;
    }
    // Keys left out keep the default mode's values.
    ScreenMode defaults;
    if (MakeMode(width != 0 ? width : defaults.width, height != 0 ? height : defaults.height,
                 bits != 0 ? bits : defaults.bitsPerPixel, mode)) {
        return true;
    }
    OutputDebugStringA("kdx platform: [Screen] of KDX.INI is not a usable mode; ignored\r\n");
    return false;
}

// Installs a mode that is already checked. The first call also creates the desktop's window
// record; later calls reuse it, so its handle and owner stay the same.
void ApplyScreen(WindowSystem& ws, const ScreenMode& mode) {
    ws.screen = mode;
    Window* desktop = FindWindow(ws, kDesktopHandle);
    if (desktop == nullptr) {
        auto window = std::make_unique<Window>();
        window->handle = kDesktopHandle;
        window->desktop = true;
        window->owner = std::this_thread::get_id();
        desktop = window.get();
        ws.windows.emplace(kDesktopHandle, std::move(window));
    }
    desktop->clientWidth = mode.width;
    desktop->clientHeight = mode.height;
    desktop->pixels = Surface{};  // made in the new format on first use
    desktop->hasUpdate = false;
    // Palette colours, the cached StretchDIBits lookup and the escape state may belong to the
    // former mode, so they start afresh with the new one.
    ResetSystemPalette(ws);
    ws.dibLookup.valid = false;
    ws.escape = EscapeState{};
    ws.screenReady = true;
}

// EnsureScreen puts the desktop into the map before CreateTopLevelWindow adds a window, so a
// single entry is the desktop. An empty map, before the first use of the screen, passes as well.
bool OnlyDesktopExists(const WindowSystem& ws) {
    return ws.windows.size() <= 1;
}

}  // namespace

// The caller holds the lock. A malformed KDX_SCREEN does not stop the search: the settings file is
// tried next.
void EnsureScreen(WindowSystem& ws) {
    if (ws.screenReady) {
        return;
    }
    ScreenMode mode;
    if (!ScreenFromEnvironment(mode) && !ScreenFromSettings(mode)) {
        mode = ScreenMode{};
    }
    ApplyScreen(ws, mode);
}

bool IsPaletteDevice(const WindowSystem& ws) {
    return ws.screen.format == PixelFormat::kIndex8;
}

}  // namespace kdx::window

namespace win32 {

using namespace kdx::window;

// An unknown DC and an unknown index both answer 0.
int GetDeviceCaps(HDC handle, int index) {
    WindowSystem& ws = Ws();
    Lock lock(ws.lock);
    EnsureScreen(ws);
    if (FindDc(ws, handle) == nullptr) {
        return 0;
    }
    // A memory DC reports the screen it is compatible with, as the platform does.
    const bool palette = IsPaletteDevice(ws);
    // Follows the present system-palette use: 2 colours under SYSPAL_NOSTATIC, otherwise 20.
    // True-colour modes don't report this count.
    const int reservedColours =
        ws.systemPalette.use == SYSPAL_NOSTATIC ? kNoStaticColours : kStaticColours;
    switch (index) {
        case BITSPIXEL:
            return ws.screen.bitsPerPixel;
        case PLANES:
            return 1;
        case HORZRES:
            return ws.screen.width;
        case VERTRES:
            return ws.screen.height;
        case NUMCOLORS:
            return palette ? reservedColours : -1;
        case SIZEPALETTE:
            return palette ? kPaletteSize : 0;
        case NUMRESERVED:
            return palette ? reservedColours : 0;
        case COLORRES:
            return palette ? kColourResolutionPalette : kColourResolutionTrue;
        case RASTERCAPS:
            return RC_BITBLT | RC_DI_BITMAP | RC_STRETCHDIB | (palette ? RC_PALETTE : 0);
        default:
            return 0;
    }
}

}  // namespace win32

using namespace kdx::window;

// Answers 0 when the mode is set, 1 when it is not usable and 2 when windows exist. The mode is
// checked first, so an unusable one answers 1 even while windows are open.
KDX_HOST_API int kdx_host_set_screen(int width, int height, int bits_per_pixel) {
    WindowSystem& ws = Ws();
    Lock lock(ws.lock);
    ScreenMode mode;
    if (!MakeMode(width, height, bits_per_pixel, mode)) {
        return 1;
    }
    if (!OnlyDesktopExists(ws)) {
        return 2;  // windows keep pixels of the present mode
    }
    ApplyScreen(ws, mode);
    return 0;
}

// Each pointer may be null when its value is not wanted. The call itself settles the mode if
// nothing has done so yet.
KDX_HOST_API int kdx_host_get_screen(int* width, int* height, int* bits_per_pixel) {
    WindowSystem& ws = Ws();
    Lock lock(ws.lock);
    EnsureScreen(ws);
    if (width != nullptr) {
        *width = ws.screen.width;
    }
    if (height != nullptr) {
        *height = ws.screen.height;
    }
    if (bits_per_pixel != nullptr) {
        *bits_per_pixel = ws.screen.bitsPerPixel;
    }
    return 0;
}
