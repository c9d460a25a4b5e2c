// The module end to end on a true-colour screen: start and handshake,
// registration, drawing shown in a real window, window change, the mode
// queries for every configuration and platform kind, and the shared map.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "module_fixture.h"

namespace kdx::drawlib::test {
namespace {

// Exercises the loaded library through its entries and checks the results by reading back pixels,
// structures, window contents and the message log. This initialiser registers the system folder
// environment during static initialisation, so the folder is in place before the first test;
// googletest takes ownership of the object. ModuleTest clears settings and logs around a test, and
// WindowTest adds a loaded module with one registered window. Tests that depend on settings or on
// a module folder prepare them first and load a LibModule of their own afterwards.
const bool kEnvironment = (::testing::AddGlobalTestEnvironment(new SystemFolderEnvironment), true);

// Settings are cleared on both sides, so a test that stops at a failed ASSERT leaves none to the
// next one. Clearing the logs makes a message found later belong to the running test.
class ModuleTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ClearSystemFiles();
        kdx_host_clear_logs();
    }
    void TearDown() override { ClearSystemFiles(); }
};

TEST_F(ModuleTest, HandshakeReportsVersionAndPlatformKind) {
    // The second number is the platform kind that the screen query cases below refer to by number:
    // 95 is kind 2, NT is kind 3 and 98 is kind 4.
    const std::vector<std::pair<const char*, int32_t>> kinds = {{"95", 2}, {"98", 4}, {"NT", 3}};
    for (const auto& [family, kind] : kinds) {
        WriteSystemFile("KDX.INI", std::string("[Platform]\nFamily=") + family + "\n");
        // Declared inside the loop, so the module is unloaded after each family and loaded again
        // with the next family's settings already written.
        LibModule m;
        ASSERT_TRUE(m.Loaded());
        LibEntries lib(m);
        VersionInfo info{0, 0, 12};
        EXPECT_EQ(lib.GetVersionInfo(&info), 0);
        EXPECT_EQ(info.version, 0x30002u);
        EXPECT_EQ(info.reserved, kind) << family;
        EXPECT_EQ(info.size, 12u);
    }
}

TEST_F(ModuleTest, UnloadReleasesWindowsStillRegistered) {
    const uint16_t window = kdx_host_create_window(20, 10, 0);
    ASSERT_NE(window, 0);
    // Neither round calls UnregisterWindow; leaving the scope unloads the module with w still
    // registered. The second round then has to load the module and register the same window again.
    for (int round = 0; round < 2; ++round) {
        LibModule m;
        ASSERT_TRUE(m.Loaded());
        LibEntries lib(m);
        LibWindow* const w = lib.RegisterWindow(window, 0);
        ASSERT_NE(w, nullptr);
        lib.InvalidArea(w, 3, 0, 0, 1, 1);  // a chained node the detach must free
        lib.DrawLine(w, 0, 0, 20, 10);
    }
    // The host window outlives both module loads, so it is destroyed here, after the last unload.
    kdx_host_destroy_window(window);
}

TEST_F(ModuleTest, ExportsOnlyWorkingEntries) {
    LibModule m;
    ASSERT_TRUE(m.Loaded());
    // Taken as void* because only the presence of the entry is tested; nothing is called through
    // it.
    EXPECT_NE(m.Get<void*>("LIB_DrawLine"), nullptr);
    EXPECT_NE(m.Get<void*>("LIB_InvalidAreaGet"), nullptr);
    EXPECT_EQ(m.Get<void*>("ReadFontFileSetting"), nullptr);
}

class WindowTest : public ModuleTest {
  protected:
    static constexpr int kWidth = 64;
    static constexpr int kHeight = 48;
    // Member order matters: lib is initialised from module, so module must be declared first. Both
    // are built in the fixture's constructor, before SetUp runs, so settings written in a test
    // body come after this load.
    LibModule module;
    LibEntries lib{module};
    uint16_t window = 0;
    LibWindow* w = nullptr;

