// The version entry every binder of this module asks first.
#include <cstdint>

#include "kdx/binding.h"
#include "kdx/export.h"

namespace {

constexpr int32_t kVersionFilled = 0;
constexpr int32_t kRecordTooSmall = 1;

}  // namespace

// Fills version and size and leaves the module-defined word as it is.
KDX_EXPORT int32_t KDL_GetVersionInfo(kdx::VersionInfo* info) {
    if (info == nullptr || info->size < kdx::kVersionInfoSize) {
        return kRecordTooSmall;
    }
    info->version = kdx::kModuleVersion;
    info->size = kdx::kVersionInfoSize;
    return kVersionFilled;
}
