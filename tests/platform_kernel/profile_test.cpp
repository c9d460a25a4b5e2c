// Settings files: reads, defaults, malformed files, writes.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <ostream>
#include <random>
#include <string>
#include <string_view>

#include "kdx/win32.h"
#include "test_support.h"

namespace {

// Exercises the private-profile calls on real files in a fresh system folder, where a bare file
// name is looked up. Reads go through the ReadString helpers, which place the buffer between guard
// bytes, so a test of values also checks for stray writes. Writes are judged by comparing the
// whole file afterwards, since an edit must leave other lines alone. The calls share no open
// handle: a test writes a file, calls by name and looks at the result.
constexpr const char* kFile = "SYSTEM.INI";
constexpr char kGuard = '#';
constexpr size_t kGuardBytes = 8;

// Holds one oddity per line for the read tests: padding, quotes, a repeated key, a comment, a line
// without '=', numbers of several shapes, a repeated section in another case and a header that is
// never closed.
const char kSettings[] =
    "; comment line\n"
    "[KDX]\n"
    "FontFileName = MYFONT.RSC  \n"
    "ScreenCount=102\n"
    "Quoted=\"  spaced  \"\n"
    "Empty=\n"
    "Dup=first\n"
    "Dup=second\n"
    ";Commented=1\n"
    "NoEquals\n"
    "Negative=-5\n"
    "Plus=+12\n"
    "Mixed=12abc\n"
    "Letters=abc\n"
    "Big=4294967297\n"
    "  Indented  =  yes  \r\n"
    "Semi=a;b\n"
    "[kdx]\n"
    "Dup=other section\n"
    "Later=only in the second section\n"
    "[Broken\n"
    "Hidden=1\n"
    "[ Other ]  trailing text\n"
    "Key=other value\n";

// Reads a string into a buffer with guard bytes on both sides, checking them.
std::string ReadString(const char* section, const char* key, const char* fallback, size_t size,
                       const char* file, win32::DWORD* copied) {
    // For a size of 4 the storage is 20 bytes: guards at 0 to 7, the buffer at 8 to 11, guards at
    // 12 to 19.
    std::string storage(size + 2 * kGuardBytes, kGuard);
    char* buffer = storage.data() + kGuardBytes;
    *copied = win32::GetPrivateProfileStringA(section, key, fallback, buffer,
                                              static_cast<win32::DWORD>(size), file);
    for (size_t i = 0; i < kGuardBytes; ++i) {
        EXPECT_EQ(storage[i], kGuard) << "written before the buffer";
        EXPECT_EQ(storage[kGuardBytes + size + i], kGuard) << "written past the buffer";
    }
    // With no room at all there is no terminator to look for, and the check below could not hold
    // for a count of 0.
    if (size == 0) {
        return {};
    }
    // The count excludes the terminator, so it stays below the size even when the value was cut.
    EXPECT_LT(*copied, size);
    // Stops at the first NUL, so for a list of names this gives just the first one.
    return std::string(buffer, size).substr(0, std::string(buffer, size).find('\0'));
}

// Fit for single values only: a list's count also covers the names after the first NUL and would
// not equal the text's length.
std::string ReadString(const char* section, const char* key, const char* fallback,
                       size_t size = 256) {
    win32::DWORD copied = 0;
    std::string text = ReadString(section, key, fallback, size, kFile, &copied);
    EXPECT_EQ(copied, text.size());
    return text;
}

class ProfileTest : public ::testing::Test {
  protected:
    void SetUp() override { dir_ = kdx::test::FreshSystemDir(); }
    std::string Path(const char* name = kFile) const { return dir_ + "/" + name; }
    void Write(std::string_view text, const char* name = kFile) const {
        kdx::test::WriteFile(Path(name), text);
    }

