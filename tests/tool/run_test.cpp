// Scripts run through the real adapter, thunk and server into a window, and
// the kdx program's exit codes and messages.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kdx/host.h"
#include "kdx/win32.h"
#include "modules_present.h"
#include "run_command.h"
#include "runner.h"
#include "scratch.h"

namespace kdx::tool {
namespace {

namespace fs = std::filesystem;

// Runs drawing scripts inside the test process and the built kdx program as a separate command,
// then checks what each leaves behind. The in-process tests pass ParseScript's result to RunScript
// with a Session, whose stream collects the printed answers while @png and @raw save the window to
// scratch files. LogoBitmap and ReadPng both deliver an Image, so the expected and the saved
// pixels can be compared one for one. Tests that need the server skip themselves when its modules
// are not built.
constexpr uint16_t kLogoResource = 102;

bool ModulesPresent() {
    return kdx::test::ModulesPresent(KDX_TOOL_MODULE_DIR);
}

// The logo bitmap as 0xRRGGBB pixels, rows top down, read straight from the
// server's resource: an independent picture of what the window must show.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> rgb;
    // Rows lie one after another: with width 320, At(5, 2) reads index 645. There is no bounds
    // check, so callers compare the dimensions first.
    uint32_t At(int x, int y) const { return rgb[static_cast<size_t>(y * width + x)]; }
};

// Eight-bit pixels are looked up in the colour table; deeper ones are read as blue, green, red
// bytes in place. Data too short for the header or for its pixels gives an empty Image.
Image DecodeDib(const uint8_t* dib, size_t size) {
    Image image;
    win32::BITMAPINFOHEADER header{};
    if (size < sizeof header) {
        return image;
    }
    std::memcpy(&header, dib, sizeof header);
    const int bits = header.biBitCount;
    // A biClrUsed of zero stands for the full table, so 8 bits mean 256 entries. Above 8 bits the
    // pixels are taken to follow the header directly.
    const size_t colours = bits <= 8 ? (header.biClrUsed != 0 ? header.biClrUsed : 1u << bits) : 0;
    // The header's own biSize is used rather than sizeof header, so a longer header is stepped
    // over correctly.
    const uint8_t* table = dib + header.biSize;
    const uint8_t* pixels = table + colours * 4;
    image.width = header.biWidth;
    image.height = std::abs(header.biHeight);
    // DIB rows are padded to a multiple of four bytes: 5 pixels of 8 bits are 40 bits, (40 + 31) /
    // 32 = 2 words, so 8 bytes.
    const size_t stride = ((static_cast<size_t>(image.width) * bits + 31) / 32) * 4;
    if (pixels + stride * static_cast<size_t>(image.height) > dib + size) {
        // The width and height are already set in image, so a fresh Image is returned to keep them
        // from describing pixels that were not read.
        return Image{};
    }
    for (int y = 0; y < image.height; ++y) {
        // A positive height means the rows are stored bottom up: with height 3, y 0 reads stored
        // row 2. A negative height means they are already top down.
        const int row = header.biHeight > 0 ? image.height - 1 - y : y;
        const uint8_t* p = pixels + static_cast<size_t>(row) * stride;
        for (int x = 0; x < image.width; ++x) {
            const uint8_t* c = bits == 8 ? table + p[x] * 4 : p + x * (bits / 8);
            image.rgb.push_back(uint32_t{c[2]} << 16 | uint32_t{c[1]} << 8 | c[0]);
        }
    }
    return image;
}

// A missing module resource gives an empty Image, which the caller catches by its zero width.
Image LogoBitmap() {
    void* server = kdx_host_load_module("zt_serv.dll");
    size_t size = 0;
    const void* dib = win32::FindModuleResource(static_cast<win32::HMODULE>(server),
                                                win32::RT_BITMAP, kLogoResource, &size);
    // The pixels are copied into the Image here, before the module that holds the resource is
    // released.
    Image logo = dib != nullptr ? DecodeDib(static_cast<const uint8_t*>(dib), size) : Image{};
    kdx_host_free_module(server);
    return logo;
}

// Either libpng failure returns an Image of width 0, so a missing or broken file shows up in the
// callers' size checks.
Image ReadPng(const std::string& path) {
    Image image;
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&png, path.c_str()) == 0) {
        return image;
    }
    // The format must be set before PNG_IMAGE_SIZE, which computes the buffer size from it. libpng
    // then converts whatever the file stores to three bytes a pixel.
    png.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> bytes(PNG_IMAGE_SIZE(png));
    // A row stride of 0 means tightly packed rows, which lets the loop below step through the
    // whole buffer in threes.
    if (png_image_finish_read(&png, nullptr, bytes.data(), 0, nullptr) == 0) {
        return image;
    }
    image.width = static_cast<int>(png.width);
    image.height = static_cast<int>(png.height);
    for (size_t i = 0; i + 2 < bytes.size(); i += 3) {
        image.rgb.push_back(uint32_t{bytes[i]} << 16 | uint32_t{bytes[i + 1]} << 8 | bytes[i + 2]);
    }
    return image;
}

