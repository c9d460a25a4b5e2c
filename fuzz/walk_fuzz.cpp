// The server's batch walk with every handler registered, over the real
// drawing library and output module. The input is a record count (2 bytes)
// and the batch bytes; the batch is handed over as the thunk layer hands it,
// translated through a selector of exactly its size, so that any read past
// its end is caught by the address sanitizer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "kdx/command_stream.h"
#include "kdx/host.h"
#include "kdx/win16.h"
#include "kdx/zt_serv.h"

namespace {

constexpr int kWindowWidth = 160;
constexpr int kWindowHeight = 120;
constexpr size_t kCountBytes = 2;

struct Server {
    void* module = nullptr;
    // The modules the server loads and frees on demand (display lists, level
    // 3), held loaded for the whole run: libFuzzer keeps the coverage
    // counters of every instrumented library and cannot see one unloaded.
    void* heldDl = nullptr;
    void* heldZf = nullptr;
    kdx::DispatchZentarEventProc dispatch = nullptr;
    kdx::CloseZentarServerProc close = nullptr;
    kdx::ServerToken token = kdx::kNoServerInstance;
};

Server& Started();

// As a host ends: the instance closed, the server unloaded.
void Stop() {
    Server& s = Started();
    s.close(kdx::kThunkOwnerKey, s.token);
    kdx_host_free_module(s.module);
    for (void* held : {s.heldZf, s.heldDl}) {
        if (held != nullptr) {
            kdx_host_free_module(held);
        }
    }
}

// One server instance bound to a small window for the whole run.
Server& Started() {
    static Server server = [] {
        Server s;
        kdx_host_set_screen(640, 480, 8);
        const uint16_t window = kdx_host_create_window(kWindowWidth, kWindowHeight, 0);
        s.module = kdx_host_load_module("zt_serv.dll");
        s.heldDl = kdx_host_load_module("kdx_dl.dll");
        s.heldZf = kdx_host_load_module("kdx_zf.dll");
        if (s.module == nullptr || window == 0) {
            __builtin_trap();  // the modules must be found (KDX_MODULE_DIR)
        }
        const auto open = reinterpret_cast<kdx::OpenZentarServerProc>(
            kdx_host_get_proc(s.module, "OpenZentarServer"));
        s.dispatch = reinterpret_cast<kdx::DispatchZentarEventProc>(
            kdx_host_get_proc(s.module, "DispatchZentarEvent"));
        s.close = reinterpret_cast<kdx::CloseZentarServerProc>(
            kdx_host_get_proc(s.module, "CloseZentarServer"));
        s.token = open(kdx::kThunkOwnerKey, window, 0);
        std::vector<uint8_t> ginit(kdx::stream::kGinitLength, 0);
        kdx::stream::WriteI16(ginit.data(), 0, kdx::stream::kCodeGinit);
        kdx::stream::WriteI16(ginit.data(), 2, kdx::stream::kGinitLength);
        s.dispatch(s.token, 1, ginit.data());
        if (kdx::stream::ReadI16(ginit.data(), kdx::stream::kGinitStatus) !=
            kdx::stream::kGinitReady) {
            __builtin_trap();  // the server did not bind its window
        }
        std::atexit(&Stop);
        return s;
    }();
    return server;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kCountBytes || size - kCountBytes > kdx::stream::kBufferSize) {
        return 0;
    }
    Server& server = Started();
    int16_t count = 0;
    std::memcpy(&count, data, sizeof count);
    // Exactly the batch's bytes, so that the sanitizer sees any read past them.
    const size_t bytes = size - kCountBytes;
    std::vector<uint8_t> batch(data + kCountBytes, data + size);
    if (bytes == 0) {
        server.dispatch(server.token, count, nullptr);
        return 0;
    }
    const win32::WORD selector =
        win32::AllocSelectorFor(batch.data(), static_cast<win32::DWORD>(bytes - 1));
    if (selector == 0) {
        return 0;
    }
    const win32::DWORD address = static_cast<win32::DWORD>(selector) << 16;
    void* flat = win32::WOWGetVDMPointer(address, static_cast<win32::DWORD>(bytes), 1);
    if (flat != nullptr) {
        server.dispatch(server.token, count, flat);
    }
    win32::FreeSelectorFor(selector);
    return 0;
}
