// Bitmaps and BitBlt: cursor masks, monochrome expansion, copies, clipping.
#include <cstdlib>
#include <cstring>
#include <string>

#include "window_fixture.h"

namespace kdx::test {
namespace {

constexpr int kCellWidth = 22;
constexpr int kCellHeight = 40;
constexpr int kMaskRowBytes = 4;  // 22 bits padded to 16-bit words

// An arrow: outline (AND 0, XOR 0) around an interior (AND 0, XOR 1); the rest
// of the cell is transparent (AND 1, XOR 0). A diagonal of (AND 1, XOR 1)
// pixels inverts what is under it.
enum class Cell { kTransparent, kOutline, kInterior, kInvert };

// The arrow fills rows 0 to 29, with its right edge at y / 2 + 1. In row 10 that edge is 6, so x 0
// and 6 are outline, 1 to 5 interior and the rest transparent. Row 29 is outline from 0 to 15. The
// inverting diagonal runs from (0, 30) to (9, 39).
Cell ArrowCell(int x, int y) {
    if (y >= 30) {
        return x == y - 30 ? Cell::kInvert : Cell::kTransparent;
    }
    if (x > y / 2 + 1) {
        return Cell::kTransparent;
    }
    if (x == 0 || x == y / 2 + 1 || y == 29) {
        return Cell::kOutline;
    }
    return Cell::kInterior;
}

// Turns the cell into one of the two masks, following the AND and XOR pairs given at the enum. An
// inverting pixel is set in both masks, an outline pixel in neither.
std::vector<uint8_t> MaskBits(bool andMask) {
    std::vector<uint8_t> bits(kMaskRowBytes * kCellHeight, 0);
    for (int y = 0; y < kCellHeight; ++y) {
        for (int x = 0; x < kCellWidth; ++x) {
            const Cell c = ArrowCell(x, y);
            const bool set = andMask ? (c == Cell::kTransparent || c == Cell::kInvert)
                                     : (c == Cell::kInterior || c == Cell::kInvert);
            if (set) {
                // The leftmost pixel is the highest bit of its byte: x = 10 sets 0x20 in the row's
                // second byte.
                bits[static_cast<size_t>(y) * kMaskRowBytes + x / 8] |=
                    static_cast<uint8_t>(0x80 >> (x % 8));
            }
        }
    }
    return bits;
}

// Paints a window with a pattern that shows where a pixel came from. The window has its own DC, so
// colours set through dc_ stay in force during a test.
class BlitTest : public DepthTest {
  protected:
    static constexpr int kSize = 64;
    void SetUp() override {
        DepthTest::SetUp();
        window_ = MakeWindow(kSize, kSize, CS_OWNDC);
        dc_ = GetDC(window_);
        const COLORREF colours[] = {RGB(0, 0, 128), RGB(128, 128, 0), RGB(192, 192, 192),
                                    RGB(0, 255, 0), RGB(255, 255, 255)};
        for (int y = 0; y < kSize; ++y) {
            for (int x = 0; x < kSize; ++x) {
                // Neighbours across and down always differ, and a shift changes the colour unless
                // dx + 2 * dy is a multiple of 5. The (3, 2) shift of the overlap test gives 7, so
                // a misplaced copy shows.
                SetPixel(dc_, x, y, colours[(x + 2 * y) % 5]);
            }
        }
    }
    uint16_t window_ = 0;
    HDC dc_ = 0;
};

// Draws a cursor in two steps. The AND mask first blackens the shape and keeps the surroundings,
// then the XOR mask puts the colour into the black interior. The order matters, because the AND
// step would wipe out a colour that was already there.
TEST_P(BlitTest, CursorMasksPaintTheShapeOnly) {
    const auto andBits = MaskBits(true);
    const auto xorBits = MaskBits(false);
    const HBITMAP andMask = CreateBitmap(kCellWidth, kCellHeight, 1, 1, andBits.data());
    const HBITMAP xorMask = CreateBitmap(kCellWidth, kCellHeight, 1, 1, xorBits.data());
    ASSERT_NE(andMask, 0u);
    ASSERT_NE(xorMask, 0u);
    // A colour the screen can really show, so that the interior can be compared exactly at low
    // depths too.
    const COLORREF colour = GetNearestColor(dc_, RGB(255, 0, 0));
    const HDC mem = CreateCompatibleDC(dc_);
    SetMapMode(mem, GetMapMode(dc_));
    const HGDIOBJ original = SelectObject(mem, andMask);
    const auto before = Read(window_);
    const int x0 = 30, y0 = 20;  // the cell reaches past the bottom edge
    // A clear mask bit becomes the text colour and a set bit the background colour. Black and
    // white therefore make SRCAND clear the pixel or leave it as it is.
    SetTextColor(dc_, RGB(0, 0, 0));
    SetBkColor(dc_, RGB(255, 255, 255));
    ASSERT_TRUE(BitBlt(dc_, x0, y0, kCellWidth, kCellHeight, mem, 0, 0, SRCAND));
    SelectObject(mem, xorMask);
    // Set bits now carry the cursor colour. Clear bits still give the black text colour, and
    // exclusive-or with black changes nothing.
    SetBkColor(dc_, colour);
    ASSERT_TRUE(BitBlt(dc_, x0, y0, kCellWidth, kCellHeight, mem, 0, 0, SRCINVERT));
    // Both masks must be out of the DC before they are deleted; the AND mask left it when the XOR
    // mask was selected.
    SelectObject(mem, original);
    DeleteDC(mem);

    auto expected = before;
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            const int cx = x - x0, cy = y - y0;
            if (cx < 0 || cy < 0 || cx >= kCellWidth || cy >= kCellHeight) {
                continue;
            }
            uint32_t& px = expected[static_cast<size_t>(y) * kSize + x];
            switch (ArrowCell(cx, cy)) {
                case Cell::kTransparent:
                    break;
                case Cell::kOutline:
                    px = 0;
                    break;
                case Cell::kInterior:
                    // The AND step left 0 here, and 0 exclusive-or the colour is the colour
                    // itself.
                    px = HostRgb(colour);
                    break;
                case Cell::kInvert:
                    // The screen's value exclusive-or the colour's: checked by reading back below.
                    px = 0xFFFFFFFF;
                    break;
            }
        }
    }
    const auto after = Read(window_);
    for (size_t i = 0; i < after.size(); ++i) {
        // 0xFFFFFFFF marks the inverted pixels. It cannot be mistaken for white, which reads back
        // as 0xFFFFFF. For these pixels the test asks only that the value changed.
        if (expected[i] != 0xFFFFFFFF) {
            ASSERT_EQ(after[i], expected[i]) << "pixel " << i % kSize << "," << i / kSize;
        } else {
            EXPECT_NE(after[i], before[i]) << "inverted pixel " << i % kSize << "," << i / kSize;
        }
    }
    DeleteObject(andMask);
    DeleteObject(xorMask);
}

