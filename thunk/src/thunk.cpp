// TAVOTH32: the 32-bit target of the generic thunk. Binds the server at load,
// turns the 16:16 addresses of the 16-bit side into flat pointers and
// forwards each call. Its exports take and return 32-bit values only.
//
// Server instances cross as the server's own 32-bit tokens (see zt_serv.h):
// the layer hands them through unchanged, so it keeps no table of its own and
// a stale or made-up value is answered by the server as an invalid instance.
#include <array>
#include <cstdarg>
#include <cstring>

#include "kdx/binding.h"
#include "kdx/error_box.h"
#include "kdx/export.h"
#include "kdx/win16.h"
#include "kdx/win32.h"
#include "kdx/zt_serv.h"

namespace kdx::thunk {
namespace {

using win32::DWORD;

constexpr const char* kServerMissing = "TAVOTH32: Unable to load ZT_SERV.DLL!";

constexpr uint32_t kNoTranslator = 1;
constexpr uint32_t kNoInstance = 0;
constexpr uint32_t kTranslationFailed = 0;
constexpr uint32_t kDone = 0;

// Bit 31 of the version: the Windows 95 family; the low byte: the major version.
constexpr DWORD kWindows9xFamily = 0x80000000u;
constexpr DWORD kFixingMajorVersion = 4;

using Translator = void* (*)(DWORD address, DWORD bytes, win32::BOOL protectedMode);
using Release = void (*)(DWORD address);

inline constexpr std::array<const char*, 5> kServerEntryNames = {
    "OpenZentarServer",    "CloseZentarServer", "ConfigZentarServer", "DispatchZentarEvent",
    "ZentarServerWndProc",  // bound, never called
};
enum ServerEntry : size_t { kOpen, kClose, kConfig, kDispatch, kWndProc };

struct ThunkState {
    ModuleTableEntry server{"zt_serv.dll", "GetVersionInfo", nullptr, kExpectedMajor,
                            kExpectedMinor};
    std::array<void*, kServerEntryNames.size()> entries{};
    Translator translate = nullptr;  // null while the server is not bound
    Release unfix = nullptr;
};

ThunkState& State() {
    static ThunkState state;
    return state;
}

template <typename Proc>
Proc ServerEntryProc(ServerEntry entry) {
    return reinterpret_cast<Proc>(State().entries[entry]);
}

void ShowError(const char* format, ...) {
    va_list args;
    va_start(args, format);
    kdx::ShowErrorBoxV(kdx::kErrorCaption, format, args);
    va_end(args);
}

// The Windows 95 family fixes the 16-bit segment for the call and releases it
// afterwards; the NT family translates without fixing.
void ChooseTranslator(ThunkState& state) {
    const DWORD version = win32::GetVersion();
    const DWORD major = version & 0xFFu;
    if ((version & kWindows9xFamily) != 0 && major >= kFixingMajorVersion) {
        state.translate = &win32::WOWGetVDMPointerFix;
        state.unfix = &win32::WOWGetVDMPointerUnfix;
    } else {
        state.translate = &win32::WOWGetVDMPointer;
        state.unfix = nullptr;
    }
}

void Attach() {
    ThunkState& state = State();
    state.translate = nullptr;
    state.unfix = nullptr;
    state.server.expectedMajor = kExpectedMajor;
    state.server.expectedMinor = kExpectedMinor;
    const RowEntries entries{kServerEntryNames.data(), kServerEntryNames.size(),
                             state.entries.data()};
    if (BindModuleEntry(state.server, entries) != kBindOk) {
        ShowError("%s", kServerMissing);
        return;
    }
    ChooseTranslator(state);
}

void Detach() {
    ThunkState& state = State();
    UnbindModuleEntry(state.server);
    state.entries.fill(nullptr);
    state.translate = nullptr;
    state.unfix = nullptr;
}

// Loading always succeeds: without a server every export answers its
// "no translator" result.
win32::BOOL ModuleEntry(win32::HINSTANCE, DWORD reason, void*) {
    if (reason == win32::DLL_PROCESS_ATTACH) {
        Attach();
    } else if (reason == win32::DLL_PROCESS_DETACH) {
        Detach();
    }
    return win32::TRUE;
}

const bool kEntryRegistered = (win32::RegisterModuleEntry(&ModuleEntry), true);

// The byte counts asked of the translator cover everything the server will
// touch: a translation refuses an address whose bytes run past the 16-bit
// segment.
void* Translate(DWORD address, DWORD bytes) {
    return State().translate(address, bytes, win32::TRUE);
}

void Unfix(DWORD address) {
    if (const Release unfix = State().unfix) {
        unfix(address);
    }
}

void FillVersion(VersionInfo* info) {
    info->version = kThunkVersion;
    info->reserved = -1;
    info->size = kVersionInfoSize;
}

}  // namespace
}  // namespace kdx::thunk