    void SetUp() override {
        ModuleTest::SetUp();
        ASSERT_TRUE(module.Loaded());
        window = kdx_host_create_window(kWidth, kHeight, 0);
        ASSERT_NE(window, 0);
        w = lib.RegisterWindow(window, 0x10);
        ASSERT_NE(w, nullptr);
    }
    void TearDown() override {
        // TearDown also runs when an ASSERT in SetUp failed, and w is then still null. A test that
        // releases w itself must set it to null, since a second release answers 1. The members are
        // destroyed after TearDown, so the module is still loaded for this call.
        if (w != nullptr) {
            EXPECT_EQ(lib.UnregisterWindow(w), 0);
        }
        kdx_host_destroy_window(window);
        ModuleTest::TearDown();
    }
    // The pixels come back row by row, so (x, y) is at y * width + x, and they compare directly
    // with the 0xRRGGBB values made by Rgb.
    std::vector<uint32_t> ReadWindow(int width, int height) const {
        std::vector<uint32_t> rgb(static_cast<size_t>(width * height));
        kdx_host_read_window(window, rgb.data(), rgb.size());
        return rgb;
    }
};

uint32_t Rgb(const win32::PALETTEENTRY& e) {
    // Entry 5 of MakePalette(16, 0), which is (22, 225, 155), becomes 0x16E19B. The flags byte is
    // left out.
    return (static_cast<uint32_t>(e.peRed) << 16) | (e.peGreen << 8) | e.peBlue;
}

TEST_F(WindowTest, DrawingReachesTheWindowThroughTheChangedArea) {
    const TestPalette palette = MakePalette(16, 0);
    const win32::HPALETTE hpal = win32::CreatePalette(palette.Logical());
    ASSERT_NE(hpal, 0u);
    // A deeper screen keeps the indices: nothing to translate.
    EXPECT_EQ(lib.SetPaletExt(w, hpal, palette.Logical(), 0, 0), 0);
    lib.ClearFrameBuffer(w, 0);
    lib.InvalidAreaReset(w, -2);
    lib.InvalidArea(w, -2, 0, 0, 0, 0);
    EXPECT_EQ(lib.InvalidAreaGet(w, -1), 0);
    // The 0 just answered corresponds to the null rectangle passed here. This call brings the
    // cleared background to the window, which the check at (20, 20) relies on.
    EXPECT_EQ(lib.ShowDrawing(w, nullptr), 0);
    lib.InvalidAreaReset(w, -1);

    lib.SetColorsExt(w, 5, 0);
    lib.DrawLine(w, 2, 3, 30, 9);
    lib.InvalidArea(w, -1, 2, 3, 30, 9);
    // The integer answer has three forms in this test: -1 after a reset with -1, 0 after the calls
    // with -2 above, and otherwise the address of a FlushRect, which is cast back for ShowDrawing.
    const intptr_t r = lib.InvalidAreaGet(w, -1);
    ASSERT_NE(r, -1);
    ASSERT_NE(r, 0);
    EXPECT_EQ(lib.ShowDrawing(w, reinterpret_cast<FlushRect*>(r)), 0);
    lib.InvalidAreaReset(w, -1);
    EXPECT_EQ(lib.InvalidAreaGet(w, -1), -1);

    const std::vector<uint32_t> rgb = ReadWindow(kWidth, kHeight);
    // The line's two ends, at indices 3 * 64 + 2 = 194 and 9 * 64 + 30 = 606, must both be
    // coloured, so the end point belongs to the line.
    EXPECT_EQ(rgb[static_cast<size_t>(3 * kWidth + 2)], Rgb(palette.entries[5]));
    EXPECT_EQ(rgb[static_cast<size_t>(9 * kWidth + 30)], Rgb(palette.entries[5]));
    // (20, 20) lies outside the rectangle from (2, 3) to (30, 9), so its colour must come from the
    // first ShowDrawing.
    EXPECT_EQ(rgb[static_cast<size_t>(20 * kWidth + 20)], Rgb(palette.entries[0]));
    win32::DeleteObject(hpal);
}

TEST_F(WindowTest, ModeinfoWithAWindowDescribesItsSurface) {
    ModeInfo m{};
    // A marker value: the field must come back untouched. The query below must also stay as given,
    // whereas a call with a null window replaces it with an answer.
    m.unused6 = 77;
    m.query = 0x1000;
    EXPECT_EQ(lib.GetModeinfo(w, &m), 0);
    // The buffer runs from 0 to the client area's right and bottom, inclusive.
    EXPECT_EQ(m.width, kWidth + 1);
    EXPECT_EQ(m.height, kHeight + 1);
    // Rows are padded to a multiple of four bytes: a width of 65 gives (65 + 3) & ~3 = 68.
    EXPECT_EQ(m.pitch, (kWidth + 1 + 3) & ~3);
    EXPECT_EQ(m.bitsPerPixel, 8);
    EXPECT_EQ(m.visualWidth, kWidth + 1);
    EXPECT_EQ(m.visualHeight, kHeight + 1);
    EXPECT_EQ(m.query, 0x1000);
    EXPECT_EQ(m.unused6, 77);
}

