// StretchDIBits: orientation, clipping, refused requests, scan-line answers.
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "window_fixture.h"

namespace kdx::test {
namespace {

// An 8-bit DIB held as the bytes the call reads: header, 256 colours, rows.
struct Dib {
    int width;
    int height;  // rows; the header says negative for top-down
    bool topDown;
    std::vector<uint8_t> info;   // BITMAPINFOHEADER + colour table
    std::vector<uint8_t> bits;   // rows padded to 4 bytes
    std::vector<uint8_t> index;  // pixel index at (x, row from the top)

    int Stride() const { return (width + 3) / 4 * 4; }
    BITMAPINFO* Info() { return reinterpret_cast<BITMAPINFO*>(info.data()); }
    BITMAPINFOHEADER& Header() { return Info()->bmiHeader; }
    RGBQUAD Colour(int i) const {
        RGBQUAD q;
        std::memcpy(&q, info.data() + sizeof(BITMAPINFOHEADER) + 4 * i, 4);
        return q;
    }
};

RGBQUAD TableColour(int i) {
    return RGBQUAD{static_cast<BYTE>(i * 7), static_cast<BYTE>(255 - i), static_cast<BYTE>(i * 13),
                   0};
}

Dib MakeDib(int width, int height, bool topDown, uint32_t seed) {
    Dib d{width, height, topDown, {}, {}, {}};
    d.info.resize(sizeof(BITMAPINFOHEADER) + 256 * 4);
    BITMAPINFOHEADER h{};
    h.biSize = 40;
    h.biWidth = width;
    h.biHeight = topDown ? -height : height;
    h.biPlanes = 1;
    h.biBitCount = 8;
    h.biCompression = BI_RGB;
    std::memcpy(d.info.data(), &h, sizeof(h));
    for (int i = 0; i < 256; ++i) {
        const RGBQUAD q = TableColour(i);
        std::memcpy(d.info.data() + sizeof(h) + 4 * i, &q, 4);
    }
    std::mt19937 random(seed);
    d.index.resize(static_cast<size_t>(width) * height);
    for (auto& v : d.index) {
        v = static_cast<uint8_t>(random());
    }
    d.bits.assign(static_cast<size_t>(d.Stride()) * height, 0xEE);
    for (int top = 0; top < height; ++top) {
        const int memoryRow = topDown ? top : height - 1 - top;
        std::memcpy(d.bits.data() + static_cast<size_t>(memoryRow) * d.Stride(),
                    d.index.data() + static_cast<size_t>(top) * width, width);
    }
    return d;
}

// What the window should hold after the copy: the source rectangle counts rows
// from the bitmap's bottom; its top row lands on yDest.
std::vector<uint32_t> Expected(std::vector<uint32_t> window, int ww, int wh, const Dib& d,
                               int xDest, int yDest, int xSrc, int ySrc, int w, int h) {
    for (int k = 0; k < h; ++k) {
        const int fromBottom = ySrc + h - 1 - k;
        const int y = yDest + k;
        for (int i = 0; i < w; ++i) {
            const int x = xDest + i;
            const int sx = xSrc + i;
            if (x < 0 || y < 0 || x >= ww || y >= wh || sx < 0 || sx >= d.width || fromBottom < 0 ||
                fromBottom >= d.height) {
                continue;
            }
            const int top = d.height - 1 - fromBottom;
            const RGBQUAD q = d.Colour(d.index[static_cast<size_t>(top) * d.width + sx]);
            window[static_cast<size_t>(y) * ww + x] = HostRgb(q.rgbRed, q.rgbGreen, q.rgbBlue);
        }
    }
    return window;
}

class DibTest : public WindowTest {
  protected:
    void SetUp() override {
        UseScreen(640, 480, 32);
        window_ = MakeWindow(kWidth, kHeight);
        dc_ = GetDC(window_);
        Fill(dc_, kWidth, kHeight, RGB(1, 2, 3));
    }
    void TearDown() override {
        ReleaseDC(window_, dc_);
        WindowTest::TearDown();
    }
    static constexpr int kWidth = 40;
    static constexpr int kHeight = 30;
    uint16_t window_ = 0;
    HDC dc_ = 0;
};

TEST_F(DibTest, TopDownAndBottomUpGiveTheSamePicture) {
    for (const bool topDown : {false, true}) {
        Dib d = MakeDib(kWidth, kHeight, topDown, 7);
        EXPECT_EQ(StretchDIBits(dc_, 0, 0, kWidth, kHeight, 0, 0, kWidth, kHeight, d.bits.data(),
                                d.Info(), DIB_RGB_COLORS, SRCCOPY),
                  kHeight);
        const auto expected = Expected(std::vector<uint32_t>(kWidth * kHeight), kWidth, kHeight, d,
                                       0, 0, 0, 0, kWidth, kHeight);
        EXPECT_EQ(Read(window_), expected) << "top-down " << topDown;
    }
}

TEST_F(DibTest, SourceRowsCountFromTheBottomForBothOrientations) {
    // The rows (y0 .. y1) of a buffer are copied with ySrc = H - 1 - y1, as an
    // output surface flushes a rectangle of its top-down frame buffer.
    for (const bool topDown : {false, true}) {
        Dib d = MakeDib(kWidth, kHeight, topDown, 11);
        const auto before = Read(window_);
        const int x0 = 3, y0 = 4, x1 = 20, y1 = 9;
        const int w = x1 - x0 + 1, h = y1 - y0 + 1;
        EXPECT_EQ(StretchDIBits(dc_, x0, y0, w, h, x0, kHeight - 1 - y1, w, h, d.bits.data(),
                                d.Info(), DIB_RGB_COLORS, SRCCOPY),
                  h);
        auto expected = before;
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x) {
                const RGBQUAD q = d.Colour(d.index[static_cast<size_t>(y) * kWidth + x]);
                expected[static_cast<size_t>(y) * kWidth + x] =
                    HostRgb(q.rgbRed, q.rgbGreen, q.rgbBlue);
            }
        }
        EXPECT_EQ(Read(window_), expected) << "top-down " << topDown;
    }
}

