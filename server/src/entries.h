// The entries the server binds from each module row, in binding order, and the
// types of those it calls. A slot that binding left null (an older module, or
// one still growing) is never called: every call goes through Entry<>(), which
// hands back null for such a slot, and the caller skips the call.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "kdx/entry_lists.h"
#include "kdx/win32_types.h"

struct LibWindow;  // the drawing library's window context, opaque here

namespace kdx::server {

using kdx::kDlEntryNames;
using kdx::kHwEntryNames;
using kdx::kLibEntryNames;
using kdx::kZfEntryNames;

using kdx::EntryIndex;

consteval size_t HwIndex(std::string_view name) {
    return EntryIndex(kHwEntryNames, name);
}
consteval size_t LibIndex(std::string_view name) {
    return EntryIndex(kLibEntryNames, name);
}
consteval size_t DlIndex(std::string_view name) {
    return EntryIndex(kDlEntryNames, name);
}
consteval size_t ZfIndex(std::string_view name) {
    return EntryIndex(kZfEntryNames, name);
}

// A flush rectangle: x0, y0, x1, y1, inclusive, frame-buffer coordinates.
struct FlushRect {
    int32_t x0;
    int32_t y0;
    int32_t x1;
    int32_t y1;
};
static_assert(sizeof(FlushRect) == 16);

// The ten words LIB_GetModeinfo fills.
struct ModeInfo {
    int32_t pitch;
    int32_t height;
    int32_t width;
    int32_t reserved3;
    int32_t reserved4;
    int32_t bitsPerPixel;
    int32_t unused6;
    int32_t query;
    int32_t visualHeight;
    int32_t visualWidth;
};
static_assert(sizeof(ModeInfo) == 40);
static_assert(offsetof(ModeInfo, bitsPerPixel) == 20);

// The 58-byte font information record of LIB_GetFontInfo (fields read by offset).
constexpr size_t kFontInfoSize = 58;
constexpr size_t kFontInfoCellWidth = 36;  // int16
constexpr size_t kFontInfoCharWidth = 42;  // int16; 0 for a proportional font
constexpr size_t kFontInfoHeight = 44;     // int16

// Changed-area identifiers and the answers of LIB_InvalidAreaGet.
constexpr int32_t kAreaMain = -1;
constexpr int32_t kAreaEverything = -2;
constexpr intptr_t kAreaGetNothing = -1;
constexpr intptr_t kAreaGetEverything = 0;

// Selector of HW_GetHandle: the device context of the newest surface of a window.
constexpr int32_t kHwWindowDeviceContext = 1001;

// Types of the entries the server calls.
namespace hw {
using GetHandle = intptr_t (*)(intptr_t surfaceOrWindow, int32_t selector);
}  // namespace hw

namespace lib {
using RegisterWindow = LibWindow* (*)(win32::HWND window, uint32_t flags);
using UnregisterWindow = int32_t (*)(LibWindow* w);
using ShowDrawing = int32_t (*)(LibWindow* w, FlushRect* rect);
using GetModeinfo = int32_t (*)(LibWindow* w, ModeInfo* info);
using ClearFrameBuffer = void (*)(LibWindow* w, int32_t value);
using SetPpop = LibWindow* (*)(LibWindow* w, int32_t ppop);
using SetColorsExt = void (*)(LibWindow* w, int32_t foreground, int32_t background);
using SetPaletExt = int32_t (*)(LibWindow* w, win32::HPALETTE palette, const void* logical,
                                int32_t unused, int32_t refresh);
using ClearSystemPalet = void (*)(LibWindow* w, int32_t mode);
using SetFontFile = int32_t (*)(LibWindow* w, const char* fileName);
using LoadinstFont = int32_t (*)(LibWindow* w, int32_t number);
using GetFontInfo = int32_t (*)(LibWindow* w, int32_t number, void* info);
using InvalidAreaP = int32_t (*)(LibWindow* w, int32_t id, int32_t x, int32_t y);
using InvalidAreaReset = void (*)(LibWindow* w, int32_t id);
using InvalidAreaGet = intptr_t (*)(LibWindow* w, int32_t id);
}  // namespace lib

}  // namespace kdx::server
