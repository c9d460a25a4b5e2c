// The interface of ZT_SERV, the driver server: the types of its exports as the
// thunk layer (or a test) binds them by name, the configuration block and the
// result codes.
//
// A server instance crosses the module border as a ServerToken: a non-zero
// 32-bit number that the server hands out at open and maps back to the
// instance through its own instance list. A token is never an address, so it
// fits the 32-bit values of the 16-bit side, and a token of a closed instance
// (or any made-up number) simply names no instance: the server answers it as
// an invalid instance without touching any memory.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kdx/binding.h"
#include "kdx/win32_types.h"

namespace kdx {

using ServerToken = uint32_t;
constexpr ServerToken kNoServerInstance = 0;

// The key the thunk layer gives every server call.
constexpr int32_t kThunkOwnerKey = 16962;  // 0x4242

// The configuration block exchanged as a whole by ConfigZentarServer.
struct ServerConfig {
    int32_t width;
    int32_t height;
    int32_t fontNumber;
    int32_t charWidth;
    int32_t charHeight;
    int32_t bitsPerPixel;
};
static_assert(sizeof(ServerConfig) == 24);
static_assert(offsetof(ServerConfig, fontNumber) == 8);
static_assert(offsetof(ServerConfig, bitsPerPixel) == 20);

// Operations of ConfigZentarServer.
constexpr int32_t kConfigWrite = 1;
constexpr int32_t kConfigRead = 2;

// Results.
constexpr int32_t kServerOk = 0;
constexpr int32_t kConfigRefused = 1;
constexpr int32_t kConfigNullArgument = 4;
constexpr int32_t kServerNoInstance = 3;       // CloseZentarServer: no such instance
constexpr int32_t kDispatchBadInstance = 3;    // DispatchZentarEvent: instance not valid
constexpr int32_t kVersionModulesMissing = 1;  // GetVersionInfo: the server could not bind

// The private message that hands the palette focus to the host window.
constexpr win32::UINT kPaletteHandshakeMessage = 5266;  // 0x1492

// Entry types, as taken by name with GetProcAddress.
using OpenZentarServerProc = ServerToken (*)(int32_t ownerKey, win32::HWND window,
                                             int32_t hostInstance);
using CloseZentarServerProc = int32_t (*)(int32_t ownerKey, ServerToken instance);
using ConfigZentarServerProc = int32_t (*)(ServerToken instance, int32_t operation, void* block);
using DispatchZentarEventProc = int32_t (*)(ServerToken instance, int32_t count, void* records);
using ZentarServerWndProcProc = win32::LRESULT (*)(win32::HWND window, win32::UINT message,
                                                   win32::WPARAM wParam, win32::LPARAM lParam);
using ServerGetVersionInfoProc = int32_t (*)(VersionInfo* info);

}  // namespace kdx
