// The server's module-wide state and its instances. Everything runs on the
// host's thread; there are no locks.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "entries.h"
#include "kdx/binding.h"
#include "kdx/win32.h"
#include "kdx/zt_serv.h"

namespace kdx::server {

struct CursorState;  // made and owned by the cursor code

// Flags word of a live instance.
constexpr uint32_t kInstanceMarkMask = 0xFFFF0000u;
constexpr uint32_t kInstanceMark = 0x12340000u;
constexpr uint32_t kInstanceValid = 0x10u;
constexpr uint32_t kInstanceConfigLocked = 0x1u;  // no code of this system sets it

constexpr int32_t kOpenStateUnbound = -1;
constexpr int32_t kOpenStateBound = 1;

// Registration flags of LIB_RegisterWindow.
constexpr uint32_t kRegisterFlags = 0x10u;
constexpr uint32_t kRegisterScreenSize = 0x40000000u;

constexpr int32_t kPpopXor = 10;
constexpr int32_t kNoView = -1;

constexpr uint16_t kLogicalPaletteVersion = 0x300;
constexpr int kPaletteEntries = 256;

// A Windows logical palette with room for all 256 entries.
struct LogicalPalette {
    uint16_t palVersion = kLogicalPaletteVersion;
    uint16_t palNumEntries = 0;
    std::array<win32::PALETTEENTRY, kPaletteEntries> palPalEntry{};
};
static_assert(sizeof(LogicalPalette) == 4 + 4 * kPaletteEntries);

// The server's state for one host window.
struct ServerInstance {
    ServerToken token = kNoServerInstance;  // how the instance is named outside
    uint32_t flags = kInstanceMark | kInstanceValid;
    int32_t ownerKey = 0;
    win32::HWND window = 0;
    win32::HDC windowDC = 0;
    LibWindow* libWindow = nullptr;
    uint32_t registerFlags = 0;
    ServerConfig config{0, 0, 1, 8, 16, 8};  // width, height, font, cell 8 x 16, depth 8
    int32_t bytesPerRow = 0;
    int32_t drawMode = 0;
    int32_t foreground = 0;
    int32_t background = 0;
    int32_t openState = kOpenStateUnbound;
    int32_t paletteRealizePending = 0;
    win32::HPALETTE palette = 0;
    uint32_t paletteSize = 0;  // entries the palette object was made with
    LogicalPalette logicalPalette{};
    CursorState* cursorState = nullptr;  // owned through the instance hooks
    int32_t dlView = kNoView;
    // Pixel width of the installed font's glyph cells: a proportional
    // font's last cell reaches this far past its advance.
    int32_t fontCellWidth = 8;
};

// Work other parts of the server do when an instance binds to its window
// (code 1), releases it (code 2) and when its memory is freed at process
// detach without unbinding. The cursor state is made and destroyed this way.
struct InstanceHooks {
    void (*bound)(ServerInstance& instance) = nullptr;
    void (*released)(ServerInstance& instance) = nullptr;
    void (*discarded)(ServerInstance& instance) = nullptr;
};
// Called from a static initialiser of the file that owns the work.
void RegisterInstanceHooks(InstanceHooks hooks);
void RunBoundHooks(ServerInstance& instance);
void RunReleasedHooks(ServerInstance& instance);
void RunDiscardedHooks(ServerInstance& instance);

constexpr int32_t kLogoBatches = 50;
constexpr size_t kErrorTextSize = 256;

struct ServerState {
    // The instance list: the head (newest) first. Searches run from the head.
    std::vector<std::unique_ptr<ServerInstance>> instances;
    ServerInstance* currentInstance = nullptr;
    win32::HWND savedForeground = 0;
    int32_t hostInstance = 0;  // kept, never read
    win32::HMODULE module = nullptr;
    std::array<char, kErrorTextSize> pendingError{};
    bool dlLoaded = false;
    bool zfLoaded = false;
    // The level-3 bridge: the status every LEV3_ZF record answers (while it
    // is not 0 only open, close and unknown operations run) and the corners of
    // the last depth region in host coordinates: x0, y0, x1, y1.
    int32_t zfStatus = 0;
    std::array<int16_t, 4> zfRegion{};
    int attachCount = 0;
    int32_t logoCountdown = kLogoBatches;
    ServerToken nextToken = 1;

    std::array<void*, kHwEntryNames.size()> hw{};
    std::array<void*, kLibEntryNames.size()> lib{};
    std::array<void*, kDlEntryNames.size()> dl{};
    std::array<void*, kZfEntryNames.size()> zf{};
};

extern constinit ServerState gServerState;
inline ServerState& Server() {
    return gServerState;
}

// The bound entry in a slot, or null when binding left it empty.
template <typename Proc>
Proc HwEntry(size_t index) {
    return reinterpret_cast<Proc>(Server().hw[index]);
}
template <typename Proc>
Proc LibEntry(size_t index) {
    return reinterpret_cast<Proc>(Server().lib[index]);
}
template <typename Proc>
Proc DlEntry(size_t index) {
    return reinterpret_cast<Proc>(Server().dl[index]);
}
template <typename Proc>
Proc ZfEntry(size_t index) {
    return reinterpret_cast<Proc>(Server().zf[index]);
}

// Releases a module row and empties its slots, so that no address of a
// released module is ever called.
void UnbindRow(int row);

// The live instance a token names, or null (a closed instance's token, 0 or
// any other number that was never handed out). Nothing is read through the
// token itself, so a stale token never reaches freed memory.
ServerInstance* FindInstance(ServerToken token);
// The validity test of a live instance: the mark in the upper 16 bits of the
// flags and the valid bit.
bool IsValid(const ServerInstance& instance);

}  // namespace kdx::server
