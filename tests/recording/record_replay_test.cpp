// Record -> dump -> replay through the kdx program: scripts of every command
// family and the demo are recorded while they draw, the recording is decoded,
// and its replay into a fresh server gives the very picture drawn live.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "modules_present.h"
#include "run_command.h"
#include "scratch.h"

namespace {

namespace fs = std::filesystem;

// The tests here start with this check and skip when it fails, since recording and replaying both
// run the real program against the built modules.
bool ModulesPresent() {
    return kdx::test::ModulesPresent(KDX_TOOL_MODULE_DIR);
}

using ProgramResult = kdx::test::CommandResult;

// The arguments are appended as they stand, with no quoting added. The result carries the exit
// code and the output text, and the tests check both.
ProgramResult Kdx(const std::string& arguments) {
    return kdx::test::RunCommand(std::string(KDX_TOOL_PATH) + " " + arguments);
}

// A PNG decoded here with libpng's own reader, independent of the tool.
struct Picture {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgb;
    // Member-wise equality compares the dimensions as well as the bytes, so a blank 200 by 150
    // picture does not equal a blank 150 by 200 one although both hold 90000 bytes.
    bool operator==(const Picture&) const = default;
};

// Any failure gives an empty picture with width 0 instead of a test failure. Two failed reads
// would therefore compare equal, so a caller must check the width before it trusts a comparison.
Picture ReadPng(const std::string& path) {
    Picture p;
    png_image image{};
    // libpng's simplified reader requires the structure to be zeroed and the version set before
    // the first call, otherwise it refuses to read.
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
        return p;
    }
    // The format must be chosen before the size is computed, because PNG_IMAGE_SIZE depends on it:
    // three bytes per pixel make 90000 bytes for a 200 by 150 image.
    image.format = PNG_FORMAT_RGB;
    p.rgb.resize(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, p.rgb.data(), 0, nullptr) == 0) {
        return {};
    }
    // The dimensions are copied only after the pixels decoded, so a nonzero width means the whole
    // read succeeded.
    p.width = image.width;
    p.height = image.height;
    return p;
}

std::string Scratch(const std::string& name) {
    return kdx::test::ScratchPath(name);
}

// Sets palette entries 1 to 4 to white, red, green and blue, the colours the drawing commands
// below refer to. It opens an instance with GINIT but never closes it; RecordScript appends the
// GCLOSE.
constexpr const char* kPrologue = R"(@window 200 150
GINIT 0 0 0 0 0
SPALRGB 1 255 255 255
SPALRGB 2 255 0 0
SPALRGB 3 0 200 0
SPALRGB 4 40 60 255
REALIZEPAL
DL_SET_PICKID id=-1
)";

// The texts are pointers to string literals, which live as long as the program, so the copies that
// the parameterised tests hold stay valid.
struct Family {
    const char* name;
    const char* prologue;
    const char* body;
    std::vector<const char*> codes;  // names the dump must show
};

// The expected codes describe the recording, not just the script: GCLOSE comes from the lines
// RecordScript adds, and bit_blocks expects HLN although its script has no such command. The last
// family puts @screen in the prologue slot and the usual prologue in the body, so that the screen
// line comes first.
const std::vector<Family>& Families() {
    static const std::vector<Family> families = {
        {"start_and_palette",
         kPrologue,
         "QPALCAP\nQPALRGB 2\nQPGRES 0\nQPALIDX\nQPGN\nUPDATECOL\nSPALRGB 5 9 9 9\nCPYMEM2SCR\n",
         {"GINIT", "SPALRGB", "REALIZEPAL", "QPALCAP", "QPALRGB", "QPGRES", "UPDATECOL",
          "CPYMEM2SCR", "GCLOSE"}},
        {"drawing_2d",
         kPrologue,
         "HLN 5 190 10 1\nBOX 10 20 100 80 2\nDOT 150 100 3\nLN 0 0 199 149 4\n"
         "BAR 120 20 180 60 3\nSDRWMODE 1\nLN 0 149 199 0 2\nBAR 130 30 170 120 4\n"
         "QDRWMODE\nSDRWMODE 0\n",
         {"HLN", "BOX", "DOT", "LN", "BAR", "SDRWMODE"}},
        {"bit_blocks",
         kPrologue,
         "PUTBITS 10 20 13 18 010203040405060702030405\nPUTBITS 50 50 53 50 01020304\n"
         "PUTBITS 60 60 63 60 02020202\nGETBITS 10 20 13 18\nGETBITS 9 21 11 20\n",
         {"PUTBITS", "GETBITS", "HLN"}},
        {"text",
         kPrologue,
         "STXT 1\nQTXTRES 1\nTXT 10 100 \"Hello, kdx\" 1 0 0 1\nTXT 10 60 \"opaque\" 2 4 1 0\n"
         "TXT 10 30 \"\" 1 0 0 0\nQTXTN\n",
         {"STXT", "QTXTRES", "TXT"}},
        {"cursors",
         kPrologue,
         "BOX 20 20 180 130 1\nBOXCUR 30 30 120 100 2\nRMBOXCUR\nLNCUR 10 10 150 140 3\n"
         "RMLNCUR\nBOXCUR 40 40 90 90 4\n",
         {"BOXCUR", "RMBOXCUR", "LNCUR", "RMLNCUR"}},
        {"display_lists",
         kPrologue,
         "DL_OPEN budget=64 w10=0\nDL_CREATE_DL\nDL_SELECT list=0\nDL_START\n"
         "DL_SET_COLOR colour=2\nDL_SET_PICKID id=7\nDL_POLYLINE points=10,10,100,100,150,20\n"
         "DL_STOP\nDL_CREATE_WINVWP\nDL_SET_WINVWP wx0=0 wy0=0 wx1=199 wy1=149 vx0=0 vy0=0 "
         "vx1=199 vy1=149\nDL_WINVWP_ACTIVE view=0\nDL_WINVWP_REPLAY view=0\n"
         "DL_SET_PICKBOX x0=0 y0=0 x1=20 y1=20\nDL_PICK\nDL_STATUS\nDL_WINVWP_CLEAR view=0 w6=0\n"
         "DL_CLEAR list=0\nDL_DEL_PICKID id=7\nDL_CLOSE\n",
         {"DL_OPEN", "DL_CREATE_DL", "DL_SELECT", "DL_START", "DL_SET_COLOR", "DL_POLYLINE",
          "DL_STOP", "DL_CREATE_WINVWP", "DL_SET_WINVWP", "DL_WINVWP_REPLAY", "DL_PICK",
          "DL_STATUS", "DL_CLEAR", "DL_CLOSE"}},
        {"level_3",
         kPrologue,
         "LEV3_INIT mode=0 value=0\nLEV3_INIT_INTER mode=0 value=5 w10=0 w12=0\n"
         "LEV3_ZF op=1 data=0102030405\nBOX 1 1 198 148 2\n",
         {"LEV3_INIT", "LEV3_INIT_INTER", "LEV3_ZF"}},
        {"eight_bit_screen_and_reopen",
         "@screen 800x600x8\n",
         std::string_view(kPrologue).data(),
         {"GINIT"}},
    };
    return families;
}

