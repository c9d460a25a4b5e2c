// Windows: creation and destruction, size and visibility, class and window
// values, cursors, and the update region with WM_PAINT.
//
// A window has no frame: its size is its client area's. The update region is
// kept as its bounding rectangle.
#include <algorithm>
#include <array>

#include "kdx/win32_kernel.h"
#include "window/window_system.h"

namespace kdx::window {
namespace {

// Keeps the process's windows as records in the window system and carries out the calls that
// create, size, show, paint and destroy them. Changes that expose or resize a client area go
// through Invalidate, which gathers them into one rectangle; UpdateWindow sends WM_PAINT for it,
// and BeginPaint takes it over as the clip of the DC it hands out until EndPaint. The public
// entries that use this state hold its recursive lock throughout, so window procedures called from
// here can call back in. Such a procedure may destroy the window, so a Window pointer must be
// looked up again after a message is sent.
constexpr std::array<WORD, 16> kSystemCursors = {32512, 32513, 32514, 32515, 32516, 32640,
                                                 32641, 32642, 32643, 32644, 32645, 32646,
                                                 32648, 32649, 32650, 32651};

// Zero is a valid side, so a window may have an empty client area. Passing here does not ensure
// success, as MakeSurface also limits the total bytes.
bool ValidSize(int width, int height) {
    return width >= 0 && height >= 0 && width <= kMaxWindowSide && height <= kMaxWindowSide;
}

// The search starts after the last handle given out, so a destroyed window's handle is not reused
// until the counter has gone round. After 0xFFFE it goes back to 0x0002, which skips the desktop's
// 0x0001. Returns 0 when all 65533 handles are in use.
HWND FreeWindowHandle(WindowSystem& ws) {
    constexpr int kHandles = kLastWindowHandle - kFirstWindowHandle + 1;
    for (int tries = 0; tries < kHandles; ++tries) {
        const HWND h = ws.nextWindow;
        ws.nextWindow = h == kLastWindowHandle ? kFirstWindowHandle : h + 1;
        if (!ws.windows.contains(h)) {
            return h;
        }
    }
    return 0;
}

// Puts the id in the low 16 bits above a fixed base: 32512 (0x7F00) becomes 0x00C07F00.
HCURSOR CursorHandle(WORD id) {
    return kCursorHandleBase | id;
}

// Only the change from hidden to shown invalidates the client area. Showing a visible window again
// causes no repaint.
void ShowState(WindowSystem& ws, Window& window, bool visible) {
    if (visible && !window.visible) {
        Invalidate(ws, window, nullptr, true);
    }
    window.visible = visible;
}

// Tells which show commands also bring the window to the foreground; the others change visibility
// alone.
bool ShowActivates(int command) {
    constexpr int kShowMaximized = 3;
    constexpr int kRestore = 9;
    constexpr int kShowDefault = 10;
    return command == SW_SHOWNORMAL || command == kShowMaximized || command == SW_SHOW ||
           command == kRestore || command == kShowDefault;
}

}  // namespace

// Size, pixels and handle are all obtained before the record enters the map, so a refusal returns
// 0 with no window to undo. The new window starts wholly invalid and becomes the foreground
// window.
HWND CreateTopLevelWindow(WindowSystem& ws, int width, int height, UINT classStyle) {
    EnsureScreen(ws);
    Surface pixels;
    if (!ValidSize(width, height) || !MakeSurface(ws.screen.format, width, height, pixels)) {
        return 0;
    }
    const HWND handle = FreeWindowHandle(ws);
    if (handle == 0) {
        return 0;
    }
    auto window = std::make_unique<Window>();
    window->handle = handle;
    window->clientWidth = width;
    window->clientHeight = height;
    window->classStyle = classStyle;
    window->classCursor = CursorHandle(IDC_ARROW_ID);
    window->owner = std::this_thread::get_id();
    window->pixels = std::move(pixels);
    // Taken before the move empties the pointer. The reference stays good because the map's
    // unique_ptr keeps the same Window object.
    Window& ref = *window;
    ws.windows.emplace(handle, std::move(window));
    Invalidate(ws, ref, nullptr, true);
    ws.foreground = handle;
    return handle;
}

// The new surface is made before the old one is touched, so a refused size leaves the window as it
// was.
bool ResizeClient(WindowSystem& ws, HWND handle, int width, int height) {
    Window* window = FindWindow(ws, handle);
    if (window == nullptr || window->desktop || !ValidSize(width, height)) {
        return false;
    }
    // An unchanged size succeeds without a repaint or WM_SIZE.
    if (width == window->clientWidth && height == window->clientHeight) {
        return true;
    }
    Surface pixels;
    if (!MakeSurface(ws.screen.format, width, height, pixels)) {
        return false;
    }
    CopyOverlap(window->pixels, pixels);
    window->pixels = std::move(pixels);
    window->clientWidth = width;
    window->clientHeight = height;
    // The old update rectangle may reach past a smaller client area, and Invalidate would only
    // join it to the new one. Clearing it first leaves exactly the new client area, or nothing
    // when a side is zero.
    Validate(*window);
    Invalidate(ws, *window, nullptr, true);
    // Sent last so that the handler finds the new size and pixels in place. For 640 x 480 the
    // LPARAM is 0x01E00280, height in the upper half. The handler may destroy the window, so the
    // pointer is not used after this.
    SendToWindow(ws, handle, WM_SIZE, SIZE_RESTORED, MakeLParam(width, height));
    return true;
}

// The record stays in the map while WM_DESTROY is handled, so the handler can still use its
// window; DCs, messages and references go afterwards.
bool DestroyWindowAndDcs(WindowSystem& ws, HWND handle) {
    Window* window = FindWindow(ws, handle);
    if (window == nullptr || window->desktop || window->destroying) {
        return false;
    }
    // Set before the message, so that a handler that destroys the same window again gets false
    // instead of running this teardown twice.
    window->destroying = true;
    SendToWindow(ws, handle, WM_DESTROY, 0, 0);
    // The handles are collected first because DestroyDc works on the same map, and removing
    // entries would upset the loop over it.
    std::vector<HDC> dcs;
    for (const auto& [dcHandle, dc] : ws.dcs) {
        if (dc->window == handle) {
            dcs.push_back(dcHandle);
        }
    }
    for (const HDC dc : dcs) {
        DestroyDc(ws, dc);
    }
    DropMessagesFor(ws, handle);
    // No other window is chosen in its place: the foreground stays 0 until a later call sets it.
    if (ws.foreground == handle) {
        ws.foreground = 0;
    }
    if (ws.input.mouseWindow == handle) {
        ws.input.mouseWindow = 0;
    }
    // Frees the record, so this must follow every step that needs the window.
    ws.windows.erase(handle);
    return true;
}

// A null rect means the whole client area. A part that clips to nothing changes neither the region
// nor the counter. Joining {0,0,10,10} with {50,50,60,60} gives {0,0,60,60}, so the area between
// them is repainted too.
void Invalidate(WindowSystem&, Window& window, const RECT* rect, bool erase) {
    const RECT client{0, 0, window.clientWidth, window.clientHeight};
    const RECT r = rect != nullptr ? Intersect(*rect, client) : client;
    if (IsEmpty(r)) {
        return;
    }
    window.update = window.hasUpdate ? Union(window.update, r) : r;
    window.hasUpdate = true;
    ++window.invalidations;
    // Once asked for, erasing stays due until Validate, even if later calls pass false.
    window.erase = window.erase || erase;
}

// Leaves the invalidations counter alone, as it only ever grows.
void Validate(Window& window) {
    window.hasUpdate = false;
    window.update = RECT{0, 0, 0, 0};
    window.erase = false;
}

}  // namespace kdx::window

