// A plain module: an entry that logs, one export, one bitmap resource.
#include <cstdint>

#include "kdx/export.h"
#include "kdx/win32.h"

namespace {

// Registers its entry and its resource while the library's static objects are initialised, so the
// loader can find both afterwards.
constexpr win32::WORD kBitmapId = 102;
constexpr uint8_t kBitmap[] = {'B', 'A', 'S', 'I', 'C'};

win32::BOOL ModuleEntry(win32::HINSTANCE, win32::DWORD reason, void*) {
    win32::OutputDebugStringA(reason == win32::DLL_PROCESS_ATTACH ? "ldtest_basic: attach\n"
                                                                  : "ldtest_basic: detach\n");
    return win32::TRUE;
}

// The comma operators run both registrations for their effect and yield true, which LdtestAnswer
// turns into 42.
const bool kRegistered =
    (win32::RegisterModuleEntry(&ModuleEntry),
     win32::RegisterModuleResource(win32::RT_BITMAP, kBitmapId, kBitmap, sizeof kBitmap), true);

}  // namespace

KDX_EXPORT int LdtestAnswer() {
    return kRegistered ? 42 : 0;
}