using namespace kdx::thunk;

KDX_EXPORT int32_t GetVersionInfo(kdx::VersionInfo* info) {
    if (info == nullptr) {
        return 1;
    }
    FillVersion(info);
    return 0;
}

KDX_EXPORT uint32_t ThunkGetVersionInfo(uint32_t address) {
    if (State().translate == nullptr) {
        return kNoTranslator;
    }
    void* info = Translate(address, sizeof(kdx::VersionInfo));
    if (info != nullptr) {
        kdx::VersionInfo filled{};
        FillVersion(&filled);
        std::memcpy(info, &filled, sizeof(filled));
        Unfix(address);
    }
    return kDone;
}

KDX_EXPORT uint32_t ThunkOpenZentarServer(uint32_t window, uint32_t hostInstance) {
    const auto open = ServerEntryProc<kdx::OpenZentarServerProc>(kOpen);
    if (State().translate == nullptr || open == nullptr) {
        return kNoInstance;
    }
    return open(kdx::kThunkOwnerKey, window, static_cast<int32_t>(hostInstance));
}

KDX_EXPORT uint32_t ThunkCloseZentarServer(uint32_t instance) {
    const auto close = ServerEntryProc<kdx::CloseZentarServerProc>(kClose);
    if (State().translate == nullptr || close == nullptr) {
        return kNoTranslator;
    }
    return static_cast<uint32_t>(close(kdx::kThunkOwnerKey, instance));
}

KDX_EXPORT uint32_t ThunkConfigZentarServer(uint32_t instance, uint32_t operation,
                                            uint32_t address) {
    const auto config = ServerEntryProc<kdx::ConfigZentarServerProc>(kConfig);
    if (State().translate == nullptr || config == nullptr) {
        return kNoTranslator;
    }
    void* block = Translate(address, sizeof(kdx::ServerConfig));
    if (block == nullptr) {
        return kTranslationFailed;
    }
    const int32_t result = config(instance, static_cast<int32_t>(operation), block);
    Unfix(address);
    return static_cast<uint32_t>(result);
}

// The batch is translated with its full byte count, so all of it must lie in
// the 16-bit segment; the server bounds its walk by that translation. The
// server's own result is not passed back.
KDX_EXPORT uint32_t ThunkDispatchZentarEvent(uint32_t instance, uint32_t count, uint32_t bytes,
                                             uint32_t address) {
    const auto dispatch = ServerEntryProc<kdx::DispatchZentarEventProc>(kDispatch);
    if (State().translate == nullptr || dispatch == nullptr) {
        return kNoTranslator;
    }
    void* records = Translate(address, bytes);
    if (records != nullptr) {
        dispatch(instance, static_cast<int32_t>(count), records);
    }
    Unfix(address);
    return kDone;
}

// Forwards nothing.
KDX_EXPORT uint32_t ThunkZentarServerWndProc(uint32_t, uint32_t, uint32_t, uint32_t) {
    return 0;
}
