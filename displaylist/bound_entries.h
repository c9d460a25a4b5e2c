// The entries the display-list module takes from KDX_HW (row 0) and KDX_LIB
// (row 1) when it binds them at its first attach, in binding order.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "kdx/entry_lists.h"

namespace kdl {

// The display-list module binds the same entries as the server.
using kdx::EntryIndex;
using kdx::kHwEntryNames;
using kdx::kLibEntryNames;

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