struct ClipCase {
    int xDest, yDest, xSrc, ySrc, w, h;
    int lines;  // source rows inside the bitmap
};

TEST_F(DibTest, ClippedToWindowAndBitmap) {
    Dib d = MakeDib(24, 18, true, 3);
    const ClipCase cases[] = {
        {-5, -4, 0, 0, 24, 18, 18},    // destination left of and above the window
        {30, 25, 0, 0, 24, 18, 18},    // past the right and bottom edges
        {2, 3, -6, -5, 24, 18, 13},    // source starts left of and below the bitmap
        {2, 3, 10, 8, 24, 18, 10},     // source runs past the right and top edges
        {100, 100, 0, 0, 24, 18, 18},  // destination wholly outside
        {-100, 5, 0, 0, 24, 18, 18},   // destination wholly outside on the left
        {0, 0, 24, 0, 5, 5, 0},        // source wholly right of the bitmap
        {0, 0, 0, 18, 5, 5, 0},        // source wholly above it
    };
    for (const ClipCase& c : cases) {
        Fill(dc_, kWidth, kHeight, RGB(1, 2, 3));
        const auto before = Read(window_);
        EXPECT_EQ(StretchDIBits(dc_, c.xDest, c.yDest, c.w, c.h, c.xSrc, c.ySrc, c.w, c.h,
                                d.bits.data(), d.Info(), DIB_RGB_COLORS, SRCCOPY),
                  c.lines)
            << c.xDest << "," << c.yDest << " src " << c.xSrc << "," << c.ySrc;
        EXPECT_EQ(Read(window_),
                  Expected(before, kWidth, kHeight, d, c.xDest, c.yDest, c.xSrc, c.ySrc, c.w, c.h))
            << c.xDest << "," << c.yDest << " src " << c.xSrc << "," << c.ySrc;
    }
}

TEST_F(DibTest, RandomRectanglesMatchTheReference) {
    std::mt19937 random(1234);
    for (int round = 0; round < 200; ++round) {
        const bool topDown = (random() & 1) != 0;
        Dib d = MakeDib(1 + static_cast<int>(random() % 50), 1 + static_cast<int>(random() % 40),
                        topDown, static_cast<uint32_t>(round));
        const auto pick = [&](int lo, int hi) {
            return lo + static_cast<int>(random() % static_cast<uint32_t>(hi - lo + 1));
        };
        const int w = pick(1, 60), h = pick(1, 50);
        const int xDest = pick(-30, 50), yDest = pick(-30, 40);
        const int xSrc = pick(-20, 50), ySrc = pick(-20, 40);
        const auto before = Read(window_);
        StretchDIBits(dc_, xDest, yDest, w, h, xSrc, ySrc, w, h, d.bits.data(), d.Info(),
                      DIB_RGB_COLORS, SRCCOPY);
        ASSERT_EQ(Read(window_),
                  Expected(before, kWidth, kHeight, d, xDest, yDest, xSrc, ySrc, w, h))
            << "round " << round;
    }
}

