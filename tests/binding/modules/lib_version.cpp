/*
 * Answers the version query through FillVersion, which checks and fills the record.
 */
#include "kdx/export.h"
#include "version_entry.h"

KDX_EXPORT int32_t LIB_GetVersionInfo(kdx::VersionInfo* info) {
    return testmodule::FillVersion(info);
}