TEST(ToolRun, InitRealiseAndCloseLeaveTheLogoCentredInThePicture) {
    if (!ModulesPresent()) {
        GTEST_SKIP() << "the server path is not built yet";
    }
    const Image logo = LogoBitmap();
    // Without this check an empty logo would compare no pixels and the test would pass with zero
    // differences.
    ASSERT_GT(logo.width, 0) << "the server carries logo bitmap 102";
    const std::string png = kdx::test::ScratchPath("logo.png");
    std::ostringstream out;
    {
        // The session lives only in this block, so it is destroyed before the output and the
        // picture are examined.
        Session session(out);
        const auto error = RunScript(ParseScript("@window 320 200\n"
                                                 "GINIT 0 0 0 0 0\n"
                                                 "REALIZEPAL\n"
                                                 "@png " +
                                                 png +
                                                 "\n"
                                                 "GCLOSE\n"),
                                     session);
        ASSERT_FALSE(error) << error->line << ": " << error->message;
    }
    // The whole output is compared, so REALIZEPAL, @png and GCLOSE must print nothing.
    EXPECT_EQ(out.str(), "GINIT status=0\n");
    const Image picture = ReadPng(png);
    ASSERT_EQ(picture.width, 320);
    ASSERT_EQ(picture.height, 200);
    // Integer division puts the odd pixel on the right or at the bottom: a logo 101 wide would
    // start at (320 - 101) / 2 = 109.
    const int x0 = (picture.width - logo.width) / 2;
    const int y0 = (picture.height - logo.height) / 2;
    int differences = 0;
    for (int y = 0; y < logo.height; ++y) {
        for (int x = 0; x < logo.width; ++x) {
            // Mismatches are counted rather than asserted singly, so a failure reports one total
            // instead of a message for each pixel.
            differences += picture.At(x0 + x, y0 + y) != logo.At(x, y);
        }
    }
    EXPECT_EQ(differences, 0) << "the logo sits at (" << x0 << ", " << y0 << ")";
}

// The expected size comes from the server's own QPGRES answer, not from the @window numbers, so
// the page may differ from the window.
TEST(ToolRun, RawFrameBufferHasTheServersPageSize) {
    if (!ModulesPresent()) {
        GTEST_SKIP() << "the server path is not built yet";
    }
    const std::string raw = kdx::test::ScratchPath("frame.raw");
    std::ostringstream out;
    {
        Session session(out);
        const auto error = RunScript(ParseScript("@window 64 32\n"
                                                 "GINIT 0 0 0 0 0\n"
                                                 "QPGRES 0\n"
                                                 "@raw " +
                                                 raw +
                                                 "\n"
                                                 "GCLOSE\n"),
                                     session);
        ASSERT_FALSE(error) << error->line << ": " << error->message;
    }
    int xmax = -1, ymax = -1;
    const std::string text = out.str();
    const auto at = text.find("QPGRES xmin=0 ymin=0 xmax=");
    ASSERT_NE(at, std::string::npos) << text;
    ASSERT_EQ(std::sscanf(text.c_str() + at, "QPGRES xmin=0 ymin=0 xmax=%d ymax=%d", &xmax, &ymax),
              2);
    ASSERT_GT(xmax, 0);
    ASSERT_GT(ymax, 0);
    // The maxima are inclusive and each pixel takes one byte: an xmax of 63 and a ymax of 31 would
    // mean 64 * 32 = 2048 bytes.
    EXPECT_EQ(fs::file_size(raw), static_cast<uintmax_t>((xmax + 1) * (ymax + 1)));
}

using ProgramResult = kdx::test::CommandResult;

// Nothing here quotes the arguments; they are appended to the program path as one command string.
ProgramResult RunProgram(const std::string& arguments) {
    return kdx::test::RunCommand(std::string(KDX_TOOL_PATH) + " " + arguments);
}

std::string WriteScript(const std::string& name, const std::string& text) {
    const fs::path path = kdx::test::ScratchPath(name);
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the path is handed to the program.
    std::ofstream(path) << text;
    return path.string();
}

TEST(ToolProgram, ScriptErrorsNameTheFileAndLineAndFail) {
    const std::string path = WriteScript("bad.kdx", "# fine\nDOT 1 2 3\nFROB 1\n");
    const ProgramResult result = RunProgram("run " + path);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.output, "kdx: " + path + ":3: unknown call 'FROB'\n");
}

// Only a nonzero exit code is required, so these failures are free to use different codes and
// messages.
TEST(ToolProgram, MissingScriptAndBadUsageFail) {
    EXPECT_NE(RunProgram("run /no/such/script.kdx").exitCode, 0);
    EXPECT_NE(RunProgram("").exitCode, 0);
    EXPECT_NE(RunProgram("frobnicate").exitCode, 0);
}

TEST(ToolProgram, DemoSavesItsPicture) {
    if (!ModulesPresent()) {
        GTEST_SKIP() << "the server path is not built yet";
    }
    const std::string png = kdx::test::ScratchPath("demo.png");
    const ProgramResult result = RunProgram("demo --output " + png);
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(ReadPng(png).width, 960);  // the demo window: sheet and 3-D panel
}

}  // namespace
}  // namespace kdx::tool
