// The thunk tap: a host's view of every generic-thunk call, before and after
// the 32-bit procedure runs, and read-only access to the 16:16 ranges those
// calls point at. The recorder of the kdx tool sits here, so that a batch is
// seen exactly as the thunk layer receives it, answers included.
#include "wow/wow_state.h"

namespace kdx::platform::wow {
namespace {

constexpr unsigned kSelectorShift = 16;
constexpr uint32_t kOffsetMask = 0xFFFF;

struct Tap {
    kdx_host_thunk_tap tap = nullptr;
    void* context = nullptr;
};

Tap CurrentTap() {
    WowState& state = State();
    std::lock_guard guard(state.lock);
    return {state.tap, state.tapContext};
}

}  // namespace

// The tap is read afresh before and after the call, so a tap removed while a
// call runs (the call may re-enter and finish a recording) is not called again.
uint32_t CallTapped(void* address, const std::string& name, const uint32_t* params, uint32_t count,
                    uint32_t (*invoke)(void*, const uint32_t*, uint32_t)) {
    kdx_host_thunk_call call{name.c_str(), params, count, 0};
    if (const Tap before = CurrentTap(); before.tap != nullptr) {
        before.tap(before.context, 0, &call);
    }
    call.result = invoke(address, params, count);
    if (const Tap after = CurrentTap(); after.tap != nullptr) {
        after.tap(after.context, 1, &call);
    }
    return call.result;
}

}  // namespace kdx::platform::wow

extern "C" KDX_HOST_API void kdx_host_set_thunk_tap(kdx_host_thunk_tap tap, void* context) {
    auto& state = kdx::platform::wow::State();
    std::lock_guard guard(state.lock);
    state.tap = tap;
    state.tapContext = tap != nullptr ? context : nullptr;
}

extern "C" KDX_HOST_API const void* kdx_host_segment_bytes(uint32_t address, uint32_t bytes) {
    using namespace kdx::platform::wow;
    WowState& state = State();
    std::lock_guard guard(state.lock);
    const Segment* segment = FindSegment(state, static_cast<uint16_t>(address >> kSelectorShift));
    if (segment == nullptr) {
        return nullptr;
    }
    const uint64_t offset = address & kOffsetMask;
    const uint64_t size = uint64_t{segment->limit} + 1;
    if (offset + bytes > size) {
        return nullptr;
    }
    return segment->base + offset;
}
