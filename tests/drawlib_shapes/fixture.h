// Common fixture of the shape tests: a guarded canvas and a reference image of the
// same size, both starting at 0.
#pragma once

#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "canvas.h"
#include "reference.h"
#include "shapes/shapes.h"

namespace kdx::lib::shapes::test {

using Pixel = std::pair<int, int>;
using PixelSet = std::set<Pixel>;

class ShapeTest : public ::testing::Test {
  protected:
    static constexpr int kWidth = 64;
    static constexpr int kHeight = 48;
    static constexpr uint8_t kFg = 0x01;  // low bytes of the canvas colours
    static constexpr uint8_t kBg = 0x02;

    Canvas canvas{kWidth, kHeight};
    Image image{kWidth, kHeight};
    RasterView& v = canvas.view;

    void SetClip(int xmin, int ymin, int xmax, int ymax) { v.clip = Rect{xmin, ymin, xmax, ymax}; }

    // The canvas equals the reference image and nothing was written outside it.
    void ExpectMatchesReference() {
        EXPECT_TRUE(canvas.GuardsIntact());
        EXPECT_EQ(canvas.Pixels(), image.pixels);
    }

    PixelSet PixelsOf(uint8_t value) const {
        PixelSet out;
        for (int y = 0; y < canvas.Height(); ++y) {
            for (int x = 0; x < canvas.Width(); ++x) {
                if (canvas.Get(x, y) == value) {
                    out.insert({x, y});
                }
            }
        }
        return out;
    }
    PixelSet SetPixels() const {
        PixelSet out;
        for (int y = 0; y < canvas.Height(); ++y) {
            for (int x = 0; x < canvas.Width(); ++x) {
                if (canvas.Get(x, y) != 0) {
                    out.insert({x, y});
                }
            }
        }
        return out;
    }
    void SetPattern(const std::vector<uint8_t>& bits) {
        std::vector<uint8_t> all(kPatternBytes, 0);
        std::copy(bits.begin(), bits.end(), all.begin());
        UnpackPattern(all.data(), canvas.pattern);
    }
    void SolidPattern() {
        for (int16_t& cell : canvas.pattern) {
            cell = 1;
        }
    }
};

}  // namespace kdx::lib::shapes::test
