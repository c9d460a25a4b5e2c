// ZentarServerWndProc: the window procedure a host window can hand its
// messages to. It works on the current instance, and only while that instance
// is bound to its window.
#include "entries.h"
#include "kdx/export.h"
#include "server_state.h"
#include "window_binding.h"

namespace kdx::server {
namespace {

using win32::LPARAM;
using win32::LRESULT;
using win32::UINT;
using win32::WPARAM;

constexpr LRESULT kHandled = 0;
constexpr LRESULT kPaletteRealized = 1;

LRESULT Destroy(win32::HWND window) {
    win32::ShowWindow(window, win32::SW_HIDE);
    win32::PostQuitMessage(0);
    return kHandled;
}

LRESULT Resize(const ServerInstance& instance) {
    win32::RedrawWindow(instance.window, nullptr, 0, win32::RDW_ERASE);
    return kHandled;
}

// The paint rectangle goes to the library as it is, also when it is empty.
LRESULT Paint(const ServerInstance& instance, win32::HWND window, UINT message, WPARAM wParam,
              LPARAM lParam) {
    win32::PAINTSTRUCT paint{};
    if (win32::BeginPaint(instance.window, &paint) == 0) {
        return win32::DefWindowProcA(window, message, wParam, lParam);
    }
    if (const auto show = LibEntry<lib::ShowDrawing>(LibIndex("LIB_ShowDrawing"))) {
        FlushRect rect{paint.rcPaint.left, paint.rcPaint.top, paint.rcPaint.right,
                       paint.rcPaint.bottom};
        show(instance.libWindow, &rect);
    }
    win32::EndPaint(instance.window, &paint);
    return kHandled;
}

LRESULT QueryNewPalette(ServerInstance& instance) {
    instance.paletteRealizePending = 0;
    RealizePalette(instance);
    win32::InvalidateRect(instance.window, nullptr, win32::FALSE);
    win32::UpdateWindow(instance.window);
    return kPaletteRealized;
}

// Another window changed the system palette: realise ours again at the start
// of the next batch. A change made by our own window needs nothing.
LRESULT PaletteChanged(ServerInstance& instance, win32::HWND window, UINT message, WPARAM wParam,
                       LPARAM lParam) {
    if (wParam != instance.window) {
        instance.paletteRealizePending = 1;
        win32::InvalidateRect(instance.window, nullptr, win32::FALSE);
        win32::UpdateWindow(instance.window);
    }
    return win32::DefWindowProcA(window, message, wParam, lParam);
}

// The window takes the foreground, asks itself to realise its palette, and
// gives the foreground back to the window that had it before the batch.
LRESULT PaletteHandshake(const ServerInstance& instance) {
    ServerState& state = Server();
    win32::SetForegroundWindow(instance.window);
    win32::PostMessageA(instance.window, win32::WM_QUERYNEWPALETTE, instance.window, 0);
    win32::SetForegroundWindow(state.savedForeground);
    state.savedForeground = 0;
    return kHandled;
}

}  // namespace
}  // namespace kdx::server

using namespace kdx::server;

KDX_EXPORT win32::LRESULT ZentarServerWndProc(win32::HWND window, win32::UINT message,
                                              win32::WPARAM wParam, win32::LPARAM lParam) {
    ServerInstance* instance = Server().currentInstance;
    if (instance == nullptr || instance->openState == kOpenStateUnbound) {
        return win32::DefWindowProcA(window, message, wParam, lParam);
    }
    switch (message) {
        case win32::WM_DESTROY:
            return Destroy(window);
        case win32::WM_SIZE:
            return Resize(*instance);
        case win32::WM_PAINT:
            return Paint(*instance, window, message, wParam, lParam);
        case win32::WM_CLOSE:
            return kHandled;  // the window is the host's; it is not destroyed here
        case win32::WM_QUERYNEWPALETTE:
            return QueryNewPalette(*instance);
        case win32::WM_PALETTECHANGED:
            return PaletteChanged(*instance, window, message, wParam, lParam);
        case kdx::kPaletteHandshakeMessage:
            return PaletteHandshake(*instance);
        default:
            return win32::DefWindowProcA(window, message, wParam, lParam);
    }
}
