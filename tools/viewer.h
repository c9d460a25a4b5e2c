// kdx view: the drawing window shown live in an SDL window while a script
// runs. The picture is scaled to fit with its proportions kept; the mouse and
// keys of the SDL window are posted to the drawing window as the host would
// receive them, and the host's box and rubber-line cursors follow the mouse.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "runner.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Cursor;
union SDL_Event;

namespace kdx::tool {

class Viewer final : public RunHooks {
  public:
    Viewer() = default;
    ~Viewer() override;
    Viewer(const Viewer&) = delete;
    Viewer& operator=(const Viewer&) = delete;

    // Starts SDL's video; empty on success, else why there is no display.
    std::string Init();
    // After the script: close at once instead of waiting for the window to close.
    void SetCloseAtEnd(bool close) { closeAtEnd_ = close; }

    bool AfterStatement(const Statement& statement, Session& session) override;
    bool Pause(Session& session) override;
    void End(Session& session) override;

    // Handles the SDL events waiting; false once the window was closed.
    bool HandleEvents(Session& session);
    // Draws the drawing window into the SDL window now.
    void Present(Session& session);
    // What the SDL window shows, 0xRRGGBB, rows top down, read back from its
    // renderer after drawing the current picture.
    std::vector<uint32_t> Screenshot(Session& session, int& width, int& height);
    SDL_Window* Window() const { return window_; }
    bool Closed() const { return closed_; }

  private:
    struct Rect {
        int x, y, w, h;
    };
    bool EnsureWindow(Session& session);
    void Render(Session& session);
    Rect Fit() const;
    void HandleEvent(const SDL_Event& event, Session& session);
    void MouseAt(int x, int y, Session& session);
    void FollowCursor(Session& session);
    void UpdateSystemCursor();

    bool sdl_ = false;
    bool closed_ = false;
    bool closeAtEnd_ = false;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    SDL_Cursor* arrow_ = nullptr;
    SDL_Cursor* crosshair_ = nullptr;
    uint32_t shownCursor_ = 0;
    int width_ = 0;  // of the drawing window
    int height_ = 0;
    std::vector<uint32_t> pixels_;
    std::chrono::steady_clock::time_point lastPresent_{};
    int mouseX_ = 0;  // in the drawing window
    int mouseY_ = 0;
    int buttons_ = 0;
    // The box or rubber-line cursor the script showed last, re-shown with its
    // moving corner at the mouse.
    std::optional<Statement> cursor_;
    int cursorPageHeight_ = 0;
};

// `kdx view`: its exit code when there is no display.
constexpr int kExitNoDisplay = 4;

}  // namespace kdx::tool
