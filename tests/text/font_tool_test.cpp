// The font verbs of kdx: the checker names every malformation of a font file,
// the builder makes sound files from public fonts and names the place of a
// bad manifest line.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "font_files.h"
#include "font_tool.h"
#include "run_command.h"
#include "scratch.h"
#include "script.h"

namespace kdx::text::test {
namespace {

using kdx::tool::CheckFontBytes;

// Entry 0 keeps the TestFont defaults and entry 1 is proportional with a width of 5 for each code,
// so the cases below have a font of either kind to spoil. Their expected texts depend on this
// layout, 6 header bytes and then entries of 1099 bytes, so a change here can change them.
std::vector<uint8_t> SoundFile() {
    TestFont a;
    a.number = 0;
    TestFont b;
    b.number = 1;
    b.proportional = 1;
    b.widths.fill(5);
    return FontFileBytes({a, b});
}

struct CheckCase {
    const char* what;
    // Takes the bytes by reference and changes them in place. The lambdas in the table capture
    // nothing, which is what lets them convert to a plain function pointer.
    void (*spoil)(std::vector<uint8_t>& bytes);
    const char* named;  // a part of the problem's text
};

// Offsets added to EntryAt are bytes inside a directory entry: 1085 row bytes, 1089 and 1091 first
// and last code, 1095 glyph offset, 49 and 561 the offsets and widths, two bytes a code. With the
// count raised to 40, entry 6 starts at 6 + 6 * 1099 = 6600 and is the first that does not fit;
// entries 2 to 5 still fall on glyph bytes.
const CheckCase kCheckCases[] = {
    {"a short header", [](std::vector<uint8_t>& b) { b.resize(4); },
     "fewer than the 6-byte header"},
    {"bad magic", [](std::vector<uint8_t>& b) { Put16(b, 0, 0x1234); }, "bad magic 0x1234"},
    {"bad version", [](std::vector<uint8_t>& b) { Put16(b, 2, 0x0100); }, "bad version 0x0100"},
    {"an entry past the end", [](std::vector<uint8_t>& b) { Put16(b, 4, 40); },
     "directory entry 6 (bytes 6600..7698) lies past the end"},
    {"a glyph block cut short", [](std::vector<uint8_t>& b) { b.resize(b.size() - 3); },
     "entry 1 (font 1): glyph block at offset"},
    {"a glyph offset past the end",
     [](std::vector<uint8_t>& b) { Put32(b, EntryAt(0) + 1095, 0xFFFFFF); },
     "entry 0 (font 0): glyph offset 16777215 lies past the end"},
    {"first above last",
     [](std::vector<uint8_t>& b) {
         Put16(b, EntryAt(0) + 1089, 9);
         Put16(b, EntryAt(0) + 1091, 3);
     },
     "first code 9 is above last code 3"},
    {"row bytes too small", [](std::vector<uint8_t>& b) { Put16(b, EntryAt(0) + 1085, 0); },
     "row bytes 0 too small for cell width 8"},
    {"a width outside the cell",
     [](std::vector<uint8_t>& b) { Put16(b, EntryAt(1) + 561 + 2 * 65, 9); },
     "width 9 of code 65 is outside the cell"},
    {"an offset outside the cell",
     [](std::vector<uint8_t>& b) { Put16(b, EntryAt(1) + 49 + 2 * 66, -1); },
     "offset -1 of code 66 is outside the cell"},
};

class FontCheckTest : public ::testing::TestWithParam<CheckCase> {};

TEST_P(FontCheckTest, NamesTheMalformation) {
    std::vector<uint8_t> bytes = SoundFile();
    // The unspoiled file must give no problem, or the text looked for below could come from the
    // base and not from the change.
    ASSERT_TRUE(CheckFontBytes(bytes).empty());
    GetParam().spoil(bytes);
    const std::vector<std::string> problems = CheckFontBytes(bytes);
    // One change may raise several problems, so they are joined and the case passes when the named
    // text stands anywhere in the list.
    std::string all;
    for (const std::string& p : problems) {
        all += p + "\n";
    }
    EXPECT_NE(all.find(GetParam().named), std::string::npos) << GetParam().what << ":\n" << all;
}

INSTANTIATE_TEST_SUITE_P(Malformations, FontCheckTest, ::testing::ValuesIn(kCheckCases));

// Both fonts come from distribution packages, one a bitmap font and one an outline font. The build
// test skips itself when either file is absent.
const char* kFixed = "/usr/share/fonts/X11/misc/8x13-ISO8859-1.pcf.gz";
const char* kOutline = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

std::string WriteManifest(const std::string& text) {
    const std::string path = kdx::test::ScratchPath("fonts.manifest");
    // The stream is a temporary and closes at the end of this statement, so the text is on disk
    // before the path is handed on.
    std::ofstream(path) << text;
    return path;
}

TEST(FontBuildTest, BuildsASoundFileFromPublicFonts) {
    if (!std::filesystem::exists(kFixed) || !std::filesystem::exists(kOutline)) {
        GTEST_SKIP() << "xfonts-base or fonts-dejavu-core is not installed";
    }
    // The manifest holds what the parser has to pass over: a comment line, an empty line, extra
    // spaces before the name and a comment after it. Numbers 0 and 2 leave a gap at 1, which the
    // built file closes with a placeholder entry.
    const std::string manifest =
        WriteManifest(std::string("# test fonts\n") + "0 " + kFixed + " 13 misc fixed\n\n2 " +
                      kOutline + " 14   DejaVu Sans 14  # outline\n");
    std::vector<kdx::tool::ManifestFont> fonts;
    kdx::tool::FontToolError error;
    ASSERT_TRUE(kdx::tool::ParseManifest(manifest, fonts, error)) << error.message;
    ASSERT_EQ(fonts.size(), 2u);
    EXPECT_EQ(fonts[1].name, "DejaVu Sans 14");
    const std::string out = kdx::test::ScratchPath("built.rsc");
    ASSERT_TRUE(kdx::tool::BuildFontFile(fonts, out, error)) << error.message;
    EXPECT_TRUE(kdx::tool::CheckFontFile(out).empty());

    std::ifstream in(out, std::ios::binary);
    const std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), {});
    // EntryAt(3) is where the third entry ends, so this bound keeps the reads below inside the
    // buffer.
    ASSERT_GT(b.size(), EntryAt(3));
    auto i16 = [&](size_t at) { return static_cast<int16_t>(b[at] | (b[at + 1] << 8)); };
    EXPECT_EQ(i16(4), 3);                   // entries 0, 1 (a placeholder) and 2
    EXPECT_EQ(i16(EntryAt(0) + 45), 8);     // cell width
    EXPECT_EQ(i16(EntryAt(0) + 1077), 13);  // height
    EXPECT_EQ(i16(EntryAt(0) + 47), 0);     // fixed
    EXPECT_NE(i16(EntryAt(2) + 47), 0);     // proportional
    // Widths take two bytes a code from 561 on: 'i' (105) is read at 771 and 'W' (87) at 735 of
    // the entry. Comparing the two proves real proportional widths without fixing numbers that
    // depend on the installed font.
    EXPECT_LT(i16(EntryAt(2) + 561 + 2 * 'i'), i16(EntryAt(2) + 561 + 2 * 'W'));
    EXPECT_EQ(i16(EntryAt(0) + 1089), 0);
    EXPECT_EQ(i16(EntryAt(0) + 1091), 255);
}

