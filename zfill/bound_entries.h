// The entries the z-fill module takes from KDX_LIB (row 1) when it binds it at
// its first attach, in binding order. KDX_HW (row 0) is bound only to hold it
// loaded with its version tested: none of its entries is taken.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "kdx/entry_lists.h"
#include "kdx/kdx_lib.h"

namespace kzf {

inline constexpr std::array<const char*, 7> kLibEntryNames{
    "LIB_GetModeinfo", "LIB_SetFcolorExt", "LIB_DrawPoint",  "LIB_DrawHline",
    "LIB_DrawLine",    "LIB_FillRect",     "LIB_Host2GspXY",
};

static_assert(kdx::EveryNameGiven(kLibEntryNames));

// The slot of an entry in the bound table; a name missing from the list does
// not compile.
consteval size_t LibEntryIndex(std::string_view name) {
    return kdx::EntryIndex(kLibEntryNames, name);
}

// Addresses of the bound KDX_LIB entries, slot i for name i; null while
// unbound or when KDX_LIB lacks the entry.
using LibEntries = std::array<void*, kLibEntryNames.size()>;

// The bound entries, typed. A slot that binding left empty holds an entry
// that does nothing (LIB_GetModeinfo then leaves the record as it is), so the
// writers call through them without a test.
struct LibCalls {
    kdx::lib::GetModeinfo getModeinfo;
    kdx::lib::SetFcolorExt setFcolorExt;
    kdx::lib::DrawPoint drawPoint;
    kdx::lib::DrawHline drawHline;
    kdx::lib::DrawLine drawLine;
    kdx::lib::FillRect fillRect;
    kdx::lib::Host2GspXY host2GspXY;
};

LibCalls MakeLibCalls(const LibEntries& entries);

// Binds KDX_HW and then KDX_LIB. On failure nothing stays bound and the
// message naming the failed module was shown.
bool BindDependencies();
// Releases KDX_LIB and then KDX_HW and clears the table.
void ReleaseDependencies();

}  // namespace kzf
