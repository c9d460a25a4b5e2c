// The display-list bridge: the server's state for KDX_DL (one for all
// instances) and the calls into the bound module.
#pragma once

#include <cstdint>

#include "dispatch.h"
#include "kdx/command_stream.h"
#include "kdx/kdx_dl.h"
#include "server_state.h"

namespace kdx::server::displaylist {

constexpr int16_t kNone = -1;

struct DlBridgeState {
    bool dlOpen = false;
    int16_t currentColour = kNone;
    int32_t currentPickId = kNone;
    int16_t recording = 0;
    int16_t currentView = kNone;
    int16_t currentList = kNone;
    int32_t redrawBudget = kNone;
    // Where the next line entry goes; null when the bridge must ask for a
    // fresh position first (after anything that closed records or freed
    // store memory).
    dl::LineEntry* insertPos = nullptr;
    // A pick box was set and no walk of the store has ended it since.
    bool pickBoxSet = false;
    // The window the module was opened on; its release closes the module.
    LibWindow* openedFor = nullptr;
};

DlBridgeState& Bridge();

// A bound entry of KDX_DL, or null while the module is not loaded or lacks it.
template <typename Proc>
Proc Dl(size_t index) {
    return Server().dlLoaded ? DlEntry<Proc>(index) : nullptr;
}

// Calls a bound entry; `fallback` when it is missing.
template <typename Proc, typename Result, typename... Args>
Result CallDl(size_t index, Result fallback, Args... args) {
    const auto proc = Dl<Proc>(index);
    return proc != nullptr ? proc(args...) : fallback;
}
template <typename Proc, typename... Args>
void CallDlVoid(size_t index, Args... args) {
    if (const auto proc = Dl<Proc>(index)) {
        proc(args...);
    }
}

// The current view when it exists in the module; commands that need a view
// (replay, pick box, pick) are refused without one.
bool HasActiveView();

// Records were closed or store memory freed: the next polyline asks for a
// fresh insert position.
void ForgetPositions();
// The store was walked or changed under the pick: a pick sets its box again.
void EndPick();

inline int16_t Word(const Command& c, size_t offset) {
    return stream::ReadI16(c.record.data(), offset);
}
inline int32_t Dword(const Command& c, size_t offset) {
    return stream::ReadI32(c.record.data(), offset);
}

// Closes the module as DL_CLOSE does.
void CloseModule(ServerInstance& instance);

}  // namespace kdx::server::displaylist
