// Window list, frame-buffer geometry, clip rectangle, windowing and clearing:
// the parts of the window context that need no platform service.
#include <algorithm>
#include <cstring>

#include "kdx/export.h"
#include "lib_private.h"

namespace kdx::drawlib {

// Constant-initialised: ready before any static initialiser of the module
// runs, and reached without a guard by every entry.
constinit LibState gLibState;

void LinkWindow(LibWindow* w) {
    LibState& lib = Lib();
    w->previous = nullptr;
    w->next = lib.windows;
    if (lib.windows != nullptr) {
        lib.windows->previous = w;
    }
    lib.windows = w;
}

void UnlinkWindow(LibWindow* w) {
    LibState& lib = Lib();
    if (w->previous != nullptr) {
        w->previous->next = w->next;
    } else if (lib.windows == w) {
        lib.windows = w->next;
    }
    if (w->next != nullptr) {
        w->next->previous = w->previous;
    }
    w->previous = nullptr;
    w->next = nullptr;
}

void ClearGeometry(LibWindow& w) {
    w.info.frameBuffer = nullptr;
    w.info.width = 0;
    w.info.height = 0;
    w.limitX = 0;
    w.rows.fill(nullptr);
    w.clip = ClipRect{0, 0, -1, -1};
}

void ApplyGeometry(LibWindow& w, const SurfaceInfo& info) {
    w.info = info;
    w.pitch = info.stride;
    w.bitsPerPixel = info.bitsPerPixel;
    w.bytesPerPixel = (info.bitsPerPixel + 7) / 8;
    if (info.frameBuffer == nullptr || w.bytesPerPixel <= 0 || w.pitch <= 0) {
        ClearGeometry(w);
        return;
    }
    // The row table has room for 2048 row starts: taller buffers are cut.
    w.info.height = std::clamp(w.info.height, 0, kMaxRows);
    w.info.width = std::max(w.info.width, 0);
    w.rows.fill(nullptr);
    w.rows[0] = info.frameBuffer;
    for (int32_t i = 1; i <= w.info.height; ++i) {
        w.rows[static_cast<size_t>(i)] = w.rows[static_cast<size_t>(i - 1)] + w.pitch;
    }
    w.limitX = std::min(w.info.width, w.pitch / w.bytesPerPixel);
    w.clip = ClipRect{0, 0, info.width - 1, w.info.height - 1};
}

}  // namespace kdx::drawlib

using namespace kdx;
using namespace kdx::drawlib;

KDX_EXPORT LibWindow* LIB_SetClipRect(LibWindow* w, int32_t width, int32_t height, int32_t x,
                                      int32_t y) {
    w = Registered(w);
    if (w == nullptr) {
        return nullptr;
    }
    // The far edges come from the unclamped corner; an inverted rectangle is
    // kept and simply lets nothing through.
    const int64_t right = static_cast<int64_t>(x) + width - 1;
    const int64_t bottom = static_cast<int64_t>(y) + height - 1;
    w->clip.xmin = x > 0 ? x : 0;
    w->clip.ymin = y > 0 ? y : 0;
    w->clip.xmax = static_cast<int32_t>(std::clamp<int64_t>(right, INT32_MIN, w->info.width - 1));
    w->clip.ymax = static_cast<int32_t>(std::clamp<int64_t>(bottom, INT32_MIN, w->info.height - 1));
    return w;
}

KDX_EXPORT LibWindow* LIB_SetWindowing(LibWindow* w, int32_t on) {
    w = Registered(w);
    if (w != nullptr) {
        w->windowing = on != 0 ? 1 : 0;
    }
    return w;
}

KDX_EXPORT void LIB_ClearFrameBuffer(LibWindow* w, int32_t value) {
    w = Registered(w);
    if (w == nullptr || w->info.frameBuffer == nullptr || w->info.height <= 0) {
        return;
    }
    std::memset(w->info.frameBuffer, LowByte(value),
                static_cast<size_t>(w->info.height) * static_cast<size_t>(w->pitch));
}

KDX_EXPORT int32_t LIB_GetHostsize(LibWindow* w, int32_t /*unused*/, int32_t width,
                                   int32_t height) {
    w = Registered(w);
    if (w == nullptr) {
        return 0;  // a null window has no pixel size to multiply by
    }
    return static_cast<int32_t>(static_cast<int64_t>(w->bytesPerPixel) * width * height);
}