namespace win32 {

using namespace kdx::window;

HWND GetDesktopWindow() {
    WindowSystem& ws = Ws();
    Lock lock(ws.lock);
    // Creates the desktop's record if needed, so that the handle returned can be found by later
    // calls.
    EnsureScreen(ws);
    return kDesktopHandle;
}

BOOL DestroyWindow(HWND handle) {
    WindowSystem& ws = Ws();
    Lock lock(ws.lock);
    return DestroyWindowAndDcs(ws, handle) ? TRUE : FALSE;
}

BOOL IsWindow(HWND handle) {
    WindowSystem& ws = Ws();
    Lock lock(ws.lock);
    EnsureScreen(ws);
    return FindWindow(ws, handle) != nullptr ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND handle) {
    WindowSystem& ws = Ws();
    Lock lock(ws.lock);
    Window* window = FindWindow(ws, handle);
    return window != nullptr && window->visible ? TRUE : FALSE;
}

BOOL GetClientRect(HWND handle, RECT* rect) {
    WindowSystem& ws = Ws();
    Lock lock(ws.lock);
    EnsureScreen(ws);
    Window* window = FindWindow(ws, handle);
    if (window == nullptr || rect == nullptr) {
        return FALSE;
    }
    *rect = RECT{0, 0, window->clientWidth, window->clientHeight};
    return TRUE;
}

// The second handle, for the stacking order, is ignored. Steps run in the order move, size, show,
// activate, and a refused size ends the call before the last two.
BOOL SetWindowPos(HWND handle, HWND, int x, int y, int cx, int cy, UINT flags) {
    WindowSystem& ws = Ws();
    Lock lock(ws.lock);
    Window* window = FindWindow(ws, handle);
    if (window == nullptr || window->desktop) {
        return FALSE;
    }
    if ((flags & SWP_NOMOVE) == 0) {
        window->position = POINT{x, y};
    }
    // Negative sizes become 0, which ResizeClient accepts.
    if ((flags & SWP_NOSIZE) == 0 && !ResizeClient(ws, handle, std::max(cx, 0), std::max(cy, 0))) {
        return FALSE;
    }
    window = FindWindow(ws, handle);  // WM_SIZE may have destroyed it
    if (window == nullptr) {
        return FALSE;
    }
    // If both flags are given, showing wins.
    if ((flags & SWP_SHOWWINDOW) != 0) {
        ShowState(ws, *window, true);
    } else if ((flags & SWP_HIDEWINDOW) != 0) {
        ShowState(ws, *window, false);
    }
    // Tests the visibility just set above, so a window hidden by this call does not take the
    // foreground.
    if ((flags & SWP_NOACTIVATE) == 0 && window->visible) {
        ws.foreground = handle;
    }
    return TRUE;
}

// Returns the earlier visibility, not success, so FALSE can also mean that the window was hidden.
// Each accepted command except SW_HIDE makes it visible.
BOOL ShowWindow(HWND handle, int command) {
    constexpr int kLastShowCommand = 11;
    WindowSystem& ws = Ws();
    Lock lock(ws.lock);
    Window* window = FindWindow(ws, handle);
    if (window == nullptr || window->desktop || command < SW_HIDE || command > kLastShowCommand) {
        return FALSE;
    }
    const BOOL wasVisible = window->visible ? TRUE : FALSE;
    ShowState(ws, *window, command != SW_HIDE);
    if (ShowActivates(command)) {
        ws.foreground = handle;
    }
    return wasVisible;
}

DWORD GetClassLongA(HWND handle, int index) {
    WindowSystem& ws = Ws();
    Lock lock(ws.lock);
    Window* window = FindWindow(ws, handle);
    if (window == nullptr) {
        return 0;
    }
    switch (index) {
        case GCL_HCURSOR:
            return window->classCursor;
        case GCL_STYLE:
            return window->classStyle;
        default:
            return 0;
    }
}

// Class values are held per window here, so a change affects this window and not others created
// alike. A result of 0 can mean either a failure or a previous value of 0.
DWORD SetClassLongA(HWND handle, int index, LONG value) {
    WindowSystem& ws = Ws();
    Lock lock(ws.lock);
    Window* window = FindWindow(ws, handle);
    if (window == nullptr) {
        return 0;
    }
    DWORD* field = index == GCL_HCURSOR ? &window->classCursor
                   : index == GCL_STYLE ? &window->classStyle
                                        : nullptr;
    if (field == nullptr) {
        return 0;
    }
    const DWORD previous = *field;
    *field = static_cast<DWORD>(value);
    return previous;
}

LONG_PTR GetWindowLongPtrA(HWND handle, int index) {
    WindowSystem& ws = Ws();
    Lock lock(ws.lock);
    Window* window = FindWindow(ws, handle);
    if (window == nullptr) {
        return 0;
    }
    switch (index) {
        case GWLP_WNDPROC:
            // A null proc is reported as DefWindowProcA, so a caller that replaces the procedure
            // gets a real function to pass messages on to.
            return reinterpret_cast<LONG_PTR>(window->proc != nullptr ? window->proc
                                                                      : &DefWindowProcA);
        case GWLP_USERDATA:
            return window->userData;
        default:
            return 0;
    }
}

LONG_PTR SetWindowLongPtrA(HWND handle, int index, LONG_PTR value) {
    WindowSystem& ws = Ws();
    Lock lock(ws.lock);
    Window* window = FindWindow(ws, handle);
    if (window == nullptr) {
        return 0;
    }
    // Read before the switch changes anything. The nested call takes the lock again, which the
    // recursive mutex allows.
    const LONG_PTR previous = GetWindowLongPtrA(handle, index);
    switch (index) {
        case GWLP_WNDPROC: {
            auto proc = reinterpret_cast<WNDPROC>(value);
            // Keeps null as the one stored form of the default procedure, so setting back the
            // value read earlier restores the initial state.
            window->proc = proc == &DefWindowProcA ? nullptr : proc;
            return previous;
        }
        case GWLP_USERDATA:
            window->userData = value;
            return previous;
        default:
            return 0;
    }
}

HCURSOR LoadCursorA(HINSTANCE instance, const char* name) {
    // Only the system's cursors exist: no module carries cursor resources.
    if (instance != nullptr || !IS_INTRESOURCE(name)) {
        return 0;
    }
    // For a system cursor the pointer itself carries the id in its low 16 bits and must not be
    // read as a string.
    const auto id = static_cast<WORD>(reinterpret_cast<uintptr_t>(name));
    const bool known =
        std::find(kSystemCursors.begin(), kSystemCursors.end(), id) != kSystemCursors.end();
    return known ? CursorHandle(id) : 0;
}

// Stores the handle without checking it; the first call returns 0, as no cursor was set before.
HCURSOR SetCursor(HCURSOR cursor) {
    WindowSystem& ws = Ws();
    Lock lock(ws.lock);
    const HCURSOR previous = ws.cursor;
    ws.cursor = cursor;
    return previous;
}

HCURSOR GetCursor() {
    WindowSystem& ws = Ws();
    Lock lock(ws.lock);
    return ws.cursor;
}

BOOL InvalidateRect(HWND handle, const RECT* rect, BOOL erase) {
    WindowSystem& ws = Ws();
    Lock lock(ws.lock);
    EnsureScreen(ws);
    // Handle 0 invalidates every window except the desktop, each in full, whatever rect says.
    if (handle == 0) {
        for (auto& [h, window] : ws.windows) {
            if (!window->desktop) {
                Invalidate(ws, *window, nullptr, erase != FALSE);
            }
        }
        return TRUE;
    }
    Window* window = FindWindow(ws, handle);
    if (window == nullptr) {
        return FALSE;
    }
    Invalidate(ws, *window, rect, erase != FALSE);
    return TRUE;
}

BOOL UpdateWindow(HWND handle) {
    WindowSystem& ws = Ws();
    Lock lock(ws.lock);
    Window* window = FindWindow(ws, handle);
    if (window == nullptr) {
        return FALSE;
    }
    // Sends WM_PAINT directly instead of posting it, so the painting is finished on return. A
    // hidden window keeps its update region for later.
    if (window->visible && window->hasUpdate) {
        SendToWindow(ws, handle, WM_PAINT, 0, 0);
    }
    return TRUE;
}

// The flags are handled in a fixed order: invalidate, validate, then paint, so RDW_UPDATENOW acts
// on the region the earlier flags have left.
BOOL RedrawWindow(HWND handle, const RECT* rect, HRGN region, UINT flags) {
    WindowSystem& ws = Ws();
    Lock lock(ws.lock);
    EnsureScreen(ws);
    Window* window = FindWindow(ws, handle == 0 ? kDesktopHandle : handle);
    if (window == nullptr || region != 0) {
        return FALSE;  // there are no region objects
    }
    if ((flags & RDW_INVALIDATE) != 0) {
        Invalidate(ws, *window, rect, (flags & RDW_ERASE) != 0);
    } else if ((flags & RDW_ERASE) != 0 && window->hasUpdate) {
        window->erase = true;
    }
    if ((flags & RDW_VALIDATE) != 0) {
        Validate(*window);
    }
    if ((flags & RDW_UPDATENOW) != 0) {
        // Uses the handle from the record, because the argument may be 0 for the desktop.
        return UpdateWindow(window->handle);
    }
    return TRUE;
}

HDC BeginPaint(HWND handle, PAINTSTRUCT* paint) {
    WindowSystem& ws = Ws();
    Lock lock(ws.lock);
    Window* window = FindWindow(ws, handle);
    if (window == nullptr || paint == nullptr) {
        return 0;
    }
    DeviceContext* dc = FindDc(ws, GetDC(handle));
    if (dc == nullptr) {
        return 0;
    }
    // Copied before Validate clears both values. With no update region the clip is empty and
    // drawing through this DC shows nothing.
    const RECT area = window->hasUpdate ? window->update : RECT{0, 0, 0, 0};
    const bool erase = window->erase;
    // Done before WM_ERASEBKGND is sent, so anything the handler invalidates counts as a new
    // update and is not lost.
    Validate(*window);
    dc->clipped = true;
    dc->clip = area;
    *paint = PAINTSTRUCT{};
    paint->hdc = dc->handle;
    paint->rcPaint = area;
    if (erase) {
        // A handler that answers 0 has not erased the background, so fErase tells the painter to
        // do it.
        paint->fErase = SendToWindow(ws, handle, WM_ERASEBKGND, paint->hdc, 0) == 0 ? TRUE : FALSE;
    }
    return paint->hdc;
}

BOOL EndPaint(HWND handle, const PAINTSTRUCT* paint) {
    WindowSystem& ws = Ws();
    Lock lock(ws.lock);
    if (FindWindow(ws, handle) == nullptr || paint == nullptr) {
        return FALSE;
    }
    DeviceContext* dc = FindDc(ws, paint->hdc);
    // Only a window DC of this very window is released; for any other handle the call still
    // returns TRUE and changes nothing.
    if (dc != nullptr && dc->window == handle && dc->kind == DcKind::kWindow) {
        dc->clipped = false;
        // A window's own DC lives on for the next paint and just loses its clip, while a temporary
        // one ends here.
        if (!dc->own) {
            DestroyDc(ws, dc->handle);
        }
    }
    return TRUE;
}

}  // namespace win32
