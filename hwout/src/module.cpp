// KDX_HW module life: process attach and detach, the screen description, the
// version entry, the last error code and the surface list.
#include <cstring>

#include "hw_module.h"

namespace kdx {
namespace {

// Kept in the module's read-only data, where the banner has always been.
[[gnu::used]] constexpr char kBanner[] = "LINEAR MEMORY DRAWING HARDWARE MODULE";

constexpr int32_t kVersionReserved = -1;

HwModuleState gModule;

// Width, height and depth of the whole screen, read once from a device
// context of the screen that is given back at once. A screen that gives no
// device context leaves a description of zeros.
void DescribeScreen(ScreenDescription& screen) {
    screen = ScreenDescription{};
    screen.geometry.bitsPerPixel = kFrameBufferBitsPerPixel;
    const win32::HDC dc = win32::GetDC(0);
    if (dc == 0) {
        return;
    }
    const int32_t width = win32::GetDeviceCaps(dc, win32::HORZRES);
    const int32_t height = win32::GetDeviceCaps(dc, win32::VERTRES);
    screen.geometry.width = width;
    screen.geometry.height = height;
    screen.geometry.stride = 0;
    screen.geometry.screenBitsPerPixel = win32::GetDeviceCaps(dc, win32::BITSPIXEL);
    screen.clientRect = win32::RECT{0, 0, width, height};
    win32::ReleaseDC(0, dc);
}

void ProcessAttach(win32::HINSTANCE instance) {
    HwModuleState& module = Module();
    module.head = nullptr;
    module.lastError = HWE_NONE;
    module.initialised = true;
    module.instance = instance;
    DescribeScreen(module.screen);
}

void ProcessDetach() {
    HwModuleState& module = Module();
    while (module.head != nullptr) {
        HwSurface* surface = module.head;
        module.head = surface->next;
        ReleaseSurfaceResources(*surface);
        delete surface;
    }
    module.initialised = false;
}

win32::BOOL ModuleEntry(win32::HINSTANCE instance, win32::DWORD reason, void*) {
    if (reason == win32::DLL_PROCESS_ATTACH) {
        ProcessAttach(instance);
    } else if (reason == win32::DLL_PROCESS_DETACH) {
        ProcessDetach();
    }
    return win32::TRUE;
}

const bool kEntryRegistered = (win32::RegisterModuleEntry(&ModuleEntry), true);

}  // namespace

HwModuleState& Module() {
    return gModule;
}

int32_t Fail(int32_t code) {
    Module().lastError = code;
    return 1;
}

HwSurface* FindSurface(const void* candidate) {
    if (candidate == nullptr) {
        return nullptr;
    }
    for (HwSurface* surface = Module().head; surface != nullptr; surface = surface->next) {
        if (surface == candidate) {
            return surface;
        }
    }
    return nullptr;
}

HwSurface* FindSurfaceOfWindow(win32::HWND window) {
    for (HwSurface* surface = Module().head; surface != nullptr; surface = surface->next) {
        if (surface->window == window) {
            return surface;
        }
    }
    return nullptr;
}

uint32_t AddressToken(const void* address) {
    if (address == nullptr) {
        return 0;
    }
    const auto low = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(address));
    return low != 0 ? low : 1;
}

}  // namespace kdx

KDX_EXPORT int32_t HW_GetVersionInfo(kdx::VersionInfo* info) {
    if (info == nullptr) {
        return 1;
    }
    info->version = kdx::kModuleVersion;
    info->reserved = kdx::kVersionReserved;
    info->size = kdx::kVersionInfoSize;
    return 0;
}

KDX_EXPORT int32_t HW_GetExtendetErrorcode() {
    kdx::HwModuleState& module = kdx::Module();
    const int32_t code = module.lastError;
    module.lastError = kdx::HWE_NONE;
    return code;
}