TEST_F(DibTest, WindowOriginShiftsTheDestination) {
    Dib d = MakeDib(8, 8, false, 5);
    const HDC own = GetDC(window_);
    SetWindowOrgEx(own, 4, 2, nullptr);
    const auto before = Read(window_);
    StretchDIBits(own, 4, 2, 8, 8, 0, 0, 8, 8, d.bits.data(), d.Info(), DIB_RGB_COLORS, SRCCOPY);
    EXPECT_EQ(Read(window_), Expected(before, kWidth, kHeight, d, 0, 0, 0, 0, 8, 8));
    ReleaseDC(window_, own);
}

enum class Breakage {
    kBits24,
    kRle8,
    kJpeg,
    kPalColours,
    kSrcAnd,
    kScaled,
    kMirrored,
    kNullBits,
    kZeroWidth,
    kTooManyColours,
    kPlanes,
    kShortImageSize,
    kSmallHeader,
};

TEST_F(DibTest, RefusedRequestsWriteNothing) {
    const std::pair<Breakage, int> cases[] = {
        {Breakage::kBits24, 0},
        {Breakage::kRle8, 0},
        {Breakage::kJpeg, static_cast<int>(GDI_ERROR)},
        {Breakage::kPalColours, 0},
        {Breakage::kSrcAnd, 0},
        {Breakage::kScaled, 0},
        {Breakage::kMirrored, 0},
        {Breakage::kNullBits, 0},
        {Breakage::kZeroWidth, 0},
        {Breakage::kTooManyColours, 0},
        {Breakage::kPlanes, 0},
        {Breakage::kShortImageSize, 0},
        {Breakage::kSmallHeader, 0},
    };
    for (const auto& [breakage, result] : cases) {
        Dib d = MakeDib(10, 10, false, 1);
        UINT usage = DIB_RGB_COLORS;
        DWORD rop = SRCCOPY;
        int destWidth = 10, srcWidth = 10;
        const void* bits = d.bits.data();
        switch (breakage) {
            case Breakage::kBits24:
                d.Header().biBitCount = 24;
                break;
            case Breakage::kRle8:
                d.Header().biCompression = 1;
                break;
            case Breakage::kJpeg:
                d.Header().biCompression = BI_JPEG;
                break;
            case Breakage::kPalColours:
                usage = DIB_PAL_COLORS;
                break;
            case Breakage::kSrcAnd:
                rop = SRCAND;
                break;
            case Breakage::kScaled:
                destWidth = 20;
                break;
            case Breakage::kMirrored:
                destWidth = srcWidth = -10;
                break;
            case Breakage::kNullBits:
                bits = nullptr;
                break;
            case Breakage::kZeroWidth:
                d.Header().biWidth = 0;
                break;
            case Breakage::kTooManyColours:
                d.Header().biClrUsed = 257;
                break;
            case Breakage::kPlanes:
                d.Header().biPlanes = 2;
                break;
            case Breakage::kShortImageSize:
                d.Header().biSizeImage = 50;
                break;
            case Breakage::kSmallHeader:
                d.Header().biSize = 12;
                break;
        }
        const auto before = Read(window_);
        EXPECT_EQ(
            StretchDIBits(dc_, 0, 0, destWidth, 10, 0, 0, srcWidth, 10, bits, d.Info(), usage, rop),
            result)
            << static_cast<int>(breakage);
        EXPECT_EQ(Read(window_), before) << static_cast<int>(breakage);
    }
    EXPECT_EQ(StretchDIBits(0x7777, 0, 0, 1, 1, 0, 0, 1, 1, nullptr, nullptr, 0, SRCCOPY), 0);
}