    std::string dir_;
};

struct StringCase {
    const char* section;
    const char* key;
    const char* fallback;
    const char* expected;
};

TEST_F(ProfileTest, StringReads) {
    Write(kSettings);
    // The first match wins, for keys (Dup) and for sections (Later sits in the second [kdx] and is
    // not found). An empty value is a value and keeps the default out. Quotes go but protect the
    // blanks inside them, a semicolon starts a comment at the start of a line and not within a
    // value, and a default loses its trailing blanks.
    const StringCase cases[] = {
        {"KDX", "FontFileName", "d", "MYFONT.RSC"},
        {"kdx", "FONTFILENAME", "d", "MYFONT.RSC"},
        {"KDX", "Quoted", "d", "  spaced  "},
        {"KDX", "Empty", "d", ""},
        {"KDX", "Dup", "d", "first"},
        {"KDX", "Commented", "d", "d"},
        {"KDX", ";Commented", "d", "d"},
        {"KDX", "NoEquals", "d", "d"},
        {"KDX", "Indented", "d", "yes"},
        {"KDX", "Semi", "d", "a;b"},
        {"KDX", "Later", "d", "d"},
        {"Broken", "Hidden", "d", "d"},
        {"KDX", "Hidden", "d", "d"},
        {"Other", "Key", "d", "other value"},
        {"Missing", "Key", "d", "d"},
        {"KDX", "Missing", nullptr, ""},
        {"KDX", "Missing", "  keep leading, lose trailing  ", "  keep leading, lose trailing"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReadString(c.section, c.key, c.fallback), c.expected)
            << c.section << "/" << c.key;
    }
}

TEST_F(ProfileTest, IntegerReads) {
    Write(kSettings);
    struct IntCase {
        const char* key;
        win32::UINT expected;
    };
    // Reading stops at the first character that is no digit, so 12abc gives 12 and abc gives 0,
    // not the default. An empty value does give the default 7. Big is 2^32 + 1 and wraps to 1.
    const IntCase cases[] = {
        {"ScreenCount", 102}, {"Negative", static_cast<win32::UINT>(-5)},
        {"Plus", 12},         {"Mixed", 12},
        {"Letters", 0},       {"Quoted", 0},
        {"Empty", 7},         {"Missing", 7},
        {"Big", 1},           {"Commented", 7},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(win32::GetPrivateProfileIntA("KDX", c.key, 7, kFile), c.expected) << c.key;
    }
    // A negative default comes back as its unsigned bit pattern, just as a negative value does.
    EXPECT_EQ(win32::GetPrivateProfileIntA("KDX", "Missing", -3, kFile),
              static_cast<win32::UINT>(-3));
    // Without a section the default is returned, although the key exists in the file.
    EXPECT_EQ(win32::GetPrivateProfileIntA(nullptr, "ScreenCount", 7, kFile), 7u);
}

TEST_F(ProfileTest, ValuesAreCutToTheBuffer) {
    Write(kSettings);
    EXPECT_EQ(ReadString("KDX", "FontFileName", "d", 4), "MYF");
    EXPECT_EQ(ReadString("KDX", "FontFileName", "d", 1), "");
    // MYFONT.RSC has 10 characters, so 11 bytes are an exact fit and 10 bytes lose the last
    // letter.
    EXPECT_EQ(ReadString("KDX", "FontFileName", "d", 11), "MYFONT.RSC");
    EXPECT_EQ(ReadString("KDX", "FontFileName", "d", 10), "MYFONT.RS");
    // The default is cut by the same rule as a value from the file.
    EXPECT_EQ(ReadString("KDX", "Missing", "default", 3), "de");
    win32::DWORD copied = 99;
    ReadString("KDX", "FontFileName", "d", 0, kFile, &copied);
    EXPECT_EQ(copied, 0u);
    EXPECT_EQ(win32::GetPrivateProfileStringA("KDX", "FontFileName", "d", nullptr, 10, kFile), 0u);
}

TEST_F(ProfileTest, MissingFilesAndFolders) {
    // Takes away the folder as well as the file, so the lookup has nothing to search.
    std::filesystem::remove_all(dir_);
    EXPECT_EQ(ReadString("KDX", "FontFileName", "KDX_FONT.RSC"), "KDX_FONT.RSC");
    EXPECT_EQ(win32::GetPrivateProfileIntA("KDX", "ScreenCount", 0, kFile), 0u);
    std::filesystem::create_directories(Path());  // a folder where the file should be
    EXPECT_EQ(ReadString("KDX", "FontFileName", "KDX_FONT.RSC"), "KDX_FONT.RSC");
}

TEST_F(ProfileTest, FileNamesIgnoreCaseAndPathsAreTakenAsGiven) {
    Write("[KDX]\nScreenCount=2\n", "system.ini");
    EXPECT_EQ(win32::GetPrivateProfileIntA("KDX", "ScreenCount", 0, "SYSTEM.INI"), 2u);
    // A name with a folder in it is used as it stands. The bare custom.ini is sought in the system
    // folder, where no such file exists.
    const std::string elsewhere = kdx::test::FreshScratchDir("profile") + "/custom.ini";
    kdx::test::WriteFile(elsewhere, "[A]\nB=5\n");
    EXPECT_EQ(win32::GetPrivateProfileIntA("A", "B", 0, elsewhere.c_str()), 5u);
    EXPECT_EQ(win32::GetPrivateProfileIntA("A", "B", 0, "custom.ini"), 0u);
}

TEST_F(ProfileTest, Enumeration) {
    Write(kSettings);
    std::array<char, 64> names{};
    // A null section lists the section names, each followed by a NUL, with one more NUL at the
    // end. The count takes in all but that last one: 4 for KDX and 6 for Other make 10. The
    // repeated [kdx] and the unclosed header are not listed.
    const win32::DWORD length =
        win32::GetPrivateProfileStringA(nullptr, nullptr, "", names.data(), names.size(), kFile);
    EXPECT_EQ(std::string(names.data(), length + 1), std::string("KDX\0Other\0\0", 11));
    EXPECT_EQ(names[length], '\0');

    // A null key lists the keys of one section in the same form.
    const win32::DWORD keys =
        win32::GetPrivateProfileStringA("other", nullptr, "", names.data(), names.size(), kFile);
    EXPECT_EQ(std::string(names.data(), keys + 1), std::string("Key\0\0", 5));

    // Six bytes keep two for the closing NULs, leaving 4 for "KDX" and its own NUL. That is the
    // returned count, and no part of Other appears.
    std::array<char, 6 + 2 * kGuardBytes> cut;
    cut.fill(kGuard);
    EXPECT_EQ(
        win32::GetPrivateProfileStringA(nullptr, nullptr, "", cut.data() + kGuardBytes, 6, kFile),
        4u);
    EXPECT_EQ(std::string(cut.data() + kGuardBytes, 6), std::string("KDX\0\0\0", 6));
    EXPECT_EQ(cut[kGuardBytes - 1], kGuard);
    EXPECT_EQ(cut[kGuardBytes + 6], kGuard);
}

TEST_F(ProfileTest, MalformedFilesNeverOverrun) {
    // The fixed seed gives the same bytes in every run, so a failure can be repeated.
    std::mt19937 random(1234);
    std::string junk(1 << 16, '\0');
    for (char& c : junk) {
        c = static_cast<char>(random());
    }
    const std::string hugeValue(1 << 20, 'v');
    // The string with an embedded NUL needs its length of 23 spelled out, or it would end after
    // "=a".
    const std::string malformed[] = {
        junk,
        "[KDX]\nFontFileName=" + hugeValue + "\n",
        "[KDX]\nFontFileName=" + hugeValue,
        "[" + hugeValue,
        "[KDX\nFontFileName=x\n",
        "[KDX]]]\n===\n=\nFontFileName==x=\n",
        std::string("[KDX]\nFontFileName=a\0b\n", 23),
        "\n\n\n\r\r\r[",
        "[]\n=\n[KDX]",
    };
    // Most of these texts have no agreed reading, so the results are ignored; what counts are the
    // guard bytes and the count limit checked in ReadString.
    for (const auto& text : malformed) {
        Write(text);
        for (const size_t size : {1u, 2u, 16u, 300u}) {
            win32::DWORD copied = 0;
            ReadString("KDX", "FontFileName", "dflt", size, kFile, &copied);
            ReadString(nullptr, nullptr, "", size, kFile, &copied);
            ReadString("KDX", nullptr, "", size, kFile, &copied);
        }
        win32::GetPrivateProfileIntA("KDX", "FontFileName", 0, kFile);
    }
    Write("[KDX]\nFontFileName=" + hugeValue + "\n");
    EXPECT_EQ(ReadString("KDX", "FontFileName", "d", 300), hugeValue.substr(0, 299));
    Write("[KDX]]]\n===\n=\nFontFileName==x=\n");
    // The header ends at its first ']' and the key at its first '=', so the rest of the line,
    // "=x=", is the value.
    EXPECT_EQ(ReadString("KDX", "FontFileName", "d"), "=x=");
}

TEST_F(ProfileTest, WritesCreateTheFolderAndFile) {
    std::filesystem::remove_all(dir_);
    EXPECT_EQ(win32::WritePrivateProfileStringA("KDX", "ScreenCount", "2", kFile), win32::TRUE);
    // Neither folder nor file existed, so this is everything the call wrote.
    EXPECT_EQ(kdx::test::ReadFile(Path()), "[KDX]\nScreenCount=2\n");
    EXPECT_EQ(win32::GetPrivateProfileIntA("KDX", "ScreenCount", 0, kFile), 2u);
}

// One edit and the full file text expected after it. A null value deletes the key; a null key
// deletes the whole section.
struct EditCase {
    const char* name;
    const char* before;
    const char* section;
    const char* key;
    const char* value;
    const char* after;
};

// Found by gtest through argument-dependent lookup; failures then show the case name instead of
// the raw bytes of the struct.
void PrintTo(const EditCase& c, std::ostream* out) {
    *out << c.name;
}

const char kEditBase[] = "; c\n[KDX]\nA=1\nB=2\n\n[Other]\nC=3\n";

// A replaced line takes the caller's spelling of the key. A new key goes in before the blank line
// that ends its section, and a deleted section takes its trailing blank line with it. An
// unterminated last line is ended before anything is added, and new lines follow the file's own
// line endings.
const EditCase kEditCases[] = {
    {"ReplaceKey", kEditBase, "KDX", "a", "9", "; c\n[KDX]\na=9\nB=2\n\n[Other]\nC=3\n"},
    {"AddKey", kEditBase, "kdx", "D", "4", "; c\n[KDX]\nA=1\nB=2\nD=4\n\n[Other]\nC=3\n"},
    {"DeleteKey", kEditBase, "KDX", "B", nullptr, "; c\n[KDX]\nA=1\n\n[Other]\nC=3\n"},
    {"DeleteMissingKey", kEditBase, "KDX", "Z", nullptr, kEditBase},
    {"DeleteSection", kEditBase, "KDX", nullptr, nullptr, "; c\n[Other]\nC=3\n"},
    {"DeleteLastSection", kEditBase, "Other", nullptr, nullptr, "; c\n[KDX]\nA=1\nB=2\n\n"},
    {"AddSection", kEditBase, "New", "K", "v",
     "; c\n[KDX]\nA=1\nB=2\n\n[Other]\nC=3\n[New]\nK=v\n"},
    {"AddAfterUnterminatedLine", "[A]\nx=1", "A", "y", "2", "[A]\nx=1\ny=2\n"},
    {"AddSectionAfterUnterminatedLine", "[A]\nx=1", "B", "y", "2", "[A]\nx=1\n[B]\ny=2\n"},
    {"KeepsCarriageReturns", "[A]\r\nx=1\r\n", "A", "y", "2", "[A]\r\nx=1\r\ny=2\r\n"},
    {"EmptyValue", "[A]\nx=1\n", "A", "x", "", "[A]\nx=\n"},
    {"UnderEmptySectionHeader", "[A]\n[B]\n", "A", "x", "1", "[A]\nx=1\n[B]\n"},
};

// Adds the parameter to the ordinary fixture, so each edit starts in its own fresh folder.
class ProfileEditTest : public ProfileTest, public ::testing::WithParamInterface<EditCase> {};

TEST_P(ProfileEditTest, EditsKeepTheRestOfTheFile) {
    const EditCase& c = GetParam();
    Write(c.before);
    EXPECT_EQ(win32::WritePrivateProfileStringA(c.section, c.key, c.value, kFile), win32::TRUE);
    EXPECT_EQ(kdx::test::ReadFile(Path()), c.after);
}

// The case name becomes part of the test name, so it must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Edits, ProfileEditTest, ::testing::ValuesIn(kEditCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProfileTest, WritesThatWouldBreakTheFileAreRefused) {
    Write(kEditBase);
    struct Refused {
        const char* section;
        const char* key;
        const char* value;
    };
    // Written out, these would read back as something else: ']' closes the header early, '='
    // splits the key, a line break starts a new line, and a leading '[' or ';' turns the key into
    // a header or a comment.
    const Refused cases[] = {
        {nullptr, "A", "1"},  {"K]DX", "A", "1"},     {"KDX", "A=B", "1"},
        {"KDX", "A\nB", "1"}, {"KDX", "A", "1\n[X]"}, {"", "A", "1"},
        {"KDX", "", "1"},     {"KDX", "[A", "1"},     {"KDX", ";A", "1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(win32::WritePrivateProfileStringA(c.section, c.key, c.value, kFile), win32::FALSE)
            << (c.section ? c.section : "(null)") << "/" << c.key;
    }
    EXPECT_EQ(kdx::test::ReadFile(Path()), kEditBase);
}

TEST_F(ProfileTest, WritesGoToTheFileWhateverItsCase) {
    Write("[kdx]\nscreencount=1\n", "system.ini");
    EXPECT_EQ(win32::WritePrivateProfileStringA("KDX", "ScreenCount", "2", "SYSTEM.INI"),
              win32::TRUE);
    // The section header keeps its spelling, while the replaced key line takes the caller's.
    EXPECT_EQ(kdx::test::ReadFile(Path("system.ini")), "[kdx]\nScreenCount=2\n");
    // On a file system that ignores case both names exist but are one file, so a second file
    // counts only if it is not equivalent to the first.
    EXPECT_FALSE(std::filesystem::exists(Path("SYSTEM.INI")) &&
                 !std::filesystem::equivalent(Path("SYSTEM.INI"), Path("system.ini")));
}

}  // namespace
