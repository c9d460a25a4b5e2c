// The server module: process attach and detach with the binding of KDX_HW and
// KDX_LIB, the pending error text and the version entry.
#include <cstring>
#include <vector>

#include "diagnostics.h"
#include "kdx/export.h"
#include "server_state.h"

namespace kdx::server {
namespace {

constexpr const char* kHwMissing = "ZT_SERV: Unable to load KDX_HW.DLL!";
constexpr const char* kLibMissing = "ZT_SERV: Unable to load KDX_LIB.DLL!";
constexpr const char* kUnknownError = "ZT_SERV: Unknown error!";

// What the server's files registered while the module was loaded; read only
// afterwards.
struct ServerRegistry {
    std::vector<InstanceHooks> instanceHooks;
};

ServerRegistry& Registry() {
    static ServerRegistry registry;
    return registry;
}

template <size_t N>
void NameRow(int row, const std::array<const char*, N>& names, std::array<void*, N>& slots) {
    SetRowEntries(row, RowEntries{names.data(), N, slots.data()});
}

void SetPendingError(const char* text) {
    auto& pending = Server().pendingError;
    const char* kept = std::strlen(text) < pending.size() ? text : kUnknownError;
    std::memset(pending.data(), 0, pending.size());
    std::memcpy(pending.data(), kept, std::strlen(kept));
}

// First attach: a fresh state, then KDX_HW and KDX_LIB. A failure only leaves
// the pending text: the load succeeds, and the version entry refuses.
void Attach(win32::HINSTANCE module) {
    ServerState& state = Server();
    const int attachCount = state.attachCount;
    state = ServerState{};
    state.attachCount = attachCount;
    state.module = module;

    NameRow(kRowHw, kHwEntryNames, state.hw);
    NameRow(kRowLib, kLibEntryNames, state.lib);
    NameRow(kRowDl, kDlEntryNames, state.dl);
    NameRow(kRowZf, kZfEntryNames, state.zf);

    if (BindModule(kRowHw) != kBindOk) {
        SetPendingError(kHwMissing);
        return;
    }
    if (BindModule(kRowLib) != kBindOk) {
        SetPendingError(kLibMissing);
    }
}

// Instances are freed without unbinding: the libraries they were bound to
// are being released as well and drop their own windows.
void DiscardInstances() {
    ServerState& state = Server();
    for (auto& instance : state.instances) {
        RunDiscardedHooks(*instance);
        if (instance->palette != 0) {
            win32::DeleteObject(instance->palette);
        }
    }
    state.instances.clear();
    state.currentInstance = nullptr;
}

// Last detach: the modules in reverse order of binding, then the instances.
void Detach() {
    ServerState& state = Server();
    state.zfLoaded = false;
    UnbindRow(kRowZf);
    state.dlLoaded = false;
    UnbindRow(kRowDl);
    UnbindRow(kRowLib);
    UnbindRow(kRowHw);
    DiscardInstances();
}

win32::BOOL ModuleEntry(win32::HINSTANCE module, win32::DWORD reason, void*) {
    ServerState& state = Server();
    if (reason == win32::DLL_PROCESS_ATTACH) {
        if (state.attachCount++ == 0) {
            Attach(module);
        }
    } else if (reason == win32::DLL_PROCESS_DETACH) {
        if (state.attachCount > 0 && --state.attachCount == 0) {
            Detach();
        }
    }
    return win32::TRUE;
}

const bool kEntryRegistered = (win32::RegisterModuleEntry(&ModuleEntry), true);

}  // namespace

// Constant-initialised: ready before any static initialiser of the module
// runs, and reached without a guard on every record.
constinit ServerState gServerState;

void UnbindRow(int row) {
    ServerState& state = Server();
    UnbindModule(row);
    // Stale addresses of a released module must never be called.
    switch (row) {
        case kRowHw:
            state.hw.fill(nullptr);
            break;
        case kRowLib:
            state.lib.fill(nullptr);
            break;
        case kRowDl:
            state.dl.fill(nullptr);
            break;
        case kRowZf:
            state.zf.fill(nullptr);
            break;
        default:
            break;
    }
}

void RegisterInstanceHooks(InstanceHooks hooks) {
    Registry().instanceHooks.push_back(hooks);
}

void RunBoundHooks(ServerInstance& instance) {
    for (const InstanceHooks& hooks : Registry().instanceHooks) {
        if (hooks.bound != nullptr) {
            hooks.bound(instance);
        }
    }
}

void RunReleasedHooks(ServerInstance& instance) {
    for (const InstanceHooks& hooks : Registry().instanceHooks) {
        if (hooks.released != nullptr) {
            hooks.released(instance);
        }
    }
}

void RunDiscardedHooks(ServerInstance& instance) {
    for (const InstanceHooks& hooks : Registry().instanceHooks) {
        if (hooks.discarded != nullptr) {
            hooks.discarded(instance);
        }
    }
}

}  // namespace kdx::server

using kdx::server::Server;

// Refuses (1) after showing the pending text, every time it is asked, while
// the server could not bind its modules; the text stays.
KDX_EXPORT int32_t GetVersionInfo(kdx::VersionInfo* info) {
    const auto& pending = Server().pendingError;
    if (pending[0] != '\0') {
        kdx::server::ShowError("%s", pending.data());
        return kdx::kVersionModulesMissing;
    }
    if (info == nullptr) {
        return kdx::kVersionModulesMissing;
    }
    info->version = kdx::kModuleVersion;
    info->reserved = -1;
    info->size = kdx::kVersionInfoSize;
    return kdx::kServerOk;
}
