// Messages: one queue per thread, sent and posted messages, WM_PAINT and
// WM_QUIT as the queue synthesises them, the default window procedure, the
// foreground window, and the input the host feeds in.
//
// PeekMessageA looks, in this order, at the posted messages (input included),
// the quit request, then windows of the thread that need painting. A WM_PAINT
// stays until the window is validated; DispatchMessageA validates a window
// whose procedure left it invalid without invalidating anything new, so that
// painting always ends.
#include <chrono>

#include "kdx/host.h"
#include "window/window_system.h"

namespace kdx::window {
namespace {

constexpr UINT WM_SYSCHAR = 0x0106;
// Bits 30 and 31 of a key message's lParam: the key was already down, and the key is being
// released.
constexpr LPARAM kKeyWasDown = LPARAM{1} << 30;
constexpr LPARAM kKeyReleased = LPARAM{1} << 31;
// Bounds one call of kdx_host_pump_messages, so a procedure that posts a new message for each one
// it handles cannot keep the host inside for ever.
constexpr int kMaxPumped = 100000;

// Ties one bit of the host's button mask to the MK_ flag carried in wParam and to the messages for
// press and release.
struct MouseButton {
    int bit;
    WPARAM flag;
    UINT down;
    UINT up;
};
constexpr MouseButton kMouseButtons[] = {
    {1, MK_LBUTTON, WM_LBUTTONDOWN, WM_LBUTTONUP},
    {2, MK_RBUTTON, WM_RBUTTONDOWN, WM_RBUTTONUP},
    {4, MK_MBUTTON, WM_MBUTTONDOWN, WM_MBUTTONUP},
};

// Indexing creates an empty queue the first time a thread asks, so callers need no check for a
// missing one.
MessageQueue& ThisQueue(WindowSystem& ws) {
    return ws.queues[std::this_thread::get_id()];
}

// Both bounds are inclusive. Only the pair 0, 0 means no filter; a low of 0 with another high is
// an ordinary range.
bool InRange(UINT message, UINT low, UINT high) {
    return (low == 0 && high == 0) || (message >= low && message <= high);
}

// Filter 0 accepts all messages, HWND_THREAD_MESSAGES only those posted without a window. Any
// other filter needs an exact match, so messages for a window's children do not pass.
bool ForFilter(HWND target, HWND filter) {
    if (filter == 0) {
        return true;
    }
    if (filter == HWND_THREAD_MESSAGES) {
        return target == 0;
    }
    return target == filter;
}

// Relies on the mouse messages being numbered without gaps from WM_MOUSEMOVE to WM_MBUTTONUP.
bool IsMouseMessage(UINT message) {
    return message >= WM_MOUSEMOVE && message <= WM_MBUTTONUP;
}

// The stored mouse position is relative to the window that got the last mouse input, so that
// window's position is added: (5, 7) in a window at (100, 50) gives (105, 57). Once that window is
// gone the stored point is returned unshifted.
POINT ScreenPoint(WindowSystem& ws) {
    POINT pt = ws.input.mouse;
    if (const Window* window = FindWindow(ws, ws.input.mouseWindow); window != nullptr) {
        pt.x += window->position.x;
        pt.y += window->position.y;
    }
    return pt;
}

// Takes the oldest message that passes both filters and leaves those it skips in their order. On
// failure msg is not written.
bool TakePosted(WindowSystem& ws, MSG* msg, HWND filter, UINT low, UINT high, bool remove) {
    MessageQueue& queue = ThisQueue(ws);
    for (auto it = queue.posted.begin(); it != queue.posted.end(); ++it) {
        if (!ForFilter(it->hwnd, filter) || !InRange(it->message, low, high)) {
            continue;
        }
        *msg = *it;
        if (remove) {
            // The message was copied out above, because erasing ends the iterator's life. The send
            // below runs a window procedure that may post to this same queue, so the loop must not
            // go on after it.
            queue.posted.erase(it);
            if (IsMouseMessage(msg->message)) {
                // The window sets its cursor as the mouse message is taken.
                SendToWindow(ws, msg->hwnd, WM_SETCURSOR, msg->hwnd,
                             MakeLParam(HTCLIENT, static_cast<int>(msg->message)));
            }
        }
        return true;
    }
    return false;
}

// The quit request is a flag and not a queue entry, which is why posted messages overtake it. The
// window filter is not consulted, only the message range.
bool TakeQuit(WindowSystem& ws, MSG* msg, UINT low, UINT high, bool remove) {
    MessageQueue& queue = ThisQueue(ws);
    if (!queue.quit || !InRange(WM_QUIT, low, high)) {
        return false;
    }
    *msg = MSG{0, WM_QUIT, static_cast<WPARAM>(queue.quitCode), 0, MessageTime(), ScreenPoint(ws)};
    if (remove) {
        queue.quit = false;
    }
    return true;
}

// There is no remove argument: the message is made up from the window's update state, so taking it
// clears nothing, and the next call finds the same window until it is validated.
bool TakePaint(WindowSystem& ws, MSG* msg, HWND filter, UINT low, UINT high) {
    if (!InRange(WM_PAINT, low, high)) {
        return false;
    }
    const auto self = std::this_thread::get_id();
    for (const auto& [handle, window] : ws.windows) {
        if (window->owner == self && window->visible && window->hasUpdate &&
            ForFilter(handle, filter)) {
            *msg = MSG{handle, WM_PAINT, 0, 0, MessageTime(), ScreenPoint(ws)};
            return true;
        }
    }
    return false;
}

// The character a key gives, without shift state: letters come out lower case.
int CharacterOf(WPARAM key) {
    if (key >= 'A' && key <= 'Z') {
        return static_cast<int>(key - 'A' + 'a');
    }
    // For these keys the virtual-key code equals the ASCII code, so the cast is the whole
    // translation: VK_RETURN gives 13, the carriage return.
    if ((key >= '0' && key <= '9') || key == VK_SPACE || key == VK_RETURN || key == VK_ESCAPE ||
        key == VK_BACK || key == VK_TAB) {
        return static_cast<int>(key);
    }
    // Zero makes TranslateMessage post no character.
    return 0;
}

}  // namespace

// Milliseconds since the first call, not since the system started. The steady clock keeps it from
// running backwards; the 32-bit count wraps after about 49.7 days.
DWORD MessageTime() {
    static const auto start = std::chrono::steady_clock::now();
    const auto elapsed = std::chrono::steady_clock::now() - start;
    return static_cast<DWORD>(
        std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

// Calls the procedure directly on the calling thread, whichever thread owns the window. The
// procedure may destroy the window, so a Window pointer obtained before this call must be looked
// up again afterwards.
LRESULT SendToWindow(WindowSystem& ws, HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* window = FindWindow(ws, handle);
    if (window == nullptr) {
        return 0;
    }
    const WNDPROC proc = window->proc != nullptr ? window->proc : &DefWindowProcA;
    return proc(handle, message, wParam, lParam);
}

// A message for a window goes to the queue of the thread that owns it; handle 0 addresses the
// calling thread. Time and cursor position are stamped here, so input state has to be updated
// before posting. Returns false when the window does not exist.
bool PostToWindow(WindowSystem& ws, HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    std::thread::id owner = std::this_thread::get_id();
    if (handle != 0) {
        const Window* window = FindWindow(ws, handle);
        if (window == nullptr) {
            return false;
        }
        owner = window->owner;
    }
    ws.queues[owner].posted.push_back(
        MSG{handle, message, wParam, lParam, MessageTime(), ScreenPoint(ws)});
    return true;
}

// Searches the queues of all threads, so it works even when the window's record, and with it the
// owner, is already gone.
void DropMessagesFor(WindowSystem& ws, HWND handle) {
    for (auto& [thread, queue] : ws.queues) {
        std::erase_if(queue.posted, [&](const MSG& m) { return m.hwnd == handle; });
    }
}

void BroadcastPaletteChanged(WindowSystem& ws, HWND cause) {
    // The handles are copied first because a procedure called below may create or destroy windows,
    // which would upset a walk over ws.windows.
    std::vector<HWND> targets;
    for (const auto& [handle, window] : ws.windows) {
        if (!window->desktop) {
            targets.push_back(handle);
        }
    }
    for (const HWND target : targets) {
        SendToWindow(ws, target, WM_PALETTECHANGED, cause, 0);  // skips windows gone meanwhile
    }
}

}  // namespace kdx::window

namespace win32 {

using namespace kdx::window;

// The lock stays held while the procedure runs, and that procedure may call back into functions
// here that lock again, so the lock has to be re-entrant.
LRESULT SendMessageA(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    WindowSystem& ws = Ws();
    Lock lock(ws.lock);
    return SendToWindow(ws, handle, message, wParam, lParam);
}

BOOL PostMessageA(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    WindowSystem& ws = Ws();
    Lock lock(ws.lock);
    return PostToWindow(ws, handle, message, wParam, lParam) ? TRUE : FALSE;
}

BOOL PeekMessageA(MSG* msg, HWND filter, UINT filterMin, UINT filterMax, UINT removeFlags) {
    WindowSystem& ws = Ws();
    Lock lock(ws.lock);
    if (msg == nullptr) {
        return FALSE;
    }
    const bool remove = (removeFlags & PM_REMOVE) != 0;
    // The short-circuit fixes the order of the sources and ensures that at most one message is
    // taken per call.
    const bool found = TakePosted(ws, msg, filter, filterMin, filterMax, remove) ||
                       TakeQuit(ws, msg, filterMin, filterMax, remove) ||
                       TakePaint(ws, msg, filter, filterMin, filterMax);
    return found ? TRUE : FALSE;
}

BOOL TranslateMessage(const MSG* msg) {
    WindowSystem& ws = Ws();
    Lock lock(ws.lock);
    if (msg == nullptr) {
        return FALSE;
    }
    const bool system = msg->message == WM_SYSKEYDOWN || msg->message == WM_SYSKEYUP;
    if (msg->message != WM_KEYDOWN && msg->message != WM_KEYUP && !system) {
        return FALSE;
    }
    const int character = CharacterOf(msg->wParam);
    const bool down = msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN;
    // The character goes to the back of the queue, behind messages already waiting. Releases and
    // keys without a character post nothing, yet the function still returns TRUE for them.
    if (down && character != 0) {
        PostToWindow(ws, msg->hwnd, system ? WM_SYSCHAR : WM_CHAR, static_cast<WPARAM>(character),
                     msg->lParam);
    }
    return TRUE;
}

LRESULT DispatchMessageA(const MSG* msg) {
    WindowSystem& ws = Ws();
    Lock lock(ws.lock);
    if (msg == nullptr || msg->hwnd == 0) {
        return 0;
    }
    const Window* before = FindWindow(ws, msg->hwnd);
    // The count is copied before the call, since the procedure may destroy the window that
    // `before` points to.
    const uint64_t invalidations = before != nullptr ? before->invalidations : 0;
    const LRESULT result = SendToWindow(ws, msg->hwnd, msg->message, msg->wParam, msg->lParam);
    if (msg->message == WM_PAINT) {
        // A procedure that painted without validating would be asked forever;
        // what it invalidated while painting stays for the next paint.
        Window* window = FindWindow(ws, msg->hwnd);
        // An unchanged count means nothing was invalidated during the call. If it went from 4 to
        // 5, the update region is left alone and another WM_PAINT follows.
        if (window != nullptr && window->invalidations == invalidations) {
            Validate(*window);
        }
    }
    return result;
}

LRESULT DefWindowProcA(HWND handle, UINT message, WPARAM, LPARAM lParam) {
    WindowSystem& ws = Ws();
    Lock lock(ws.lock);
    Window* window = FindWindow(ws, handle);
    if (window == nullptr) {
        return 0;
    }
    switch (message) {
        case WM_CLOSE:
            // Destroying ends the life of `window`, so nothing may use it after this call.
            DestroyWindowAndDcs(ws, handle);
            return 0;
        case WM_PAINT:
            Validate(*window);
            return 0;
        case WM_SETCURSOR:
            // The low word of lParam is the hit-test code. Outside the client area, or when the
            // class has no cursor, the current cursor stays and FALSE is returned.
            if (LOWORD(static_cast<uintptr_t>(lParam)) == HTCLIENT && window->classCursor != 0) {
                ws.cursor = window->classCursor;
                return TRUE;
            }
            return FALSE;
        default:
            return 0;  // no background brush: WM_ERASEBKGND leaves the pixels
    }
}

void PostQuitMessage(int exitCode) {
    WindowSystem& ws = Ws();
    Lock lock(ws.lock);
    MessageQueue& queue = ThisQueue(ws);
    // A second call before the request is taken only replaces the exit code.
    queue.quit = true;
    queue.quitCode = exitCode;
}

HWND GetForegroundWindow() {
    WindowSystem& ws = Ws();
    Lock lock(ws.lock);
    return ws.foreground;
}

// Records the handle and sends no messages. The choice matters to RealizePalette, which lets the
// foreground window's palette change the system entries.
BOOL SetForegroundWindow(HWND handle) {
    WindowSystem& ws = Ws();
    Lock lock(ws.lock);
    const Window* window = FindWindow(ws, handle);
    if (window == nullptr || window->desktop) {
        return FALSE;
    }
    ws.foreground = handle;
    return TRUE;
}

}  // namespace win32

using namespace kdx::window;

// Returns 0 when the key was posted and 1 when the window or key code is refused.
KDX_HOST_API int kdx_host_post_key(uint16_t handle, int virtual_key, int down) {
    constexpr int kLastKey = 0xFE;
    WindowSystem& ws = Ws();
    Lock lock(ws.lock);
    if (FindWindow(ws, handle) == nullptr || virtual_key < 1 || virtual_key > kLastKey) {
        return 1;
    }
    bool& held = ws.input.keysDown[static_cast<size_t>(virtual_key)];
    const LPARAM repeat = 1;
    // A first press gives a repeat count of 1 alone, a further press while held adds bit 30, and a
    // release carries bits 30 and 31. `held` must still be the old state here, so it is updated
    // only afterwards.
    const LPARAM lParam =
        down != 0 ? repeat | (held ? kKeyWasDown : 0) : repeat | kKeyWasDown | kKeyReleased;
    held = down != 0;
    PostToWindow(ws, handle, down != 0 ? WM_KEYDOWN : WM_KEYUP, static_cast<WPARAM>(virtual_key),
                 lParam);
    return 0;
}

KDX_HOST_API int kdx_host_post_mouse(uint16_t handle, int x, int y, int buttons) {
    WindowSystem& ws = Ws();
    Lock lock(ws.lock);
    if (FindWindow(ws, handle) == nullptr) {
        return 1;
    }
    InputState& input = ws.input;
    WPARAM held = 0;
    for (const MouseButton& b : kMouseButtons) {
        held |= (buttons & b.bit) != 0 ? b.flag : 0;
    }
    // Only buttons that differ from the last call produce messages: a mask of 3 after 1 leaves 2,
    // hence a single WM_RBUTTONDOWN.
    const int changed = (buttons ^ input.buttons) & 7;
    const bool moved = handle != input.mouseWindow || x != input.mouse.x || y != input.mouse.y;
    // Stored before anything is posted, because PostToWindow stamps each message with the position
    // found in ws.input.
    input.mouseWindow = handle;
    input.mouse = POINT{x, y};
    const LPARAM where = MakeLParam(x, y);
    // The move comes ahead of button messages. It is also posted when nothing changed at all, so
    // each accepted call yields at least one message.
    if (moved || changed == 0) {
        PostToWindow(ws, handle, WM_MOUSEMOVE, held, where);
    }
    for (const MouseButton& b : kMouseButtons) {
        if ((changed & b.bit) != 0) {
            PostToWindow(ws, handle, (buttons & b.bit) != 0 ? b.down : b.up, held, where);
        }
    }
    input.buttons = buttons & 7;
    return 0;
}

KDX_HOST_API int kdx_host_pump_messages(void) {
    WindowSystem& ws = Ws();
    Lock lock(ws.lock);
    int dispatched = 0;
    MSG msg{};
    // The quit request stays in the queue for the host's own loop.
    while (dispatched < kMaxPumped && PeekMessageA(&msg, 0, 0, 0, PM_NOREMOVE) &&
           msg.message != WM_QUIT) {
        // The first look left the message in place so that WM_QUIT could be recognised without
        // consuming it; this one takes the same message, as the lock is held throughout. A
        // WM_PAINT is not removed here but ends through DispatchMessageA.
        PeekMessageA(&msg, 0, 0, 0, PM_REMOVE);
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
        ++dispatched;
    }
    return dispatched;
}
