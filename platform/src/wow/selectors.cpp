// Selectors and the WOW address services: a 16:16 address is selector << 16 |
// offset, and it translates back to a flat pointer only inside the segment's
// limit.
#include <algorithm>

#include "wow/wow_state.h"

namespace kdx::platform::wow {

WowState& State() {
    static WowState state;
    return state;
}

namespace {

constexpr unsigned kSelectorShift = 16;
constexpr uint32_t kOffsetMask = 0xFFFF;

size_t IndexOf(uint16_t selector) {
    return selector >> kSelectorIndexShift;
}

uint16_t SelectorOf(size_t index) {
    return static_cast<uint16_t>((index << kSelectorIndexShift) | kSelectorLowBits);
}

}  // namespace

const Segment* FindSegment(const WowState& state, uint16_t selector) {
    if ((selector & kSelectorLowBits) != kSelectorLowBits) {
        return nullptr;
    }
    const size_t index = IndexOf(selector);
    if (index == 0 || index >= kSelectorCount || state.segments[index].base == nullptr) {
        return nullptr;
    }
    return &state.segments[index];
}

namespace {

void ForgetTranslation(WowState& state, uint32_t address) {
    std::erase_if(state.translations,
                  [address](const LiveTranslation& t) { return t.address == address; });
}

void RememberTranslation(WowState& state, uint32_t address, const uint8_t* begin,
                         const uint8_t* end) {
    ForgetTranslation(state, address);
    if (state.translations.size() >= kMaxLiveTranslations) {
        state.translations.erase(state.translations.begin());
    }
    state.translations.push_back({address, begin, end});
}

// The flat pointer for `bytes` bytes at `vp`; the translation hands out the
// rest of the segment from that point, which is what stays live.
void* Translate(uint32_t vp, uint32_t bytes, win32::BOOL protectedMode) {
    // Real-mode segment:offset addresses have no meaning without a real-mode
    // memory image; only protected-mode selectors translate.
    if (!protectedMode) {
        return nullptr;
    }
    WowState& state = State();
    std::lock_guard guard(state.lock);
    const Segment* segment = FindSegment(state, static_cast<uint16_t>(vp >> kSelectorShift));
    if (segment == nullptr) {
        return nullptr;
    }
    const uint64_t offset = vp & kOffsetMask;
    const uint64_t segmentSize = uint64_t{segment->limit} + 1;
    if (offset >= segmentSize || offset + bytes > segmentSize) {
        return nullptr;
    }
    uint8_t* flat = segment->base + offset;
    RememberTranslation(state, vp, flat, segment->base + segmentSize);
    return flat;
}

}  // namespace

}  // namespace kdx::platform::wow

namespace win32 {

using kdx::platform::wow::State;
using kdx::platform::wow::WowState;

WORD AllocSelectorFor(void* base, DWORD limit) {
    if (base == nullptr || limit > kdx::platform::wow::kMaxSegmentLimit) {
        return 0;
    }
    WowState& state = State();
    std::lock_guard guard(state.lock);
    for (size_t index = 1; index < state.segments.size(); ++index) {
        if (state.segments[index].base == nullptr) {
            state.segments[index] = {static_cast<uint8_t*>(base), limit};
            return kdx::platform::wow::SelectorOf(index);
        }
    }
    return 0;
}

void FreeSelectorFor(WORD selector) {
    WowState& state = State();
    std::lock_guard guard(state.lock);
    if (kdx::platform::wow::FindSegment(state, selector) == nullptr) {
        return;
    }
    const auto index = kdx::platform::wow::IndexOf(selector);
    const uint8_t* begin = state.segments[index].base;
    const uint8_t* end = begin + state.segments[index].limit + 1;
    // A freed segment's memory may be reused: nothing keeps pointing into it.
    std::erase_if(state.translations,
                  [begin, end](const auto& t) { return t.begin >= begin && t.begin < end; });
    state.segments[index] = {};
}

DWORD FlatToSegmented(const void* flat) {
    if (flat == nullptr) {
        return 0;
    }
    WowState& state = State();
    std::lock_guard guard(state.lock);
    const auto* p = static_cast<const uint8_t*>(flat);
    for (size_t index = 1; index < state.segments.size(); ++index) {
        const auto& segment = state.segments[index];
        if (segment.base != nullptr && p >= segment.base && p <= segment.base + segment.limit) {
            const auto offset = static_cast<DWORD>(p - segment.base);
            return (DWORD{kdx::platform::wow::SelectorOf(index)} << 16) | offset;
        }
    }
    return 0;
}

void* WOWGetVDMPointer(DWORD vp, DWORD bytes, BOOL protectedMode) {
    return kdx::platform::wow::Translate(vp, bytes, protectedMode);
}

// Memory here never moves, so fixing a segment is the same translation; the
// unfix ends its live range.
void* WOWGetVDMPointerFix(DWORD vp, DWORD bytes, BOOL protectedMode) {
    return kdx::platform::wow::Translate(vp, bytes, protectedMode);
}

void WOWGetVDMPointerUnfix(DWORD vp) {
    WowState& state = State();
    std::lock_guard guard(state.lock);
    kdx::platform::wow::ForgetTranslation(state, vp);
}

size_t WOWTranslatedExtent(const void* flat) {
    if (flat == nullptr) {
        return 0;
    }
    WowState& state = State();
    std::lock_guard guard(state.lock);
    const auto* p = static_cast<const uint8_t*>(flat);
    size_t extent = 0;
    for (const auto& t : state.translations) {
        if (p >= t.begin && p < t.end) {
            extent = std::max(extent, static_cast<size_t>(t.end - p));
        }
    }
    return extent;
}

}  // namespace win32
