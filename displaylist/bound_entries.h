// The entries the display-list module takes from KDX_HW (row 0) and KDX_LIB
// (row 1) when it binds them at its first attach, in binding order.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace kdl {

inline constexpr std::array<const char*, 12> kHwEntryNames{
    "HW_CheckWinSize", "HW_Open",     "HW_Close",     "HW_StartDraw",
    "HW_EndDraw",      "HW_Flush",    "HW_Info",      "HW_GetExtendetErrorcode",
    "HW_SetPalet",     "HW_GetPalet", "HW_GetHandle", "HW_Screen2Buffer",
};

inline constexpr std::array<const char*, 67> kLibEntryNames{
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

// The lists' sizes are stated: a name left out would leave a null name.
template <size_t N>
consteval bool EveryNameGiven(const std::array<const char*, N>& names) {
    for (const char* name : names) {
        if (name == nullptr) {
            return false;
        }
    }
    return true;
}
static_assert(EveryNameGiven(kHwEntryNames) && EveryNameGiven(kLibEntryNames));

// The slot of an entry in a table bound from `names`; a name missing from the
// list does not compile.
template <size_t N>
consteval size_t EntryIndex(const std::array<const char*, N>& names, std::string_view name) {
    for (size_t i = 0; i < N; ++i) {
        if (std::string_view(names[i]) == name) {
            return i;
        }
    }
    throw "entry name not in the bound list";
}

// Addresses of the bound entries, slot i for name i; null while unbound or
// when the bound module lacks the entry.
struct BoundEntries {
    std::array<void*, kHwEntryNames.size()> hw{};
    std::array<void*, kLibEntryNames.size()> lib{};
};

// Binds KDX_HW and then KDX_LIB into the module state's tables. On failure
// nothing stays bound and the message naming the failed module was shown.
bool BindDependencies();
// Releases KDX_LIB and then KDX_HW and clears the tables.
void ReleaseDependencies();

}  // namespace kdl
