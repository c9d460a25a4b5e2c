// Start and end of the z-fill module in a process.
#include "kdx/win32.h"
#include "zf_state.h"

namespace kzf {
namespace {

win32::BOOL ProcessAttach() {
    ZfState& state = State();
    if (++state.attachCount > 1) {
        return win32::TRUE;
    }
    if (!BindDependencies()) {
        // The load fails; a later load must start again from the beginning.
        state.attachCount = 0;
        return win32::FALSE;
    }
    return win32::TRUE;
}

void ProcessDetach() {
    ZfState& state = State();
    if (state.attachCount == 0 || --state.attachCount > 0) {
        return;
    }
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
}  // namespace kzf
