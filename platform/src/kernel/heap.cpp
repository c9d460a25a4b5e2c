// The heap service's allocation counter and its injected failure.
#include "kdx/heap.h"

#include <atomic>
#include <cstdint>

#include "kdx/host.h"

namespace {

// Allocations counted since the platform was loaded.
std::atomic<int64_t> gAllocations{0};
// The count at which an allocation is refused; 0 refuses none.
std::atomic<int64_t> gRefuseAt{0};

}  // namespace

namespace kdx::heap {

bool RefuseNext() noexcept {
    const int64_t number = gAllocations.fetch_add(1) + 1;
    int64_t refuseAt = number;
    // Refused once: the failure is used up, so a retry of the same allocation succeeds.
    return gRefuseAt.compare_exchange_strong(refuseAt, 0);
}

}  // namespace kdx::heap

extern "C" {

KDX_HOST_API int kdx_host_fail_allocation(long nth) {
    if (nth <= 0) {
        gRefuseAt = 0;
        return 0;
    }
    gRefuseAt = gAllocations.load() + nth;
    return 0;
}

KDX_HOST_API long kdx_host_allocation_count(void) {
    return static_cast<long>(gAllocations.load());
}

}  // extern "C"
