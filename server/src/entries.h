// The entries the server binds from each module row, in binding order, and the
// types of those it calls. A slot that binding left null (an older module, or
// one still growing) is never called: every call goes through Entry<>(), which
// hands back null for such a slot, and the caller skips the call.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "kdx/win32_types.h"

struct LibWindow;  // the drawing library's window context, opaque here

namespace kdx::server {

inline constexpr std::array<const char*, 12> kHwEntryNames = {
    "HW_CheckWinSize", "HW_Open",     "HW_Close",     "HW_StartDraw",
    "HW_EndDraw",      "HW_Flush",    "HW_Info",      "HW_GetExtendetErrorcode",
    "HW_SetPalet",     "HW_GetPalet", "HW_GetHandle", "HW_Screen2Buffer",
};

inline constexpr std::array<const char*, 67> kLibEntryNames = {
    "LIB_TranspOff",        "LIB_TranspOn",         "LIB_DrawPoint",        "LIB_DrawHline",
    "LIB_DrawVline",        "LIB_DrawLine",         "LIB_StyledLine",       "LIB_DrawRect",
    "LIB_FillRect",         "LIB_SetPatn",          "LIB_PatnLine",         "LIB_PatnHline",
    "LIB_PatnFillRect",     "LIB_FrameRect",        "LIB_DrawOval",         "LIB_FillOval",
    "LIB_FrameOval",        "LIB_PatnFillOval",     "LIB_PatnOval",         "LIB_PatnFrameOval",
    "LIB_PutPixel",         "LIB_GetPixel",         "LIB_DrawCircle",       "LIB_SetClipRect",
    "LIB_SetPpop",          "LIB_SetFcolor",        "LIB_SetBcolor",        "LIB_SetColors",
    "LIB_SetFcolorExt",     "LIB_SetBcolorExt",     "LIB_SetColorsExt",     "LIB_SetWindowing",
    "LIB_ClearFrameBuffer", "LIB_RegisterWindow",   "LIB_UnregisterWindow", "LIB_ShowDrawing",
    "LIB_WindowChange",     "LIB_GetModeinfo",      "LIB_SetPaletEntry",    "LIB_SetPalet",
    "LIB_SetPaletExt",      "LIB_ClearSystemPalet", "LIB_PalTransTable",    "LIB_GetPaletEntry",
    "LIB_GetPalet",         "LIB_Host2GspXYexp",    "LIB_Host2GspXY",       "LIB_Gsp2HostXY",
    "LIB_Bitblt",           "LIB_GetHostsize",      "LIB_SetFontFile",      "LIB_GetFontInfo",
    "LIB_LoadinstFont",     "LIB_TextWidth",        "LIB_GetTextXY",        "LIB_SetTextXY",
    "LIB_SetTextattr",      "LIB_TextSet",          "LIB_TextOut",          "LIB_TextOutp",
    "LIB_Screen2Buffer",    "LIB_DrawPolyline",     "LIB_StyledPolyline",   "LIB_InvalidArea",
    "LIB_InvalidAreaP",     "LIB_InvalidAreaReset", "LIB_InvalidAreaGet",
};

inline constexpr std::array<const char*, 36> kDlEntryNames = {
    "KDL_insert_tag",       "KDL_insert_line",   "KDL_insert_line_burst", "KDL_insert_line_get_ptr",
    "KDL_modul_reset",      "KDL_modul_open",    "KDL_modul_close",       "KDL_delete_tag",
    "KDL_delete_tag_burst", "KDL_pick_tag",      "KDL_pick_set_box",      "KDL_redraw_setup",
    "KDL_redraw",           "KDL_sync",          "KDL_create_list",       "KDL_delete_list",
    "KDL_info_list",        "KDL_set_linestyle", "KDL_set_pattern",       "KDL_set_bcolor",
    "KDL_set_fcolor",       "KDL_set_colors",    "KDL_set_ppop",          "KDL_set_cliprect",
    "KDL_screen2view",      "KDL_view2screen",   "KDL_view_create",       "KDL_view_delete",
    "KDL_view_active",      "KDL_view_set",      "KDL_view_get",          "KDL_view_set_direct",
    "KDL_view_set_clip",    "KDL_view_clip",     "KDL_view_frozen",       "KDL_view_clear",
};

inline constexpr std::array<const char*, 6> kZfEntryNames = {
    "KZF_Open",        "KZF_Close",        "KZF_Z_FillPolygon",
    "KZF_OpenZBuffer", "KZF_CloseZBuffer", "KZF_Clear",
};

// The slot index of an entry, found by name at compile time: a misspelt name
// does not compile.
template <size_t N>
consteval size_t EntryIndex(const std::array<const char*, N>& names, std::string_view name) {
    for (size_t i = 0; i < N; ++i) {
        if (std::string_view(names[i]) == name) {
            return i;
        }
    }
    throw "no such entry";
}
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
