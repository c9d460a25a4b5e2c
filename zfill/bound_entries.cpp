#include "bound_entries.h"

#include "error_message.h"
#include "kdx/binding.h"
#include "zf_state.h"

namespace kzf {

bool BindDependencies() {
    LibEntries& lib = State().lib;
    kdx::SetRowEntries(kdx::kRowHw, kdx::RowEntries{});
    kdx::SetRowEntries(kdx::kRowLib,
                       kdx::RowEntries{kLibEntryNames.data(), kLibEntryNames.size(), lib.data()});
    if (kdx::BindModule(kdx::kRowHw) != kdx::kBindOk) {
        ShowErrorMessage("KDX_ZF: Unable to load KDX_HW.DLL!");
        return false;
    }
    if (kdx::BindModule(kdx::kRowLib) != kdx::kBindOk) {
        kdx::UnbindModule(kdx::kRowHw);
        ShowErrorMessage("KDX_ZF: Unable to load KDX_LIB.DLL!");
        return false;
    }
    return true;
}

void ReleaseDependencies() {
    kdx::UnbindModule(kdx::kRowLib);
    kdx::UnbindModule(kdx::kRowHw);
    // The addresses die with the module.
    State().lib = LibEntries{};
}

}  // namespace kzf
