// The output-module entries the library takes by name from KDX_HW, and the
// information block of a surface as KDX_HW fills it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kdx/entry_lists.h"
#include "kdx/hw.h"
#include "kdx/win32_types.h"

namespace kdx::drawlib {

// The surface and its information block are those of KDX_HW's interface: the
// entries are called through exactly the types the module defines them with.
using kdx::HwInfo;
using kdx::HwSurface;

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
    HwCheckWinSizeProc CheckWinSize;
    HwOpenProc Open;
    HwCloseProc Close;
    HwStartDrawProc StartDraw;
    HwEndDrawProc EndDraw;
    HwFlushProc Flush;
    HwInfoProc Info;
    HwGetExtendetErrorcodeProc GetExtendetErrorcode;
    HwSetPaletProc SetPalet;
    HwGetPaletProc GetPalet;
    // The first argument is a surface (or, with a selector of 1000 or more, a window).
    HwGetHandleProc GetHandle;
    HwScreen2BufferProc Screen2Buffer;
};

// The twelve names, in the order of the slots above.
using kdx::kHwEntryNames;
constexpr size_t kHwEntryCount = kHwEntryNames.size();

}  // namespace kdx::drawlib
