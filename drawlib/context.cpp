// Registration, release and size change of windows, showing the drawing.
#include <new>

#include "fonts.h"
#include "kdx/export.h"
#include "kdx/heap.h"
#include "lib_private.h"
#include "module_private.h"

namespace kdx::drawlib {
namespace {

// Reads the surface's geometry into the window; a surface that cannot
// describe itself leaves the window without a buffer.
void ReadGeometry(LibWindow& w) {
    const HwEntries& hw = Lib().hw;
    HwInfo info{};
    if (hw.Info(w.surface, &info) != 0 || info.frameBuffer == 0) {
        ClearGeometry(w);
        return;
    }
    const intptr_t address =
        hw.GetHandle(reinterpret_cast<intptr_t>(w.surface), kHandleFrameBuffer);
    ApplyGeometry(
        w, SurfaceInfo{info.width, info.height, info.stride, info.bitsPerPixel,
                       info.screenBitsPerPixel, reinterpret_cast<uint8_t*>(address),
                       info.clientLeft, info.clientTop, info.clientRight, info.clientBottom});
}

}  // namespace

void ReleaseWindowRecord(LibWindow* w) {
    ResetInvalidAreas(*w, kInvalidAll);
    ReleaseWindowFont(*w);
    ReleasePaletteMap(*w);
    UnlinkWindow(w);
    delete w;
}

}  // namespace kdx::drawlib

using namespace kdx;
using namespace kdx::drawlib;

KDX_EXPORT LibWindow* LIB_RegisterWindow(win32::HWND window, uint32_t flags) {
    const HwEntries& hw = Lib().hw;
    auto* w = kdx::heap::New<LibWindow>();
    if (w == nullptr) {
        return nullptr;
    }
    w->window = window;
    HwInfo scratch{};
    w->surface = hw.Open(window, flags, &scratch);
    if (w->surface == nullptr) {
        delete w;
        return nullptr;
    }
    if (hw.StartDraw(w->surface) != 0) {
        hw.Close(w->surface);  // the surface would never be used again
        delete w;
        return nullptr;
    }
    LinkWindow(w);
    w->ppop = kdx::PPOP_REPLACE;
    w->windowing = 1;
    ReadGeometry(*w);
    return w;
}

KDX_EXPORT int32_t LIB_UnregisterWindow(LibWindow* w) {
    w = Registered(w);
    if (w == nullptr || Lib().hw.Close(w->surface) != 0) {
        return 1;
    }
    ReleaseWindowRecord(w);
    return 0;
}

KDX_EXPORT void LIB_WindowChange(LibWindow* w) {
    w = Registered(w);
    if (w == nullptr) {
        return;
    }
    const HwEntries& hw = Lib().hw;
    // A window left without a buffer by a failed change tries again even
    // when the size has not changed since.
    if (hw.CheckWinSize(w->surface) == 0 && w->info.frameBuffer != nullptr) {
        return;
    }
    if (hw.StartDraw(w->surface) != 0) {
        ClearGeometry(*w);  // the old buffer is gone: draw nothing until a change succeeds
        return;
    }
    ReadGeometry(*w);
}

KDX_EXPORT int32_t LIB_ShowDrawing(LibWindow* w, kdx::FlushRect* rect) {
    w = Registered(w);
    if (w == nullptr) {
        return 0;
    }
    return Lib().hw.Flush(w->surface, reinterpret_cast<kdx::HwFlushRect*>(rect));
}

KDX_EXPORT int32_t LIB_Screen2Buffer(LibWindow* w, int32_t arg) {
    w = Registered(w);
    if (w == nullptr) {
        return 0;
    }
    return Lib().hw.Screen2Buffer(w->surface, arg);
}
