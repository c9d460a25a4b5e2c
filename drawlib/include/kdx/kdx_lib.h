// The drawing library's interface for the modules that bind it by name: the
// records that cross the module border and the types of its entries. A
// LibWindow is opaque outside the library; callers hold it as a pointer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kdx/binding.h"
#include "kdx/win32_gdi.h"

struct LibWindow;
struct PaletteMap;

namespace kdx {

// Ten 32-bit words filled by LIB_GetModeinfo.
struct ModeInfo {
    int32_t pitch;
    int32_t height;
    int32_t width;
    int32_t reserved3;  // written as 0
    int32_t reserved4;  // written as 0
    int32_t bitsPerPixel;
    int32_t unused6;  // never written
    int32_t query;    // a query code in, the answer out (no window given)
    int32_t visualHeight;
    int32_t visualWidth;
};
static_assert(sizeof(ModeInfo) == 40);
static_assert(offsetof(ModeInfo, bitsPerPixel) == 20);
static_assert(offsetof(ModeInfo, query) == 28);
static_assert(offsetof(ModeInfo, visualHeight) == 32);
static_assert(offsetof(ModeInfo, visualWidth) == 36);

constexpr int32_t MODEINFO_SCREEN_COUNT = 0x1000;
constexpr int32_t MODEINFO_SCREEN_BASE = 0x1000;

// Pixel processing operations.
constexpr int32_t PPOP_REPLACE = 0;
constexpr int32_t PPOP_AND = 1;  // honoured by the one-bit expansion only
constexpr int32_t PPOP_XOR = 10;

// Changed-area identifiers and answers of LIB_InvalidAreaGet.
constexpr int32_t kInvalidMain = -1;
constexpr int32_t kInvalidAll = -2;
constexpr intptr_t kInvalidGetNothing = -1;
constexpr intptr_t kInvalidGetEverything = 0;

// A flush rectangle: x0, y0, x1, y1, inclusive, frame-buffer coordinates.
// LIB_InvalidAreaGet answers the address of one of these (as a pointer-width
// integer); hand it to LIB_ShowDrawing as it is, 0 meaning the whole buffer.
struct FlushRect {
    int32_t x0;
    int32_t y0;
    int32_t x1;
    int32_t y1;
};
static_assert(sizeof(FlushRect) == 16);

// Flag of the host block transfers: translate through the window's palette map.
constexpr int32_t kHostTranslate = 4;

// ---- Entry types, as taken by name with GetProcAddress ----------------------------------
namespace lib {
using GetVersionInfo = int32_t (*)(VersionInfo* info);
using RegisterWindow = LibWindow* (*)(win32::HWND window, uint32_t flags);
using UnregisterWindow = int32_t (*)(LibWindow* w);
using WindowChange = void (*)(LibWindow* w);
using ShowDrawing = int32_t (*)(LibWindow* w, FlushRect* rect);
using Screen2Buffer = int32_t (*)(LibWindow* w, int32_t arg);
using GetModeinfo = int32_t (*)(LibWindow* w, ModeInfo* info);
using SetClipRect = LibWindow* (*)(LibWindow* w, int32_t width, int32_t height, int32_t x,
                                   int32_t y);
using SetWindowing = LibWindow* (*)(LibWindow* w, int32_t on);
using ClearFrameBuffer = void (*)(LibWindow* w, int32_t value);
using GetHostsize = int32_t (*)(LibWindow* w, int32_t unused, int32_t width, int32_t height);

using SetPpop = LibWindow* (*)(LibWindow* w, int32_t ppop);
using TranspOn = LibWindow* (*)(LibWindow* w);
using TranspOff = LibWindow* (*)(LibWindow* w);
using SetFcolor = LibWindow* (*)(LibWindow* w, int32_t value);
using SetBcolor = LibWindow* (*)(LibWindow* w, int32_t value);
using SetColors = LibWindow* (*)(LibWindow* w, int32_t foreground, int32_t background);
using SetFcolorExt = void (*)(LibWindow* w, int32_t index);
using SetBcolorExt = void (*)(LibWindow* w, int32_t index);
using SetColorsExt = void (*)(LibWindow* w, int32_t foreground, int32_t background);
using DrawPoint = void (*)(LibWindow* w, int32_t x, int32_t y);
using DrawHline = void (*)(LibWindow* w, int32_t x, int32_t y, int32_t length);
using DrawVline = void (*)(LibWindow* w, int32_t x, int32_t y, int32_t length);
using DrawLine = void (*)(LibWindow* w, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
using StyledLine = void (*)(LibWindow* w, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                            uint32_t style, int32_t restart);
using PutPixel = void (*)(LibWindow* w, int32_t value, int32_t x, int32_t y);
using GetPixel = uint32_t (*)(LibWindow* w, int32_t x, int32_t y);
using FillRect = void (*)(LibWindow* w, int32_t width, int32_t height, int32_t x, int32_t y);

using SetPaletExt = int32_t (*)(LibWindow* w, win32::HPALETTE palette,
                                const win32::LOGPALETTE* logical, int32_t unused, int32_t refresh);
using ClearSystemPalet = void (*)(LibWindow* w, int32_t mode);
using SetPalet = int32_t (*)(LibWindow* w, win32::HPALETTE palette, int32_t count, int32_t first,
                             const uint8_t* entries);
using SetPaletEntry = int32_t (*)(LibWindow* w, win32::HPALETTE palette, int32_t index,
                                  uint32_t entry);
using GetPalet = int32_t (*)(LibWindow* w, int32_t count, uint8_t* entries);
using GetPaletEntry = int32_t (*)(LibWindow* w, int32_t index, uint8_t* entry);
using PalTransTable = PaletteMap* (*)(LibWindow* w, LibWindow* other, int32_t mode);

using InvalidArea = int32_t (*)(LibWindow* w, int32_t id, int32_t x1, int32_t y1, int32_t x2,
                                int32_t y2);
using InvalidAreaP = int32_t (*)(LibWindow* w, int32_t id, int32_t x, int32_t y);
using InvalidAreaReset = void (*)(LibWindow* w, int32_t id);
using InvalidAreaGet = intptr_t (*)(LibWindow* w, int32_t id);
using Bitblt = void (*)(LibWindow* w, int32_t width, int32_t height, int32_t sx, int32_t sy,
                        int32_t dx, int32_t dy);
using Host2GspXY = void (*)(LibWindow* w, const void* host, int32_t hostPitch, int32_t unused1,
                            int32_t unused2, int32_t hx, int32_t hy, int32_t x, int32_t y,
                            int32_t width, int32_t height, int32_t bits, int32_t flags);
using Gsp2HostXY = void (*)(LibWindow* w, uint32_t offset, int32_t unused, void* host,
                            int32_t hostPitch, int32_t x, int32_t y, int32_t hx, int32_t hy,
                            int32_t width, int32_t height, int32_t bits, int32_t flags);
using Host2GspXYexp = void (*)(LibWindow* w, const void* bitmap, int32_t pitchBits, int32_t unused1,
                               int32_t unused2, int32_t bx, int32_t by, int32_t x, int32_t y,
                               int32_t width, int32_t height, int32_t bits, int32_t msbFirst);

// Fonts and text.
using SetFontFile = int32_t (*)(LibWindow* w, const char* fileName);
using LoadinstFont = int32_t (*)(LibWindow* w, int32_t number);
using GetFontInfo = int32_t (*)(LibWindow* w, int32_t number, void* info);
using TextSet = int32_t (*)(LibWindow* w, int32_t attribute, int32_t action);
using SetTextattr = int32_t (*)(LibWindow* w, int32_t a, int32_t b, int32_t c);
using SetTextXY = LibWindow* (*)(LibWindow* w, int32_t x, int32_t y);
using GetTextXY = void (*)(LibWindow* w, int32_t* x, int32_t* y);
using TextWidth = int32_t (*)(LibWindow* w, const char* text);
using TextOut = int32_t (*)(LibWindow* w, int32_t x, int32_t y, const char* text);
using TextOutp = int32_t (*)(LibWindow* w, const char* text);
}  // namespace lib

}  // namespace kdx