// Takes a 20 x 10 block from (5, 7) to the bitmap and on to (40, 50). The whole window is
// compared, so a stray write outside the target block fails as well.
TEST_P(BlitTest, CopiesThroughAMemoryBitmapRoundTrip) {
    const HDC mem = CreateCompatibleDC(dc_);
    const HBITMAP bitmap = CreateCompatibleBitmap(dc_, 20, 10);
    ASSERT_NE(bitmap, 0u);
    const HGDIOBJ original = SelectObject(mem, bitmap);
    const auto before = Read(window_);
    ASSERT_TRUE(BitBlt(mem, 0, 0, 20, 10, dc_, 5, 7, SRCCOPY));
    ASSERT_TRUE(BitBlt(dc_, 40, 50, 20, 10, mem, 0, 0, SRCCOPY));
    auto expected = before;
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 20; ++x) {
            expected[static_cast<size_t>(50 + y) * kSize + 40 + x] =
                before[static_cast<size_t>(7 + y) * kSize + 5 + x];
        }
    }
    EXPECT_EQ(Read(window_), expected);
    // The bitmap is taken out of the DC first, since a selected bitmap cannot be deleted.
    SelectObject(mem, original);
    DeleteObject(bitmap);
    DeleteDC(mem);
}

// The target lies down and to the right of its source, so a plain copy from the top left would
// read pixels it had already overwritten. Pixel (6, 4) must get the old value of (3, 2), not the
// one just copied there. The expected picture is therefore built from the earlier snapshot.
TEST_P(BlitTest, OverlappingCopyWithinOneWindow) {
    const auto before = Read(window_);
    ASSERT_TRUE(BitBlt(dc_, 3, 2, 30, 30, dc_, 0, 0, SRCCOPY));
    auto expected = before;
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 30; ++x) {
            expected[static_cast<size_t>(2 + y) * kSize + 3 + x] =
                before[static_cast<size_t>(y) * kSize + x];
        }
    }
    EXPECT_EQ(Read(window_), expected);
}

