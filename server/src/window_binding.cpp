// Codes 1 (window binding), 2 (window release), 120 (palette realisation) and
// 122 (whole frame buffer changed).
#include "window_binding.h"

#include <algorithm>
#include <array>

#include "diagnostics.h"
#include "dispatch.h"
#include "kdx/command_stream.h"

namespace kdx::server {
namespace {

constexpr int32_t kFirstFont = 0;
constexpr int32_t kLastFont = 16;
constexpr int32_t kDefaultFont = 1;
constexpr int32_t kDefaultCharWidth = 8;
constexpr int32_t kDefaultCharHeight = 16;
constexpr int32_t kInitialForeground = 1;
constexpr int32_t kInitialBackground = 0;
constexpr int32_t kClearValue = 0;
constexpr int32_t kClearSystemPaletteFirst = 1;
constexpr int32_t kFontInfoFilled = 1;

LibWindow* Register(ServerInstance& instance) {
    const auto registerWindow = LibEntry<lib::RegisterWindow>(LibIndex("LIB_RegisterWindow"));
    return registerWindow != nullptr ? registerWindow(instance.window, instance.registerFlags)
                                     : nullptr;
}

// The device context of the window's output surface; the cursors draw into it.
win32::HDC SurfaceDeviceContext(win32::HWND window) {
    const auto getHandle = HwEntry<hw::GetHandle>(HwIndex("HW_GetHandle"));
    return getHandle != nullptr ? static_cast<win32::HDC>(getHandle(window, kHwWindowDeviceContext))
                                : 0;
}

// The library's frame buffer replaces the desktop size and depth of open.
void TakeModeInfo(ServerInstance& instance) {
    const auto getModeinfo = LibEntry<lib::GetModeinfo>(LibIndex("LIB_GetModeinfo"));
    if (getModeinfo == nullptr) {
        return;
    }
    ModeInfo info{};
    getModeinfo(instance.libWindow, &info);
    instance.config.width = info.width;
    instance.config.height = info.height;
    instance.config.bitsPerPixel = info.bitsPerPixel;
    instance.bytesPerRow = info.pitch;
}

void MarkEverythingChanged(LibWindow* window) {
    if (const auto reset = LibEntry<lib::InvalidAreaReset>(LibIndex("LIB_InvalidAreaReset"))) {
        reset(window, kAreaEverything);
    }
    if (const auto mark = LibEntry<lib::InvalidAreaP>(LibIndex("LIB_InvalidAreaP"))) {
        mark(window, kAreaEverything, 0, 0);
    }
}

void ClearFrameBuffer(LibWindow* window) {
    if (const auto clear = LibEntry<lib::ClearFrameBuffer>(LibIndex("LIB_ClearFrameBuffer"))) {
        clear(window, kClearValue);
    }
}

void ResetDrawingState(ServerInstance& instance) {
    instance.drawMode = 0;
    if (const auto setPpop = LibEntry<lib::SetPpop>(LibIndex("LIB_SetPpop"))) {
        setPpop(instance.libWindow, 0);
    }
    instance.foreground = kInitialForeground;
    instance.background = kInitialBackground;
    if (const auto setColors = LibEntry<lib::SetColorsExt>(LibIndex("LIB_SetColorsExt"))) {
        setColors(instance.libWindow, kInitialForeground, kInitialBackground);
    }
}

void UseDefaultCell(ServerInstance& instance) {
    instance.config.charWidth = kDefaultCharWidth;
    instance.config.charHeight = kDefaultCharHeight;
    instance.fontCellWidth = kDefaultCharWidth;
}

// The configured font, taken from the font file named in the settings. A
// library without font entries leaves the number and the default cell.
void LoadFont(ServerInstance& instance) {
    ServerConfig& config = instance.config;
    if (config.fontNumber < kFirstFont || config.fontNumber > kLastFont) {
        config.fontNumber = kDefaultFont;
    }
    if (const auto setFontFile = LibEntry<lib::SetFontFile>(LibIndex("LIB_SetFontFile"))) {
        setFontFile(instance.libWindow, nullptr);
    }
    const auto loadFont = LibEntry<lib::LoadinstFont>(LibIndex("LIB_LoadinstFont"));
    if (loadFont == nullptr) {
        UseDefaultCell(instance);
        return;
    }
    const int32_t loaded = loadFont(instance.libWindow, config.fontNumber);
    if (loaded == config.fontNumber) {
        TakeFontCell(instance);
        return;
    }
    DebugReport("Error, unable to load font(%d)", loaded);
    config.fontNumber = loaded;
    UseDefaultCell(instance);
}

void Answer(Command& command, int16_t status) {
    stream::WriteI16(command.record.data(), stream::kGinitStatus, status);
}

// Code 1. A second code 1 for a bound instance first releases the earlier
// binding, so that its library window and cursor state are not lost.
void BindWindow(Command& command) {
    ServerInstance& instance = command.instance;
    if (instance.openState != kOpenStateUnbound) {
        ReleaseWindow(instance);
    }
    if (instance.window == 0) {
        Answer(command, stream::kGinitFailed);
        return;
    }
    const int16_t mode = stream::ReadI16(command.record.data(), stream::kGinitMode);
    instance.registerFlags =
        kRegisterFlags | (mode >= stream::kGinitScreenSizedMode ? kRegisterScreenSize : 0u);
    instance.libWindow = Register(instance);
    if (instance.libWindow == nullptr) {
        Answer(command, stream::kGinitFailed);
        return;
    }
    instance.windowDC = SurfaceDeviceContext(instance.window);
    TakeModeInfo(instance);
    MarkEverythingChanged(instance.libWindow);
    RealizePalette(instance);
    ClearFrameBuffer(instance.libWindow);
    RunBoundHooks(instance);  // the cursor state and the logo stamp
    ResetDrawingState(instance);
    instance.dlView = kNoView;
    LoadFont(instance);
    instance.openState = kOpenStateBound;
    Answer(command, stream::kGinitReady);
}

void ReleaseWindowCommand(Command& command) {
    ReleaseWindow(command.instance);
}

void RealizePaletteCommand(Command& command) {
    command.instance.paletteRealizePending = 0;
    RealizePalette(command.instance);
}

void ShowWholeFrameBuffer(Command& command) {
    LibWindow* window = command.instance.libWindow;
    if (window == nullptr) {
        return;
    }
    if (const auto mark = LibEntry<lib::InvalidAreaP>(LibIndex("LIB_InvalidAreaP"))) {
        mark(window, kAreaEverything, 0, 0);
    }
}

// The palette object follows the logical palette: its entries are refreshed
// in place while the entry count stays; a grown or shrunk palette gets a new
// object. Returns the object it replaced (0 when none), for the caller to
// delete once the library holds the new one.
win32::HPALETTE UpdatePaletteObject(ServerInstance& instance) {
    LogicalPalette& logical = instance.logicalPalette;
    const uint32_t count = std::min<uint32_t>(logical.palNumEntries, kPaletteEntries);
    if (instance.palette != 0 && instance.paletteSize == count) {
        if (count > 0) {
            win32::SetPaletteEntries(instance.palette, 0, count, logical.palPalEntry.data());
        }
        return 0;
    }
    const win32::HPALETTE created =
        win32::CreatePalette(reinterpret_cast<const win32::LOGPALETTE*>(&logical));
    if (created == 0) {
        return 0;  // the earlier object, if any, stays in use
    }
    const win32::HPALETTE replaced = instance.palette;
    instance.palette = created;
    instance.paletteSize = count;
    return replaced;
}

const bool kRegistered = (RegisterHandler(stream::kCodeGinit, &BindWindow),
                          RegisterHandler(stream::kCodeGclose, &ReleaseWindowCommand),
                          RegisterHandler(stream::kCodeRealizepal, &RealizePaletteCommand),
                          RegisterHandler(stream::kCodeCpymem2scr, &ShowWholeFrameBuffer), true);

}  // namespace

void TakeFontCell(ServerInstance& instance) {
    const auto getFontInfo = LibEntry<lib::GetFontInfo>(LibIndex("LIB_GetFontInfo"));
    std::array<uint8_t, kFontInfoSize> info{};
    if (getFontInfo == nullptr || getFontInfo(instance.libWindow, instance.config.fontNumber,
                                              info.data()) != kFontInfoFilled) {
        UseDefaultCell(instance);
        return;
    }
    instance.config.charWidth = stream::ReadI16(info.data(), kFontInfoCharWidth);
    instance.config.charHeight = stream::ReadI16(info.data(), kFontInfoHeight);
    instance.fontCellWidth = stream::ReadI16(info.data(), kFontInfoCellWidth);
}

void RealizePalette(ServerInstance& instance) {
    const win32::HPALETTE replaced = UpdatePaletteObject(instance);
    if (instance.palette != 0 && instance.libWindow != nullptr) {
        if (const auto clear = LibEntry<lib::ClearSystemPalet>(LibIndex("LIB_ClearSystemPalet"))) {
            clear(instance.libWindow, kClearSystemPaletteFirst);
        }
        if (const auto setPalet = LibEntry<lib::SetPaletExt>(LibIndex("LIB_SetPaletExt"))) {
            setPalet(instance.libWindow, instance.palette,
                     reinterpret_cast<const win32::LOGPALETTE*>(&instance.logicalPalette), 0, 0);
        }
    }
    if (replaced != 0) {
        win32::DeleteObject(replaced);
    }
}

void ReleaseWindow(ServerInstance& instance) {
    RunReleasedHooks(instance);  // the cursor state
    instance.openState = kOpenStateUnbound;
    // The window goes before the palette object, so that nothing of the
    // library's still holds the object when it is deleted.
    if (instance.libWindow != nullptr) {
        if (const auto unregister =
                LibEntry<lib::UnregisterWindow>(LibIndex("LIB_UnregisterWindow"))) {
            unregister(instance.libWindow);
        }
        instance.libWindow = nullptr;
    }
    instance.windowDC = 0;  // it belonged to the released surface
    if (instance.palette != 0) {
        win32::DeleteObject(instance.palette);
        instance.palette = 0;
        instance.paletteSize = 0;
    }
}

}  // namespace kdx::server