TEST_F(WindowTest, WindowChangeReadsTheNewBufferAndKeepsTheState) {
    // Mode, colours and a small clip are set before the resize. The pixel checks afterwards show
    // that the first two survive it and the clip does not.
    lib.SetPpop(w, PPOP_XOR);
    lib.SetColors(w, 9, 4);
    lib.SetClipRect(w, 5, 5, 0, 0);
    ASSERT_EQ(kdx_host_resize_window(window, 80, 60), 0);
    lib.WindowChange(w);
    ModeInfo m{};
    lib.GetModeinfo(w, &m);
    EXPECT_EQ(m.width, 81);
    EXPECT_EQ(m.height, 61);
    lib.ClearFrameBuffer(w, 0);
    // A client area of 80 by 60 gives a buffer of 81 by 61, so (80, 60) is its very last pixel. On
    // the cleared buffer, 0 XOR 9 gives 9, and the second point gives 9 XOR 9 = 0.
    lib.DrawPoint(w, 80, 60);  // the clip is the whole new buffer again
    EXPECT_EQ(lib.GetPixel(w, 80, 60), 9u);
    lib.DrawPoint(w, 80, 60);  // still exclusive-or
    EXPECT_EQ(lib.GetPixel(w, 80, 60), 0u);
    // Puts the 9 back, so that the check after the next WindowChange has content whose loss would
    // show.
    lib.DrawPoint(w, 80, 60);
    lib.WindowChange(w);  // unchanged size: the buffer stays
    EXPECT_EQ(lib.GetPixel(w, 80, 60), 9u);
}

TEST_F(ModuleTest, TallSurfaceDrawsOnly2047Rows) {
    LibModule m;
    ASSERT_TRUE(m.Loaded());
    LibEntries lib(m);
    // The buffer is one row taller than the client area, so 2999 gives the 3000 rows expected
    // below.
    const uint16_t tall = kdx_host_create_window(16, 2999, 0);
    if (tall == 0) {
        GTEST_SKIP() << "the window system refuses a client area 3000 rows high";
    }
    LibWindow* const w = lib.RegisterWindow(tall, 0);
    ASSERT_NE(w, nullptr);
    ModeInfo info{};
    lib.GetModeinfo(w, &info);
    EXPECT_EQ(info.height, 3000);
    lib.SetColors(w, 7, 0);
    // Starts inside the drawable rows and runs past them. Rows 0 to 2046 are the 2047 that can be
    // drawn, so row 2046 gets the colour and row 2047 reads 0.
    lib.DrawLine(w, 3, 2040, 3, 2999);
    EXPECT_EQ(lib.GetPixel(w, 3, 2046), 7u);
    EXPECT_EQ(lib.GetPixel(w, 3, 2047), 0u);  // beyond the row table
    // The values asked for exceed the buffer, and drawing at row 2046 must still work afterwards.
    // The point at row 2047 has no check of its own; the call just has to return.
    lib.SetClipRect(w, 100, 5000, 0, 0);
    lib.DrawPoint(w, 4, 2046);
    lib.DrawPoint(w, 4, 2047);
    EXPECT_EQ(lib.GetPixel(w, 4, 2046), 7u);
    EXPECT_EQ(lib.UnregisterWindow(w), 0);
    kdx_host_destroy_window(tall);
}

