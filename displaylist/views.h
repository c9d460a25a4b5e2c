// The ten views of the display-list module.
#pragma once

#include <cstdint>

namespace kdl {

constexpr int kViewCount = 10;

// State values of a view.
constexpr int32_t kViewFree = -1;

struct ViewRecord {
    int32_t state = kViewFree;
};

// Every view becomes free, whatever window it was made for.
void MarkAllViewsFree();

}  // namespace kdl
