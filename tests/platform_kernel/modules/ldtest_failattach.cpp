// A module whose attach fails, after loading (and releasing) another module.
#include "kdx/export.h"
#include "kdx/win32.h"

namespace {

// Logs its attach, loads and frees ldtest_basic, then returns FALSE so that the load fails. The
// nested pair is balanced within the call, which matters because a refused attach gets no detach
// to clean up in.
win32::BOOL ModuleEntry(win32::HINSTANCE, win32::DWORD reason, void*) {
    if (reason != win32::DLL_PROCESS_ATTACH) {
        win32::OutputDebugStringA("ldtest_failattach: detach\n");
        return win32::TRUE;
    }
    win32::OutputDebugStringA("ldtest_failattach: attach\n");
    if (win32::HMODULE basic = win32::LoadLibraryA("ldtest_basic.dll")) {
        win32::FreeLibrary(basic);
    }
    return win32::FALSE;
}

const bool kRegistered = (win32::RegisterModuleEntry(&ModuleEntry), true);

}  // namespace

KDX_EXPORT int LdtestFailAttach() {
    return kRegistered ? 1 : 0;
}
