// DL_WINVWP_REPLAY (code 45): the current list redrawn in the current view in
// slices, the window kept responsive between them and the progress shown
// every few slices. Page Up, Page Down, End, the arrow keys and Delete stop
// the replay and stay in the queue for the host.
#include <array>

#include "../commands2d/library_calls.h"
#include "bridge.h"
#include "kdx/win32_gdi.h"

namespace kdx::server::displaylist {
namespace {

// Slices between two copies of the whole frame buffer to the window.
constexpr int32_t kSlicesPerProgress = 3;
constexpr std::array<win32::WPARAM, 8> kInterruptKeys = {0x21, 0x22, 0x23, 0x25,
                                                         0x26, 0x27, 0x28, 0x2E};
constexpr int32_t kAllColours = 0xFFFF;

bool IsInterrupt(const win32::MSG& msg) {
    if (msg.message != win32::WM_KEYDOWN && msg.message != win32::WM_SYSKEYDOWN) {
        return false;
    }
    for (win32::WPARAM key : kInterruptKeys) {
        if (msg.wParam == key) {
            return true;
        }
    }
    return false;
}

// Handles the waiting messages; true when an interrupt key is next (it is
// left in the queue).
bool PumpMessages() {
    win32::MSG msg{};
    while (win32::PeekMessageA(&msg, 0, 0, 0, win32::PM_NOREMOVE)) {
        if (IsInterrupt(msg)) {
            return true;
        }
        win32::PeekMessageA(&msg, 0, 0, 0, win32::PM_REMOVE);
        win32::TranslateMessage(&msg);
        win32::DispatchMessageA(&msg);
    }
    return false;
}

void ShowWholeBuffer(const ServerInstance& instance) {
    if (const auto show = LibEntry<lib::ShowDrawing>(LibIndex("LIB_ShowDrawing"));
        show != nullptr && instance.libWindow != nullptr) {
        show(instance.libWindow, nullptr);
    }
}

void Replay(Command& c) {
    ServerInstance& instance = c.instance;
    DlBridgeState& b = Bridge();
    if (!Server().dlLoaded || !HasActiveView()) {
        return;
    }
    // The redraw flushes the work block and walks the store.
    ForgetPositions();
    EndPick();
    if (CallDl<dl::RedrawSetup>(DlIndex("KDL_redraw_setup"), 0, b.redrawBudget, kAllColours,
                                int32_t{b.currentList}, int32_t{b.currentView}) == 0) {
        return;
    }
    const ServerToken token = instance.token;
    int32_t counter = 1;
    for (;;) {
        // A message handled in the pump may have closed the module.
        if (CallDl<dl::Redraw>(DlIndex("KDL_redraw"), 1) == 1) {
            break;
        }
        if (counter == 0) {
            ShowWholeBuffer(instance);
            counter = kSlicesPerProgress;
        } else {
            --counter;
        }
        if (PumpMessages()) {
            break;
        }
        // ... or the instance itself.
        if (FindInstance(token) != &instance) {
            return;
        }
    }
    if (const auto mark = LibEntry<lib::InvalidAreaP>(LibIndex("LIB_InvalidAreaP"));
        mark != nullptr && instance.libWindow != nullptr) {
        mark(instance.libWindow, kAreaEverything, 0, 0);
    }
}

const bool kRegistered = (RegisterHandler(stream::kCodeDlWinvwpReplay, &Replay), true);

}  // namespace
}  // namespace kdx::server::displaylist
