// A module that loads ldtest_basic at its attach and releases it at its detach.
#include "kdx/export.h"
#include "kdx/win32.h"

namespace {

// Holds the handle of ldtest_basic between attach and detach, so that one module's entry owns a
// reference to another. Attach logs before it loads, which fixes the order of the log lines, and
// fails if the inner load does; detach frees the handle and clears it.
struct NestedState {
    win32::HMODULE basic = nullptr;
};
NestedState state;

win32::BOOL ModuleEntry(win32::HINSTANCE, win32::DWORD reason, void*) {
    if (reason == win32::DLL_PROCESS_ATTACH) {
        win32::OutputDebugStringA("ldtest_nested: attach\n");
        state.basic = win32::LoadLibraryA("LDTEST_BASIC.DLL");
        return state.basic != nullptr ? win32::TRUE : win32::FALSE;
    }
    win32::OutputDebugStringA("ldtest_nested: detach\n");
    win32::FreeLibrary(state.basic);
    state.basic = nullptr;
    return win32::TRUE;
}

const bool kRegistered = (win32::RegisterModuleEntry(&ModuleEntry), true);

}  // namespace

KDX_EXPORT win32::HMODULE LdtestNestedBasic() {
    return kRegistered ? state.basic : nullptr;
}
