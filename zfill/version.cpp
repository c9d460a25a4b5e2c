// The version entry every binder of this module asks first.
#include <cstdint>

#include "kdx/binding.h"
#include "kdx/export.h"

KDX_EXPORT int32_t KZF_GetVersionInfo(kdx::VersionInfo* info) {
    return kdx::FillModuleVersion(info);
}
