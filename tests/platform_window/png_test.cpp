// PNG files of a window, decoded with libpng.
#include <png.h>

#include <cstdio>
#include <filesystem>

#include <unistd.h>

#include "window_fixture.h"

namespace kdx::test {
namespace {

// Draws known colours into a window, saves it as a PNG and decodes the file with libpng, so the
// saved pixels are checked against what was drawn and not against a read-back of the window. Both
// sides hold 0xRRGGBB values, row by row from the top, which lets whole vectors be compared. The
// round trip runs at four depths, while the refusals and the capacity limit of
// kdx_host_read_window run at 32 bits.
struct Decoded {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> rgb;
};

bool DecodePng(const std::string& path, Decoded& out) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
        return false;
    }
    image.format = PNG_FORMAT_RGB;
    // The size macro depends on image.format, so the format has to be set first. With three bytes
    // a pixel and no row padding, 37x21 gives 2331 bytes.
    std::vector<uint8_t> bytes(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr) == 0) {
        return false;
    }
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    out.rgb.resize(bytes.size() / 3);
    for (size_t i = 0; i < out.rgb.size(); ++i) {
        out.rgb[i] = HostRgb(bytes[3 * i], bytes[3 * i + 1], bytes[3 * i + 2]);
    }
    return true;
}

std::string TempPath(const char* name) {
    return (std::filesystem::temp_directory_path() /
            (std::string("kdx_window_") + std::to_string(::getpid()) + name))
        .string();
}

class PngTest : public DepthTest {};

TEST_P(PngTest, FileHoldsWhatWasDrawn) {
    // At 8, 16 and 24 bits a row of 37 pixels takes 37, 74 and 111 bytes, none a multiple of four,
    // so mishandled row padding would show.
    const uint16_t w = MakeWindow(37, 21);
    const HDC dc = GetDC(w);
    // Colours every depth shows exactly.
    const COLORREF colours[] = {RGB(255, 0, 0),     RGB(0, 255, 0), RGB(0, 0, 255),
                                RGB(255, 255, 255), RGB(0, 0, 0),   RGB(255, 255, 0)};
    std::vector<uint32_t> drawn(37 * 21);
    for (int y = 0; y < 21; ++y) {
        for (int x = 0; x < 37; ++x) {
            const COLORREF c = colours[(x * 3 + y) % 6];
            SetPixel(dc, x, y, c);
            drawn[static_cast<size_t>(y) * 37 + x] = HostRgb(c);
        }
    }
    const std::string path = TempPath("frame.png");
    ASSERT_EQ(kdx_host_save_png(w, path.c_str()), 0);
    Decoded png;
    ASSERT_TRUE(DecodePng(path, png));
    EXPECT_EQ(png.width, 37);
    EXPECT_EQ(png.height, 21);
    EXPECT_EQ(png.rgb, drawn);
    std::filesystem::remove(path);
    ReleaseDC(w, dc);
}

INSTANTIATE_TEST_SUITE_P(Depths, PngTest, ::testing::Values(8, 16, 24, 32));

TEST_F(WindowTest, PngRefusals) {
    UseScreen(64, 64, 32);
    const uint16_t w = MakeWindow(4, 4);
    EXPECT_EQ(kdx_host_save_png(0x7777, TempPath("x.png").c_str()), 1);
    EXPECT_EQ(kdx_host_save_png(w, nullptr), 1);
    EXPECT_EQ(kdx_host_save_png(w, "/nonexistent-folder/x.png"), 2);
    // A window without area can be created, but there is no picture to save.
    const uint16_t empty = MakeWindow(0, 5);
    EXPECT_EQ(kdx_host_save_png(empty, TempPath("y.png").c_str()), 1);
}

TEST_F(WindowTest, ReadWindowStopsAtTheCapacity) {
    UseScreen(64, 64, 32);
    const uint16_t w = MakeWindow(4, 4);
    std::vector<uint32_t> buffer(20, 0xDEADBEEF);
    // The capacity counts pixels, not bytes; the marker behind the last one shows an overrun.
    EXPECT_EQ(kdx_host_read_window(w, buffer.data(), 5), 5u);
    EXPECT_EQ(buffer[5], 0xDEADBEEFu);
    EXPECT_EQ(kdx_host_read_window(w, buffer.data(), 100), 16u);
    EXPECT_EQ(buffer[16], 0xDEADBEEFu);
    EXPECT_EQ(kdx_host_read_window(w, nullptr, 100), 0u);
}

}  // namespace
}  // namespace kdx::test