// A pixel is copied only if both its source and its target exist; a target without a source keeps
// its old value. A blit that is cut down still succeeds.
TEST_P(BlitTest, BlitsAreClippedToBothSides) {
    const HDC other = GetDC(MakeWindow(16, 16));
    const auto before = Read(window_);
    // Source reaches outside its 16 x 16 window; destination outside this one.
    ASSERT_TRUE(BitBlt(dc_, 56, -4, 20, 20, other, -4, 0, SRCCOPY));
    auto expected = before;
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 20; ++x) {
            const int dx = 56 + x, dy = -4 + y, sx = -4 + x, sy = y;
            // Of the 20 x 20 block, x 4 to 7 and y 4 to 15 survive. They land on columns 60 to 63
            // and rows 0 to 11.
            if (dx < kSize && dy >= 0 && sx >= 0 && sx < 16 && sy < 16) {
                expected[static_cast<size_t>(dy) * kSize + dx] = 0;  // the new window is black
            }
        }
    }
    EXPECT_EQ(Read(window_), expected);
    // A target wholly outside the window is a success that draws nothing.
    EXPECT_TRUE(BitBlt(dc_, 100, 100, 5, 5, other, 0, 0, SRCCOPY));
    EXPECT_EQ(Read(window_), expected);
}

// When a one-bit source goes to a colour target, set bits take the target DC's background colour
// and clear bits its text colour. Blue and yellow are used, so that swapped colours or a fixed
// black and white would fail.
TEST_P(BlitTest, MonochromeExpandsThroughTextAndBackgroundColours) {
    // The second byte of each row is padding to 16 bits; only the top four bits of the first byte
    // are pixels.
    const uint8_t bits[2 * 2] = {0xA0, 0x00, 0x40, 0x00};  // row 0: 1 0 1 0, row 1: 0 1 0 0
    const HBITMAP mono = CreateBitmap(4, 2, 1, 1, bits);
    const HDC mem = CreateCompatibleDC(dc_);
    const HGDIOBJ original = SelectObject(mem, mono);
    const COLORREF text = GetNearestColor(dc_, RGB(0, 0, 255));
    const COLORREF back = GetNearestColor(dc_, RGB(255, 255, 0));
    SetTextColor(dc_, text);
    SetBkColor(dc_, back);
    ASSERT_TRUE(BitBlt(dc_, 0, 0, 4, 2, mem, 0, 0, SRCCOPY));
    const auto px = Read(window_);
    const uint32_t t = HostRgb(text), b = HostRgb(back);
    EXPECT_EQ((std::vector<uint32_t>{px[0], px[1], px[2], px[3]}),
              (std::vector<uint32_t>{b, t, b, t}));
    EXPECT_EQ((std::vector<uint32_t>{px[kSize], px[kSize + 1], px[kSize + 2], px[kSize + 3]}),
              (std::vector<uint32_t>{t, b, t, t}));
    SelectObject(mem, original);
    DeleteObject(mono);
    DeleteDC(mem);
}

// The reverse direction: a source pixel equal to the source DC's background colour becomes a set
// bit, which reads back as white, and others become clear. Green is neither white nor black, so
// its black result shows that the match must be exact and does not go by brightness.
TEST_P(BlitTest, ColourToMonochromeMarksTheBackgroundColour) {
    // Created without initial bits; the blit below writes all four pixels before they are read.
    const HBITMAP mono = CreateBitmap(4, 1, 1, 1, nullptr);
    const HDC mem = CreateCompatibleDC(dc_);
    const HGDIOBJ original = SelectObject(mem, mono);
    SetPixel(dc_, 0, 0, RGB(255, 255, 255));
    SetPixel(dc_, 1, 0, RGB(0, 0, 0));
    SetPixel(dc_, 2, 0, RGB(255, 255, 255));
    SetPixel(dc_, 3, 0, RGB(0, 255, 0));
    SetBkColor(dc_, RGB(255, 255, 255));
    ASSERT_TRUE(BitBlt(mem, 0, 0, 4, 1, dc_, 0, 0, SRCCOPY));
    for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(GetPixel(mem, x, 0), x % 2 == 0 ? RGB(255, 255, 255) : RGB(0, 0, 0)) << x;
    }
    SelectObject(mem, original);
    DeleteObject(mono);
    DeleteDC(mem);
}

