// An output module that reports version 3.1: the drawing library must refuse it.
#include <cstdint>

#include "kdx/binding.h"
#include "kdx/export.h"

KDX_EXPORT int32_t HW_GetVersionInfo(kdx::VersionInfo* info) {
    info->version = (3u << 16) | 1u;
    info->reserved = -1;
    info->size = kdx::kVersionInfoSize;
    return 0;
}
