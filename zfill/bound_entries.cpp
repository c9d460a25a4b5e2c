/*
 * Connects the module to its two libraries and turns the untyped addresses that binding yields
 * into callable function pointers. BindDependencies registers the shared state's `lib` array as
 * the place for the KDX_LIB addresses, binds, then builds `calls` from it. ReleaseDependencies
 * undoes this in reverse order. Since `calls` is a separate copy, it has to be rebuilt whenever
 * `lib` changes.
 */
#include "bound_entries.h"

#include "error_message.h"
#include "kdx/binding.h"
#include "zf_state.h"

namespace kzf {
namespace {

namespace lib = kdx::lib;

int32_t NoModeinfo(LibWindow*, kdx::ModeInfo*) {
    return 0;
}
void NoColour(LibWindow*, int32_t) {}
void NoPoint(LibWindow*, int32_t, int32_t) {}
void NoHline(LibWindow*, int32_t, int32_t, int32_t) {}
void NoLine(LibWindow*, int32_t, int32_t, int32_t, int32_t) {}
void NoRect(LibWindow*, int32_t, int32_t, int32_t, int32_t) {}
void NoTransfer(LibWindow*, const void*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                int32_t, int32_t, int32_t, int32_t, int32_t) {}

// Picks the fallback for a null address; the cast is unchecked, so Proc must match the entry's
// real signature.
template <typename Proc>
Proc Slot(const LibEntries& entries, size_t index, Proc fallback) {
    void* address = entries[index];
    return address != nullptr ? reinterpret_cast<Proc>(address) : fallback;
}

}  // namespace

LibCalls MakeLibCalls(const LibEntries& e) {
    return LibCalls{
        Slot<lib::GetModeinfo>(e, LibEntryIndex("LIB_GetModeinfo"), &NoModeinfo),
        Slot<lib::SetFcolorExt>(e, LibEntryIndex("LIB_SetFcolorExt"), &NoColour),
        Slot<lib::DrawPoint>(e, LibEntryIndex("LIB_DrawPoint"), &NoPoint),
        Slot<lib::DrawHline>(e, LibEntryIndex("LIB_DrawHline"), &NoHline),
        Slot<lib::DrawLine>(e, LibEntryIndex("LIB_DrawLine"), &NoLine),
        Slot<lib::FillRect>(e, LibEntryIndex("LIB_FillRect"), &NoRect),
        Slot<lib::Host2GspXY>(e, LibEntryIndex("LIB_Host2GspXY"), &NoTransfer),
    };
}

bool BindDependencies() {
    ZfState& state = State();
    kdx::SetRowEntries(kdx::kRowHw, kdx::RowEntries{});
    // Registered before BindModule, which fills the array through this pointer.
    kdx::SetRowEntries(kdx::kRowLib, kdx::RowEntries{kLibEntryNames.data(), kLibEntryNames.size(),
                                                     state.lib.data()});
    if (kdx::BindModule(kdx::kRowHw) != kdx::kBindOk) {
        ShowErrorMessage("KDX_ZF: Unable to load KDX_HW.DLL!");
        return false;
    }
    if (kdx::BindModule(kdx::kRowLib) != kdx::kBindOk) {
        // KDX_HW is already bound here, so a false return leaves the caller nothing to release.
        kdx::UnbindModule(kdx::kRowHw);
        ShowErrorMessage("KDX_ZF: Unable to load KDX_LIB.DLL!");
        return false;
    }
    state.calls = MakeLibCalls(state.lib);
    return true;
}

void ReleaseDependencies() {
    ZfState& state = State();
    kdx::UnbindModule(kdx::kRowLib);
    kdx::UnbindModule(kdx::kRowHw);
    // The addresses die with the module.
    state.lib = LibEntries{};
    // With every address null, each slot gets its fallback, so a later call does nothing instead
    // of jumping into an unloaded module.
    state.calls = MakeLibCalls(state.lib);
}

}  // namespace kzf
