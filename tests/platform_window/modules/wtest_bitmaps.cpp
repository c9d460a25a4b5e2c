// A module carrying bitmap resources for the LoadBitmapA tests:
//   102  4 x 3, 8 bits, bottom-up, three colours (red, green, blue)
//   103  2 x 2, 24 bits, top-down
//   104  a header promising more rows than the resource holds
//   105  10 x 2, 1 bit (black and white)
#include <array>
#include <cstdint>

#include "kdx/win32.h"

namespace {

template <size_t N>
constexpr void Put(std::array<uint8_t, N>& a, size_t at, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        a[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
    }
}

template <size_t N>
constexpr void Header(std::array<uint8_t, N>& a, int32_t width, int32_t height, int bits,
                      uint32_t colours) {
    Put(a, 0, 40, 4);
    Put(a, 4, static_cast<uint32_t>(width), 4);
    Put(a, 8, static_cast<uint32_t>(height), 4);
    Put(a, 12, 1, 2);
    Put(a, 14, static_cast<uint32_t>(bits), 2);
    Put(a, 32, colours, 4);
}

constexpr std::array<uint8_t, 40 + 12 + 12> MakeEightBit() {
    std::array<uint8_t, 40 + 12 + 12> a{};
    Header(a, 4, 3, 8, 3);
    const uint8_t table[12] = {0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0};  // blue, green, red, 0
    for (size_t i = 0; i < 12; ++i) {
        a[40 + i] = table[i];
    }
    // Bottom row first: the picture's rows from the top are 2 0 1 5 / 1 1 1 1 / 0 1 2 0.
    const uint8_t rows[12] = {0, 1, 2, 0, 1, 1, 1, 1, 2, 0, 1, 5};
    for (size_t i = 0; i < 12; ++i) {
        a[52 + i] = rows[i];
    }
    return a;
}

constexpr std::array<uint8_t, 40 + 16> MakeTrueColour() {
    std::array<uint8_t, 40 + 16> a{};
    Header(a, 2, -2, 24, 0);
    const uint8_t rows[16] = {30, 20, 10, 60, 50, 40, 0, 0, 90, 80, 70, 120, 110, 100, 0, 0};
    for (size_t i = 0; i < 16; ++i) {
        a[40 + i] = rows[i];
    }
    return a;
}

constexpr std::array<uint8_t, 40 + 1024 + 10> MakeTruncated() {
    std::array<uint8_t, 40 + 1024 + 10> a{};
    Header(a, 100, 100, 8, 0);
    return a;
}

constexpr std::array<uint8_t, 40 + 8 + 8> MakeMonochrome() {
    std::array<uint8_t, 40 + 8 + 8> a{};
    Header(a, 10, 2, 1, 2);
    Put(a, 44, 0xFFFFFF, 4);  // entry 1 white
    // Bottom row 1010101010, top row 1100000011 (rows padded to 4 bytes).
    Put(a, 48, 0xAA, 1);
    Put(a, 49, 0x80, 1);
    Put(a, 52, 0xC0, 1);
    Put(a, 53, 0xC0, 1);
    return a;
}

constexpr auto kEightBit = MakeEightBit();
constexpr auto kTrueColour = MakeTrueColour();
constexpr auto kTruncated = MakeTruncated();
constexpr auto kMonochrome = MakeMonochrome();

win32::BOOL ModuleEntry(win32::HINSTANCE, win32::DWORD, void*) {
    return win32::TRUE;
}

const bool kRegistered = [] {
    win32::RegisterModuleEntry(&ModuleEntry);
    win32::RegisterModuleResource(win32::RT_BITMAP, 102, kEightBit.data(), kEightBit.size());
    win32::RegisterModuleResource(win32::RT_BITMAP, 103, kTrueColour.data(), kTrueColour.size());
    win32::RegisterModuleResource(win32::RT_BITMAP, 104, kTruncated.data(), kTruncated.size());
    win32::RegisterModuleResource(win32::RT_BITMAP, 105, kMonochrome.data(), kMonochrome.size());
    return true;
}();

}  // namespace
