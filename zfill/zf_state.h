// The module-wide state of the z-fill module.
#pragma once

#include <cstdint>

#include "bound_entries.h"

namespace kzf {

struct ZfState {
    // Process attaches not yet matched by a detach: the module binds at the
    // first one and releases at the last one.
    int32_t attachCount = 0;
    LibEntries lib{};
};

ZfState& State();

}  // namespace kzf