struct ManifestCase {
    const char* text;
    const char* named;
};

const ManifestCase kManifestCases[] = {
    {"1 some.pcf\n", ":1: expected: number source size name"},
    {"# fine\nx font.pcf 13 name\n", ":2: number and size must be whole numbers"},
    {"300 font.pcf 13 name\n", ":1: font number 300 is outside 0..255"},
    {"1 font.pcf 0 name\n", ":1: size 0 is outside"},
    {"1 a.pcf 13 one\n1 b.pcf 13 two\n", ":2: font 1 already given on line 1"},
    {"# nothing\n", "the manifest names no font"},
};

class ManifestTest : public ::testing::TestWithParam<ManifestCase> {};

TEST_P(ManifestTest, NamesTheLine) {
    std::vector<kdx::tool::ManifestFont> fonts;
    kdx::tool::FontToolError error;
    EXPECT_FALSE(kdx::tool::ParseManifest(WriteManifest(GetParam().text), fonts, error));
    const std::string said = error.place + ": " + error.message;
    EXPECT_NE(said.find(GetParam().named), std::string::npos) << said;
}

INSTANTIATE_TEST_SUITE_P(Lines, ManifestTest, ::testing::ValuesIn(kManifestCases));

TEST(FontBuildTest, AnUnreadableSourceNamesItsFont) {
    std::vector<kdx::tool::ManifestFont> fonts;
    kdx::tool::FontToolError error;
    // Parsing succeeds although the source does not exist, because the build is what opens it. By
    // then the line must have been kept with the font, or the error could not name it.
    ASSERT_TRUE(
        kdx::tool::ParseManifest(WriteManifest("4 /no/such/font.pcf 13 gone\n"), fonts, error));
    EXPECT_FALSE(kdx::tool::BuildFontFile(fonts, kdx::test::ScratchPath("x.rsc"), error));
    EXPECT_EQ(error.place, "font 4 (manifest line 1)");
    EXPECT_NE(error.message.find("/no/such/font.pcf"), std::string::npos);
}

}  // namespace
}  // namespace kdx::text::test

