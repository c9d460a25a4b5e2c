#include "logo.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace kdx::server {
namespace {

// The picture: a diamond emblem and the word "kdx" on a dark blue ground, an
// 8-bit device-independent bitmap made when the module loads.
constexpr int kLogoWidth = 128;  // a multiple of 4: rows need no padding
constexpr int kLogoHeight = 48;
constexpr int kColourCount = 256;

enum LogoColour : uint8_t { kGround = 0, kLetter = 1, kEmblem = 2, kAccent = 3 };
constexpr std::array<win32::RGBQUAD, 4> kLogoColours = {{
    {0x50, 0x20, 0x10, 0},  // ground: dark blue (blue, green, red)
    {0xFF, 0xFF, 0xFF, 0},  // letters: white
    {0x20, 0x90, 0xF0, 0},  // emblem: orange
    {0xE0, 0xA0, 0x60, 0},  // accent: light blue
}};

constexpr int kGlyphScale = 4;
constexpr int kGlyphGap = 4;
constexpr int kWordLeft = 52;
constexpr int kWordTop = 8;

constexpr int kEmblemCentre = 24;
constexpr int kRingInner = 14;
constexpr int kRingOuter = 18;
constexpr int kCoreRadius = 6;

// Pixels of the picture, rows top down.
using Picture = std::array<std::array<uint8_t, kLogoWidth>, kLogoHeight>;

void DrawEmblem(Picture& picture) {
    for (int y = 0; y < kLogoHeight; ++y) {
        for (int x = 0; x < kLogoWidth / 2; ++x) {
            const int distance = std::abs(x - kEmblemCentre) + std::abs(y - kEmblemCentre);
            if (distance >= kRingInner && distance < kRingOuter) {
                picture[y][x] = kEmblem;
            } else if (distance <= kCoreRadius) {
                picture[y][x] = kAccent;
            }
        }
    }
}

void DrawGlyph(Picture& picture, const WordmarkGlyph& glyph, int left) {
    for (int row = 0; row < kGlyphHeight * kGlyphScale; ++row) {
        const uint8_t bits = glyph[row / kGlyphScale];
        for (int column = 0; column < kGlyphWidth * kGlyphScale; ++column) {
            if ((bits >> (kGlyphWidth - 1 - column / kGlyphScale)) & 1) {
                picture[kWordTop + row][left + column] = kLetter;
            }
        }
    }
}

void DrawWordmark(Picture& picture) {
    int left = kWordLeft;
    for (const auto& glyph : kWordmark) {
        DrawGlyph(picture, glyph, left);
        left += kGlyphWidth * kGlyphScale + kGlyphGap;
    }
    // An underline in the emblem's colour below the word.
    const int underline = kWordTop + kGlyphHeight * kGlyphScale + 4;
    for (int x = kWordLeft; x < left - kGlyphGap; ++x) {
        picture[underline][x] = kEmblem;
        picture[underline + 1][x] = kEmblem;
    }
}

// Header, 256-entry colour table, rows bottom up, as a .bmp file holds them
// after its file header.
std::vector<uint8_t> LogoBitmap() {
    Picture picture{};
    DrawEmblem(picture);
    DrawWordmark(picture);

    win32::BITMAPINFOHEADER header{};
    header.biSize = sizeof(header);
    header.biWidth = kLogoWidth;
    header.biHeight = kLogoHeight;
    header.biPlanes = 1;
    header.biBitCount = 8;
    header.biCompression = win32::BI_RGB;
    header.biSizeImage = kLogoWidth * kLogoHeight;

    std::array<win32::RGBQUAD, kColourCount> colours{};
    std::copy(kLogoColours.begin(), kLogoColours.end(), colours.begin());

    std::vector<uint8_t> bytes(sizeof(header) + sizeof(colours) + header.biSizeImage);
    uint8_t* out = bytes.data();
    std::memcpy(out, &header, sizeof(header));
    out += sizeof(header);
    std::memcpy(out, colours.data(), sizeof(colours));
    out += sizeof(colours);
    for (int row = kLogoHeight - 1; row >= 0; --row) {
        std::memcpy(out, picture[row].data(), kLogoWidth);
        out += kLogoWidth;
    }
    return bytes;
}

void RegisterLogo() {
    const std::vector<uint8_t> bitmap = LogoBitmap();
    win32::RegisterModuleResource(win32::RT_BITMAP, kLogoResource, bitmap.data(), bitmap.size());
}

const bool kLogoRegistered = (RegisterLogo(), true);

}  // namespace

void ShowLogo(const ServerInstance& instance) {
    const win32::HBITMAP logo =
        win32::LoadBitmapA(Server().module, win32::MAKEINTRESOURCEA(kLogoResource));
    if (logo == 0) {
        return;
    }
    const win32::HDC windowDC = win32::GetDC(instance.window);
    const win32::HDC memoryDC = windowDC != 0 ? win32::CreateCompatibleDC(windowDC) : 0;
    if (memoryDC != 0) {
        const win32::HGDIOBJ previous = win32::SelectObject(memoryDC, logo);
        win32::BITMAP size{};
        win32::GetObjectA(logo, sizeof(size), &size);
        win32::RECT client{};
        win32::GetClientRect(instance.window, &client);
        // Divisions round toward zero, so a logo wider than the window starts
        // left of it by half the difference.
        const int x = (client.right - size.bmWidth) / 2;
        const int y = (client.bottom - size.bmHeight) / 2;
        win32::BitBlt(windowDC, x, y, size.bmWidth, size.bmHeight, memoryDC, 0, 0, win32::SRCCOPY);
        win32::SelectObject(memoryDC, previous);
    }
    win32::DeleteObject(logo);
    if (memoryDC != 0) {
        win32::DeleteDC(memoryDC);
    }
    if (windowDC != 0) {
        win32::ReleaseDC(instance.window, windowDC);
    }
}

}  // namespace kdx::server
