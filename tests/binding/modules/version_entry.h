// The version entry of a test module, built with
//   TM_VERSION         the version it reports (major << 16 | minor)
//   TM_VERSION_RESULT  what it answers after filling the record
#pragma once

#include <cstdint>

#include "kdx/binding.h"

namespace testmodule {

// Refuses any record whose size field is not 12, so that a module that is
// accepted proves the binder passed a record of the right size.
inline int32_t FillVersion(kdx::VersionInfo* info) {
    if (info == nullptr || info->size != kdx::kVersionInfoSize) {
        return 1;
    }
    info->version = TM_VERSION;
    info->size = kdx::kVersionInfoSize;
    return TM_VERSION_RESULT;
}

}  // namespace testmodule
