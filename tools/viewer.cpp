#include "viewer.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cstdlib>

#include "kdx/host.h"
#include "kdx/tavow2w.h"
#include "kdx/win32_gdi.h"
#include "session.h"

namespace kdx::tool {
namespace {

constexpr const char* kTitle = "kdx view";
// The picture is refreshed at most this often while statements run, and
// always at a pause and at the end.
constexpr auto kFrameInterval = std::chrono::milliseconds(16);
constexpr int kIdleWaitMs = 50;
constexpr uint8_t kBorderGrey = 0x20;

// Virtual-key codes the host knows, beyond those of the platform header.
constexpr int kVkShift = 0x10;
constexpr int kVkControl = 0x11;
constexpr int kVkMenu = 0x12;
constexpr int kVkPrior = 0x21;  // Page Up
constexpr int kVkNext = 0x22;   // Page Down: interrupts a display-list replay
constexpr int kVkEnd = 0x23;
constexpr int kVkHome = 0x24;
constexpr int kVkLeft = 0x25;
constexpr int kVkUp = 0x26;
constexpr int kVkRight = 0x27;
constexpr int kVkDown = 0x28;
constexpr int kVkInsert = 0x2D;
constexpr int kVkDelete = 0x2E;
constexpr int kVkF1 = 0x70;
constexpr int kFunctionKeys = 12;

struct KeyMap {
    SDL_Keycode sdl;
    int vk;
};
constexpr std::array kKeys = {
    KeyMap{SDLK_RETURN, win32::VK_RETURN},
    KeyMap{SDLK_ESCAPE, win32::VK_ESCAPE},
    KeyMap{SDLK_SPACE, win32::VK_SPACE},
    KeyMap{SDLK_BACKSPACE, win32::VK_BACK},
    KeyMap{SDLK_TAB, win32::VK_TAB},
    KeyMap{SDLK_LSHIFT, kVkShift},
    KeyMap{SDLK_RSHIFT, kVkShift},
    KeyMap{SDLK_LCTRL, kVkControl},
    KeyMap{SDLK_RCTRL, kVkControl},
    KeyMap{SDLK_LALT, kVkMenu},
    KeyMap{SDLK_RALT, kVkMenu},
    KeyMap{SDLK_PAGEUP, kVkPrior},
    KeyMap{SDLK_PAGEDOWN, kVkNext},
    KeyMap{SDLK_END, kVkEnd},
    KeyMap{SDLK_HOME, kVkHome},
    KeyMap{SDLK_LEFT, kVkLeft},
    KeyMap{SDLK_UP, kVkUp},
    KeyMap{SDLK_RIGHT, kVkRight},
    KeyMap{SDLK_DOWN, kVkDown},
    KeyMap{SDLK_INSERT, kVkInsert},
    KeyMap{SDLK_DELETE, kVkDelete},
};

// The host's virtual key for an SDL key, 0 for none.
int VirtualKey(SDL_Keycode key) {
    if (key >= SDLK_a && key <= SDLK_z) {
        return 'A' + (key - SDLK_a);
    }
    if (key >= SDLK_0 && key <= SDLK_9) {
        return '0' + (key - SDLK_0);
    }
    if (key >= SDLK_F1 && key < SDLK_F1 + kFunctionKeys) {
        return kVkF1 + (key - SDLK_F1);
    }
    for (const KeyMap& k : kKeys) {
        if (k.sdl == key) {
            return k.vk;
        }
    }
    return 0;
}

// SDL's button state as the platform's: bit 0 left, bit 1 right, bit 2 middle.
int HostButtons(uint32_t sdlState) {
    return ((sdlState & SDL_BUTTON_LMASK) != 0 ? 1 : 0) |
           ((sdlState & SDL_BUTTON_RMASK) != 0 ? 2 : 0) |
           ((sdlState & SDL_BUTTON_MMASK) != 0 ? 4 : 0);
}

int ButtonBit(uint8_t button) {
    switch (button) {
        case SDL_BUTTON_LEFT:
            return 1;
        case SDL_BUTTON_RIGHT:
            return 2;
        case SDL_BUTTON_MIDDLE:
            return 4;
        default:
            return 0;
    }
}

bool IsCursorCall(const Statement& st, std::string_view name) {
    return st.entry != nullptr && st.entry->name == name;
}

}  // namespace

Viewer::~Viewer() {
    if (texture_ != nullptr) {
        SDL_DestroyTexture(texture_);
    }
    if (renderer_ != nullptr) {
        SDL_DestroyRenderer(renderer_);
    }
    if (window_ != nullptr) {
        SDL_DestroyWindow(window_);
    }
    if (arrow_ != nullptr) {
        SDL_FreeCursor(arrow_);
    }
    if (crosshair_ != nullptr) {
        SDL_FreeCursor(crosshair_);
    }
    // The viewer is SDL's one user in the process: all of SDL goes, its
    // D-Bus and X connections with it.
    if (sdl_) {
        SDL_Quit();
    }
}

std::string Viewer::Init() {
    const bool anyDisplay = std::getenv("DISPLAY") != nullptr ||
                            std::getenv("WAYLAND_DISPLAY") != nullptr ||
                            std::getenv("SDL_VIDEODRIVER") != nullptr;
    if (!anyDisplay) {
        return "no display to show the window on (DISPLAY is not set): run it on an X display "
               "or under Xvfb";
    }
    // D-Bus, which SDL opens for the screen saver and input methods, is
    // closed again by SDL_Quit.
    SDL_SetHint("SDL_SHUTDOWN_DBUS_ON_QUIT", "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        return std::string("no display to show the window on: ") + SDL_GetError();
    }
    sdl_ = true;
    // Nearest-pixel scaling: every frame-buffer pixel stays one colour.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    // The picture is small and drawn in software: no OpenGL is loaded for it.
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    arrow_ = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
    crosshair_ = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_CROSSHAIR);
    return {};
}

