// The interface of KDX_HW, the hardware output module: one output surface per
// window holding an 8-bit top-down frame buffer with its colour table, copied
// into the window on demand.
//
// The module is never linked: callers bind its entries by name through the
// version handshake and call them through the entry types below.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kdx/binding.h"
#include "kdx/win32_types.h"

namespace kdx {

// The output surface of one window; opaque outside the module.
struct HwSurface;

// The ten 32-bit words that HW_Open and HW_Info copy out.
//
// frameBuffer is a 32-bit token, non-zero exactly when the surface has a frame
// buffer; it is never an address. The buffer's address is
// HW_GetHandle(surface, HW_HANDLE_FRAME_BUFFER), valid until the next size
// change, HW_EndDraw under HWF_FREE_AFTER_DRAW or HW_Close.
struct HwInfo {
    int32_t width;               // pixels per row
    int32_t height;              // rows
    int32_t stride;              // bytes per row, a multiple of 4
    int32_t bitsPerPixel;        // depth of the frame buffer: 8
    int32_t screenBitsPerPixel;  // depth of the screen
    uint32_t frameBuffer;        // token: non-zero when a frame buffer exists
    int32_t clientLeft;
    int32_t clientTop;
    int32_t clientRight;
    int32_t clientBottom;
};
static_assert(sizeof(HwInfo) == 40);
static_assert(offsetof(HwInfo, width) == 0);
static_assert(offsetof(HwInfo, height) == 4);
static_assert(offsetof(HwInfo, stride) == 8);
static_assert(offsetof(HwInfo, bitsPerPixel) == 12);
static_assert(offsetof(HwInfo, screenBitsPerPixel) == 16);
static_assert(offsetof(HwInfo, frameBuffer) == 20);
static_assert(offsetof(HwInfo, clientLeft) == 24);
static_assert(offsetof(HwInfo, clientTop) == 28);
static_assert(offsetof(HwInfo, clientRight) == 32);
static_assert(offsetof(HwInfo, clientBottom) == 36);

// A flush rectangle: inclusive frame-buffer coordinates, y down. HW_Flush
// clamps it in place.
struct HwFlushRect {
    int32_t x0;
    int32_t y0;
    int32_t x1;
    int32_t y1;
};
static_assert(sizeof(HwFlushRect) == 16);

// Surface flags.
constexpr uint32_t HWF_FREE_AFTER_DRAW = 0x1;
constexpr uint32_t HWF_KEEP_DC = 0x2;
constexpr uint32_t HWF_DRAWING = 0x4;
constexpr uint32_t HWF_PALETTE_CHANGED = 0x8;
constexpr uint32_t HWF_TRANSPARENT_FLUSH = 0x10;
constexpr uint32_t HWF_SCREEN_SIZE = 0x40000000;

// Error codes kept by the module and returned by HW_GetExtendetErrorcode.
constexpr int32_t HWE_NONE = 0;
constexpr int32_t HWE_INVALID_HANDLE = 1;
constexpr int32_t HWE_NO_MEMORY = 2;
constexpr int32_t HWE_NO_DC = 3;
constexpr int32_t HWE_NOTHING_TO_SHOW = 4;
constexpr int32_t HWE_NO_BUFFER = 5;
constexpr int32_t HWE_NOT_INITIALISED = 6;
constexpr int32_t HWE_BAD_REQUEST = 7;
constexpr int32_t HWE_SETUP_FAILED = 8;
constexpr int32_t HWE_NULL_SURFACE = 9;

// Selectors of HW_GetHandle. Adding HW_HANDLE_BY_WINDOW makes the first
// argument a window handle: the newest surface of that window is used.
constexpr int32_t HW_HANDLE_DC = 1;
constexpr int32_t HW_HANDLE_FRAME_BUFFER = 2;
constexpr int32_t HW_HANDLE_PALETTE = 3;
constexpr int32_t HW_HANDLE_BY_WINDOW = 1000;

// Results of HW_CheckWinSize.
constexpr int32_t HW_SIZE_UNCHANGED = 0;
constexpr int32_t HW_SIZE_CHANGED = 1;
constexpr int32_t HW_SIZE_NO_SURFACE = 2;

// Palette entries handed to HW_SetPalet and HW_GetPalet: red, green, blue and
// a fourth byte (ignored on input, 0 on output), 4 bytes each.
constexpr int32_t kHwPaletteEntryBytes = 4;
constexpr int32_t kHwColourCount = 256;

// Entry types, in the order the server binds them.
using HwCheckWinSizeProc = int32_t (*)(HwSurface* surface);
using HwOpenProc = HwSurface* (*)(win32::HWND window, uint32_t flags, HwInfo* info);
using HwCloseProc = int32_t (*)(HwSurface* surface);
using HwStartDrawProc = int32_t (*)(HwSurface* surface);
using HwEndDrawProc = int32_t (*)(HwSurface* surface);
using HwFlushProc = int32_t (*)(HwSurface* surface, HwFlushRect* rect);
using HwInfoProc = int32_t (*)(HwSurface* surface, HwInfo* info);
using HwGetExtendetErrorcodeProc = int32_t (*)();
using HwSetPaletProc = int32_t (*)(HwSurface* surface, win32::HPALETTE palette, int32_t count,
                                   int32_t first, const uint8_t* entries);
using HwGetPaletProc = int32_t (*)(HwSurface* surface, int32_t count, int32_t first,
                                   uint8_t* entries);
// The first argument is a surface, or a window handle with a selector of
// HW_HANDLE_BY_WINDOW or more; the answer is a handle or an address.
using HwGetHandleProc = intptr_t (*)(intptr_t surfaceOrWindow, int32_t selector);
using HwScreen2BufferProc = int32_t (*)(HwSurface* surface, int32_t ignored);
using HwGetVersionInfoProc = int32_t (*)(VersionInfo* info);

}  // namespace kdx
