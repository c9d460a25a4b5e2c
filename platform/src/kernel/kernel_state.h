// The state of the platform's kernel services: one record for the whole process.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "kdx/win32_kernel.h"

namespace kdx::kernel {

struct ModuleResource {
    win32::WORD type;
    win32::WORD id;
    std::vector<uint8_t> bytes;
};

// What a module file's static initialisers registered. Kept for the life of the
// process: the C library may keep a released file mapped, and then its
// initialisers do not run again when it is loaded once more.
struct ModuleRegistration {
    win32::DllEntryProc entry = nullptr;
    std::vector<ModuleResource> resources;
};

enum class ModuleState { kUnloaded, kAttaching, kLoaded, kDetaching };

}  // namespace kdx::kernel

namespace win32 {

// One record per module file (canonical path), never freed: a handle stays a
// valid address after its module is released, and is refused from then on.
struct ModuleRecord {
    std::string path;
    void* library = nullptr;  // the dynamic linker's handle while loaded
    int references = 0;
    kdx::kernel::ModuleState state = kdx::kernel::ModuleState::kUnloaded;
    uint64_t loadSerial = 0;  // orders LoadedModules()
    kdx::kernel::ModuleRegistration registration;
};

}  // namespace win32

namespace kdx::kernel {

// A module file being opened: its static initialisers register into it.
struct LoadingContext {
    win32::ModuleRecord* record;
    bool registered;  // the first registration replaces what an earlier mapping left
};

struct LoaderState {
    // The loader lock, held while a module's initialisers and entry run; loads
    // nest (an attach loads further modules) on the same thread.
    std::recursive_mutex lock;
    std::vector<std::unique_ptr<win32::ModuleRecord>> records;
    std::vector<LoadingContext> loading;
    uint64_t nextSerial = 1;
};

struct HostExportTable {
    std::mutex lock;
    // (module name in lower case, export name) -> address
    std::map<std::pair<std::string, std::string>, void*> exports;
};

struct DiagnosticsState {
    std::mutex lock;
    std::string debugLog;
    std::deque<kdx::platform::MessageBoxRecord> messageBoxes;
};

struct RegistryHandleTable {
    std::mutex lock;
    std::map<win32::HKEY, std::string> openKeys;  // handle -> key path below HKEY_LOCAL_MACHINE
    win32::HKEY nextHandle = 1;
};

struct KernelState {
    LoaderState loader;
    HostExportTable hostExports;
    DiagnosticsState diagnostics;
    RegistryHandleTable registry;
};

// Built on first use, so that modules registering from their static
// initialisers never meet it unconstructed.
KernelState& Kernel();

}  // namespace kdx::kernel
