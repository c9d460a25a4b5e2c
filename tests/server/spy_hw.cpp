// A stand-in for KDX_HW: a version entry and HW_GetHandle, which answers a
// made-up device context and logs its arguments. Every other entry is missing,
// so the server meets empty slots.
#include <cstdint>

#include "kdx/binding.h"
#include "kdx/export.h"
#include "spy_log.h"

namespace {

constexpr intptr_t kSpyDeviceContext = 0x77;

spy::CallLog& Log() {
    static spy::CallLog log;
    return log;
}

}  // namespace

KDX_EXPORT int32_t HW_GetVersionInfo(kdx::VersionInfo* info) {
    info->version = kdx::kModuleVersion;
    info->reserved = -1;
    info->size = kdx::kVersionInfoSize;
    return 0;
}

KDX_EXPORT intptr_t HW_GetHandle(intptr_t surfaceOrWindow, int32_t selector) {
    Log().Add("HW_GetHandle(%ld,%d)", static_cast<long>(surfaceOrWindow), selector);
    return kSpyDeviceContext;
}

KDX_EXPORT const char* SpyHw_Log() {
    return Log().Text();
}
KDX_EXPORT void SpyHw_Clear() {
    Log().Clear();
}
