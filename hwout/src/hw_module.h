// Private to KDX_HW: the surface record, the module-wide state and the
// helpers the entry files share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>

#include "kdx/export.h"
#include "kdx/hw.h"
#include "kdx/win32.h"

namespace kdx {

constexpr int32_t kFrameBufferBitsPerPixel = 8;
constexpr uint32_t kBitmapHeaderSize = 40;
constexpr int32_t kRowAlignMask = 3;  // rows are padded to a multiple of 4 bytes

// The header of every copy with the colour table right behind it, laid out
// as GDI reads a BITMAPINFO with 256 colours.
struct DibDescription {
    win32::BITMAPINFOHEADER header;
    win32::RGBQUAD colours[kHwColourCount];
};
static_assert(sizeof(DibDescription) == 40 + 256 * 4);
static_assert(offsetof(DibDescription, colours) == offsetof(win32::BITMAPINFO, bmiColors));

// The geometry fields of a surface and of the screen description, in the
// order of the information block.
struct Geometry {
    int32_t width = 0;
    int32_t height = 0;
    int32_t stride = 0;
    int32_t bitsPerPixel = 0;
    int32_t screenBitsPerPixel = 0;
};

struct HwSurface {
    HwSurface* previous = nullptr;  // towards the head of the list (newer)
    HwSurface* next = nullptr;      // away from the head (older)
    Geometry geometry;
    std::unique_ptr<uint8_t[]> frameBuffer;  // null until the first start of draw
    win32::RECT clientRect{};
    uint32_t flags = 0;
    win32::HWND window = 0;
    win32::HDC dc = 0;
    // The device context that set-up forgot at a size change. It is not
    // released, because the server keeps the handle it was given for its
    // cursors; the next start of draw takes it back instead of asking the
    // window for another one, and HW_Close releases it.
    win32::HDC parkedDc = 0;
    win32::HPALETTE paletteHandle = 0;
    DibDescription dib{};

    const win32::BITMAPINFO* BitmapInfo() const {
        // DibDescription has BITMAPINFO's layout with the full colour table.
        return reinterpret_cast<const win32::BITMAPINFO*>(&dib);
    }
    bool Has(uint32_t flag) const { return (flags & flag) != 0; }
    void Set(uint32_t flag) { flags |= flag; }
    void Clear(uint32_t flag) { flags &= ~flag; }
};

// The whole screen, described with the same information fields as a surface.
struct ScreenDescription {
    Geometry geometry;
    win32::RECT clientRect{};
};

struct HwModuleState {
    HwSurface* head = nullptr;  // newest surface first
    int32_t lastError = HWE_NONE;
    bool initialised = false;
    ScreenDescription screen;
    win32::HINSTANCE instance = nullptr;
};

HwModuleState& Module();

// Stores the error code and answers the failure result 1.
int32_t Fail(int32_t code);

// The surface the caller named when it is one of ours; null for null and for
// anything that is not an open surface, which is never dereferenced.
HwSurface* FindSurface(const void* candidate);

// The newest surface of a window, or null.
HwSurface* FindSurfaceOfWindow(win32::HWND window);

// The 32-bit token that stands for an address in the information block:
// non-zero exactly when the address is.
uint32_t AddressToken(const void* address);

// Fills an information block from a surface or from the screen description.
void CopyInfo(const HwSurface& surface, HwInfo& info);
void CopyInfo(const ScreenDescription& screen, HwInfo& info);

// Frees a surface's frame buffer and gives back the device contexts it holds.
void ReleaseSurfaceResources(HwSurface& surface);

}  // namespace kdx

// The exported entries.
KDX_EXPORT int32_t HW_GetVersionInfo(kdx::VersionInfo* info);
KDX_EXPORT kdx::HwSurface* HW_Open(win32::HWND window, uint32_t flags, kdx::HwInfo* info);
KDX_EXPORT int32_t HW_Close(kdx::HwSurface* surface);
KDX_EXPORT int32_t HW_CheckWinSize(kdx::HwSurface* surface);
KDX_EXPORT int32_t HW_StartDraw(kdx::HwSurface* surface);
KDX_EXPORT int32_t HW_EndDraw(kdx::HwSurface* surface);
KDX_EXPORT int32_t HW_Flush(kdx::HwSurface* surface, kdx::HwFlushRect* rect);
KDX_EXPORT int32_t HW_Info(kdx::HwSurface* surface, kdx::HwInfo* info);
KDX_EXPORT int32_t HW_SetPalet(kdx::HwSurface* surface, win32::HPALETTE palette, int32_t count,
                               int32_t first, const uint8_t* entries);
KDX_EXPORT int32_t HW_GetPalet(kdx::HwSurface* surface, int32_t count, int32_t first,
                               uint8_t* entries);
KDX_EXPORT intptr_t HW_GetHandle(intptr_t surfaceOrWindow, int32_t selector);
KDX_EXPORT int32_t HW_Screen2Buffer(kdx::HwSurface* surface, int32_t ignored);
KDX_EXPORT int32_t HW_GetExtendetErrorcode();

// The entries keep the types their binders call them through.
static_assert(std::is_same_v<decltype(&HW_GetVersionInfo), kdx::HwGetVersionInfoProc>);
static_assert(std::is_same_v<decltype(&HW_Open), kdx::HwOpenProc>);
static_assert(std::is_same_v<decltype(&HW_Close), kdx::HwCloseProc>);
static_assert(std::is_same_v<decltype(&HW_CheckWinSize), kdx::HwCheckWinSizeProc>);
static_assert(std::is_same_v<decltype(&HW_StartDraw), kdx::HwStartDrawProc>);
static_assert(std::is_same_v<decltype(&HW_EndDraw), kdx::HwEndDrawProc>);
static_assert(std::is_same_v<decltype(&HW_Flush), kdx::HwFlushProc>);
static_assert(std::is_same_v<decltype(&HW_Info), kdx::HwInfoProc>);
static_assert(std::is_same_v<decltype(&HW_SetPalet), kdx::HwSetPaletProc>);
static_assert(std::is_same_v<decltype(&HW_GetPalet), kdx::HwGetPaletProc>);
static_assert(std::is_same_v<decltype(&HW_GetHandle), kdx::HwGetHandleProc>);
static_assert(std::is_same_v<decltype(&HW_Screen2Buffer), kdx::HwScreen2BufferProc>);
static_assert(std::is_same_v<decltype(&HW_GetExtendetErrorcode), kdx::HwGetExtendetErrorcodeProc>);
