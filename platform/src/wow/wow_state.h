// Private state of the 16-bit side's services: the selector table, the live
// address translations and the generic thunk's token tables.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "kdx/host_tap.h"
#include "kdx/win16.h"
#include "kdx/win32_kernel.h"

namespace kdx::platform::wow {

// Selector values as the 16-bit platform hands them out: table index << 3,
// with the table-indicator and privilege bits (0x7) set. Index 0 is never
// used, so selector 0 (and the null 16:16 address) stays invalid.
constexpr uint16_t kSelectorLowBits = 0x7;
constexpr unsigned kSelectorIndexShift = 3;
constexpr size_t kSelectorCount = 8192;  // the 13-bit index of a selector
constexpr uint32_t kMaxSegmentLimit = 0xFFFF;

struct Segment {
    uint8_t* base = nullptr;  // null: the slot is free
    uint32_t limit = 0;       // last valid offset
};

// A range of a segment that a translation handed out, live until the next
// translation of the same 16:16 address or until its unfix.
struct LiveTranslation {
    uint32_t address = 0;
    const uint8_t* begin = nullptr;
    const uint8_t* end = nullptr;
};
// Translations that are never released (the translator without an unfix)
// are dropped oldest first beyond this many distinct addresses.
constexpr size_t kMaxLiveTranslations = 256;

struct ModuleToken {
    win32::HMODULE module = nullptr;  // null: the slot is free
    uint32_t references = 0;
};
struct ProcToken {
    void* address = nullptr;  // null: the slot is free
    uint32_t moduleToken = 0;
    std::string name;  // the name it was bound by, for the thunk tap
};

struct WowState {
    std::mutex lock;
    std::array<Segment, kSelectorCount> segments{};
    std::vector<LiveTranslation> translations;
    std::vector<ModuleToken> modules;  // token = index + 1
    std::vector<ProcToken> procs;      // token = index + 1
    kdx_host_thunk_tap tap = nullptr;  // see thunk_tap.cpp
    void* tapContext = nullptr;
};

WowState& State();

// The segment a selector names, or null for a selector never handed out.
// Callers hold the lock.
const Segment* FindSegment(const WowState& state, uint16_t selector);

// Calls the procedure at `address`, through the thunk tap when one is set.
uint32_t CallTapped(void* address, const std::string& name, const uint32_t* params, uint32_t count,
                    uint32_t (*invoke)(void*, const uint32_t*, uint32_t));

}  // namespace kdx::platform::wow