TEST_F(WindowTest, ReleasedAndNullWindowsAreIgnored) {
    EXPECT_EQ(lib.UnregisterWindow(nullptr), 1);
    // Registering a window twice gives two separate handles, so releasing this one leaves w
    // registered for TearDown.
    LibWindow* const second = lib.RegisterWindow(window, 0);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, w);
    EXPECT_EQ(lib.UnregisterWindow(second), 0);
    // The released handle is refused everywhere, without being followed.
    EXPECT_EQ(lib.UnregisterWindow(second), 1);
    lib.DrawLine(second, 0, 0, 10, 10);
    lib.ClearFrameBuffer(second, 1);
    lib.WindowChange(second);
    EXPECT_EQ(lib.SetClipRect(second, 1, 1, 0, 0), nullptr);
    EXPECT_EQ(lib.ShowDrawing(second, nullptr), 0);
    // A refused handle answers 0, not the -1 that a registered window gives after a reset.
    EXPECT_EQ(lib.InvalidAreaGet(second, -1), 0);
    EXPECT_EQ(lib.GetPixel(second, 0, 0), 0u);
    ModeInfo m{};
    // GetModeinfo answers 0 for a refused handle just as it does on success, so the marker in
    // pitch is what shows that the structure was not filled.
    m.pitch = -5;
    EXPECT_EQ(lib.GetModeinfo(second, &m), 0);
    EXPECT_EQ(m.pitch, -5);
    EXPECT_EQ(lib.SetPaletExt(nullptr, 1, nullptr, 0, 0), 0);
    EXPECT_EQ(lib.PalTransTable(second, w, 1), nullptr);
    EXPECT_EQ(lib.SetPaletEntry(nullptr, 1, 0, 0), 0);
}

TEST_F(WindowTest, PaletteMapIsSharedOnDeeperScreens) {
    const uint16_t otherWindow = kdx_host_create_window(20, 20, 0);
    LibWindow* const other = lib.RegisterWindow(otherWindow, 0);
    ASSERT_NE(other, nullptr);
    const TestPalette a = MakePalette(8, 1);
    // The seeds make entry 3 differ between the palettes: (17, 234, 135) in a and (18, 233, 137)
    // in b. The colours read back below must be those of b, which is set last.
    const TestPalette b = MakePalette(8, 2);
    const win32::HPALETTE pa = win32::CreatePalette(a.Logical());
    const win32::HPALETTE pb = win32::CreatePalette(b.Logical());
    EXPECT_EQ(lib.SetPaletExt(w, pa, a.Logical(), 0, 0), 0);
    EXPECT_EQ(lib.SetPaletExt(other, pb, b.Logical(), 0, 0), 0);
    PaletteMap* const map = lib.PalTransTable(w, nullptr, 0);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(lib.PalTransTable(other, nullptr, 0), map);  // one map, whatever the palette
    // Identity translation: logical index 200 is pixel 200.
    lib.SetFcolorExt(w, 200);
    lib.DrawPoint(w, 1, 1);
    EXPECT_EQ(lib.GetPixel(w, 1, 1), 200u);
    // The colour table KDX_HW received is the caller's own colours.
    std::array<uint8_t, 4> entry{};
    lib.GetPaletEntry(other, 3, entry.data());
    EXPECT_EQ(entry[0], b.entries[3].peRed);
    EXPECT_EQ(entry[1], b.entries[3].peGreen);
    EXPECT_EQ(entry[2], b.entries[3].peBlue);
    // The pass-through entries answer as they always do, whatever KDX_HW says.
    const auto setPalet = module.Get<lib::SetPalet>("LIB_SetPalet");
    const auto getPalet = module.Get<lib::GetPalet>("LIB_GetPalet");
    const std::array<uint8_t, 8> two{1, 2, 3, 0, 4, 5, 6, 0};
    // Two colours starting at 255 would need index 256, one past the last. The answer is 1 here
    // and in the accepted call below, so it does not tell whether the colours were taken.
    EXPECT_EQ(setPalet(w, pa, 2, 255, two.data()), 1);  // out of range: refused below
    EXPECT_EQ(setPalet(w, pa, 2, 10, two.data()), 1);
    // Room for entries 0 to 10 at four bytes each. Entry 10, the first one set above, begins at
    // byte 40.
    std::array<uint8_t, 11 * 4> read{};
    EXPECT_EQ(getPalet(w, 11, read.data()), 0);
    EXPECT_EQ(read[10 * 4 + 0], 1);
    EXPECT_EQ(read[10 * 4 + 2], 3);
    // Mode 2 drops the map; mode 1 takes the other window's.
    EXPECT_EQ(lib.PalTransTable(w, nullptr, 2), nullptr);
    EXPECT_EQ(lib.PalTransTable(w, other, 1), map);
    EXPECT_EQ(lib.UnregisterWindow(other), 0);
    // The map came to w from the other window, which is now released; the map must survive that
    // because w still uses it.
    EXPECT_EQ(lib.PalTransTable(w, nullptr, 0), map);
    kdx_host_destroy_window(otherWindow);
    win32::DeleteObject(pa);
    win32::DeleteObject(pb);
}