// These raster operations use no source, so a source handle of 0 is accepted. Inverting the target
// twice must bring back the exact picture.
TEST_P(BlitTest, FillsWithoutSource) {
    ASSERT_TRUE(BitBlt(dc_, 0, 0, 2, 1, 0, 0, 0, BLACKNESS));
    ASSERT_TRUE(BitBlt(dc_, 2, 0, 2, 1, 0, 0, 0, WHITENESS));
    const auto px = Read(window_);
    EXPECT_EQ(px[0], 0u);
    EXPECT_EQ(px[1], 0u);
    EXPECT_EQ(px[2], 0xFFFFFFu);
    EXPECT_EQ(px[3], 0xFFFFFFu);
    const auto before = Read(window_);
    ASSERT_TRUE(BitBlt(dc_, 10, 10, 5, 5, 0, 0, 0, DSTINVERT));
    ASSERT_TRUE(BitBlt(dc_, 10, 10, 5, 5, 0, 0, 0, DSTINVERT));
    EXPECT_EQ(Read(window_), before);
}

// Failing calls cover an unsupported raster operation, an unknown handle on either side and a
// negative width. A width of zero differs from these: it succeeds and draws nothing. One
// comparison at the end shows that none of the calls touched the window.
TEST_P(BlitTest, RefusedRequests) {
    const HDC mem = CreateCompatibleDC(dc_);
    const auto before = Read(window_);
    EXPECT_FALSE(BitBlt(dc_, 0, 0, 4, 4, mem, 0, 0, 0x00330008));  // NOTSRCCOPY
    EXPECT_FALSE(BitBlt(dc_, 0, 0, 4, 4, 0x7777, 0, 0, SRCCOPY));
    EXPECT_FALSE(BitBlt(0x7777, 0, 0, 4, 4, mem, 0, 0, SRCCOPY));
    EXPECT_FALSE(BitBlt(dc_, 0, 0, -4, 4, mem, 0, 0, SRCCOPY));
    EXPECT_TRUE(BitBlt(dc_, 0, 0, 0, 4, mem, 0, 0, SRCCOPY));
    EXPECT_EQ(Read(window_), before);
    DeleteDC(mem);
}

INSTANTIATE_TEST_SUITE_P(Depths, BlitTest, ::testing::Values(8, 16, 24, 32));

class BitmapTest : public WindowTest {
  protected:
    void SetUp() override { UseScreen(320, 240, 32); }
};

// Refuses two planes, a colour depth other than the screen's 32, a negative width and an excessive
// one. A size of zero is no error but gives a bitmap one pixel wide.
TEST_F(BitmapTest, CreateBitmapChecksItsArguments) {
    EXPECT_EQ(CreateBitmap(4, 4, 2, 1, nullptr), 0u);
    EXPECT_EQ(CreateBitmap(4, 4, 1, 8, nullptr), 0u) << "not the screen's depth";
    EXPECT_EQ(CreateBitmap(-1, 4, 1, 1, nullptr), 0u);
    EXPECT_EQ(CreateBitmap(100000, 4, 1, 1, nullptr), 0u);
    const HBITMAP empty = CreateBitmap(0, 0, 1, 1, nullptr);
    BITMAP bm{};
    ASSERT_EQ(GetObjectA(empty, sizeof(bm), &bm), static_cast<int>(sizeof(bm)));
    EXPECT_EQ(bm.bmWidth, 1);
}

// Source pixels are 0x00RRGGBB, while a COLORREF keeps red in the low byte, so 0x445566 must read
// back as RGB(0x44, 0x55, 0x66). The pixel at (2, 1) also checks the step from one row to the
// next.
TEST_F(BitmapTest, ColourBitmapTakesRowsPaddedTo16Bits) {
    // 3 pixels of 32 bits: 12 bytes a row, already a multiple of 2.
    const uint32_t rows[2][3] = {{0x112233, 0x445566, 0x778899}, {0xAABBCC, 0xDDEEFF, 0x000001}};
    const HBITMAP bitmap = CreateBitmap(3, 2, 1, 32, rows);
    const HDC mem = CreateCompatibleDC(0);
    const HGDIOBJ original = SelectObject(mem, bitmap);
    EXPECT_EQ(GetPixel(mem, 1, 0), RGB(0x44, 0x55, 0x66));
    EXPECT_EQ(GetPixel(mem, 2, 1), RGB(0x00, 0x00, 0x01));
    SelectObject(mem, original);
    DeleteDC(mem);
    DeleteObject(bitmap);
}

