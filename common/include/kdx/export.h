// Marks an exported entry of a module: C linkage, visible in the dynamic table.
#pragma once

#define KDX_EXPORT extern "C" __attribute__((visibility("default")))
