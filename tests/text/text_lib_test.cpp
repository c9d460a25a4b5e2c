// The drawing library's fonts and text through the real module: loading and
// sharing fonts with every result code, the information record, the text
// attributes and position, widths, and the pixels of text compared with a
// plain cell-by-cell picture made here.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "font_files.h"
#include "module_fixture.h"
#include "scratch.h"

namespace kdx::text::test {
namespace {

using drawlib::test::LibEntries;
using drawlib::test::LibModule;
using drawlib::test::SystemFolderEnvironment;
using drawlib::test::WriteSystemFile;

// The initializer runs before main, so the environment is registered before the tests start. The
// comma gives the variable a bool to hold; googletest owns the environment and deletes it.
const bool kEnvironment = (::testing::AddGlobalTestEnvironment(new SystemFolderEnvironment), true);

constexpr int kClientWidth = 96;
constexpr int kClientHeight = 40;
// The three colours differ, so a pixel tells whether it was left alone (7), drawn as ink (1) or
// drawn as cell background (2). Under xor the last two become 7 ^ 1 = 6 and 7 ^ 2 = 5, still
// different from an untouched 7.
constexpr uint8_t kClear = 7;
constexpr int kFore = 1;
constexpr int kBack = 2;

// Function pointers fetched by exported name, so the tests call into the loaded module itself.
// They can be used as long as that module stays loaded.
struct TextEntries {
    lib::SetFontFile SetFontFile;
    lib::LoadinstFont LoadinstFont;
    lib::GetFontInfo GetFontInfo;
    lib::TextSet TextSet;
    lib::SetTextattr SetTextattr;
    lib::SetTextXY SetTextXY;
    lib::GetTextXY GetTextXY;
    lib::TextWidth TextWidth;
    lib::TextOut TextOut;
    lib::TextOutp TextOutp;
    lib::TranspOn TranspOn;
    lib::TranspOff TranspOff;
    lib::SetWindowing SetWindowing;
    lib::Host2GspXYexp Host2GspXYexp;

    explicit TextEntries(const LibModule& m)
        : SetFontFile(m.Get<lib::SetFontFile>("LIB_SetFontFile")),
          LoadinstFont(m.Get<lib::LoadinstFont>("LIB_LoadinstFont")),
          GetFontInfo(m.Get<lib::GetFontInfo>("LIB_GetFontInfo")),
          TextSet(m.Get<lib::TextSet>("LIB_TextSet")),
          SetTextattr(m.Get<lib::SetTextattr>("LIB_SetTextattr")),
          SetTextXY(m.Get<lib::SetTextXY>("LIB_SetTextXY")),
          GetTextXY(m.Get<lib::GetTextXY>("LIB_GetTextXY")),
          TextWidth(m.Get<lib::TextWidth>("LIB_TextWidth")),
          TextOut(m.Get<lib::TextOut>("LIB_TextOut")),
          TextOutp(m.Get<lib::TextOutp>("LIB_TextOutp")),
          TranspOn(m.Get<lib::TranspOn>("LIB_TranspOn")),
          TranspOff(m.Get<lib::TranspOff>("LIB_TranspOff")),
          SetWindowing(m.Get<lib::SetWindowing>("LIB_SetWindowing")),
          Host2GspXYexp(m.Get<lib::Host2GspXYexp>("LIB_Host2GspXYexp")) {}
};

// Both ends belong to the rectangle: xmin 0 and xmax 95 cover 96 pixels.
struct Rect {
    int xmin, ymin, xmax, ymax;
};

// The window's pixels as the test expects them.
struct Model {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;

    // Rows follow one another without padding: in a window 96 wide, (3, 4) is index 4 * 96 + 3 =
    // 387. Nothing is checked here, so callers must stay inside the window.
    uint8_t& At(int x, int y) { return pixels[static_cast<size_t>(y * width + x)]; }