// Records the script while it draws and saves what the window showed.
struct Recorded {
    std::string recording;
    std::string live;
};

// All file names derive from the given name, so two recordings made in one test need different
// names. A failed run is only noted with EXPECT and the paths are returned anyway; the later read
// of the live picture then stops the comparison.
Recorded RecordScript(const std::string& name, const std::string& script) {
    Recorded r{Scratch(name + ".kdxrec"), Scratch(name + ".live.png")};
    const std::string path = Scratch(name + ".kdx");
    // The page query hands the last records over before the picture is taken.
    std::ofstream(path) << script << "QPGRES 0\n@png " << r.live << "\nGCLOSE\n";
    // The temporary stream that wrote the script was destroyed at the end of its statement, so the
    // file is flushed and closed before the program opens it.
    const ProgramResult run = Kdx("run " + path + " --record " + r.recording);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    return r;
}

// Compares twice: the program does its own check through --check, then both files are decoded
// here, so a fault in the tool's comparison cannot hide a difference. It returns void because
// ASSERT_GT needs that.
void ExpectReplayIdentical(const Recorded& r, const std::string& name) {
    const std::string replayed = Scratch(name + ".replay.png");
    const ProgramResult replay =
        Kdx("replay " + r.recording + " -o " + replayed + " --check " + r.live);
    EXPECT_EQ(replay.exitCode, 0) << replay.output;
    const Picture live = ReadPng(r.live);
    // Without this, two unreadable files would both decode to an empty picture and pass as
    // identical.
    ASSERT_GT(live.width, 0u);
    EXPECT_TRUE(ReadPng(replayed) == live) << name << ": the replay differs from the live picture";
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Family. Failures then print the family name instead of raw bytes.
void PrintTo(const Family& f, std::ostream* os) {
    *os << f.name;
}

class RecordReplay : public ::testing::TestWithParam<Family> {};

TEST_P(RecordReplay, ReplayDrawsWhatTheHostDrewAndTheDumpNamesEveryRecord) {
    if (!ModulesPresent()) {
        GTEST_SKIP() << "the server path is not built";
    }
    const Family& f = GetParam();
    std::string script = std::string(f.prologue) + f.body;
    // Comparing through string_view compares characters, where two const char pointers would
    // compare addresses. The added text closes the first instance itself; RecordScript's GCLOSE
    // closes the second, and the live picture is taken while that one is open.
    if (std::string_view(f.name) == "eight_bit_screen_and_reopen") {
        // A second instance after the first closed: the replay must follow.
        script += "BOX 5 5 50 50 2\nGCLOSE\nGINIT 0 0 0 0 0\nLN 0 0 199 149 3\n";
    }
    const Recorded r = RecordScript(f.name, script);
    ExpectReplayIdentical(r, f.name);

    const ProgramResult dump = Kdx("dump " + r.recording);
    EXPECT_EQ(dump.exitCode, 0) << dump.output;
    for (const char* code : f.codes) {
        // The leading space and the opening bracket make the match exact: " LN(" is found neither
        // in "HLN(" nor in "LNCUR(".
        EXPECT_NE(dump.output.find(std::string(" ") + code + "("), std::string::npos)
            << f.name << ": no " << code << " in\n"
            << dump.output;
    }
    EXPECT_EQ(dump.output.find("walk stops"), std::string::npos) << dump.output;
}

// The names become part of the test names, so they must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Families, RecordReplay, ::testing::ValuesIn(Families()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RecordReplayProgram, TheDemoReplaysIdentically) {
    if (!ModulesPresent()) {
        GTEST_SKIP() << "the server path is not built";
    }
    // The demo draws without a script, so the paths are set by hand and its own output picture
    // serves as the live one.
    const Recorded r{Scratch("demo.kdxrec"), Scratch("demo.png")};
    const ProgramResult demo = Kdx("demo -o " + r.live + " --record " + r.recording);
    ASSERT_EQ(demo.exitCode, 0) << demo.output;
    ExpectReplayIdentical(r, "demo");
    // The filter is checked from both sides: GETBITS records must remain and PUTBITS records must
    // be gone.
    const ProgramResult dump = Kdx("dump " + r.recording + " --code GETBITS");
    EXPECT_EQ(dump.exitCode, 0);
    EXPECT_NE(dump.output.find("GETBITS(13)"), std::string::npos) << dump.output;
    EXPECT_EQ(dump.output.find("PUTBITS(14)"), std::string::npos) << dump.output;
}

