// Run-time binding of one module by another: load the file by name, check its
// version through its version entry, then fill a table of entry addresses by
// name. Every module that binds others links its own copy of this routine and
// of its four-row module table.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kdx/win32_kernel.h"

namespace kdx {

// The 12-byte record a version entry fills.
struct VersionInfo {
    uint32_t version;  // major << 16 | minor
    int32_t reserved;  // module-defined; no binder reads it
    uint32_t size;     // 12, set by the caller and written back by the module
};
static_assert(sizeof(VersionInfo) == 12);
static_assert(offsetof(VersionInfo, version) == 0);
static_assert(offsetof(VersionInfo, reserved) == 4);
static_assert(offsetof(VersionInfo, size) == 8);

constexpr uint32_t kVersionInfoSize = 12;
constexpr uint16_t kExpectedMajor = 3;
constexpr uint16_t kExpectedMinor = 2;
// Every module of the system reports 3.2, the thunk layer 3.1.
constexpr uint32_t kModuleVersion = (3u << 16) | 2u;
constexpr uint32_t kThunkVersion = (3u << 16) | 1u;

// A version entry: fills the record and answers 0, or answers non-zero.
using VersionEntryProc = int32_t (*)(VersionInfo* info);

// The plain version entry: fills version and size of a record that is at least
// kVersionInfoSize long, leaves the module-defined word as it is and answers
// 0; a missing or shorter record answers 1 and is left alone.
inline int32_t FillModuleVersion(VersionInfo* info) {
    if (info == nullptr || info->size < kVersionInfoSize) {
        return 1;
    }
    info->version = kModuleVersion;
    info->size = kVersionInfoSize;
    return 0;
}

struct ModuleTableEntry {
    const char* fileName;
    const char* versionEntry;
    win32::HMODULE module;  // null while unbound
    uint16_t expectedMajor;
    uint16_t expectedMinor;
};

// Rows of the module table, always in this order.
enum ModuleRow : int { kRowHw = 0, kRowLib = 1, kRowDl = 2, kRowZf = 3 };
constexpr int kModuleRowCount = 4;

// Results of BindModule and UnbindModule.
constexpr int kBindOk = 0;
constexpr int kBindLoadFailed = 1;
constexpr int kBindNoVersionEntry = 2;
constexpr int kBindVersionRefused = 3;
constexpr int kUnbindOk = 0;
constexpr int kUnbindNotBound = 1;

// The entries a module takes from one row: names in binding order and the
// slots that receive their addresses (slots[i] for names[i]; a name the
// module lacks leaves its slot null).
struct RowEntries {
    const char* const* names = nullptr;
    size_t count = 0;
    void** slots = nullptr;
};

// This module's table of four rows ("kdx_hw.dll" / "HW_GetVersionInfo", ...).
ModuleTableEntry* ModuleTable();
// Names the entries this module binds from a row; call before BindModule.
void SetRowEntries(int row, RowEntries entries);

// 0 bound; 1 the file could not be loaded; 2 no version entry; 3 the version
// call failed or the version does not match.
int BindModule(int row);
// 0 released; 1 the row was not bound.
int UnbindModule(int row);

// The same steps on any row (the thunk layer's one-row table uses it).
int BindModuleEntry(ModuleTableEntry& row, const RowEntries& entries);
int UnbindModuleEntry(ModuleTableEntry& row);

}  // namespace kdx