    // Glyph c of f at (x, y): every pixel of the cell inside `clip`.
    void Cell(const TestFont& f, int c, int x, int y, Rect clip, bool transparent = false,
              int ppop = 0) {
        // A code the font lacks leaves the pixels alone, background included. Moving on by a cell
        // is left to the caller.
        if (c < f.first || c > f.last) {
            return;
        }
        for (int row = 0; row < f.height; ++row) {
            for (int px = 0; px < f.cellWidth; ++px) {
                const int fx = x + px;
                const int fy = y + row;
                // This test also keeps At inside the buffer, so the clip passed in must itself lie
                // within the window. A cell may start at a negative position; its visible part is
                // still drawn.
                if (fx < clip.xmin || fx > clip.xmax || fy < clip.ymin || fy > clip.ymax) {
                    continue;
                }
                const bool ink = Ink(f, c, px, row);
                if (transparent && !ink) {
                    continue;
                }
                const uint8_t v = ink ? kFore : kBack;
                uint8_t& p = At(fx, fy);
                // 10 is xor, 1 is and, and other values replace what was there. The old pixel
                // matters for the first two, so cells must be drawn in the order of the text where
                // they overlap.
                p = ppop == 10 ? static_cast<uint8_t>(p ^ v) : ppop == 1 ? p & v : v;
            }
        }
    }
};

TestFont Fixed(int16_t number, int16_t width, int16_t height) {
    TestFont f;
    f.number = number;
    f.name = "fixed" + std::to_string(number);
    f.cellWidth = width;
    f.height = height;
    return f;
}

// Proportional: code c advances by 3 + c % 5 pixels; codes 'o' and 'p' carry
// an offset of 1.
TestFont Proportional(int16_t number) {
    TestFont f = Fixed(number, 9, 8);
    f.name = "prop";
    f.proportional = 1;
    for (int c = 0; c < 256; ++c) {
        // 'a' is 97 and 97 % 5 is 2, so it advances 5 pixels; 'b' advances 6. Neighbouring codes
        // differ, which lets a width taken from the wrong code show up in the sums.
        f.widths[static_cast<size_t>(c)] = static_cast<int16_t>(3 + c % 5);
    }
    f.offsets['o'] = 1;
    f.offsets['p'] = 1;
    // Set after the loop, which would write over them. Less the offset of 1, 'o' advances 7 pixels
    // and 'p' 5.
    f.widths['o'] = 8;
    f.widths['p'] = 6;
    return f;
}

class TextLibTest : public ::testing::Test {
  protected:
    // Members are built in the order of declaration, and both entry tables look up their functions
    // in the module, so it has to stand first.
    LibModule module;
    LibEntries lib{module};
    TextEntries text{module};
    uint16_t window = 0;
    LibWindow* w = nullptr;
    std::string fontPath = kdx::test::ScratchPath("fonts.rsc");
    int width = 0;
    int height = 0;

    void SetUp() override {
        ASSERT_TRUE(module.Loaded());
        window = kdx_host_create_window(kClientWidth, kClientHeight, 0);
        ASSERT_NE(window, 0);
        w = lib.RegisterWindow(window, 0x10);
        ASSERT_NE(w, nullptr);
        // The size comes from the library's own report and not from the constants above, so the
        // models match the buffer that is really drawn into.
        ModeInfo info{};
        lib.GetModeinfo(w, &info);
        width = info.width;
        height = info.height;
        lib.ClearFrameBuffer(w, kClear);
        lib.SetColors(w, kFore, kBack);
        // An empty file keeps a FontFileName written by an earlier test from leading to a font
        // here.
        WriteSystemFile("SYSTEM.INI", "");
    }
    void TearDown() override {
        // The pointer is null when a test has unregistered the window itself or when SetUp stopped
        // early, since TearDown runs then too. The library lets go of the window before the host
        // destroys it.
        if (w != nullptr) {
            lib.UnregisterWindow(w);
        }
        kdx_host_destroy_window(window);
        // Some tests have removed the font file already, or never wrote one. With an error code
        // the call reports trouble there and does not throw.
        std::error_code ignored;
        std::filesystem::remove(fontPath, ignored);
    }

    // A font numbered n is found only in a directory of more than n entries:
    // small fillers make up the count.
    void UseFonts(std::vector<TestFont> fonts) {
        // Taken before the fillers are added, because their numbers from 1000 up would keep the
        // loop running. Font 1 alone gets one filler and makes two entries; fonts 1 and 3 get two
        // and make four. A filler is one glyph of one pixel.
        int highest = 0;
        for (const TestFont& f : fonts) {
            highest = std::max<int>(highest, f.number);
        }
        for (int16_t filler = 1000; static_cast<int>(fonts.size()) <= highest; ++filler) {
            TestFont f = Fixed(filler, 1, 1);
            f.first = f.last = 0;
            fonts.push_back(f);
        }
        UseBytes(FontFileBytes(fonts));
    }
    void UseBytes(const std::vector<uint8_t>& bytes) {
        WriteFile(fontPath, bytes);
        // The answer is 0 for a name that cannot be opened as well, so it is the later load that
        // proves the file is in use. A failure here returns from this helper, not from the test
        // that called it.
        ASSERT_EQ(text.SetFontFile(w, fontPath.c_str()), 0);
    }
    Model Blank() const {
        return Model{width, height,
                     std::vector<uint8_t>(static_cast<size_t>(width * height), kClear)};
    }
    Rect Whole() const { return Rect{0, 0, width - 1, height - 1}; }
    // Empty when the window holds the model's pixels, else the first difference.
    std::string Differs(const Model& m) const {
        // Compares row by row through GetPixel and stops at the first mismatch. "(3, 4): 7 against
        // 1" says that the window still has the clear colour where the model has ink.
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const uint32_t got = lib.GetPixel(w, x, y);
                const uint8_t want = m.pixels[static_cast<size_t>(y * width + x)];
                if (got != want) {
                    return "(" + std::to_string(x) + ", " + std::to_string(y) +
                           "): " + std::to_string(got) + " against " + std::to_string(want);
                }
            }
        }
        return {};
    }
    std::vector<uint8_t> Info(int n) {
        // The filling marks bytes the library did not write: a field expected to be 0 then fails
        // when it is left out, where a zeroed buffer would hide that.
        std::vector<uint8_t> info(58, 0xCC);
        last_info_result = text.GetFontInfo(w, n, info.data());
        return info;
    }
    // Info returns the bytes, so the library's answer is kept here. The -1 is neither of the
    // answers 0 and 1 and shows that no query has been made.
    int last_info_result = -1;
};