TEST_F(DibTest, FewerColoursThanIndicesShowBlackBeyondTheTable) {
    Dib d = MakeDib(4, 1, true, 0);
    d.Header().biClrUsed = 2;
    const uint8_t row[4] = {0, 1, 2, 200};
    StretchDIBits(dc_, 0, 0, 4, 1, 0, 0, 4, 1, row, d.Info(), DIB_RGB_COLORS, SRCCOPY);
    const auto px = Read(window_);
    EXPECT_EQ(px[0],
              HostRgb(TableColour(0).rgbRed, TableColour(0).rgbGreen, TableColour(0).rgbBlue));
    EXPECT_EQ(px[1],
              HostRgb(TableColour(1).rgbRed, TableColour(1).rgbGreen, TableColour(1).rgbBlue));
    EXPECT_EQ(px[2], 0u);
    EXPECT_EQ(px[3], 0u);
}

class DibDepthTest : public DepthTest {};

TEST_P(DibDepthTest, ColoursLandAsTheScreenShowsThem) {
    const uint16_t w = MakeWindow(16, 16);
    const HDC dc = GetDC(w);
    Dib d = MakeDib(16, 16, true, 9);
    ASSERT_EQ(StretchDIBits(dc, 0, 0, 16, 16, 0, 0, 16, 16, d.bits.data(), d.Info(), DIB_RGB_COLORS,
                            SRCCOPY),
              16);
    const auto px = Read(w);
    for (int i = 0; i < 256; ++i) {
        const RGBQUAD q = d.Colour(d.index[static_cast<size_t>(i)]);
        // Every pixel shows the colour the device gives for the table entry.
        EXPECT_EQ(px[static_cast<size_t>(i)],
                  HostRgb(GetNearestColor(dc, RGB(q.rgbRed, q.rgbGreen, q.rgbBlue))))
            << i;
    }
    ReleaseDC(w, dc);
}

INSTANTIATE_TEST_SUITE_P(Depths, DibDepthTest, ::testing::Values(8, 16, 24, 32));

TEST_F(WindowTest, PaletteScreenKeepsTheSystemPaletteIndices) {
    UseScreen(320, 200, 8);
    const uint16_t w = MakeWindow(16, 16);
    const HDC dc = GetDC(w);
    PALETTEENTRY sys[256];
    ASSERT_EQ(GetSystemPaletteEntries(dc, 0, 256, sys), 256u);
    Dib d = MakeDib(16, 16, true, 0);
    for (int i = 0; i < 256; ++i) {
        const RGBQUAD q{sys[i].peBlue, sys[i].peGreen, sys[i].peRed, 0};
        std::memcpy(d.info.data() + sizeof(BITMAPINFOHEADER) + 4 * i, &q, 4);
        d.bits[static_cast<size_t>(i / 16) * 16 + i % 16] = static_cast<uint8_t>(i);
    }
    StretchDIBits(dc, 0, 0, 16, 16, 0, 0, 16, 16, d.bits.data(), d.Info(), DIB_RGB_COLORS, SRCCOPY);
    uint32_t rgb[256];
    ASSERT_EQ(kdx_host_read_system_palette(rgb), 256);
    EXPECT_EQ(Read(w), std::vector<uint32_t>(rgb, rgb + 256));
    ReleaseDC(w, dc);
}

// ---- Large copies: converted by two threads ----------------------------------------------
//
// A copy of many rows is shared between the calling thread and the platform's
// row worker; the window must hold exactly what a copy row by row gives, for
// every pixel width, also for odd row counts, clipped copies and copies too
// small to share.

struct LargeCopyCase {
    const char* what;
    int xDest, yDest, w, h;  // the source rectangle starts at the bitmap's origin
    bool topDown;
};

constexpr int kLargeWidth = 800;
constexpr int kLargeHeight = 600;

// The first five are shared between the threads (at least 512 x 512 pixels
// after clipping), the last three not.
const LargeCopyCase kLargeCopies[] = {
    {"whole window, bottom-up", 0, 0, kLargeWidth, kLargeHeight, false},
    {"whole window, top-down", 0, 0, kLargeWidth, kLargeHeight, true},
    {"odd rows at an odd column", 3, 1, 751, 457, false},
    {"odd rows, clipped right and below", 201, 151, 650, 501, true},
    {"clipped left and above", -37, -45, 800, 599, false},
    {"three rows", 5, 200, 790, 3, true},
    {"one row", 0, 599, 800, 1, false},
    {"narrow and tall", 17, 0, 9, 600, false},
};

