// Start and end of the display-list module in a process.
#include "dl_state.h"
#include "kdx/win32.h"
#include "store.h"
#include "views.h"

namespace kdl {

namespace {

// Kept in the module's read-only data, where it names the module to anyone
// who looks at the file.
[[gnu::used]] constexpr char kBanner[] = "Displaylist modul for KDX";

win32::BOOL ProcessAttach() {
    DlState& state = State();
    if (++state.attachCount > 1) {
        return win32::TRUE;
    }
    state.highestList = kNoList;
    if (!BindDependencies()) {
        // The load fails; a later load must start again from the beginning.
        state.attachCount = 0;
        return win32::FALSE;
    }
    MarkAllViewsFree();
    return win32::TRUE;
}

void ProcessDetach() {
    DlState& state = State();
    if (state.attachCount == 0 || --state.attachCount > 0) {
        return;
    }
    MarkAllViewsFree();
    // A store its user never closed goes with the module.
    FreeStore();
    ReleaseDependencies();
}

win32::BOOL ModuleEntry(win32::HINSTANCE, win32::DWORD reason, void*) {
    switch (reason) {
        case win32::DLL_PROCESS_ATTACH:
            return ProcessAttach();
        case win32::DLL_PROCESS_DETACH:
            ProcessDetach();
            return win32::TRUE;
        default:
            return win32::TRUE;
    }
}

const bool kEntryRegistered = (win32::RegisterModuleEntry(&ModuleEntry), true);

}  // namespace
}  // namespace kdl
