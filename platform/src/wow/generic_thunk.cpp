// The generic thunk of the 16-bit kernel: 32-bit modules and procedures are
// loaded through the platform loader and cross to the 16-bit side as 32-bit
// tokens, since a native handle or address does not fit a 32-bit value.
#include "wow/wow_state.h"

namespace kdx::platform::wow {
namespace {

constexpr uint32_t kMaxCallParameters = 8;

ModuleToken* FindModule(WowState& state, uint32_t token) {
    if (token == 0 || token > state.modules.size()) {
        return nullptr;
    }
    ModuleToken& entry = state.modules[token - 1];
    return entry.module == nullptr ? nullptr : &entry;
}

ProcToken* FindProc(WowState& state, uint32_t token) {
    if (token == 0 || token > state.procs.size()) {
        return nullptr;
    }
    ProcToken& entry = state.procs[token - 1];
    return entry.address == nullptr ? nullptr : &entry;
}

// Tokens index their table from 1; a free slot is reused before the table grows.
template <typename Entry, typename IsFree>
uint32_t PlaceToken(std::vector<Entry>& table, const Entry& value, IsFree isFree) {
    for (size_t i = 0; i < table.size(); ++i) {
        if (isFree(table[i])) {
            table[i] = value;
            return static_cast<uint32_t>(i + 1);
        }
    }
    table.push_back(value);
    return static_cast<uint32_t>(table.size());
}

uint32_t ModuleTokenFor(WowState& state, win32::HMODULE module) {
    for (size_t i = 0; i < state.modules.size(); ++i) {
        if (state.modules[i].module == module) {
            ++state.modules[i].references;
            return static_cast<uint32_t>(i + 1);
        }
    }
    return PlaceToken(state.modules, ModuleToken{module, 1},
                      [](const ModuleToken& t) { return t.module == nullptr; });
}

uint32_t ProcTokenFor(WowState& state, void* address, uint32_t moduleToken, const char* name) {
    for (size_t i = 0; i < state.procs.size(); ++i) {
        if (state.procs[i].address == address) {
            return static_cast<uint32_t>(i + 1);
        }
    }
    return PlaceToken(state.procs, ProcToken{address, moduleToken, name},
                      [](const ProcToken& t) { return t.address == nullptr; });
}

// A released module's procedures are gone with it: their tokens die too, so
// a stale token is refused instead of calling into unmapped code.
void DropProcsOf(WowState& state, uint32_t moduleToken) {
    for (auto& proc : state.procs) {
        if (proc.moduleToken == moduleToken) {
            proc = {};
        }
    }
}

using Dw = uint32_t;
Dw Invoke(void* address, const Dw* p, uint32_t count) {
    switch (count) {
        case 0:
            return reinterpret_cast<Dw (*)()>(address)();
        case 1:
            return reinterpret_cast<Dw (*)(Dw)>(address)(p[0]);
        case 2:
            return reinterpret_cast<Dw (*)(Dw, Dw)>(address)(p[0], p[1]);
        case 3:
            return reinterpret_cast<Dw (*)(Dw, Dw, Dw)>(address)(p[0], p[1], p[2]);
        case 4:
            return reinterpret_cast<Dw (*)(Dw, Dw, Dw, Dw)>(address)(p[0], p[1], p[2], p[3]);
        case 5:
            return reinterpret_cast<Dw (*)(Dw, Dw, Dw, Dw, Dw)>(address)(p[0], p[1], p[2], p[3],
                                                                         p[4]);
        case 6:
            return reinterpret_cast<Dw (*)(Dw, Dw, Dw, Dw, Dw, Dw)>(address)(p[0], p[1], p[2], p[3],
                                                                             p[4], p[5]);
        case 7:
            return reinterpret_cast<Dw (*)(Dw, Dw, Dw, Dw, Dw, Dw, Dw)>(address)(
                p[0], p[1], p[2], p[3], p[4], p[5], p[6]);
        default:
            return reinterpret_cast<Dw (*)(Dw, Dw, Dw, Dw, Dw, Dw, Dw, Dw)>(address)(
                p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]);
    }
}

}  // namespace
}  // namespace kdx::platform::wow

namespace win32 {

using kdx::platform::wow::State;
using kdx::platform::wow::WowState;

DWORD LoadLibraryEx32W(const char* fileName, DWORD /*file*/, DWORD /*flags*/) {
    if (fileName == nullptr) {
        return 0;
    }
    // The loader runs the module's attach, which may itself use these
    // services: no lock is held across it.
    HMODULE module = LoadLibraryA(fileName);
    if (module == nullptr) {
        return 0;
    }
    WowState& state = State();
    std::lock_guard guard(state.lock);
    return kdx::platform::wow::ModuleTokenFor(state, module);
}

DWORD GetProcAddress32W(DWORD module, const char* name) {
    if (name == nullptr) {
        return 0;
    }
    WowState& state = State();
    HMODULE handle = nullptr;
    {
        std::lock_guard guard(state.lock);
        const auto* entry = kdx::platform::wow::FindModule(state, module);
        if (entry == nullptr) {
            return 0;
        }
        handle = entry->module;
    }
    void* address = GetProcAddress(handle, name);
    if (address == nullptr) {
        return 0;
    }
    std::lock_guard guard(state.lock);
    return kdx::platform::wow::ProcTokenFor(state, address, module, name);
}

BOOL FreeLibrary32W(DWORD module) {
    WowState& state = State();
    HMODULE handle = nullptr;
    {
        std::lock_guard guard(state.lock);
        auto* entry = kdx::platform::wow::FindModule(state, module);
        if (entry == nullptr) {
            return FALSE;
        }
        handle = entry->module;
        if (--entry->references == 0) {
            *entry = {};
            kdx::platform::wow::DropProcsOf(state, module);
        }
    }
    return FreeLibrary(handle);
}

DWORD CallProc32W(const DWORD* params, DWORD proc, DWORD addressConvert, DWORD paramCount) {
    if (addressConvert != 0 || paramCount > kdx::platform::wow::kMaxCallParameters ||
        (params == nullptr && paramCount != 0)) {
        return 0;
    }
    WowState& state = State();
    void* address = nullptr;
    std::string name;
    {
        std::lock_guard guard(state.lock);
        const auto* entry = kdx::platform::wow::FindProc(state, proc);
        if (entry == nullptr) {
            return 0;
        }
        address = entry->address;
        name = entry->name;
    }
    // The call may re-enter these services (a nested flush, a module load).
    return kdx::platform::wow::CallTapped(address, name, params, paramCount,
                                          &kdx::platform::wow::Invoke);
}

}  // namespace win32
