/*
 * Loads the modules named in a table, checks their versions and stores the addresses of their
 * entries in slot arrays that callers supply. One static state holds the table and the registered
 * arrays. BindModule uses what is registered at that moment, so SetRowEntries comes first.
 */
#include "kdx/binding.h"

#include <array>

namespace kdx {
namespace {

struct BindingState {
    std::array<ModuleTableEntry, kModuleRowCount> table{{
        {"kdx_hw.dll", "HW_GetVersionInfo", nullptr, 0, 0},
        {"kdx_lib.dll", "LIB_GetVersionInfo", nullptr, 0, 0},
        {"kdx_dl.dll", "KDL_GetVersionInfo", nullptr, 0, 0},
        {"kdx_zf.dll", "KZF_GetVersionInfo", nullptr, 0, 0},
    }};
    std::array<RowEntries, kModuleRowCount> entries{};
};

BindingState& State() {
    // Built on the first call, so it is ready even for code that runs during static
    // initialization. Later changes to it take no lock.
    static BindingState state;
    return state;
}

bool ValidRow(int row) { return row >= 0 && row < kModuleRowCount; }

bool VersionAccepted(const ModuleTableEntry& row, VersionEntryProc entry) {
    VersionInfo info{0, -1, kVersionInfoSize};
    if (entry(&info) != 0) {
        return false;
    }
    // The high 16 bits must match exactly and the low 16 bits may be newer: if 2.3 is expected,
    // 0x00020005 (2.5) passes, while 2.2 and 3.0 are refused.
    const uint32_t major = info.version >> 16;
    const uint32_t minor = info.version & 0xFFFFu;
    return major == row.expectedMajor && minor >= row.expectedMinor;
}

void ReleaseRow(ModuleTableEntry& row) {
    win32::FreeLibrary(row.module);
    // The null handle marks the row as unbound, so a second unbind returns kUnbindNotBound and
    // does not free the module again.
    row.module = nullptr;
}

}  // namespace

ModuleTableEntry* ModuleTable() { return State().table.data(); }

void SetRowEntries(int row, RowEntries entries) {
    if (ValidRow(row)) {
        State().entries[static_cast<size_t>(row)] = entries;
    }
}

int BindModuleEntry(ModuleTableEntry& row, const RowEntries& entries) {
    row.module = win32::LoadLibraryA(row.fileName);
    if (row.module == nullptr) {
        return kBindLoadFailed;
    }
    auto* const entry =
        reinterpret_cast<VersionEntryProc>(win32::GetProcAddress(row.module, row.versionEntry));
    if (entry == nullptr) {
        ReleaseRow(row);
        return kBindNoVersionEntry;
    }
    // The version is checked before any slot is written, so a refused module leaves the caller's
    // slots as they were.
    if (!VersionAccepted(row, entry)) {
        ReleaseRow(row);
        return kBindVersionRefused;
    }
    // A name the module lacks leaves a null slot; callers check slots before use.
    for (size_t i = 0; i < entries.count; ++i) {
        entries.slots[i] = win32::GetProcAddress(row.module, entries.names[i]);
    }
    return kBindOk;
}

int UnbindModuleEntry(ModuleTableEntry& row) {
    if (row.module == nullptr) {
        return kUnbindNotBound;
    }
    ReleaseRow(row);
    return kUnbindOk;
}

int BindModule(int row) {
    if (!ValidRow(row)) {
        return kBindLoadFailed;
    }
    BindingState& state = State();
    // The expected version is written into every row before each bind.
    for (ModuleTableEntry& entry : state.table) {
        entry.expectedMajor = kExpectedMajor;
        entry.expectedMinor = kExpectedMinor;
    }
    return BindModuleEntry(state.table[static_cast<size_t>(row)],
                           state.entries[static_cast<size_t>(row)]);
}

int UnbindModule(int row) {
    if (!ValidRow(row)) {
        return kUnbindNotBound;
    }
    return UnbindModuleEntry(State().table[static_cast<size_t>(row)]);
}

}  // namespace kdx
