// A host script of a level-3 sequence through the kdx tool, the adapter, the
// thunk layer and the server: open, region, clears, flat, shaded,
// transparent, wireframe and hidden-line polygons, close. The picture is
// saved for a person to look at; the test checks the answers and a few
// pixels whose colours follow from the scene by hand.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "kdx/host.h"
#include "level3_script.h"
#include "modules_present.h"
#include "runner.h"
#include "scratch.h"

namespace kdx::tool {
namespace {

namespace zf = kdx::zf;
using zf::ZfVertex;

constexpr int kWindowWidth = 320;
constexpr int kWindowHeight = 240;

constexpr ZfVertex V(int x, int y, int z, int index = 0, int fraction = 0) {
    return ZfVertex{static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(z),
                    static_cast<int16_t>(index * 64 + fraction)};
}

constexpr uint32_t Colours(uint32_t flat, uint32_t line) {
    return (flat << zf::ZP_FLAT_COLOUR_SHIFT) | (line << zf::ZP_LINE_COLOUR_SHIFT);
}

bool ModulesPresent() {
    const char* dir = std::getenv("KDX_MODULE_DIR");
    return dir != nullptr && kdx::test::ModulesPresent(dir, {"tavow2w", "tavoth32", "zt_serv",
                                                             "kdx_lib", "kdx_hw", "kdx_zf"});
}

std::string SequenceScript(const std::string& png) {
    using namespace level3;
    constexpr uint32_t kFill = zf::ZP_FILL | zf::ZP_CONVEX;
    std::string s = "@window 320 240\nGINIT 0 0 0 0 0\n";
    const std::array<std::array<int, 3>, 6> palette = {
        {{0, 0, 0}, {255, 255, 255}, {220, 40, 40}, {40, 200, 70}, {50, 90, 240}, {250, 220, 40}}};
    for (size_t i = 0; i < palette.size(); ++i) {
        s += "SPALRGB " + std::to_string(i) + " " + std::to_string(palette[i][0]) + " " +
             std::to_string(palette[i][1]) + " " + std::to_string(palette[i][2]) + "\n";
    }
    for (int i = 0; i < 32; ++i) {
        const int v = 60 + i * 6;
        s += "SPALRGB " + std::to_string(32 + i) + " " + std::to_string(v) + " " +
             std::to_string(v) + " " + std::to_string(v / 2) + "\n";
    }
    s += "REALIZEPAL\nDL_SET_PICKID id=-1\nLEV3_INIT mode=0 value=0\n";
    s += Operation(1);                   // open
    s += Region(10, 10, 309, 229);       // host corners
    s += Operation(48) + Operation(64);  // clear depth, clear image
    const std::array flat = {V(20, 20, 1000), V(140, 20, 1000), V(140, 110, 1000),
                             V(20, 110, 1000)};
    s += Fill(kFill | Colours(2, 0), flat);
    const std::array shaded = {V(100, 60, 3000, 32), V(220, 40, 500, 63), V(160, 150, 2000, 48)};
    s += Fill(kFill | zf::ZP_GOURAUD, shaded);
    const std::array glass = {V(180, 120, 5000), V(300, 120, 5000), V(300, 220, 5000),
                              V(180, 220, 5000)};
    s += Fill(kFill | Colours(4, 0) | (8u << zf::ZP_TRANSPARENCY_SHIFT), glass);
    const std::array wire = {V(30, 140, 4000), V(130, 130, 4000), V(80, 220, 4000)};
    s += Fill(kFill | zf::ZP_WIREFRAME | Colours(0, 5), wire);
    // Two faces of a box with hidden lines; the shared edge is drawn once.
    const std::array front = {V(200, 60, 6000), V(260, 60, 6000), V(260, 110, 6000),
                              V(200, 110, 6000)};
    const std::array side = {V(260, 60, 6000), V(290, 45, 5500), V(290, 95, 5500),
                             V(260, 110, 6000)};
    s += FillEdges(kFill | zf::ZP_HIDDEN_LINE | Colours(3, 1), front, 0xF);
    s += FillEdges(kFill | zf::ZP_HIDDEN_LINE | Colours(3, 1), side, 0xE);
    s += Operation(32) + Operation(2);  // close the region, close
    s += "@png " + png + "\nGCLOSE\n";
    return s;
}

TEST(Level3Script, SequenceDrawsThroughTheHostPath) {
    if (!ModulesPresent()) {
        GTEST_SKIP() << "the host path is not built";
    }
    const std::string png = kdx::test::ScratchPath("level3.png");
    const std::string script = SequenceScript(png);
    std::ostringstream out;
    std::vector<uint32_t> window(kWindowWidth * kWindowHeight);
    {
        Session session(out);
        const auto error = RunScript(ParseScript(script), session);
        ASSERT_FALSE(error.has_value()) << error->line << ": " << error->message;
        kdx_host_read_window(session.Window(), window.data(), window.size());
    }
    const std::string answers = out.str();
    EXPECT_NE(answers.find("LEV3_INIT value=256"), std::string::npos) << answers;
    EXPECT_EQ(answers.find("result=-"), std::string::npos) << answers;
    EXPECT_TRUE(std::filesystem::exists(png));
    auto at = [&](int x, int row) { return window[static_cast<size_t>(row * kWindowWidth + x)]; };
    EXPECT_EQ(at(40, 40), 0xDC2828u) << "the flat quad";
    EXPECT_EQ(at(5, 5), 0x000000u) << "outside the region";
    EXPECT_EQ(at(230, 80), 0x28C846u) << "the box's front face";
    EXPECT_EQ(at(199, 80), 0xFFFFFFu) << "the front face's left edge, drawn one column left";
    // The screen door at level 8 keeps the pixels whose threshold is at most 127.
    EXPECT_EQ(at(200, 200), 0x000000u) << "threshold 175 at (0, 0) mod 4: left out";
    EXPECT_EQ(at(201, 200), 0x325AF0u) << "threshold 15: drawn";
    std::printf("level-3 picture: %s\n", png.c_str());
}

}  // namespace
}  // namespace kdx::tool