TEST(RecordReplayProgram, DamagedRecordingsFailWithTheirOffsetAndNeverCrash) {
    if (!ModulesPresent()) {
        GTEST_SKIP() << "the server path is not built";
    }
    const Recorded r = RecordScript("damaged", std::string(kPrologue) + "LN 0 0 100 100 2\n");
    std::ifstream in(r.recording, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
    // Guarantees that the 100-byte write below stays inside the buffer and really shortens the
    // recording.
    ASSERT_GT(bytes.size(), 200u);

    const std::string truncated = Scratch("truncated.kdxrec");
    std::ofstream(truncated, std::ios::binary).write(bytes.data(), 100);
    // On a truncated file the dump still prints the format line and the damage offset, yet exits
    // with 2; the replay must refuse the file as a whole.
    const ProgramResult dump = Kdx("dump " + truncated);
    EXPECT_EQ(dump.exitCode, 2);
    EXPECT_NE(dump.output.find("damaged at offset"), std::string::npos) << dump.output;
    EXPECT_NE(dump.output.find("recording: format 1"), std::string::npos) << dump.output;
    const ProgramResult replay = Kdx("replay " + truncated + " -o " + Scratch("t.png"));
    EXPECT_EQ(replay.exitCode, 2);
    EXPECT_NE(replay.output.find("nothing replayed"), std::string::npos) << replay.output;

    std::vector<char> flipped = bytes;
    // Flipping one bit always changes the byte, for example 0x00 to 0x40, while the file length
    // stays the same, so a length check alone would not notice.
    flipped[bytes.size() / 2] ^= 0x40;
    const std::string corrupt = Scratch("corrupt.kdxrec");
    std::ofstream(corrupt, std::ios::binary).write(flipped.data(), flipped.size());
    EXPECT_EQ(Kdx("dump " + corrupt).exitCode, 2);
    EXPECT_EQ(Kdx("replay " + corrupt + " -o " + Scratch("c.png")).exitCode, 2);

    const std::string script = Scratch("not-a-recording.kdx");
    std::ofstream(script) << "GINIT 0 0 0 0 0\n";
    const ProgramResult notOne = Kdx("dump " + script);
    EXPECT_EQ(notOne.exitCode, 2);
    EXPECT_NE(notOne.output.find("not a kdx recording"), std::string::npos) << notOne.output;
}

TEST(RecordReplayProgram, ADifferentReferenceAndAnUnwritableRecordingFail) {
    if (!ModulesPresent()) {
        GTEST_SKIP() << "the server path is not built";
    }
    const Recorded a = RecordScript("one", std::string(kPrologue) + "LN 0 0 100 100 2\n");
    // One end point differs by a single pixel row, 101 instead of 100, so even a slight difference
    // must be reported.
    const Recorded b = RecordScript("other", std::string(kPrologue) + "LN 0 0 100 101 2\n");
    const ProgramResult replay =
        Kdx("replay " + a.recording + " -o " + Scratch("one.png") + " --check " + b.live);
    // Code 5 sets a picture mismatch apart from 2 for a damaged recording and 3 for one that
    // cannot be written.
    EXPECT_EQ(replay.exitCode, 5);
    EXPECT_NE(replay.output.find("pixels differ"), std::string::npos) << replay.output;

    const std::string path = Scratch("x.kdx");
    std::ofstream(path) << kPrologue;
    const ProgramResult run = Kdx("run " + path + " --record /no/such/folder/x.kdxrec");
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_NE(run.output.find("cannot write the recording"), std::string::npos) << run.output;
}

}  // namespace
