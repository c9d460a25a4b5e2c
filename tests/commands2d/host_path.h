// A host for the tests of the 2-D commands and the cursors: a real window, the
// adapter loaded with its thunk layer and server over the real drawing
// library and hardware output, and a palette of sixteen known colours. The
// server can also be driven directly with hand-made records on a second
// instance, for the codes the adapter never sends.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "kdx/command_stream.h"
#include "kdx/host.h"
#include "kdx/hw.h"
#include "kdx/tavow2w.h"
#include "kdx/zt_serv.h"

namespace kdx::test {

constexpr int kClientWidth = 160;
constexpr int kClientHeight = 120;
// The frame buffer reaches the client area's right and bottom edges inclusive.
constexpr int kFrameWidth = kClientWidth + 1;
constexpr int kFrameHeight = kClientHeight + 1;
constexpr int kPaletteSize = 16;

// 0xRRGGBB of the test palette: black, then fifteen colours far apart.
inline uint32_t PaletteRgb(int index) {
    static constexpr std::array<uint32_t, kPaletteSize> kColours = {
        0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x00FFFF, 0xFF00FF,
        0x804000, 0x408000, 0x004080, 0x800040, 0x408080, 0x808040, 0xC0C0C0, 0x202020,
    };
    return kColours[static_cast<size_t>(index) % kPaletteSize];
}

// A picture of 0xRRGGBB pixels, rows top down.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> rgb;
    uint32_t At(int x, int y) const { return rgb[static_cast<size_t>(y * width + x)]; }
    bool operator==(const Picture&) const = default;
};

// Empty when the pictures agree, else the number of differing pixels and the
// first of them.
std::string Mismatch(const Picture& a, const Picture& b);

// The frame-buffer row of a host y.
constexpr int Row(int hostY) {
    return kFrameHeight - hostY;
}

class HostPath : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    template <typename Fn>
    Fn Entry(const char* name) const {
        return reinterpret_cast<Fn>(kdx_host_get_proc(adapter_, name));
    }
    // Hands the buffered records over (a query the server answers does).
    void Flush();
    Picture Window() const;
    // The 8-bit frame buffer value at (x, row).
    uint8_t Frame(int x, int row) const;
    // The frame buffer as colours, cut to the window's size.
    Picture FrameAsPicture() const;

    uint16_t window_ = 0;
    void* adapter_ = nullptr;
    void* hw_ = nullptr;
    std::array<uint8_t, 16> gdiInfo_{};
};

// Records built by hand, dispatched straight to the server on an instance of
// its own over a second window.
class Records {
  public:
    size_t Add(int16_t code, int16_t length) {
        const size_t at = bytes_.size();
        bytes_.resize(at + static_cast<size_t>(length));
        stream::WriteHeader(bytes_.data() + at, code, length);
        ++count_;
        return at;
    }
    void Word(size_t record, size_t offset, int32_t value) {
        stream::WriteI16(bytes_.data() + record, offset, static_cast<int16_t>(value));
    }
    void Dword(size_t record, size_t offset, uint32_t value) {
        stream::WriteU32(bytes_.data() + record, offset, value);
    }
    int16_t AnswerWord(size_t record, size_t offset) const {
        return stream::ReadI16(bytes_.data() + record, offset);
    }
    uint32_t AnswerDword(size_t record, size_t offset) const {
        return stream::ReadU32(bytes_.data() + record, offset);
    }
    uint8_t* At(size_t record) { return bytes_.data() + record; }
    uint8_t* Data() { return bytes_.data(); }
    int32_t Count() const { return count_; }

  private:
    std::vector<uint8_t> bytes_;
    int32_t count_ = 0;
};

class DirectServer : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    void Run(Records& records);
    // One record of `code` with 16-bit parameter words from the parameter offset on.
    void Send(int16_t code, int16_t length, std::initializer_list<int32_t> words);
    // Binds the instance, sets the test palette and ends the logo.
    void Bind();
    Picture Window() const;
    uint8_t Frame(int x, int row) const;

    uint16_t window_ = 0;
    void* server_ = nullptr;
    void* hw_ = nullptr;
    ServerToken token_ = kNoServerInstance;
    DispatchZentarEventProc dispatch_ = nullptr;
};

bool RealModulesBuilt();

}  // namespace kdx::test
