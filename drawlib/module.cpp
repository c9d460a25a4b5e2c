// Module start and end: the binding of KDX_HW, the platform kind, the
// settings, the version entry and the error box.
#include <cstdarg>
#include <cstring>

#include "fonts.h"
#include "kdx/binding.h"
#include "kdx/error_box.h"
#include "kdx/export.h"
#include "kdx/win32.h"
#include "lib_private.h"
#include "module_private.h"

namespace kdx::drawlib {

namespace {

constexpr const char* kSettingsFile = "SYSTEM.INI";
constexpr const char* kSettingsSection = "KDX";
constexpr const char* kFontFileKey = "FontFileName";
constexpr const char* kDefaultFontFile = "KDX_FONT.RSC";
constexpr const char* kUnableToLoadHw = "KDX_LIB: Unable to load KDX_HW.DLL!";
constexpr const char* kOldHw = "KDX_LIB: KDX_HW.DLL is an old version!";
constexpr const char* kUnknownError = "KDX_LIB: Unknown error!";
constexpr size_t kTextRoom = 256;
constexpr win32::DWORD kVersionInfoExSize = 148;

constexpr int32_t kKindWin95 = 2;
constexpr int32_t kKindNt = 3;
constexpr int32_t kKindWin98 = 4;

// Stand-ins for entries KDX_HW does not have: each answers as a failing call
// would, so a missing entry is never called through a null slot.
int32_t NoCheckWinSize(HwSurface*) {
    return 0;
}
HwSurface* NoOpen(win32::HWND, uint32_t, HwInfo*) {
    return nullptr;
}
// Serves both Close and StartDraw, which have the same signature and report failure as 1.
int32_t NoSurfaceCall(HwSurface*) {
    return 1;
}
int32_t NoEndDraw(HwSurface*) {
    return 0;
}
int32_t NoFlush(HwSurface*, kdx::HwFlushRect*) {
    return 1;
}
int32_t NoInfo(HwSurface*, HwInfo*) {
    return 1;
}
int32_t NoErrorCode() {
    return 0;
}
int32_t NoSetPalet(HwSurface*, win32::HPALETTE, int32_t, int32_t, const uint8_t*) {
    return 1;
}
int32_t NoGetPalet(HwSurface*, int32_t, int32_t, uint8_t*) {
    return 1;
}
intptr_t NoGetHandle(intptr_t, int32_t) {
    return 0;
}
int32_t NoScreen2Buffer(HwSurface*, int32_t) {
    return 1;
}

template <typename T>
void Fill(T& slot, T standIn) {
    if (slot == nullptr) {
        slot = standIn;
    }
}

void FillMissingEntries(HwEntries& hw) {
    Fill(hw.CheckWinSize, &NoCheckWinSize);
    Fill(hw.Open, &NoOpen);
    Fill(hw.Close, &NoSurfaceCall);
    Fill(hw.StartDraw, &NoSurfaceCall);
    Fill(hw.EndDraw, &NoEndDraw);
    Fill(hw.Flush, &NoFlush);
    Fill(hw.Info, &NoInfo);
    Fill(hw.GetExtendetErrorcode, &NoErrorCode);
    Fill(hw.SetPalet, &NoSetPalet);
    Fill(hw.GetPalet, &NoGetPalet);
    Fill(hw.GetHandle, &NoGetHandle);
    Fill(hw.Screen2Buffer, &NoScreen2Buffer);
}

// A text of up to 255 characters is kept; a longer one is replaced whole, not cut. Any text stored
// here marks the start as failed.
void StoreError(const char* text) {
    LibState& lib = Lib();
    if (std::strlen(text) >= kTextRoom) {
        text = kUnknownError;
    }
    std::strncpy(lib.errorText.data(), text, kTextRoom - 1);
    lib.errorText[kTextRoom - 1] = '\0';
}

bool BindOutputModule(LibState& lib) {
    lib.hwSlots.fill(nullptr);
    SetRowEntries(kRowHw, RowEntries{kHwEntryNames.data(), kHwEntryCount, lib.hwSlots.data()});
    const int result = BindModule(kRowHw);
    if (result != kBindOk) {
        StoreError(result == kBindVersionRefused ? kOldHw : kUnableToLoadHw);
        return false;
    }
    // The slots are copied as one block, so HwEntries must consist of exactly kHwEntryCount
    // pointers, in the order of kHwEntryNames.
    static_assert(sizeof(HwEntries) == kHwEntryCount * sizeof(void*));
    std::memcpy(&lib.hw, lib.hwSlots.data(), sizeof(HwEntries));
    FillMissingEntries(lib.hw);
    return true;
}

int32_t PlatformKind() {
    win32::OSVERSIONINFOA version{};
    version.dwOSVersionInfoSize = kVersionInfoExSize;
    if (win32::GetVersionExA(&version) == win32::FALSE) {
        // The packed version has the major number in the lowest byte and the minor in the next; a
        // set top bit means not NT. For example 0xC0000A04 gives 4.10, which ends as kKindWin98.
        const win32::DWORD v = win32::GetVersion();
        version.dwMajorVersion = v & 0xFF;
        version.dwMinorVersion = (v >> 8) & 0xFF;
        version.dwPlatformId = (v & 0x80000000u) != 0 ? win32::VER_PLATFORM_WIN32_WINDOWS
                                                      : win32::VER_PLATFORM_WIN32_NT;
    }
    if (version.dwPlatformId == win32::VER_PLATFORM_WIN32_NT) {
        return kKindNt;
    }
    // Version 4.0 gives kKindWin95, while 4.10, 4.90 and anything above 4 give kKindWin98.
    const bool from98 =
        version.dwMajorVersion > 4 || (version.dwMajorVersion == 4 && version.dwMinorVersion >= 10);
    return from98 ? kKindWin98 : kKindWin95;
}

void Start(win32::HINSTANCE instance) {
    LibState& lib = Lib();
    lib.errorText.fill('\0');
    lib.instance = instance;
    lib.windows = nullptr;
    // Stays 0 when the binding fails, and screen queries to the platform then remain unanswered.
    lib.platformKind = 0;
    lib.hw = HwEntries{};
    FillMissingEntries(lib.hw);
    if (!BindOutputModule(lib)) {
        return;
    }
    lib.platformKind = PlatformKind();
    lib.fonts = nullptr;
    ReadFontFileSetting();
    // Makes the first palette set-up on a palette device clear the system palette.
    lib.palette.clearFirst = true;
    lib.palette.maps = nullptr;
    lib.palette.busy = 0;
}

// The order matters: the maps go first, which also clears the windows' pointers to them, and the
// surfaces are closed while KDX_HW is still bound.
void Stop() {
    LibState& lib = Lib();
    FreeAllPaletteMaps();
    FreeAllFonts();
    // A surface that KDX_HW refuses to close does not stop the walk: its
    // window is released all the same (KDX_HW frees its surfaces itself).
    while (lib.windows != nullptr) {
        LibWindow* const w = lib.windows;
        lib.hw.Close(w->surface);
        // Unlinks the record from lib.windows, which is what brings the loop to its end.
        ReleaseWindowRecord(w);
    }
    UnbindModule(kRowHw);
    lib.hw = HwEntries{};
    FillMissingEntries(lib.hw);
}

win32::BOOL ModuleEntry(win32::HINSTANCE instance, win32::DWORD reason, void* /*reserved*/) {
    LibState& lib = Lib();
    if (reason == win32::DLL_PROCESS_ATTACH) {
        // Only the first attach starts and only the matching last detach stops; a detach at count
        // 0 is ignored.
        if (++lib.attachCount == 1) {
            Start(instance);
        }
    } else if (reason == win32::DLL_PROCESS_DETACH) {
        if (lib.attachCount > 0 && --lib.attachCount == 0) {
            Stop();
        }
    }
    return win32::TRUE;  // a failed start shows itself at the version handshake
}

// The comma expression registers the entry while this constant is being initialised.
const bool kEntryRegistered = (win32::RegisterModuleEntry(&ModuleEntry), true);

}  // namespace

// Falls back to KDX_FONT.RSC when the key is missing; the profile service cuts a name that is too
// long for the buffer.
uint32_t ReadFontFileSetting() {
    LibState& lib = Lib();
    return win32::GetPrivateProfileStringA(
        kSettingsSection, kFontFileKey, kDefaultFontFile, lib.fontFileName.data(),
        static_cast<win32::DWORD>(lib.fontFileName.size()), kSettingsFile);
}

void ShowError(const char* format, ...) {
    va_list args;
    va_start(args, format);
    ShowErrorBoxV(kErrorCaption, format, args);
    va_end(args);
}

}  // namespace kdx::drawlib

using namespace kdx;
using namespace kdx::drawlib;

KDX_EXPORT int32_t LIB_GetVersionInfo(kdx::VersionInfo* info) {
    const LibState& lib = Lib();
    if (lib.errorText[0] != '\0') {
        // Passed as an argument and not as the format, so a percent sign in the text is printed as
        // it is.
        ShowError("%s", lib.errorText.data());
        return 1;
    }
    if (info == nullptr) {
        return 1;
    }
    info->version = kdx::kModuleVersion;
    // Despite its name this field carries the platform kind.
    info->reserved = lib.platformKind;
    info->size = kdx::kVersionInfoSize;
    return 0;
}
