// A frame buffer with guard bytes all round for the shape tests, a RasterView over it,
// and an independent image model that the reference routines draw into.
#pragma once

#include <cstdint>
#include <vector>

#include "shapes/raster.h"

namespace kdx::lib::shapes::test {

inline constexpr int kGuard = 32;
inline constexpr uint8_t kGuardByte = 0xA5;

class Canvas {
  public:
    Canvas(int width, int height, uint8_t fill = 0)
        : width_(width),
          height_(height),
          pitch_(width + 2 * kGuard),
          memory_(static_cast<size_t>((height + 2 * kGuard) * pitch_), kGuardByte),
          rows_(static_cast<size_t>(height)) {
        for (int y = 0; y < height; ++y) {
            rows_[y] = memory_.data() + (kGuard + y) * pitch_ + kGuard;
            for (int x = 0; x < width; ++x) {
                rows_[y][x] = fill;
            }
        }
        view.rows = rows_.data();
        view.pitch = pitch_;
        view.width = width;
        view.height = height;
        view.clip = Rect{0, 0, width - 1, height - 1};
        view.windowing = true;
        view.ppop = kPpopReplace;
        view.fcolor = 0x101;  // only the low byte may be written
        view.bcolor = 0x202;
        view.transparent = false;
        view.styleMask = &styleMask;
        view.pattern = pattern;
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    int Width() const { return width_; }
    int Height() const { return height_; }
    uint8_t Get(int x, int y) const { return rows_[y][x]; }

    std::vector<uint8_t> Pixels() const {
        std::vector<uint8_t> out;
        out.reserve(static_cast<size_t>(width_ * height_));
        for (int y = 0; y < height_; ++y) {
            out.insert(out.end(), rows_[y], rows_[y] + width_);
        }
        return out;
    }

    // True when nothing outside the width x height pixels has been written.
    bool GuardsIntact() const {
        for (int y = 0; y < height_ + 2 * kGuard; ++y) {
            for (int x = 0; x < pitch_; ++x) {
                const bool inside =
                    y >= kGuard && y < kGuard + height_ && x >= kGuard && x < kGuard + width_;
                if (!inside && memory_[static_cast<size_t>(y * pitch_ + x)] != kGuardByte) {
                    return false;
                }
            }
        }
        return true;
    }

    RasterView view{};
    uint32_t styleMask = 0;
    int16_t pattern[kPatternCells] = {};

  private:
    int width_;
    int height_;
    int pitch_;
    std::vector<uint8_t> memory_;
    std::vector<uint8_t*> rows_;
};

// The reference side: a plain pixel array and the view's state, drawn one pixel at a
// time with explicit tests.
struct Image {
    int width;
    int height;
    std::vector<uint8_t> pixels;

    Image(int w, int h, uint8_t fill = 0)
        : width(w), height(h), pixels(static_cast<size_t>(w * h), fill) {}

    bool InBuffer(int64_t x, int64_t y) const {
        return x >= 0 && y >= 0 && x < width && y < height;
    }
    // Writes the pixel when it lies inside the buffer and, with windowing on, the clip.
    void Plot(const RasterView& v, int64_t x, int64_t y, uint8_t colour, bool xorIt) {
        if (!InBuffer(x, y) || (v.windowing && !v.clip.Contains(x, y))) {
            return;
        }
        uint8_t& p = pixels[static_cast<size_t>(y * width + x)];
        p = xorIt ? static_cast<uint8_t>(p ^ colour) : colour;
    }
    void PlotFg(const RasterView& v, int64_t x, int64_t y) {
        Plot(v, x, y, static_cast<uint8_t>(v.fcolor), v.ppop == kPpopXor);
    }
};

}  // namespace kdx::lib::shapes::test