// The SDL window appears with the drawing window, at its size, and follows
// its size when a script changes it.
bool Viewer::EnsureWindow(Session& session) {
    if (!sdl_ || closed_ || session.Window() == 0) {
        return false;
    }
    int w = 0;
    int h = 0;
    if (kdx_host_window_size(session.Window(), &w, &h) != 0 || w <= 0 || h <= 0) {
        return false;
    }
    if (window_ == nullptr) {
        window_ = SDL_CreateWindow(kTitle, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, w, h,
                                   SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE);
        // The software renderer reads back exactly what it drew, on any display.
        renderer_ =
            window_ != nullptr ? SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE) : nullptr;
        if (renderer_ == nullptr) {
            closed_ = true;
            return false;
        }
    }
    if (w != width_ || h != height_ || texture_ == nullptr) {
        if (texture_ != nullptr) {
            SDL_DestroyTexture(texture_);
        }
        texture_ =
            SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, w, h);
        width_ = w;
        height_ = h;
        pixels_.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
    }
    return texture_ != nullptr;
}

// The largest rectangle of the drawing window's proportions that fits the
// SDL window, centred.
Viewer::Rect Viewer::Fit() const {
    int ww = 0;
    int wh = 0;
    SDL_GetRendererOutputSize(renderer_, &ww, &wh);
    if (width_ <= 0 || height_ <= 0 || ww <= 0 || wh <= 0) {
        return {0, 0, 0, 0};
    }
    int w = ww;
    int h = static_cast<int>(static_cast<int64_t>(height_) * ww / width_);
    if (h > wh) {
        h = wh;
        w = static_cast<int>(static_cast<int64_t>(width_) * wh / height_);
    }
    return {(ww - w) / 2, (wh - h) / 2, w, h};
}

void Viewer::Render(Session& session) {
    kdx_host_read_window(session.Window(), pixels_.data(), pixels_.size());
    SDL_UpdateTexture(texture_, nullptr, pixels_.data(),
                      width_ * static_cast<int>(sizeof(uint32_t)));
    SDL_SetRenderDrawColor(renderer_, kBorderGrey, kBorderGrey, kBorderGrey, SDL_ALPHA_OPAQUE);
    SDL_RenderClear(renderer_);
    const Rect fit = Fit();
    const SDL_Rect dest{fit.x, fit.y, fit.w, fit.h};
    SDL_RenderCopy(renderer_, texture_, nullptr, &dest);
}

void Viewer::Present(Session& session) {
    if (!EnsureWindow(session)) {
        return;
    }
    UpdateSystemCursor();
    Render(session);
    SDL_RenderPresent(renderer_);
    lastPresent_ = std::chrono::steady_clock::now();
}

std::vector<uint32_t> Viewer::Screenshot(Session& session, int& width, int& height) {
    width = 0;
    height = 0;
    if (!EnsureWindow(session)) {
        return {};
    }
    Render(session);
    SDL_GetRendererOutputSize(renderer_, &width, &height);
    std::vector<uint32_t> shot(static_cast<size_t>(width) * static_cast<size_t>(height));
    if (SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGB888, shot.data(),
                             width * static_cast<int>(sizeof(uint32_t))) != 0) {
        width = height = 0;
        return {};
    }
    SDL_RenderPresent(renderer_);
    for (uint32_t& p : shot) {
        p &= 0xFFFFFFu;
    }
    return shot;
}

// The adapter shows the system crosshair for the host's crosshair cursor; the
// SDL window shows the same over the picture.
void Viewer::UpdateSystemCursor() {
    const uint32_t cursor = kdx_host_get_cursor();
    if (cursor == shownCursor_) {
        return;
    }
    shownCursor_ = cursor;
    const auto cross = static_cast<uint32_t>(win32::LoadCursorA(0, win32::IDC_CROSS()));
    SDL_SetCursor(cursor != 0 && cursor == cross ? crosshair_ : arrow_);
}

