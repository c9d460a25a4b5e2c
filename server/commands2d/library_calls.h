// The drawing-library and display-list entries the 2-D, palette and bit-block
// handlers call, each skipped when binding left its slot empty.
#pragma once

#include <cstdint>

#include "dispatch.h"
#include "kdx/command_stream.h"
#include "server_state.h"

namespace kdx::server::commands2d {

namespace entry {
using SetPpop = LibWindow* (*)(LibWindow* w, int32_t ppop);
using SetFcolorExt = void (*)(LibWindow* w, int32_t index);
using DrawPoint = void (*)(LibWindow* w, int32_t x, int32_t y);
using DrawHline = void (*)(LibWindow* w, int32_t x, int32_t y, int32_t length);
using DrawVline = void (*)(LibWindow* w, int32_t x, int32_t y, int32_t length);
using DrawLine = void (*)(LibWindow* w, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
using FillRect = void (*)(LibWindow* w, int32_t width, int32_t height, int32_t x, int32_t y);
using InvalidArea = int32_t (*)(LibWindow* w, int32_t id, int32_t x1, int32_t y1, int32_t x2,
                                int32_t y2);
using InvalidAreaP = int32_t (*)(LibWindow* w, int32_t id, int32_t x, int32_t y);
using Bitblt = void (*)(LibWindow* w, int32_t width, int32_t height, int32_t sx, int32_t sy,
                        int32_t dx, int32_t dy);
using Host2GspXY = void (*)(LibWindow* w, const void* host, int32_t hostPitch, int32_t unused1,
                            int32_t unused2, int32_t hx, int32_t hy, int32_t x, int32_t y,
                            int32_t width, int32_t height, int32_t bits, int32_t flags);
using Gsp2HostXY = void (*)(LibWindow* w, uint32_t offset, int32_t unused, void* host,
                            int32_t hostPitch, int32_t x, int32_t y, int32_t hx, int32_t hy,
                            int32_t width, int32_t height, int32_t bits, int32_t flags);
using SetCliprect = int32_t (*)(int32_t view);
}  // namespace entry

// Translate host pixels through the window's palette map.
constexpr int32_t kHostTranslate = 4;

// Calls a bound library entry on the instance's window; nothing when the
// entry or the window is missing.
template <typename Proc, typename... Args>
void CallLib(size_t index, LibWindow* window, Args... args) {
    if (const auto proc = LibEntry<Proc>(index); proc != nullptr && window != nullptr) {
        proc(window, args...);
    }
}

// Returns the library's clip to the server's own view when the display-list
// module is loaded (it moves the clip to its views while it draws).
inline void RestoreViewClip(const ServerInstance& instance) {
    if (!Server().dlLoaded) {
        return;
    }
    if (const auto setClip = DlEntry<entry::SetCliprect>(DlIndex("KDL_set_cliprect"))) {
        setClip(instance.dlView);
    }
}

inline int32_t Word(const Command& command, size_t offset) {
    return stream::ReadI16(command.record.data(), offset);
}
inline void Answer(Command& command, size_t offset, int32_t value) {
    stream::WriteI16(command.record.data(), offset, static_cast<int16_t>(value));
}
// The frame-buffer row of a host y.
inline int32_t Row(const Command& command, size_t offset) {
    return command.instance.config.height - Word(command, offset);
}

}  // namespace kdx::server::commands2d
