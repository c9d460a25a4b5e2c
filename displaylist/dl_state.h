// The module-wide state of the display-list module.
#pragma once

#include <array>
#include <cstdint>

#include "bound_entries.h"
#include "views.h"

namespace kdl {

// Number of display lists the store keeps.
constexpr int kListCount = 10;
// The highest list index ever created, while none has been.
constexpr int32_t kNoList = -1;

struct DlState {
    // Process attaches not yet matched by a detach: the module starts at the
    // first one and cleans up at the last one.
    int32_t attachCount = 0;
    int32_t highestList = kNoList;
    std::array<ViewRecord, kViewCount> views{};
    // Addresses taken from KDX_HW and KDX_LIB when they were bound.
    BoundEntries bound{};
};

DlState& State();

}  // namespace kdl