// A point of the SDL window as a point of the drawing window, clamped to it.
void Viewer::MouseAt(int x, int y, Session& session) {
    const Rect fit = Fit();
    if (fit.w <= 0 || fit.h <= 0) {
        return;
    }
    mouseX_ = std::clamp(static_cast<int>(static_cast<int64_t>(x - fit.x) * width_ / fit.w), 0,
                         width_ - 1);
    mouseY_ = std::clamp(static_cast<int>(static_cast<int64_t>(y - fit.y) * height_ / fit.h), 0,
                         height_ - 1);
    kdx_host_post_mouse(session.Window(), mouseX_, mouseY_, buttons_);
}

// The box and the rubber line keep their first corner and take the mouse as
// their second, in host coordinates (y up from the bottom edge).
void Viewer::FollowCursor(Session& session) {
    if (!cursor_ || !session.Started()) {
        return;
    }
    Statement moved = *cursor_;
    constexpr size_t kX2 = 2;
    constexpr size_t kY2 = 3;
    moved.words[kX2] = mouseX_;
    moved.words[kY2] = cursorPageHeight_ - mouseY_;
    moved.entry->run(session, moved);
}

void Viewer::HandleEvent(const SDL_Event& event, Session& session) {
    switch (event.type) {
        case SDL_QUIT:
            closed_ = true;
            return;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
                closed_ = true;
            } else {
                Present(session);
            }
            return;
        case SDL_MOUSEMOTION:
            buttons_ = HostButtons(event.motion.state);
            MouseAt(event.motion.x, event.motion.y, session);
            FollowCursor(session);
            return;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            const int bit = ButtonBit(event.button.button);
            buttons_ = event.type == SDL_MOUSEBUTTONDOWN ? buttons_ | bit : buttons_ & ~bit;
            MouseAt(event.button.x, event.button.y, session);
            return;
        }
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            if (const int vk = VirtualKey(event.key.keysym.sym); vk != 0) {
                kdx_host_post_key(session.Window(), vk, event.type == SDL_KEYDOWN ? 1 : 0);
            }
            return;
        default:
            return;
    }
}

bool Viewer::HandleEvents(Session& session) {
    if (!EnsureWindow(session)) {
        return !closed_;
    }
    SDL_Event event;
    bool presented = false;
    while (!closed_ && SDL_PollEvent(&event) != 0) {
        HandleEvent(event, session);
        presented = presented || event.type == SDL_MOUSEMOTION;
    }
    // The drawing window's own queue: the messages just posted, and paints.
    kdx_host_pump_messages();
    if (presented && !closed_) {
        Present(session);
    }
    return !closed_;
}

bool Viewer::AfterStatement(const Statement& statement, Session& session) {
    if (IsCursorCall(statement, "BOXCUR") || IsCursorCall(statement, "LNCUR")) {
        cursor_ = statement;
        // The server turns a host y into row H - y, H the page height.
        int16_t x0 = 0, y0 = 0, xMax = 0, yMax = 0;
        session.Entry<decltype(&QPGRES)>("QPGRES")(0, &x0, &y0, &xMax, &yMax);
        cursorPageHeight_ = yMax + 1;
    } else if (IsCursorCall(statement, "RMBOXCUR") || IsCursorCall(statement, "RMLNCUR") ||
               IsCursorCall(statement, "GCLOSE")) {
        cursor_.reset();
    }
    if (!HandleEvents(session)) {
        return false;
    }
    if (std::chrono::steady_clock::now() - lastPresent_ >= kFrameInterval) {
        Present(session);
    }
    return true;
}

// Waits for a key pressed in the SDL window; the key is posted to the
// drawing window too, as every key is.
bool Viewer::Pause(Session& session) {
    Present(session);
    if (!EnsureWindow(session)) {
        return !closed_;
    }
    SDL_Event event;
    while (!closed_) {
        if (SDL_WaitEventTimeout(&event, kIdleWaitMs) == 0) {
            continue;
        }
        HandleEvent(event, session);
        kdx_host_pump_messages();
        if (event.type == SDL_KEYDOWN) {
            Present(session);
            return true;
        }
    }
    return false;
}

// After the script the window stays, mouse and keys still reaching the
// drawing window, until it is closed (or, with nothing left to read keys,
// Escape or Q is pressed).
void Viewer::End(Session& session) {
    Present(session);
    if (closeAtEnd_ || !EnsureWindow(session)) {
        return;
    }
    SDL_Event event;
    while (!closed_) {
        if (SDL_WaitEventTimeout(&event, kIdleWaitMs) == 0) {
            continue;
        }
        if (event.type == SDL_KEYDOWN &&
            (event.key.keysym.sym == SDLK_ESCAPE || event.key.keysym.sym == SDLK_q)) {
            return;
        }
        HandleEvent(event, session);
        kdx_host_pump_messages();
        if (event.type == SDL_MOUSEMOTION) {
            Present(session);
        }
    }
}

}  // namespace kdx::tool