namespace kdx::text::test {
namespace {

using ProgramResult = kdx::test::CommandResult;

// Runs the tool in a shell from inside the folder, so files it writes under relative names land
// there. Because of the && a failed cd stops the command before the tool starts.
ProgramResult RunKdx(const std::string& arguments, const std::string& folder = ".") {
    return kdx::test::RunCommand("cd '" + folder + "' && " + std::string(KDX_TOOL_PATH) + " " +
                                 arguments);
}

// The host script of tests/text/scripts: fonts selected, cells asked, text
// written (its picture, text.png, was checked by eye).
TEST(FontProgramTest, TheTextScriptRunsThroughTheHostPath) {
    const std::string folder = kdx::test::ScratchPath("script");
    std::filesystem::create_directories(folder);
    const ProgramResult r = RunKdx(std::string("run ") + KDX_TEXT_SCRIPT, folder);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("QTXTRES width=8 height=16"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("QTXTRES width=0 height="), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("QTXTRES width=6 height=10"), std::string::npos) << r.output;
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(folder) / "text.png"));
    std::filesystem::remove_all(folder);
}

// The exit codes checked are 0 for success, 1 for a font file with problems and 3 for a font
// number the file lacks, here 9 against a file of fonts 0 and 1.
TEST(FontProgramTest, CheckAndShowAnswerWithExitCodes) {
    const std::string good = kdx::test::ScratchPath("good.rsc");
    WriteFile(good, SoundFile());
    EXPECT_EQ(RunKdx("font check '" + good + "'").exitCode, 0);
    std::vector<uint8_t> bytes = SoundFile();
    Put16(bytes, 0, 0x4242);
    const std::string bad = kdx::test::ScratchPath("bad.rsc");
    WriteFile(bad, bytes);
    const ProgramResult r = RunKdx("font check '" + bad + "'");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.output.find(bad + ": bad magic 0x4242"), std::string::npos) << r.output;
    const std::string png = kdx::test::ScratchPath("show.png");
    const ProgramResult shown = RunKdx("font show '" + good + "' 1 'Ab' -o '" + png + "'");
    EXPECT_EQ(shown.exitCode, 0) << shown.output;
    EXPECT_TRUE(std::filesystem::exists(png));
    EXPECT_EQ(RunKdx("font show '" + good + "' 9 'Ab' -o '" + png + "'").exitCode, 3);
    for (const std::string& f : {good, bad, png}) {
        std::filesystem::remove(f);
    }
}

}  // namespace
}  // namespace kdx::text::test

namespace kdx::text::test {
namespace {

// Script strings carry control characters and marker bytes through escapes.
TEST(ScriptEscapeTest, StringsTakeControlAndHexadecimalEscapes) {
    // Raw strings hand the backslashes to ParseScript untouched, while C++ itself decodes the
    // expected text. \x takes two hexadecimal digits in either case: \x1B\x4d+ gives byte 0x1B,
    // 'M' and '+'. When two digits do not follow, the backslash is dropped and the rest stays, so
    // \xZ1 gives xZ1 and \x4 gives x4.
    const struct {
        const char* source;
        std::string text;
    } cases[] = {
        {R"(TXT 1 2 "a\nb\rc\td\be\ff" 1 0 0 1)", "a\nb\rc\td\be\ff"},
        {R"(TXT 1 2 "\x18" 1 0 0 1)", "\x18"},
        {R"(TXT 1 2 "\x1B\x4d+" 1 0 0 1)", "\x1bM+"},
        {R"(TXT 1 2 "\xZ1 \"q\" \\" 1 0 0 1)", "xZ1 \"q\" \\"},
        {R"(TXT 1 2 "\x4" 1 0 0 1)", "x4"},
    };
    for (const auto& c : cases) {
        const kdx::tool::ParsedScript script = kdx::tool::ParseScript(c.source);
        // An incomplete \x is no error either: the statement must still be parsed.
        ASSERT_FALSE(script.error) << c.source;
        ASSERT_EQ(script.statements.size(), 1u);
        EXPECT_EQ(script.statements[0].text, c.text) << c.source;
    }
}

}  // namespace
}  // namespace kdx::text::test
