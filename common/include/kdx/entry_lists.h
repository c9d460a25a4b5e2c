// The entries a module binds from each row of the module table, in binding
// order: the server binds all four rows, the display-list module the first two.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace kdx {

// Holds ordered lists of entry-point names and checks them while compiling. A name's position is
// also the slot its address takes when a module is bound from its list, so EntryIndex turns a name
// into a slot and no caller has to write the number. Moving or inserting a name shifts the slots
// after it, which breaks code that still counts on the old positions. The strings are looked up as
// written, so each spelling must match the module's export.
inline constexpr std::array<const char*, 12> kHwEntryNames = {
    "HW_CheckWinSize", "HW_Open",     "HW_Close",     "HW_StartDraw",
    "HW_EndDraw",      "HW_Flush",    "HW_Info",      "HW_GetExtendetErrorcode",
    "HW_SetPalet",     "HW_GetPalet", "HW_GetHandle", "HW_Screen2Buffer",
};

// With four names to a line, LIB_PutPixel opens the sixth line and has slot 20; LIB_InvalidAreaGet
// has the last slot, 66.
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

// The lists' sizes are stated: a name left out would leave a null name.
template <size_t N>
consteval bool EveryNameGiven(const std::array<const char*, N>& names) {
    // Too few initializers still compile, and the remaining elements become null: 66 names in an
    // array of 67 would leave names[66] null. Too many are rejected by the compiler itself.
    for (const char* name : names) {
        if (name == nullptr) {
            return false;
        }
    }
    return true;
}
// EntryIndex depends on this check, because it builds a string_view from each name it passes and
// that needs a non-null pointer.
static_assert(EveryNameGiven(kHwEntryNames) && EveryNameGiven(kLibEntryNames) &&
              EveryNameGiven(kDlEntryNames) && EveryNameGiven(kZfEntryNames));

// The slot of an entry in a table bound from `names`; a name missing from the
// list does not compile.
template <size_t N>
consteval size_t EntryIndex(const std::array<const char*, N>& names, std::string_view name) {
    // The first match wins, so a name listed twice would resolve to its lower slot. "HW_Close" in
    // kHwEntryNames gives 2.
    for (size_t i = 0; i < N; ++i) {
        // The string_view makes this a comparison of text; two plain pointers would be compared by
        // address.
        if (std::string_view(names[i]) == name) {
            return i;
        }
    }
    // Reaching a throw during constant evaluation is a compile error, so nothing is thrown at run
    // time.
    throw "entry name not in the bound list";
}

}  // namespace kdx