TEST_F(WindowTest, HostBlockRoundTripWithTranslation) {
    const TestPalette palette = MakePalette(16, 0);
    const win32::HPALETTE hpal = win32::CreatePalette(palette.Logical());
    lib.SetPaletExt(w, hpal, palette.Logical(), 0, 0);
    std::vector<uint8_t> host(16 * 4);
    for (size_t i = 0; i < host.size(); ++i) {
        host[i] = static_cast<uint8_t>(i);
    }
    // The block is placed at x = -4, y = 44, so columns 0 to 3 fall left of the buffer and rows 44
    // to 47 still fit. Reading back from the same place skips the same columns.
    lib.Host2GspXY(w, host.data(), 16, 0, 0, 0, 0, -4, 44, 16, 4, 8, kHostTranslate);
    // The host bytes run from 0 to 63, so 0xEE cannot be mistaken for one of them where nothing is
    // written.
    std::vector<uint8_t> back(16 * 4, 0xEE);
    lib.Gsp2HostXY(w, 0, 0, back.data(), 16, -4, 44, 0, 0, 16, 4, 8, kHostTranslate);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 16; ++x) {
            const size_t i = static_cast<size_t>(y * 16 + x);
            // At y = 1, column 3 keeps 0xEE while column 4 must read 1 * 16 + 4 = 20. Bytes above
            // 15 return unchanged too, although the palette has just 16 colours.
            EXPECT_EQ(back[i], x < 4 ? 0xEE : host[i]) << x << "," << y;
        }
    }
    win32::DeleteObject(hpal);
}

// ---- Screen queries -------------------------------------------------------------------------

struct QueryCase {
    const char* name;
    const char* family;
    // The three texts go to SYSTEM.INI, to KDX.INI behind the platform section, and to
    // REGISTRY.INI. An empty systemIni or registry removes that file.
    std::string systemIni;
    std::string kdxIni;
    std::string registry;
    // Query and answer share one field of ModeInfo: the value put in is overwritten by the answer.
    int32_t query;
    int32_t answer;
    int32_t width = -1;  // -1: as the screen reports it
    int32_t height = -1;
    int32_t visualWidth = -1;
    int32_t visualHeight = -1;
};

// The section line is exactly six characters long. Cases drop it with substr(6) and append the
// keys to the section that Count has opened. Screen 3 has a single key, and its other sizes are
// expected as 0.
const std::string kTwoScreenSettings =
    "[KDX]\nVirtualXResolution1=1600\nVirtualYResolution1=1200\nVisualXResolution1=800\n"
    "VisualYResolution1=600\nVirtualXResolution2=2048\nVirtualYResolution2=1536\n"
    "VisualXResolution2=1024\nVisualYResolution2=768\nVirtualXResolution3=3\n";
const std::string kDriver =
    "[Display]\nEscape4003=1\nScreens=2\nScreen1VisibleWidth=640\nScreen1VisibleHeight=480\n"
    "Screen1VirtualWidth=1280\nScreen1VirtualHeight=960\nScreen2VisibleWidth=800\n"
    "Screen2VisibleHeight=600\nScreen2VirtualWidth=1600\nScreen2VirtualHeight=1200\n";
const std::string kOneScreenDriver =
    "[Display]\nEscape4003=1\nScreens=1\nScreen1VisibleWidth=640\nScreen1VisibleHeight=480\n";
// The first section names the driver's key, and the sizes are read from the second. The two must
// agree on the service name and on Device0.
const std::string kCorvane =
    "[HARDWARE\\DEVICEMAP\\VIDEO]\n"
    "\"\\Device\\Video0\"=sz:\\Registry\\Machine\\System\\CurrentControlSet\\Services\\"
    "corvane2\\Device0\n"
    "[SYSTEM\\CurrentControlSet\\Services\\corvane2\\Device0]\n"
    "\"LeftAdapterVisualXRes\"=dword:1024\n\"LeftAdapterVisualYRes\"=dword:768\n"
    "\"LeftAdapterVirtualYRes\"=dword:2048\n\"RightAdapterVisualXRes\"=dword:1280\n"
    "\"RightAdapterVisualYRes\"=dword:1024\n\"RightAdapterVirtualYRes\"=dword:4096\n";
