// The host side of a kdx run: the screen, the drawing window with its
// SWDEVICE _GDIINFO block, and the adapter loaded by the platform loader.
#pragma once

#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

namespace kdx::tool {

class Recorder;

struct RunError {
    int line = 0;  // 0: not tied to a script line
    std::string message;
};

class Session {
  public:
    static constexpr int kDefaultWidth = 640;
    static constexpr int kDefaultHeight = 480;

    explicit Session(std::ostream& out) : out_(out) {}
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Empty on success, else what went wrong.
    std::string SetScreen(int width, int height, int bitsPerPixel);
    std::string SetWindowSize(int width, int height);
    // Creates the window, publishes _GDIINFO and loads the adapter, once.
    std::string Start();
    std::string SavePng(const std::string& path);
    std::string SaveRaw(const std::string& path);

    // The adapter's entry, or null.
    void* Proc(std::string_view name) const;
    template <typename Fn>
    Fn Entry(std::string_view name) const {
        return reinterpret_cast<Fn>(Proc(name));
    }

    // The recorder hears of the window when it is made and resized.
    void SetRecorder(Recorder* recorder) { recorder_ = recorder; }

    std::ostream& Out() { return out_; }
    uint16_t Window() const { return window_; }
    bool Started() const { return adapter_ != nullptr; }

  private:
    std::ostream& out_;
    int width_ = kDefaultWidth;
    int height_ = kDefaultHeight;
    uint16_t window_ = 0;
    void* adapter_ = nullptr;
    std::array<uint8_t, 16> gdiInfo_{};  // word 2: the host window
    Recorder* recorder_ = nullptr;
};

}  // namespace kdx::tool
