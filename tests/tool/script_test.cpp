// The script language: tokens, numbers, and the errors a script can hold.
#include <gtest/gtest.h>

#include "script.h"

namespace kdx::tool {
namespace {

// Tests the script language from the bottom up without running any script: splitting a line into
// tokens, reading numbers within a range, then parsing whole scripts into statements. Faulty
// scripts sit in a table that feeds one parameterised test, which compares the reported line and
// the exact message. The last test checks the table of entries that calls are looked up in.
TEST(ScriptTokens, WordsStringsAndComments) {
    std::vector<std::string> tokens;
    std::string error;
    // Inside quotes, a backslash keeps the next quote or backslash as a plain character and # is
    // ordinary text. Outside them, # ends the line's tokens.
    ASSERT_TRUE(Tokenize(R"(TXT 1 2 "a \"b\" # c\\" 3  # the rest)", tokens, error));
    EXPECT_EQ(tokens, (std::vector<std::string>{"TXT", "1", "2", R"(a "b" # c\)", "3"}));
    // Both calls share the vector, so it is emptied to keep the first line's tokens out of the
    // second.
    tokens.clear();
    EXPECT_FALSE(Tokenize(R"(TXT "open)", tokens, error));
    EXPECT_EQ(error, "unterminated string");
}

// Both limits are inclusive, and a refused number gives an empty result rather than a clamped one.
// The range -32768 to 65535 accepts a 16-bit word written either signed or unsigned.
TEST(ScriptNumbers, DecimalHexadecimalAndRange) {
    EXPECT_EQ(ParseNumber("-32768", -32768, 65535), -32768);
    EXPECT_EQ(ParseNumber("0xFFFF", -32768, 65535), 65535);
    EXPECT_EQ(ParseNumber("+12", -32768, 65535), 12);
    EXPECT_FALSE(ParseNumber("65536", -32768, 65535));
    EXPECT_FALSE(ParseNumber("-32769", -32768, 65535));
    EXPECT_FALSE(ParseNumber("12a", 0, 100));
    EXPECT_FALSE(ParseNumber("", 0, 100));
    // The value -1 would be within this range, so it is the second sign that is refused.
    EXPECT_FALSE(ParseNumber("--1", -10, 100));
    EXPECT_FALSE(ParseNumber("0x", 0, 100));
    // This is too large even for 64 bits; it must be refused, not wrapped into a value that might
    // fit.
    EXPECT_FALSE(ParseNumber("99999999999999999999999", 0, 100));
}

// Eleven lines give nine statements, since the comment and the blank line produce none. Each kind
// of argument lands in its own member: numbers in words, quoted text in text, hexadecimal in bytes
// or data, pairs in points.
TEST(ScriptParse, EntriesDirectivesAndBlocks) {
    const ParsedScript script = ParseScript(
        "# a comment line\n"
        "\n"
        "@screen 800x600x8\n"
        "@window 320 200\n"
        "GINIT 12 0 0 0 0\n"
        "TXT 1 2 \"hi there\" 1 0 0 1\n"
        "PUTBITS 0 0 1 0 0a0B\n"
        "DL_POLYLINE points=1,2,3,4\n"
        "LEV3_ZF op=3 data=00ff\n"
        "CHCUR\n"
        "@png out.png\n");
    ASSERT_FALSE(script.error) << script.error->message;
    // This has to be fatal, because the checks below index up to statement 8.
    ASSERT_EQ(script.statements.size(), 9u);
    EXPECT_EQ(script.statements[0].directive, Directive::kScreen);
    EXPECT_EQ(script.statements[0].words, (std::vector<int32_t>{800, 600, 8}));
    EXPECT_EQ(script.statements[0].line, 3);
    EXPECT_EQ(script.statements[2].entry->name, "GINIT");
    EXPECT_EQ(script.statements[3].text, "hi there");
    // Two digits make one byte, and either letter case is accepted.
    EXPECT_EQ(script.statements[4].bytes, (std::vector<uint8_t>{0x0a, 0x0b}));
    EXPECT_EQ(script.statements[5].points, (std::vector<int16_t>{1, 2, 3, 4}));
    EXPECT_EQ(script.statements[6].data, (std::vector<uint8_t>{0x00, 0xff}));
    EXPECT_EQ(script.statements[6].fieldValues.at("op"), 3);
    EXPECT_TRUE(script.statements[7].words.empty()) << "ignored parameters may be left out";
    EXPECT_EQ(script.statements[8].text, "out.png");
}

// One faulty script with the line, counted from 1, and the full message it must produce. The name
// becomes part of the test's name, so it must be unique and hold only letters and digits.
struct ErrorCase {
    const char* name;
    const char* script;
    int line;
    const char* message;
};
// GoogleTest finds this overload by argument-dependent lookup and prints the case's name instead
// of the raw bytes of the struct.
void PrintTo(const ErrorCase& c, std::ostream* os) {
    *os << c.name;
}

class ScriptErrorTest : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ScriptErrorTest, ReportsTheLineAndWhatIsWrong) {
    const ErrorCase& c = GetParam();
    const ParsedScript script = ParseScript(c.script);
    // Fatal, because the lines below read through error.
    ASSERT_TRUE(script.error);
    EXPECT_EQ(script.error->line, c.line);
    EXPECT_EQ(script.error->message, c.message);
}

INSTANTIATE_TEST_SUITE_P(
    Errors, ScriptErrorTest,
    ::testing::Values(
        ErrorCase{"UnknownCall", "GINIT 0 0 0 0 0\n\nFOO 1\n", 3, "unknown call 'FOO'"},
        ErrorCase{"CallsAreCaseSensitive", "ln 1 2 3 4 5", 1, "unknown call 'ln'"},
        ErrorCase{"TooFew", "LN 1 2 3 4", 1, "LN takes 5 arguments, got 4"},
        ErrorCase{"TooMany", "# x\nGCLOSE 1", 2, "GCLOSE takes 0 arguments, got 1"},
        ErrorCase{"IgnoredGivenPartly", "CHCUR 1 2", 1,
                  "CHCUR takes 10 arguments (or none: it ignores them), got 2"},
        ErrorCase{"BadNumber", "DOT 1 two 3", 1,
                  "bad number 'two' for argument 2 of DOT (a 16-bit word: -32768 to 65535)"},
        ErrorCase{"NumberTooLarge", "DOT 1 2 70000", 1,
                  "bad number '70000' for argument 3 of DOT (a 16-bit word: -32768 to 65535)"},
        ErrorCase{"BadHex", "PUTBITS 0 0 1 0 0g", 1,
                  "bad hexadecimal bytes '0g' for argument 5 of PUTBITS"},
        ErrorCase{"UnterminatedString", "TXT 1 2 \"abc 1 0 0 1", 1, "unterminated string"},
        ErrorCase{"FieldWithoutName", "DL_SELECT 3", 1,
                  "DL_SELECT takes its fields by name (field=value), got '3'; fields: list"},
        ErrorCase{"UnknownField", "DL_SET_COLOR color=3", 1,
                  "unknown field 'color' of DL_SET_COLOR; fields: colour"},
        ErrorCase{"FieldTwice", "DL_SELECT list=1 list=2", 1, "field 'list' given twice"},
        ErrorCase{"BadFieldNumber", "DL_SET_PICKID id=0x100000000", 1,
                  "bad number '0x100000000' for field id (a 32-bit value)"},
        ErrorCase{"OddPoints", "DL_POLYLINE points=1,2,3", 1,
                  "bad points '1,2,3' for field points (x,y pairs of 16-bit words separated by "
                  "commas)"},
        ErrorCase{"UnknownDirective", "@pgn x.png", 1,
                  "unknown directive '@pgn' (known: @screen, @window, @png, @raw, @pause)"},
        ErrorCase{"BadScreen", "@screen 800x600", 1,
                  "bad screen mode '800x600' (WIDTHxHEIGHTxBITS, e.g. 1024x768x8)"},
        ErrorCase{"BadDepth", "@screen 800x600x12", 1, "bad screen depth 12 (8, 16, 24 or 32)"},
        ErrorCase{"WindowCount", "@window 100", 1,
                  "@window takes 2 arguments (width height), got 1"},
        ErrorCase{"PngWithoutFile", "@png", 1, "@png takes one argument (a file name), got 0"}),
    [](const auto& info) { return std::string(info.param.name); });

// The count is fixed, so adding or removing an entry means updating it. The loop makes sure that
// each name the parser accepts also has something to run.
TEST(ScriptEntries, EveryHostEntryPointButWepIsThere) {
    EXPECT_EQ(Entries().size(), 75u);
    EXPECT_EQ(FindEntry("WEP"), nullptr) << "the loader calls WEP at unload";
    for (const EntrySpec& entry : Entries()) {
        EXPECT_NE(entry.run, nullptr) << entry.name;
    }
}

}  // namespace
}  // namespace kdx::tool