// Here the service is given by its bare name, and just one value exists for the right screen, so a
// query for screen 2 answers 0.
const std::string kCorvaneWithoutRight =
    "[HARDWARE\\DEVICEMAP\\VIDEO]\n\"\\Device\\Video0\"=sz:corvane2\n"
    "[SYSTEM\\CurrentControlSet\\Services\\corvane2\\Device0]\n"
    "\"RightAdapterVisualXRes\"=dword:1280\n";

std::string Count(int n) {
    return "[KDX]\nScreenCount=" + std::to_string(n) + "\n";
}

TEST_F(ModuleTest, ScreenQueriesForEveryConfigurationAndPlatform) {
    // Query 0x1000 asks for the number of screens, and 0x1000 + n asks for screen n, answered with
    // n or with 0 if there is none. Values such as 0x2000 and 0x0999 come back unchanged. A
    // configured count of 1, 2, 101 or 102 decides before the platform does, with 101 meaning one
    // and 102 two; for 0, 3 and 100 the platform's answer applies.
    const std::vector<QueryCase> cases = {
        {"101 is one configured screen", "98", Count(101), "", "", 0x1000, 1},
        {"102 is two", "NT", Count(102), "", "", 0x1000, 2},
        {"configured geometry", "95", Count(2) + kTwoScreenSettings.substr(6), "", "", 0x1002, 2,
         2048, 1536, 1024, 768},
        {"screens up to 4 are read", "95", Count(1) + kTwoScreenSettings.substr(6), "", "", 0x1003,
         3, 3, 0, 0, 0},
        {"configured, other query", "95", Count(1), "", "", 0x2000, 0x2000},
        {"0 is not configured (kind 4)", "98", Count(0), "", "", 0x1000, 1},
        {"3 is not configured (kind 4)", "98", Count(3), "", "", 0x1000, 1},
        {"100 is not configured (kind 4)", "98", Count(100), "", "", 0x1000, 1},
        {"kind 4 geometry", "98", "", "", "", 0x1002, 0},
        {"kind 4 other query", "98", "", "", "", 0x0999, 0x0999},
        {"kind 2 without the escape", "95", "", "", "", 0x1000, 0},
        {"kind 2 geometry without the escape", "95", "", "", "", 0x1001, 0},
        {"kind 2 two screens", "95", "", kDriver, "", 0x1000, 2},
        {"kind 2 screen 2", "95", "", kDriver, "", 0x1002, 2, 1600, 1200, 800, 600},
        {"kind 2 screen 1", "95", "", kDriver, "", 0x1001, 1, 1280, 960, 640, 480},
        {"kind 2 screen 3", "95", "", kDriver, "", 0x1003, 0},
        {"kind 2 one screen", "95", "", kOneScreenDriver, "", 0x1000, 1},
        {"kind 3 default registry", "NT", "", "", "", 0x1000, 1},
        {"kind 3 screen 1 of 1", "NT", "", "", "", 0x1001, 1},
        {"kind 3 screen 2 of 1", "NT", "", "", "", 0x1002, 0},
        {"kind 3 two screens", "NT", "", "", kCorvane, 0x1000, 2},
        {"kind 3 left screen", "NT", "", "", kCorvane, 0x1001, 1, 1024, 768, 1024, 2048},
        {"kind 3 right screen", "NT", "", "", kCorvane, 0x1002, 2, 1280, 1024, 1280, 4096},
        {"kind 3 missing value", "NT", "", "", kCorvaneWithoutRight, 0x1002, 0},
    };
    for (const QueryCase& c : cases) {
        // All three files are rewritten before the module is loaded, so no settings carry over
        // from the case before.
        WriteSystemFile("SYSTEM.INI", c.systemIni);
        WriteSystemFile("KDX.INI", std::string("[Platform]\nFamily=") + c.family + "\n" + c.kdxIni);
        WriteSystemFile("REGISTRY.INI", c.registry);
        LibModule m;
        ASSERT_TRUE(m.Loaded()) << c.name;
        LibEntries lib(m);
        // Query 0 gives the sizes the screen itself reports, the reference for every size a case
        // leaves at -1.
        ModeInfo screen{};
        ASSERT_EQ(lib.GetModeinfo(nullptr, &screen), 0);
        ModeInfo info{};
        info.query = c.query;
        info.unused6 = 55;
        EXPECT_EQ(lib.GetModeinfo(nullptr, &info), 0);
        EXPECT_EQ(info.query, c.answer) << c.name;
        // The test is for >= 0 because 0 is a real expectation, as in the case for screen 3.
        EXPECT_EQ(info.width, c.width >= 0 ? c.width : screen.width) << c.name;
        EXPECT_EQ(info.height, c.height >= 0 ? c.height : screen.height) << c.name;
        // The fallback is the screen's width, not its visual width, so the two are also required
        // to be equal when nothing else is expected.
        EXPECT_EQ(info.visualWidth, c.visualWidth >= 0 ? c.visualWidth : screen.width) << c.name;
        EXPECT_EQ(info.visualHeight, c.visualHeight >= 0 ? c.visualHeight : screen.height)
            << c.name;
        EXPECT_EQ(info.bitsPerPixel, 8) << c.name;
        EXPECT_EQ(info.pitch, 0) << c.name;
        EXPECT_EQ(info.unused6, 55) << c.name;
    }
}