// The threads of this process named as the row worker names itself.
int RowWorkerThreads() {
    int count = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        count += name == "kdx rows" ? 1 : 0;
    }
    return count;
}

bool TwoProcessorsAllowed() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    return sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) >= 2;
}

class LargeCopyTest : public WindowTest, public ::testing::WithParamInterface<int> {
  protected:
    void SetUp() override {
        UseScreen(1024, 768, GetParam());
        window_ = MakeWindow(kLargeWidth, kLargeHeight);
        dc_ = GetDC(window_);
    }
    void TearDown() override {
        ReleaseDC(window_, dc_);
        WindowTest::TearDown();
    }

    // Copies c from a bitmap of the window's size onto a window cleared to
    // black, and compares every pixel with the device colour of its
    // table entry (GetNearestColor) or, outside the copy, black.
    void CheckCopy(const LargeCopyCase& c, uint32_t seed) {
        const Dib d = MakeDib(kLargeWidth, kLargeHeight, c.topDown, seed);
        std::vector<uint32_t> shown(256);
        for (int i = 0; i < 256; ++i) {
            const RGBQUAD q = d.Colour(i);
            shown[static_cast<size_t>(i)] =
                HostRgb(GetNearestColor(dc_, RGB(q.rgbRed, q.rgbGreen, q.rgbBlue)));
        }
        ASSERT_TRUE(BitBlt(dc_, 0, 0, kLargeWidth, kLargeHeight, 0, 0, 0, BLACKNESS));
        const uint32_t clear = HostRgb(GetNearestColor(dc_, RGB(0, 0, 0)));

        Dib source = d;
        const int ySrc = kLargeHeight - c.h;  // the bitmap's top rows
        ASSERT_EQ(StretchDIBits(dc_, c.xDest, c.yDest, c.w, c.h, 0, ySrc, c.w, c.h,
                                source.bits.data(), source.Info(), DIB_RGB_COLORS, SRCCOPY),
                  c.h);

        const auto got = Read(window_);
        ASSERT_EQ(got.size(), size_t{kLargeWidth} * kLargeHeight);
        for (int y = 0; y < kLargeHeight; ++y) {
            for (int x = 0; x < kLargeWidth; ++x) {
                const int sx = x - c.xDest;
                const int top = y - c.yDest;  // row of the copy, from the bitmap's top
                const bool copied = sx >= 0 && sx < c.w && top >= 0 && top < c.h;
                const uint32_t expected =
                    copied ? shown[d.index[static_cast<size_t>(top) * kLargeWidth + sx]] : clear;
                ASSERT_EQ(got[static_cast<size_t>(y) * kLargeWidth + x], expected)
                    << c.what << ", " << GetParam() << " bits, at " << x << "," << y;
            }
        }
    }

    uint16_t window_ = 0;
    HDC dc_ = 0;
};

TEST_P(LargeCopyTest, GivesThePixelsOfACopyRowByRow) {
    uint32_t seed = 100;
    for (const LargeCopyCase& c : kLargeCopies) {
        CheckCopy(c, seed++);
        if (HasFatalFailure()) {
            return;
        }
    }
}

// One worker for all copies, started by the first large one; none where only
// one processor is allowed.
TEST_P(LargeCopyTest, OneWorkerServesEveryCopy) {
    for (int round = 0; round < 3; ++round) {
        CheckCopy(kLargeCopies[0], 7);
    }
    EXPECT_EQ(RowWorkerThreads(), TwoProcessorsAllowed() ? 1 : 0);
}

// A child forked after the worker started has no worker thread; its large
// copies must neither wait for one nor go wrong.
TEST_P(LargeCopyTest, ForkedChildCopiesWithoutTheParentsWorker) {
    CheckCopy(kLargeCopies[0], 7);
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        constexpr unsigned kHangSeconds = 60;  // a child that waits forever is killed
        alarm(kHangSeconds);
        CheckCopy(kLargeCopies[2], 8);
        CheckCopy(kLargeCopies[1], 9);
        _exit(HasFailure() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status)) << "the child was stopped by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

INSTANTIATE_TEST_SUITE_P(Depths, LargeCopyTest, ::testing::Values(8, 16, 24, 32));

}  // namespace
}  // namespace kdx::test
