// A module made only for the tests of binding and attach: it writes its attach
// and detach to the debug output ("test module <folder>/<stem>: process
// attach") and exports two plain entries. Built with
//   TM_NAME            folder/stem, as the log names the module
//   TM_BINDS_HW        1: binds kdx_hw at attach (as KDX_LIB does) and fails
//                      its attach when that fails; releases it at detach
#include <cstdint>

#include "kdx/binding.h"
#include "kdx/export.h"
#include "kdx/win32.h"

namespace {

constexpr bool kBindsHw = TM_BINDS_HW != 0;

void Log(const char* event) {
    char text[160];
    win32::wsnprintfA(text, sizeof(text), "test module %s: %s\n", TM_NAME, event);
    win32::OutputDebugStringA(text);
}

win32::BOOL ProcessAttach() {
    Log("process attach");
    if (kBindsHw && kdx::BindModule(kdx::kRowHw) != kdx::kBindOk) {
        Log("attach failed");
        return win32::FALSE;
    }
    return win32::TRUE;
}

void ProcessDetach() {
    Log("process detach");
    if (kBindsHw) {
        kdx::UnbindModule(kdx::kRowHw);
    }
}

win32::BOOL ModuleEntry(win32::HINSTANCE, win32::DWORD reason, void*) {
    if (reason == win32::DLL_PROCESS_ATTACH) {
        return ProcessAttach();
    }
    if (reason == win32::DLL_PROCESS_DETACH) {
        ProcessDetach();
    }
    return win32::TRUE;
}

const bool kEntryRegistered = (win32::RegisterModuleEntry(&ModuleEntry), true);

}  // namespace

// Distinct answers, so that a test can tell which slot holds which entry.
KDX_EXPORT int32_t BT_EntryA() {
    return 0xA1;
}
KDX_EXPORT int32_t BT_EntryB() {
    return 0xB2;
}
