// A registered window over a plain frame buffer with guard bytes around it
// and in the row padding, so that any write outside the picture shows.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "lib_private.h"

namespace kdx::drawlib::test {

using Pixel = std::pair<int, int>;
using PixelList = std::vector<Pixel>;

// Lays out one block of memory as guard bytes, picture rows at the given pitch, and guard bytes
// again, and registers a window over the rows. Construction fills the block with the guard value
// and then clears just the picture, so row padding stays guarded. Tests draw through w(), read
// back with Get, Pixels or PixelsOf, and call GuardsIntact to find writes that missed the picture.
class Frame {
  public:
    static constexpr uint8_t kGuard = 0xA5;
    static constexpr size_t kGuardBytes = 256;

    // A pitch of 0 rounds the width up to a multiple of 4, so 14 gives 16 with two padding bytes a
    // row and 16 gives no padding. pitch_ must stay declared before memory_, whose size is
    // computed from it.
    Frame(int width, int height, int pitch = 0)
        : width_(width),
          height_(height),
          pitch_(pitch > 0 ? pitch : (width + 3) & ~3),
          memory_(kGuardBytes * 2 + static_cast<size_t>(pitch_) * static_cast<size_t>(height_),
                  kGuard),
          window_(std::make_unique<LibWindow>()) {
        Clear(0);
        SurfaceInfo info{};
        info.width = width_;
        info.height = height_;
        info.stride = pitch_;
        info.bitsPerPixel = 8;
        info.screenBitsPerPixel = 8;
        info.frameBuffer = Base();
        ApplyGeometry(*window_, info);
        window_->windowing = 1;
        LinkWindow(window_.get());
    }
    // The window must leave the library's list while it still exists; the members are freed after
    // this body.
    ~Frame() { UnlinkWindow(window_.get()); }
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;

    LibWindow* w() const { return window_.get(); }
    int Width() const { return width_; }
    int Height() const { return height_; }
    int Pitch() const { return pitch_; }
    uint8_t* Base() { return memory_.data() + kGuardBytes; }

    uint8_t Get(int x, int y) const {
        // There is no range check: GuardsIntact relies on reading x from the width up to the
        // pitch, which is the padding.
        return memory_[kGuardBytes + static_cast<size_t>(y) * pitch_ + static_cast<size_t>(x)];
    }
    void Set(int x, int y, uint8_t v) {
        memory_[kGuardBytes + static_cast<size_t>(y) * pitch_ + static_cast<size_t>(x)] = v;
    }
    void Clear(uint8_t v) {
        for (int y = 0; y < height_; ++y) {
            for (int x = 0; x < width_; ++x) {
                Set(x, y, v);
            }
        }
    }
    // The picture, row by row.
    std::vector<uint8_t> Pixels() const {
        std::vector<uint8_t> out;
        for (int y = 0; y < height_; ++y) {
            for (int x = 0; x < width_; ++x) {
                out.push_back(Get(x, y));
            }
        }
        return out;
    }
    // Guards before and after the buffer and the padding of every row.
    bool GuardsIntact() const {
        for (size_t i = 0; i < kGuardBytes; ++i) {
            if (memory_[i] != kGuard || memory_[memory_.size() - 1 - i] != kGuard) {
                return false;
            }
        }
        for (int y = 0; y < height_; ++y) {
            for (int x = width_; x < pitch_; ++x) {
                if (Get(x, y) != kGuard) {
                    return false;
                }
            }
        }
        return true;
    }
    std::set<Pixel> PixelsOf(uint8_t v) const {
        std::set<Pixel> out;
        for (int y = 0; y < height_; ++y) {
            for (int x = 0; x < width_; ++x) {
                if (Get(x, y) == v) {
                    out.insert({x, y});
                }
            }
        }
        return out;
    }

  private:
    int width_;
    int height_;
    int pitch_;
    std::vector<uint8_t> memory_;
    std::unique_ptr<LibWindow> window_;
};

}  // namespace kdx::drawlib::test