// Loads bitmaps from a test module at the screen depth given by the parameter. The screen is set
// up first, because loaded bitmaps take its depth.
class LoadBitmapTest : public WindowTest, public ::testing::WithParamInterface<int> {
  protected:
    void SetUp() override {
        const char* dir = std::getenv("KDX_TEST_MODULE_DIR");
        if (dir == nullptr) {
            GTEST_SKIP() << "KDX_TEST_MODULE_DIR is not set";
        }
        UseScreen(320, 240, GetParam());
        module_ = LoadLibraryA((std::string(dir) + "/wtest_bitmaps.dll").c_str());
        ASSERT_NE(module_, nullptr);
        mem_ = CreateCompatibleDC(0);
    }
    void TearDown() override {
        // googletest calls TearDown even when SetUp skipped or failed, so the DC and the module
        // may never have been obtained.
        if (mem_ != 0) {
            DeleteDC(mem_);
        }
        if (module_ != nullptr) {
            FreeLibrary(module_);
        }
        WindowTest::TearDown();
    }
    // The bitmap's pixels as the screen shows them, rows top down.
    std::vector<COLORREF> Pixels(HBITMAP bitmap) {
        BITMAP bm{};
        // EXPECT is used because ASSERT cannot return from a function with a result. If the call
        // fails, the zeroed record gives no rows and an empty list.
        EXPECT_EQ(GetObjectA(bitmap, sizeof(bm), &bm), static_cast<int>(sizeof(bm)));
        EXPECT_EQ(bm.bmBitsPixel, GetParam());
        const HGDIOBJ original = SelectObject(mem_, bitmap);
        std::vector<COLORREF> px;
        for (int y = 0; y < bm.bmHeight; ++y) {
            for (int x = 0; x < bm.bmWidth; ++x) {
                px.push_back(GetPixel(mem_, x, y));
            }
        }
        // Puts the old bitmap back, so that the caller can delete this one.
        SelectObject(mem_, original);
        return px;
    }
    HMODULE module_ = nullptr;
    HDC mem_ = 0;
};

// Pure colours and black are expected to come through unchanged at both 8 and 32 bits.
TEST_P(LoadBitmapTest, EightBitResourceBecomesAScreenBitmap) {
    const HBITMAP bitmap = LoadBitmapA(module_, MAKEINTRESOURCEA(102));
    ASSERT_NE(bitmap, 0u);
    const COLORREF r = RGB(255, 0, 0), g = RGB(0, 255, 0), b = RGB(0, 0, 255), k = RGB(0, 0, 0);
    EXPECT_EQ(Pixels(bitmap), (std::vector<COLORREF>{b, r, g, k, g, g, g, g, r, g, b, r}));
    DeleteObject(bitmap);
}

TEST_P(LoadBitmapTest, TrueColourAndMonochromeResources) {
    const HBITMAP colour = LoadBitmapA(module_, MAKEINTRESOURCEA(103));
    ASSERT_NE(colour, 0u);
    const auto px = Pixels(colour);
    ASSERT_EQ(px.size(), 4u);
    // Exact values are compared at 32 bits only; an 8-bit screen may have to replace these colours
    // with palette entries. There the number of pixels is still checked.
    if (GetParam() == 32) {
        EXPECT_EQ(px, (std::vector<COLORREF>{RGB(10, 20, 30), RGB(40, 50, 60), RGB(70, 80, 90),
                                             RGB(100, 110, 120)}));
    }
    DeleteObject(colour);
    // The monochrome resource also becomes a bitmap of the screen's depth, which Pixels checks,
    // and not a one-bit one.
    const HBITMAP mono = LoadBitmapA(module_, MAKEINTRESOURCEA(105));
    ASSERT_NE(mono, 0u);
    const COLORREF w = RGB(255, 255, 255), k = RGB(0, 0, 0);
    EXPECT_EQ(Pixels(mono), (std::vector<COLORREF>{w, w, k, k, k, k, k, k, w, w,  //
                                                   w, k, w, k, w, k, w, k, w, k}));
    DeleteObject(mono);
}

// Besides the damaged resource, this covers an absent number, a lookup by text name and a null
// module. Each gives 0.
TEST_P(LoadBitmapTest, MissingOrBrokenResourcesGiveNoBitmap) {
    EXPECT_EQ(LoadBitmapA(module_, MAKEINTRESOURCEA(104)), 0u) << "rows past the resource";
    EXPECT_EQ(LoadBitmapA(module_, MAKEINTRESOURCEA(999)), 0u);
    EXPECT_EQ(LoadBitmapA(module_, "NAMED"), 0u);
    EXPECT_EQ(LoadBitmapA(nullptr, MAKEINTRESOURCEA(102)), 0u);
}

INSTANTIATE_TEST_SUITE_P(Depths, LoadBitmapTest, ::testing::Values(8, 32));

}  // namespace
}  // namespace kdx::test
