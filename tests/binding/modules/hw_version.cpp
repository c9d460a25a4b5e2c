/*
 * Exports the version query that hands the caller's record to FillVersion.
 */
#include "kdx/export.h"
#include "version_entry.h"

KDX_EXPORT int32_t HW_GetVersionInfo(kdx::VersionInfo* info) {
    return testmodule::FillVersion(info);
}