int16_t I16(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<int16_t>(b[at] | (b[at + 1] << 8));
}
uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
    // The casts come before the shifts: a byte promoted to int and shifted by 24 could reach the
    // sign bit.
    return static_cast<uint32_t>(b[at]) | (static_cast<uint32_t>(b[at + 1]) << 8) |
           (static_cast<uint32_t>(b[at + 2]) << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

// ---- Loading: every result code ---------------------------------------------------------

struct LoadCase {
    const char* what;
    // A negative number asks for the metrics alone, and success is answered with the positive
    // number, so -2 gives 2.
    int request;
    int expected;
    // Null leaves the file as it is.
    void (*spoil)(std::vector<uint8_t>& bytes);
};

// N is the number of directory entries. A request of N or more gives -4, while 0 is below N but
// not in the directory and gives 0. For spoiled files, -3 stands for a bad header, directory or
// entry, -2 for glyph data the file does not hold in full, and -4 for a glyph offset past the end.
// That same offset does no harm to a metrics request, which does not need the glyphs.
const LoadCase kLoadCases[] = {
    {"the font is installed", 2, 2, nullptr},
    {"metrics only", -2, 2, nullptr},
    {"a number absent from the directory", 0, 0, nullptr},
    {"a number equal to N", 4, -4, nullptr},
    {"a number far past N", 30000, -4, nullptr},
    {"bad magic", 2, -3, [](std::vector<uint8_t>& b) { b[0] = 0x12; }},
    {"bad version", 2, -3, [](std::vector<uint8_t>& b) { b[3] = 0x01; }},
    {"a header cut short", 2, -3, [](std::vector<uint8_t>& b) { b.resize(5); }},
    {"a directory cut short", 5, -3,
     [](std::vector<uint8_t>& b) {
         // With the count at 9 a request for 5 passes the comparison with N, but the file ends 100
         // bytes into its third entry, before the search can find a font 5.
         Put16(b, 4, 9);
         b.resize(EntryAt(2) + 100);
     }},
    {"glyphs shorter than the directory says", 3, -2,
     [](std::vector<uint8_t>& b) { b.resize(b.size() - 1); }},
    {"a glyph offset past the end", 2, -4,
     [](std::vector<uint8_t>& b) { Put32(b, EntryAt(1) + 1095, 0x7FFFFFF0u); }},
    {"a glyph offset past the end, metrics only", -2, 2,
     [](std::vector<uint8_t>& b) { Put32(b, EntryAt(1) + 1095, 0x7FFFFFF0u); }},
    {"first above last", 2, -3,
     [](std::vector<uint8_t>& b) {
         // EntryAt(1) describes font 2, the one this case requests.
         Put16(b, EntryAt(1) + 1089, 200);
         Put16(b, EntryAt(1) + 1091, 100);
     }},
    {"row bytes too small for the cell", 2, -3,
     [](std::vector<uint8_t>& b) { Put16(b, EntryAt(1) + 1085, 0); }},
    {"a height of zero", 2, -3, [](std::vector<uint8_t>& b) { Put16(b, EntryAt(1) + 1077, 0); }},
    {"a huge glyph block", 2, -2,
     [](std::vector<uint8_t>& b) {
         // 32767 * 32767 is 1,073,676,289 bytes for a single glyph, far more than the file holds.
         // The answer is the one for glyph data cut short.
         Put16(b, EntryAt(1) + 1085, 0x7FFF);
         Put16(b, EntryAt(1) + 1077, 0x7FFF);
     }},
};

class LoadCodeTest : public TextLibTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(LoadCodeTest, AnswersItsCode) {
    const LoadCase& c = GetParam();
    // Entries numbered 1, 2, 6 and 3 (N = 4).
    std::vector<uint8_t> bytes =
        FontFileBytes({Fixed(1, 8, 10), Fixed(2, 6, 9), Fixed(6, 5, 7), Fixed(3, 4, 4)});
    UseBytes(bytes);  // the name is taken while the file is sound
    // The spoiled bytes go to the same path, so the name accepted above now leads to the bad file.
    if (c.spoil != nullptr) {
        c.spoil(bytes);
        WriteFile(fontPath, bytes);
    }
    EXPECT_EQ(text.LoadinstFont(w, c.request), c.expected) << c.what;
    // Any failure leaves the window without a font: text draws nothing.
    if (c.expected <= 0) {
        EXPECT_EQ(text.TextOut(w, 0, 0, "AB"), 0) << c.what;
        EXPECT_EQ(Differs(Blank()), "") << c.what;
    }
}

INSTANTIATE_TEST_SUITE_P(Codes, LoadCodeTest, ::testing::ValuesIn(kLoadCases));

TEST_F(TextLibTest, LoadWithoutWindowOrFileAnswersItsCode) {
    EXPECT_EQ(text.LoadinstFont(nullptr, 1), -6);
    // The setting names a file that is not there.
    WriteSystemFile("SYSTEM.INI", "[KDX]\nFontFileName=" + fontPath + ".missing\n");
    // The answer is positive although the file is missing, because the setting was found. The
    // missing file shows in the load, as -1.
    EXPECT_GT(text.SetFontFile(w, nullptr), 0);
    EXPECT_EQ(text.LoadinstFont(w, 1), -1);
}

TEST_F(TextLibTest, SetFontFileKeepsTheNameWhenTheFileCannotBeOpened) {
    UseFonts({Fixed(1, 8, 10)});
    // This 0 looks the same as for a usable name. SYSTEM.INI is empty here, so the load below has
    // to rest on the name kept from UseFonts.
    EXPECT_EQ(text.SetFontFile(w, "/nowhere/at/all.rsc"), 0);
    EXPECT_EQ(text.LoadinstFont(w, 1), 1);
}

TEST_F(TextLibTest, TheSettingNamesTheFileWhenTheNameIsNull) {
    WriteFile(fontPath, FontFileBytes({Fixed(0, 6, 8), Fixed(1, 8, 10)}));
    WriteSystemFile("SYSTEM.INI", "[KDX]\nFontFileName=" + fontPath + "\n");
    // With a null name the answer is the length of the name found in the setting.
    EXPECT_EQ(text.SetFontFile(w, nullptr), static_cast<int>(fontPath.size()));
    EXPECT_EQ(text.LoadinstFont(w, 1), 1);
}

TEST_F(TextLibTest, ARelativeNameIsFoundInTheSystemFolder) {
    const std::filesystem::path system = drawlib::test::SystemDir();
    std::filesystem::create_directories(system);
    // The file has capitals and the setting small letters, so the name must be matched without
    // regard to case, even on a file system that tells them apart.
    WriteFile((system / "MYFONTS.RSC").string(), FontFileBytes({Fixed(0, 6, 8), Fixed(1, 8, 10)}));
    WriteSystemFile("SYSTEM.INI", "[KDX]\nFontFileName=myfonts.rsc\n");
    text.SetFontFile(w, nullptr);
    EXPECT_EQ(text.LoadinstFont(w, 1), 1);
}

// ---- Sharing and release -----------------------------------------------------------------

TEST_F(TextLibTest, FontsAreSharedByNumberAndFileAndFreedWithTheirLastUser) {
    UseFonts({Fixed(1, 8, 10)});
    const uint16_t window2 = kdx_host_create_window(kClientWidth, kClientHeight, 0);
    // This window gets no SetFontFile call of its own: the name given through the first window
    // serves it too.
    LibWindow* w2 = lib.RegisterWindow(window2, 0x10);
    ASSERT_NE(w2, nullptr);
    ASSERT_EQ(text.LoadinstFont(w, 1), 1);
    // The file is gone: the second window can only get the font from memory.
    std::filesystem::remove(fontPath);
    EXPECT_EQ(text.LoadinstFont(w2, 1), 1);
    lib.UnregisterWindow(w);
    // Keeps TearDown from unregistering the same window a second time.
    w = nullptr;
    // Still in memory for a third window while the second holds it.
    const uint16_t window3 = kdx_host_create_window(16, 16, 0);
    LibWindow* w3 = lib.RegisterWindow(window3, 0x10);
    EXPECT_EQ(text.LoadinstFont(w3, 1), 1);
    lib.UnregisterWindow(w2);
    lib.UnregisterWindow(w3);
    // Released by both: a new load needs the file again (the setting names
    // it too, so the retry with the setting's name finds nothing either).
    WriteSystemFile("SYSTEM.INI", "[KDX]\nFontFileName=" + fontPath + "\n");
    const uint16_t window4 = kdx_host_create_window(16, 16, 0);
    LibWindow* w4 = lib.RegisterWindow(window4, 0x10);
    EXPECT_EQ(text.LoadinstFont(w4, 1), -1);
    lib.UnregisterWindow(w4);
    for (uint16_t h : {window2, window3, window4}) {
        kdx_host_destroy_window(h);
    }
}

TEST_F(TextLibTest, AMetricsOnlyFontIsNeverDrawnAndAFullLoadReadsTheGlyphs) {
    UseFonts({Fixed(1, 8, 10), Fixed(3, 6, 9)});
    // The metrics load still counts as an installed font, so the query and the advance work while
    // no pixel changes.
    ASSERT_EQ(text.LoadinstFont(w, -3), 3);
    std::vector<uint8_t> info = Info(3);
    EXPECT_EQ(last_info_result, 1);
    // Offset 52 of the record is zero while the font has no glyph data and nonzero once it has
    // been loaded in full.
    EXPECT_EQ(U32(info, 52), 0u);
    EXPECT_EQ(text.TextOut(w, 0, 0, "AB"), 12);  // positions still advance
    EXPECT_EQ(Differs(Blank()), "");
    // The same font is already in memory, but without glyphs, so it cannot simply be reused: the
    // load has to go to the file for them.
    ASSERT_EQ(text.LoadinstFont(w, 3), 3);
    info = Info(3);
    EXPECT_NE(U32(info, 52), 0u);
    text.TextOut(w, 0, 0, "AB");
    Model m = Blank();
    m.Cell(Fixed(3, 6, 9), 'A', 0, 0, Whole());
    m.Cell(Fixed(3, 6, 9), 'B', 6, 0, Whole());
    EXPECT_EQ(Differs(m), "");
}

// ---- The information record --------------------------------------------------------------

TEST_F(TextLibTest, InfoRecordCarriesTheEntry) {
    TestFont p = Proportional(2);
    p.name = "a proportional font name";
    p.first = 32;
    p.last = 126;
    UseFonts({Fixed(1, 8, 10), p});
    ASSERT_EQ(text.LoadinstFont(w, 1), 1);
    const std::vector<uint8_t> info = Info(2);
    ASSERT_EQ(last_info_result, 1);
    EXPECT_STREQ(reinterpret_cast<const char*>(info.data()), "a proportional font name");
    // Pairs of an offset in the record and its value: 32 and 34 hold the first and last code, 36
    // the cell width, 44 the height and 56 the number. Offset 42 is 0 for this proportional font
    // and 8, the cell width, for the fixed font checked below.
    const std::pair<size_t, int> fields[] = {{30, 16}, {32, 32}, {34, 126}, {36, 9},
                                             {38, 11}, {40, 12}, {42, 0},   {44, 8},
                                             {46, 13}, {48, 14}, {50, 15},  {56, 2}};
    for (const auto& [offset, value] : fields) {
        EXPECT_EQ(I16(info, offset), value) << "offset " << offset;
    }
    // The metrics were loaded for the query only: font 1 is installed again.
    const std::vector<uint8_t> again = Info(-1);
    // The query with -1 describes the installed font. Its glyph field is still set, so font 1 came
    // back in full and not as metrics alone.
    EXPECT_EQ(I16(again, 56), 1);
    EXPECT_EQ(I16(again, 42), 8);
    EXPECT_NE(U32(again, 52), 0u);
}

TEST_F(TextLibTest, InfoQueriesThatFailKeepTheInstalledFont) {
    UseFonts({Fixed(1, 8, 10), Fixed(2, 6, 9)});
    std::vector<uint8_t> info = Info(1);
    EXPECT_EQ(last_info_result, 0);  // no font installed yet
    ASSERT_EQ(text.LoadinstFont(w, 1), 1);
    // The file has three entries: fonts 1 and 2 and a filler. 0 is below that count but absent, 7
    // lies past it, and -2 is negative without being the -1 that means the installed font.
    for (int n : {0, 7, -2}) {
        info = Info(n);
        EXPECT_EQ(last_info_result, 0) << n;
    }
    info = Info(-1);
    EXPECT_EQ(last_info_result, 1);
    EXPECT_EQ(I16(info, 56), 1);
}

// ---- Attributes, position, width -----------------------------------------------------------

TEST_F(TextLibTest, TextSetAnswersTheNewState) {
    EXPECT_EQ(text.TextSet(w, 2, 2), 0);  // no font
    UseFonts({Fixed(1, 8, 10)});
    ASSERT_EQ(text.LoadinstFont(w, 1), 1);
    // The steps build on one another, so their order matters. Action 0 clears, 1 sets and 2
    // toggles: attribute 2 starts at 1, goes to 0 and back to 1. In 0x102 and 0x100 the low bytes
    // alone count, which makes them 2 and 0. Action 7 changes nothing and answers the present
    // state, and the unknown attributes 3 and 0 give 0xFF.
    const struct {
        int attribute, action, expected;
    } steps[] = {{2, 2, 0}, {2, 2, 1}, {0x102, 0x100, 0}, {2, 7, 0},   {1, 0, 0},
                 {1, 2, 1}, {1, 1, 1}, {3, 1, 0xFF},      {0, 1, 0xFF}};
    for (const auto& s : steps) {
        EXPECT_EQ(text.TextSet(w, s.attribute, s.action), s.expected)
            << s.attribute << ", " << s.action;
    }
    EXPECT_EQ(text.SetTextattr(w, 1, 2, 3), 0);
}

TEST_F(TextLibTest, OnlyAFontReadFromTheFileResetsTheTextState) {
    UseFonts({Fixed(1, 8, 10)});
    const uint16_t window2 = kdx_host_create_window(16, 16, 0);
    LibWindow* w2 = lib.RegisterWindow(window2, 0x10);
    // Held by the second window, the font stays in memory, so the first window's load does not
    // touch the file.
    ASSERT_EQ(text.LoadinstFont(w2, 1), 1);
    text.TextSet(w, 2, 0);
    ASSERT_EQ(text.LoadinstFont(w, 1), 1);  // from memory: state unchanged
    // Action 3 changes nothing, so the call reads the state.
    EXPECT_EQ(text.TextSet(w, 2, 3), 0);
    // This leaves the first window as the font's last user. Its next load lets the font go and has
    // to read the file again, which is what resets the attributes and the position.
    lib.UnregisterWindow(w2);
    kdx_host_destroy_window(window2);
    text.TextSet(w, 2, 0);
    text.SetTextXY(w, 5, 6);
    ASSERT_EQ(text.LoadinstFont(w, 1), 1);  // read from the file again
    EXPECT_EQ(text.TextSet(w, 2, 3), 1);
    int x = -1, y = -1;
    text.GetTextXY(w, &x, &y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
}

TEST_F(TextLibTest, TextWidthTable) {
    UseFonts({Fixed(1, 8, 10), Proportional(2)});
    // With controls on, the width leaves out the tab as well as the line and backspace codes,
    // although TextOut draws a tab as a glyph: "a\tb\r\nc\b\f" is three cells of 8, or 24. With
    // controls off, the tab counts like other codes, 3 + 9 % 5 = 7 in the proportional font, so
    // "a\t" is 5 + 7 = 12.
    const struct {
        int font;
        bool controls;
        bool proportional;
        const char* text;
        int expected;
    } cases[] = {
        {1, true, true, "abc", 24},
        {1, true, true, "a\tb\r\nc\b\f", 24},
        {1, false, true, "a\tb", 24},
        {2, true, true, "ab", (3 + 'a' % 5) + (3 + 'b' % 5)},
        {2, true, true, "op", 7 + 5},
        {2, true, true, "a\t", 3 + 'a' % 5},
        {2, false, true, "a\t", (3 + 'a' % 5) + (3 + 9 % 5)},
        {2, true, false, "ab", 18},
        {1, true, true, "", 0},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(text.LoadinstFont(w, c.font), c.font);
        // Set after the load, because a load from the file puts the attributes back to their
        // starting values.
        text.TextSet(w, 2, c.controls ? 1 : 0);
        text.TextSet(w, 1, c.proportional ? 1 : 0);
        EXPECT_EQ(text.TextWidth(w, c.text), c.expected) << c.font << " '" << c.text << "'";
    }
}

TEST_F(TextLibTest, TextWidthIsSummedInSixteenBits) {
    TestFont wide = Fixed(1, 8, 4);
    wide.proportional = 1;
    // Two widths of 0x4000 make 0x8000, which reads as -32768 in a signed 16-bit sum; four make
    // 0x10000 and wrap to 0. The font has to be proportional, or the cell width of 8 would be
    // summed in place of these values.
    wide.widths.fill(0x4000);
    UseFonts({wide});
    ASSERT_EQ(text.LoadinstFont(w, 1), 1);
    EXPECT_EQ(text.TextWidth(w, "ab"), -32768);
    EXPECT_EQ(text.TextWidth(w, "abcd"), 0);
}

// ---- Output -------------------------------------------------------------------------------

TEST_F(TextLibTest, FixedTextIsDrawnCellByCell) {
    const TestFont f = Fixed(1, 8, 10);
    UseFonts({f});
    ASSERT_EQ(text.LoadinstFont(w, 1), 1);
    // The answer is the x position after the last cell: 3 + 3 * 8 = 27.
    EXPECT_EQ(text.TextOut(w, 3, 4, "Hi!"), 27);
    Model m = Blank();
    m.Cell(f, 'H', 3, 4, Whole());
    m.Cell(f, 'i', 11, 4, Whole());
    m.Cell(f, '!', 19, 4, Whole());
    EXPECT_EQ(Differs(m), "");
}

struct ControlCase {
    const char* what;
    bool controls;
    const char* text;
    // Expected cells (code, x, y), and the answer.
    std::vector<std::array<int, 3>> cells;
    // The x position after the text, which TextOut returns and GetTextXY must repeat. A line feed
    // goes back to the starting x, so "A\nB" from 4 ends at 4 + 8 = 12, one font height lower.
    int answer;
    int textY;
};

// An 8 x 10 font drawn at (4, 2).
const ControlCase kControlCases[] = {
    {"line feed returns below the start", true, "A\nB", {{'A', 4, 2}, {'B', 4, 12}}, 12, 12},
    {"form feed acts as a line feed", true, "A\fB", {{'A', 4, 2}, {'B', 4, 12}}, 12, 12},
    {"carriage return stays on the line",
     true,
     "AB\rC",
     {{'A', 4, 2}, {'B', 12, 2}, {'C', 4, 2}},
     12,
     2},
    {"backspace steps back one cell",
     true,
     "AB\bC",
     {{'A', 4, 2}, {'B', 12, 2}, {'C', 12, 2}},
     20,
     2},
    {"a first backspace steps back one cell", true, "\bA", {{'A', -4, 2}}, 4, 2},
    {"tab and code 11 are glyphs", true, "\t\v", {{9, 4, 2}, {11, 12, 2}}, 20, 2},
    {"line feed is a glyph without controls",
     false,
     "A\nB",
     {{'A', 4, 2}, {10, 12, 2}, {'B', 20, 2}},
     28,
     2},
    {"backspace is a glyph without controls", false, "\b", {{8, 4, 2}}, 12, 2},
};

class ControlCharTest : public TextLibTest, public ::testing::WithParamInterface<ControlCase> {};

TEST_P(ControlCharTest, MovesAndDraws) {
    const ControlCase& c = GetParam();
    const TestFont f = Fixed(1, 8, 10);
    UseFonts({f});
    ASSERT_EQ(text.LoadinstFont(w, 1), 1);
    text.TextSet(w, 2, c.controls ? 1 : 0);
    EXPECT_EQ(text.TextOut(w, 4, 2, c.text), c.answer);
    int x = 0, y = 0;
    text.GetTextXY(w, &x, &y);
    EXPECT_EQ(x, c.answer);
    EXPECT_EQ(y, c.textY);
    Model m = Blank();
    // Drawn in the order of the text, since a carriage return or backspace puts a later cell over
    // an earlier one. A cell at x = -4 shows its right half, as the model clips it at the window's
    // edge.
    for (const auto& cell : c.cells) {
        m.Cell(f, cell[0], cell[1], cell[2], Whole());
    }
    EXPECT_EQ(Differs(m), "") << c.what;
}

INSTANTIATE_TEST_SUITE_P(Controls, ControlCharTest, ::testing::ValuesIn(kControlCases));

TEST_F(TextLibTest, ProportionalTextAdvancesByWidthLessOffset) {
    const TestFont p = Proportional(2);
    UseFonts({p});
    ASSERT_EQ(text.LoadinstFont(w, 2), 2);
    // "o" first: the string starts one pixel left for its offset.
    const int x0 = 10 - 1;
    const int x1 = x0 + 7;                            // 'o': 8 - 1
    const int x2 = x1 + 5;                            // 'p': 6 - 1
    const int x3 = x2 + (3 + 'a' % 5);                // 'a'
    // From 9, 'o' leads to 16, 'p' to 21 and 'a' to 26. The backspace returns to 21, a step of the
    // last character's 5 pixels and not of the 9-pixel cell, and the second 'a' ends at 26 again.
    EXPECT_EQ(text.TextOut(w, 10, 3, "opa\ba"), x3);  // the backspace took 'a' back
    Model m = Blank();
    m.Cell(p, 'o', x0, 3, Whole());
    m.Cell(p, 'p', x1, 3, Whole());
    m.Cell(p, 'a', x2, 3, Whole());
    m.Cell(p, 'a', x2, 3, Whole());  // the backspace returns over the 'a'
    EXPECT_EQ(Differs(m), "");
}

TEST_F(TextLibTest, WindowAndFontMustBothAskForProportionalSpacing) {
    UseFonts({Fixed(1, 8, 10), Proportional(2)});
    ASSERT_EQ(text.LoadinstFont(w, 2), 2);
    // Attribute 1 is the window's side of the choice. With it cleared, the proportional font moves
    // by its cell width, 2 * 9 = 18; set again, the same text takes 5 + 6 = 11.
    text.TextSet(w, 1, 0);
    EXPECT_EQ(text.TextOut(w, 0, 0, "ab"), 18);
    text.TextSet(w, 1, 1);
    EXPECT_EQ(text.TextOut(w, 0, 0, "ab"), (3 + 'a' % 5) + (3 + 'b' % 5));
}

TEST_F(TextLibTest, TextOutpContinuesWhereTheLastTextEnded) {
    const TestFont f = Fixed(1, 6, 8);
    UseFonts({f});
    ASSERT_EQ(text.LoadinstFont(w, 1), 1);
    text.TextOut(w, 2, 5, "ab");
    // "ab" from 2 ends at 14, and two more cells of 6 give 26. The y of 5 carries over as well.
    EXPECT_EQ(text.TextOutp(w, "cd"), 26);
    text.SetTextXY(w, 40, 20);
    EXPECT_EQ(text.TextOutp(w, "e"), 46);
    Model m = Blank();
    int x = 2;
    for (char c : std::string("abcd")) {
        m.Cell(f, c, x, 5, Whole());
        x += 6;
    }
    m.Cell(f, 'e', 40, 20, Whole());
    EXPECT_EQ(Differs(m), "");
}

TEST_F(TextLibTest, CodesOutsideTheFontDrawNothingAndAdvance) {
    TestFont f = Fixed(1, 8, 10);
    f.first = 'a';
    f.last = 'c';
    UseFonts({f});
    ASSERT_EQ(text.LoadinstFont(w, 1), 1);
    // The literal is split so that the 'c' is not read as another digit of \xff. The five codes
    // advance 40 pixels, yet 0xFF, the space and 'Z' lie outside 'a'..'c' and leave even the
    // background undrawn.
    EXPECT_EQ(text.TextOut(w, 0, 0,
                           "a\xff"
                           "c Z"),
              40);
    Model m = Blank();
    m.Cell(f, 'a', 0, 0, Whole());
    m.Cell(f, 'c', 16, 0, Whole());
    EXPECT_EQ(Differs(m), "");
}

TEST_F(TextLibTest, WideRowsAndOddWidthsAreReadRowByRow) {
    TestFont f = Fixed(1, 11, 7);
    // A cell 11 pixels wide fits in 2 bytes. With 3 stored, a row start worked out from the width
    // and not from this field would slip further with each row.
    f.rowBytes = 3;  // one byte more than the cell needs
    UseFonts({f});
    ASSERT_EQ(text.LoadinstFont(w, 1), 1);
    text.TextOut(w, 1, 1, "MW");
    Model m = Blank();
    m.Cell(f, 'M', 1, 1, Whole());
    m.Cell(f, 'W', 12, 1, Whole());
    EXPECT_EQ(Differs(m), "");
}

struct ClipCase {
    const char* what;
    Rect clip;  // width, height, x, y of LIB_SetClipRect as a rectangle
    int x, y;
};

// The rectangles include their last pixel, so {0, 0, 96, 40} reaches one past a window of 96 by 40
// and leaves the cutting to the buffer's edge. The case far outside must leave the window
// unchanged.
const ClipCase kClipCases[] = {
    {"a cell cut at the top shows its own lower rows", {0, 10, 95, 40}, 5, 6},
    {"cut at the bottom", {0, 0, 95, 12}, 5, 6},
    {"cut at the left", {9, 0, 95, 40}, 5, 6},
    {"cut at the right", {0, 0, 17, 40}, 5, 6},
    {"partly left of the buffer", {0, 0, 96, 40}, -5, 3},
    {"partly below the buffer", {0, 0, 96, 40}, 30, 36},
    {"far outside", {0, 0, 96, 40}, -3000, 90000},
};

class TextClipTest : public TextLibTest, public ::testing::WithParamInterface<ClipCase> {};

TEST_P(TextClipTest, CellsKeepToTheClipAndTheBuffer) {
    const ClipCase& c = GetParam();
    const TestFont f = Fixed(1, 8, 10);
    UseFonts({f});
    ASSERT_EQ(text.LoadinstFont(w, 1), 1);
    // The library takes a size and a corner, hence the + 1: {0, 10, 95, 40} becomes width 96,
    // height 31 at (0, 10).
    lib.SetClipRect(w, c.clip.xmax - c.clip.xmin + 1, c.clip.ymax - c.clip.ymin + 1, c.clip.xmin,
                    c.clip.ymin);
    text.TextOut(w, c.x, c.y, "Tq");
    // The model indexes its pixels without a check, so the clip is cut down to the window before
    // Cell gets it.
    const Rect bounds{std::max(c.clip.xmin, 0), std::max(c.clip.ymin, 0),
                      std::min(c.clip.xmax, width - 1), std::min(c.clip.ymax, height - 1)};
    Model m = Blank();
    m.Cell(f, 'T', c.x, c.y, bounds);
    m.Cell(f, 'q', c.x + 8, c.y, bounds);
    EXPECT_EQ(Differs(m), "") << c.what;
}

INSTANTIATE_TEST_SUITE_P(Clips, TextClipTest, ::testing::ValuesIn(kClipCases));

struct OpCase {
    const char* what;
    int ppop;
    bool transparent;
};

const OpCase kOpCases[] = {
    {"opaque replace", 0, false},
    {"transparent replace", 0, true},
    {"opaque xor", 10, false},
    {"transparent xor", 10, true},
    {"opaque and", 1, false},
    {"transparent and", 1, true},
    {"another ppop replaces", 3, false},
};

class TextOpTest : public TextLibTest, public ::testing::WithParamInterface<OpCase> {};

TEST_P(TextOpTest, ClearBitsFollowTheWindowsTransparency) {
    const OpCase& c = GetParam();
    const TestFont f = Fixed(1, 12, 9);
    UseFonts({f});
    ASSERT_EQ(text.LoadinstFont(w, 1), 1);
    lib.SetPpop(w, c.ppop);
    if (c.transparent) {
        text.TranspOn(w);
    }
    text.TextOut(w, 7, 5, "xY");
    text.TranspOff(w);
    Model m = Blank();
    // Values other than 10 and 1 are expected to draw like 0, so 3 turns into a plain replace in
    // the model.
    const int ppop = c.ppop == 10 || c.ppop == 1 ? c.ppop : 0;
    // Opaque xor turns the clear 7 into 6 under ink and 5 under background; with transparency the
    // background pixels keep their 7.
    m.Cell(f, 'x', 7, 5, Whole(), c.transparent, ppop);
    m.Cell(f, 'Y', 19, 5, Whole(), c.transparent, ppop);
    EXPECT_EQ(Differs(m), "") << c.what;
}

INSTANTIATE_TEST_SUITE_P(Ops, TextOpTest, ::testing::ValuesIn(kOpCases));

// The bitmap expansion called on its own stays opaque under transparency.
TEST_F(TextLibTest, BitmapExpansionStaysOpaqueWhileTransparent) {
    // As bits these rows are 10100000 and 00001111.
    const uint8_t bits[2] = {0xA0, 0x0F};
    // SetPpop's return value is passed on as the window to switch to transparency.
    text.TranspOn(lib.SetPpop(w, 0));
    text.Host2GspXYexp(w, bits, 8, 0, 0, 0, 0, 2, 3, 8, 2, 1, 1);
    text.TranspOff(w);
    Model m = Blank();
    for (int row = 0; row < 2; ++row) {
        for (int px = 0; px < 8; ++px) {
            // The highest bit is the leftmost pixel: the first row has ink at pixels 0 and 2, the
            // second at 4 to 7. Zero bits are expected in the background colour, which they would
            // not be if transparency applied to this call.
            m.At(2 + px, 3 + row) = ((bits[row] >> (7 - px)) & 1) != 0 ? kFore : kBack;
        }
    }
    EXPECT_EQ(Differs(m), "");
}

TEST_F(TextLibTest, WithoutAFontTextDoesNothing) {
    EXPECT_EQ(text.TextOut(w, 1, 1, "abc"), 0);
    EXPECT_EQ(text.TextOutp(w, "abc"), 0);
    EXPECT_EQ(text.TextWidth(w, "abc"), 0);
    // 99 is a value no call here supplies. Finding it again shows that GetTextXY leaves its
    // outputs alone without a font, where a 5 would mean that the position had been stored.
    int x = 99, y = 99;
    text.SetTextXY(w, 5, 5);
    text.GetTextXY(w, &x, &y);
    EXPECT_EQ(x, 99);
    EXPECT_EQ(y, 99);
    EXPECT_EQ(text.TextOut(nullptr, 1, 1, "abc"), 0);
    EXPECT_EQ(Differs(Blank()), "");
}

}  // namespace
}  // namespace kdx::text::test
