// The output-module entries the library takes by name from KDX_HW, and the
// information block of a surface as KDX_HW fills it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kdx/entry_lists.h"
#include "kdx/win32_types.h"

namespace kdx::drawlib {

struct HwSurface;

// HwInfo as HW_Open and HW_Info copy it out: ten 32-bit words. Its frame
// buffer word is only a token, non-zero when the surface has a buffer; the
// address itself comes from HW_GetHandle with kHandleFrameBuffer.
struct HwInfo {
    int32_t width;
    int32_t height;
    int32_t stride;
    int32_t bitsPerPixel;
    int32_t screenBitsPerPixel;
    uint32_t frameBufferToken;
    int32_t clientLeft;
    int32_t clientTop;
    int32_t clientRight;
    int32_t clientBottom;
};
static_assert(sizeof(HwInfo) == 40);
static_assert(offsetof(HwInfo, frameBufferToken) == 20);
static_assert(offsetof(HwInfo, clientBottom) == 36);

// The same description as a window keeps it, with the buffer's address.
struct SurfaceInfo {
    int32_t width;
    int32_t height;
    int32_t stride;
    int32_t bitsPerPixel;
    int32_t screenBitsPerPixel;
    uint8_t* frameBuffer;
    int32_t clientLeft;
    int32_t clientTop;
    int32_t clientRight;
    int32_t clientBottom;
};

// Selectors of HW_GetHandle.
constexpr int32_t kHandleDc = 1;
constexpr int32_t kHandleFrameBuffer = 2;

struct HwEntries {
    int32_t (*CheckWinSize)(HwSurface* surface);
    HwSurface* (*Open)(win32::HWND window, uint32_t flags, HwInfo* info);
    int32_t (*Close)(HwSurface* surface);
    int32_t (*StartDraw)(HwSurface* surface);
    int32_t (*EndDraw)(HwSurface* surface);
    int32_t (*Flush)(HwSurface* surface, int32_t* rect);
    int32_t (*Info)(HwSurface* surface, HwInfo* info);
    int32_t (*GetExtendetErrorcode)();
    int32_t (*SetPalet)(HwSurface* surface, win32::HPALETTE palette, int32_t count, int32_t first,
                        const uint8_t* entries);
    int32_t (*GetPalet)(HwSurface* surface, int32_t count, int32_t first, uint8_t* entries);
    // The first argument is a surface (or, with a selector of 1000 or more, a window).
    intptr_t (*GetHandle)(intptr_t surfaceOrWindow, int32_t selector);
    int32_t (*Screen2Buffer)(HwSurface* surface, int32_t arg);
};

// The twelve names, in the order of the slots above.
using kdx::kHwEntryNames;
constexpr size_t kHwEntryCount = kHwEntryNames.size();

}  // namespace kdx::drawlib