// ---- Failed start ---------------------------------------------------------------------------

// The folder of the system's modules: the environment's, else the build's.
std::string ModuleDir() {
    const char* dir = std::getenv("KDX_MODULE_DIR");
    return dir != nullptr ? dir : KDX_DRAWLIB_MODULE_DIR;
}

// Loads kdx_lib.dll from a folder of its own that holds the given output module
// (or none), and answers the result of the handshake.
int32_t HandshakeWithOutputModule(const std::filesystem::path& outputModule) {
    // Taken before KDX_MODULE_DIR is redirected below; afterwards ModuleDir would answer the new
    // folder itself.
    const std::string modules = ModuleDir();
    const std::filesystem::path folder = SystemDir() / "modules";
    std::error_code ignored;
    // Removes links left by an earlier call. Without this, a call with an empty path would still
    // find the output module of the previous one.
    std::filesystem::remove_all(folder, ignored);
    std::filesystem::create_directories(folder, ignored);
    std::filesystem::create_symlink(std::filesystem::path(modules) / "kdx_lib.so",
                                    folder / "kdx_lib.so", ignored);
    if (!outputModule.empty()) {
        std::filesystem::create_symlink(outputModule, folder / "kdx_hw.so", ignored);
    }
    const char* before = std::getenv("KDX_MODULE_DIR");
    // The text is copied because a later setenv may invalidate what getenv returned. From here on,
    // before serves just to tell whether the variable was set.
    const std::string saved = before != nullptr ? before : "";
    ::setenv("KDX_MODULE_DIR", folder.c_str(), 1);
    // Stays -1 if the module does not load, which keeps that case apart from the 1 of a failed
    // handshake.
    int32_t result = -1;
    {
        // The inner scope unloads the module before the variable is restored.
        LibModule m;
        if (m.Loaded()) {
            VersionInfo info{0, 0, 12};
            result = LibEntries(m).GetVersionInfo(&info);
        }
    }
    if (before != nullptr) {
        ::setenv("KDX_MODULE_DIR", saved.c_str(), 1);
    } else {
        ::unsetenv("KDX_MODULE_DIR");
    }
    return result;
}

std::string MessageLog() {
    std::string log(4096, '\0');
    // The call returns the length of the log, and the string is cut to it so that no padding zeros
    // remain.
    log.resize(kdx_host_message_log(log.data(), log.size()));
    return log;
}

TEST_F(ModuleTest, FailedStartShowsItsErrorAtTheHandshake) {
    // The library itself still loads in both cases; the failure appears as 1 from GetVersionInfo,
    // where a good start answers 0.
    EXPECT_EQ(HandshakeWithOutputModule(std::filesystem::path(KDX_DRAWLIB_TEST_MODULE_DIR) /
                                        "drawlib_old_hw" / "kdx_hw.so"),
              1);
    EXPECT_NE(MessageLog().find("ERROR message\tKDX_LIB: KDX_HW.DLL is an old version!"),
              std::string::npos)
        << MessageLog();
    // Empties the log so that the second search cannot see the first message.
    kdx_host_clear_logs();
    EXPECT_EQ(HandshakeWithOutputModule({}), 1);
    EXPECT_NE(MessageLog().find("ERROR message\tKDX_LIB: Unable to load KDX_HW.DLL!"),
              std::string::npos)
        << MessageLog();
}

}  // namespace
}  // namespace kdx::drawlib::test
