/*
 * Fills the module state's two slot tables by binding KDX_HW and then KDX_LIB by name. The drawing
 * wrappers read their addresses from those slots.
 */
#include "bound_entries.h"

#include "dl_state.h"
#include "error_message.h"
#include "kdx/binding.h"

namespace kdl {
namespace {

template <size_t N>
kdx::RowEntries RowOf(const std::array<const char*, N>& names, std::array<void*, N>& slots) {
    // This row points at the state's own arrays, and N ties both to one length.
    return kdx::RowEntries{names.data(), N, slots.data()};
}

}  // namespace

bool BindDependencies() {
    BoundEntries& bound = State().bound;
    kdx::SetRowEntries(kdx::kRowHw, RowOf(kHwEntryNames, bound.hw));
    kdx::SetRowEntries(kdx::kRowLib, RowOf(kLibEntryNames, bound.lib));
    if (kdx::BindModule(kdx::kRowHw) != kdx::kBindOk) {
        ShowErrorMessage("KDX_DL: Unable to load KDX_HW.DLL!");
        return false;
    }
    if (kdx::BindModule(kdx::kRowLib) != kdx::kBindOk) {
        // The failed attach never reaches ReleaseDependencies, so KDX_HW is let go here.
        kdx::UnbindModule(kdx::kRowHw);
        ShowErrorMessage("KDX_DL: Unable to load KDX_LIB.DLL!");
        return false;
    }
    return true;
}

void ReleaseDependencies() {
    kdx::UnbindModule(kdx::kRowLib);
    kdx::UnbindModule(kdx::kRowHw);
    // The addresses die with the modules.
    State().bound = BoundEntries{};
}

}  // namespace kdl
