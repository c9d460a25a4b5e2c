// The server's text commands on hand-made records and through the host's
// entry points: font select and cell query, text with the coordinate flip,
// transparency and the changed rectangle, and the logo stamp's markers.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "font_files.h"
#include "host_path.h"
#include "module_fixture.h"
#include "scratch.h"

namespace kdx::text::test {
namespace {

using kdx::test::DirectServer;
using kdx::test::HostPath;
using kdx::test::kFrameHeight;
using kdx::test::kFrameWidth;
using kdx::test::Records;

// The comma expression runs AddGlobalTestEnvironment while statics are initialised, before main
// can start the tests; the constant itself is not read. GoogleTest takes ownership of the
// environment object, so it must not be deleted here.
const bool kEnvironment =
    (::testing::AddGlobalTestEnvironment(new drawlib::test::SystemFolderEnvironment), true);

// The backdrop differs from the text colours 1 and 2 and from the stamp's 0 and 1, so a pixel
// touched by drawing can be told from an untouched one.
constexpr int kBackdrop = 5;
constexpr int kFore = 1;
constexpr int kBack = 2;

// A proportional font gets its advances from the character code, 2 to 7 pixels: 'a' is 97, 97 % 6
// = 1, so it advances 3. The cell width stays as passed in, and the tests that compute positions
// by hand use the same formula, so change both together.
TestFont Font(int16_t number, int16_t width, int16_t height, int16_t proportional = 0) {
    TestFont f;
    f.number = number;
    f.cellWidth = width;
    f.height = height;
    f.proportional = proportional;
    if (proportional != 0) {
        for (int c = 0; c < 256; ++c) {
            f.widths[static_cast<size_t>(c)] = static_cast<int16_t>(2 + c % 6);
        }
    }
    return f;
}

// Fonts 0 to 3: 1 an 8 x 16 cell, 2 a 6 x 10 cell, 3 proportional.
const std::vector<TestFont>& Fonts() {
    static const std::vector<TestFont> fonts = {Font(0, 4, 4), Font(1, 8, 16), Font(2, 6, 10),
                                                Font(3, 9, 8, 1)};
    return fonts;
}

// Has to run before the base fixture's SetUp, so that the font file and the setting naming it
// exist by the time the server is started and bound. The path is fixed, which lets a test delete
// the same file later.
void WriteFontSettings() {
    const std::string path = kdx::test::ScratchPath("server.rsc");
    WriteFile(path, FontFileBytes(Fonts()));
    drawlib::test::WriteSystemFile("SYSTEM.INI", "[KDX]\nFontFileName=" + path + "\n");
}

// The buffer is filled through its data pointer and then cut to the count the host returns, so
// that searches do not run over the padding zeros.
std::string DebugLog() {
    std::string log(1 << 16, '\0');
    log.resize(kdx_host_debug_log(log.data(), log.size()));
    return log;
}

class TextServerTest : public DirectServer {
  protected:
    void SetUp() override {
        WriteFontSettings();
        DirectServer::SetUp();
        // A skip or fatal failure in the base SetUp returns from that function alone, so it has to
        // be checked here before the server is used.
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        Bind();
        // Fills the whole frame with the backdrop colour, the state from which Expected starts its
        // own pixels. Without it Differs would report whatever binding had left in the frame.
        Send(stream::kCodeBar, stream::kBarLength, {0, 0, kFrameWidth, kFrameHeight, kBackdrop});
    }

    static void AddText(Records& r, int x, int y, const std::string& text, int opaque = 1,
                        uint32_t address = 0x12345678) {
        // The record's length is the fixed part plus the characters, with no terminator. The
        // record is added without being run, so a test can put several texts in one batch; Text()
        // below sends a batch of one. The default address stands for a host string and just has to
        // be non-zero, since a record with address 0 is skipped.
        const size_t at =
            r.Add(stream::kCodeTxt, static_cast<int16_t>(stream::kTxtMinLength + text.size()));
        r.Word(at, stream::kTxtX, x);
        r.Word(at, stream::kTxtY, y);
        r.Dword(at, stream::kTxtAddress, address);
        r.Word(at, stream::kTxtForeground, kFore);
        r.Word(at, stream::kTxtBackground, kBack);
        r.Word(at, stream::kTxtOpaque, opaque);
        std::copy(text.begin(), text.end(), r.At(at) + stream::kTxtCharacters);
    }
    void Text(int x, int y, const std::string& text, int opaque = 1) {
        Records r;
        AddText(r, x, y, text, opaque);
        Run(r);
    }
    // The server answers inside the query record itself, so the offset returned by Add is kept to
    // read the two words back after the run.
    std::pair<int, int> Cell() {
        Records r;
        const size_t at = r.Add(stream::kCodeQtxtres, stream::kQtxtresLength);
        Run(r);
        return {r.AnswerWord(at, stream::kQtxtresCellWidth),
                r.AnswerWord(at, stream::kQtxtresCellHeight)};
    }
    void SelectFont(int n) { Send(stream::kCodeStxt, stream::kStxtLength, {n}); }

    // The expected frame: the backdrop with glyph cells drawn.
    struct Expected {
        std::vector<uint8_t> px =
            std::vector<uint8_t>(static_cast<size_t>(kFrameWidth * kFrameHeight), kBackdrop);
        // Models one glyph cell in top-down frame coordinates, clipped at the frame's edges. Ink
        // takes the foreground; other pixels take the background, or stay as they were when
        // transparent. The full cell width is painted even for a proportional font, whose advance
        // is smaller than the cell, so cells must be added in text order for later ones to cover
        // earlier ones.
        void Cell(const TestFont& f, int c, int x, int y, bool transparent) {
            for (int row = 0; row < f.height; ++row) {
                for (int col = 0; col < f.cellWidth; ++col) {
                    const int fx = x + col, fy = y + row;
                    if (fx < 0 || fy < 0 || fx >= kFrameWidth || fy >= kFrameHeight) {
                        continue;
                    }
                    const bool ink = Ink(f, c, col, row);
                    if (ink || !transparent) {
                        px[static_cast<size_t>(fy * kFrameWidth + fx)] = ink ? kFore : kBack;
                    }
                }
            }
        }
    };
    // Gives the position of the first differing pixel, row by row from the top, or an empty string
    // when the frames agree. Comparing with "" thus puts the position in the failure message.
    std::string Differs(const Expected& e) const {
        for (int y = 0; y < kFrameHeight; ++y) {
            for (int x = 0; x < kFrameWidth; ++x) {
                if (Frame(x, y) != e.px[static_cast<size_t>(y * kFrameWidth + x)]) {
                    return "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
                }
            }
        }
        return {};
    }
};

TEST_F(TextServerTest, FontSelectAndCellQuery) {
    EXPECT_EQ(Cell(), std::make_pair(8, 16));  // font 1 from binding
    SelectFont(2);
    EXPECT_EQ(Cell(), std::make_pair(6, 10));
    SelectFont(3);
    EXPECT_EQ(Cell(), std::make_pair(0, 8));  // proportional: no character width
    kdx_host_clear_logs();
    // A failed select must leave font 3 current, which the unchanged cell size and the drawing
    // below both confirm.
    SelectFont(9);  // not in the file
    EXPECT_NE(DebugLog().find("GDT_stxt, unable to load font(9)"), std::string::npos);
    EXPECT_EQ(Cell(), std::make_pair(0, 8));
    // The current font is still installed and draws.
    Text(0, 60, "ab");
    Expected e;
    // Text y counts upwards from the bottom and names the glyph's lowest row: top + 7 is
    // kFrameHeight - 60. The same formula, with the font's own height, gives the top row in the
    // tests below.
    const int top = kFrameHeight - 60 - 8 + 1;
    e.Cell(Fonts()[3], 'a', 0, top, false);
    e.Cell(Fonts()[3], 'b', 2 + 'a' % 6, top, false);
    EXPECT_EQ(Differs(e), "");
}

TEST_F(TextServerTest, SelectingTheCurrentFontDoesNotReload) {
    // SetUp has already loaded font 1, so the file can go. Selecting font 1 again must not need
    // it, while selecting font 2 must fail and leave the 8 x 16 cell in force.
    std::filesystem::remove(kdx::test::ScratchPath("server.rsc"));
    kdx_host_clear_logs();
    SelectFont(1);
    EXPECT_EQ(DebugLog().find("unable"), std::string::npos);
    SelectFont(2);  // now the file is needed, and missing
    EXPECT_NE(DebugLog().find("GDT_stxt, unable to load font(2)"), std::string::npos);
    EXPECT_EQ(Cell(), std::make_pair(8, 16));
}

TEST_F(TextServerTest, TextIsFlippedAndCopiedToTheWindow) {
    Text(3, 100, "Hi\tyou");
    Expected e;
    const int top = kFrameHeight - 100 - 16 + 1;
    int x = 3;
    // The tab is expected as an ordinary glyph, code 9, advancing one cell of 8 like the others,
    // and not as a jump to a tab stop.
    for (char c : std::string("Hi\tyou")) {
        e.Cell(Fonts()[1], static_cast<uint8_t>(c), x, top, false);
        x += 8;
    }
    EXPECT_EQ(Differs(e), "");
    EXPECT_EQ(kdx::test::Mismatch(
                  Window(),
                  [&] {
                      // The window holds RGB values and the frame palette indices, so the visible
                      // part of the frame is converted through the palette before the two are
                      // compared.
                      kdx::test::Picture p{kdx::test::kClientWidth, kdx::test::kClientHeight, {}};
                      for (int y = 0; y < p.height; ++y) {
                          for (int xx = 0; xx < p.width; ++xx) {
                              p.rgb.push_back(kdx::test::PaletteRgb(Frame(xx, y)));
                          }
                      }
                      return p;
                  }()),
              "");
}

TEST_F(TextServerTest, TransparentTextLeavesTheBackgroundAndTransparencyEnds) {
    SelectFont(2);
    Text(10, 50, "Tx", 0);
    // The opaque text comes second on purpose: if the transparent mode outlasted its record, the
    // background of this one would be missing. The two rows are 20 apart with a 10-pixel font, so
    // they do not overlap.
    Text(10, 30, "Tx", 1);
    Expected e;
    e.Cell(Fonts()[2], 'T', 10, kFrameHeight - 50 - 10 + 1, true);
    e.Cell(Fonts()[2], 'x', 16, kFrameHeight - 50 - 10 + 1, true);
    e.Cell(Fonts()[2], 'T', 10, kFrameHeight - 30 - 10 + 1, false);
    e.Cell(Fonts()[2], 'x', 16, kFrameHeight - 30 - 10 + 1, false);
    EXPECT_EQ(Differs(e), "");
}

TEST_F(TextServerTest, ProportionalTextIsCopiedWhole) {
    SelectFont(3);
    Text(20, 40, "wide text");
    int x = 20;
    Expected e;
    const int top = kFrameHeight - 40 - 8 + 1;
    for (char c : std::string("wide text")) {
        e.Cell(Fonts()[3], static_cast<uint8_t>(c), x, top, false);
        // After the loop x is the pen position behind the last character, which the window check
        // below uses as its right limit.
        x += 2 + static_cast<uint8_t>(c) % 6;
    }
    EXPECT_EQ(Differs(e), "");
    // The window got every pixel the text drew: the changed rectangle is
    // the string's width, not its length times a character width of 0.
    const kdx::test::Picture window = Window();
    for (int row = top; row < top + 8; ++row) {
        // A cell is 9 wide and reaches past its advance, so the check goes beyond the pen: the
        // last 't' advances 4, and its cell ends 5 pixels after x. Adding 9 covers that with room
        // to spare.
        for (int col = 20; col < x + 9 && col < kdx::test::kClientWidth; ++col) {
            ASSERT_EQ(window.At(col, row), kdx::test::PaletteRgb(Frame(col, row)))
                << col << ", " << row;
        }
    }
}

TEST_F(TextServerTest, RecordsWithoutTextOrAddressAreSkipped) {
    Records r;
    AddText(r, 0, 60, "zz", 1, 0);  // no host address
    const size_t empty = r.Add(stream::kCodeTxt, stream::kTxtMinLength);
    r.Dword(empty, stream::kTxtAddress, 1);
    Run(r);
    EXPECT_EQ(Differs(Expected{}), "");
    // Offset 0 is the first record, the one without an address.
    EXPECT_EQ(r.AnswerDword(0, stream::kTxtAddress), 0u);
    EXPECT_NE(r.AnswerDword(empty, stream::kTxtAddress), 0u);  // processed, drew nothing
}

// ---- The logo stamp ------------------------------------------------------------------------

// The stamp's two 68 x 45 outlines: colour 1 two pixels round the logo, and
// colour 0 one pixel further up and left, so that it shows at the top and
// left outside the first and at the right and bottom inside it.
class StampTest : public TextServerTest {
  public:
    // Tests two opposite corners of each outline, with (x, y) the logo's top left pixel. Colour 1
    // runs from x - 2 to x + 65 and from y - 2 to y + 42, which is 68 x 45. Colour 0 has the same
    // size, moved by one.
    bool FramesAt(int x, int y) const {
        const int inner = 1;
        const int outer = 0;
        return Frame(x - 2, y - 2) == inner && Frame(x + 65, y + 42) == inner &&
               Frame(x - 3, y - 3) == outer && Frame(x + 64, y + 41) == outer;
    }
};

TEST_F(StampTest, MPlusMMinusThenF1F2StampsWhileF2IsProcessed) {
    SelectFont(2);  // C = 6, K = 10, H = 121
    Records r;
    AddText(r, 10, 5, "M+ menu");   // x = 6 + 10 = 16
    // In whole numbers: 123 / 2 = 61 and -58 / 2 = -29, so x is 32.
    AddText(r, 100, 5, "M- menu");  // x = (100 + 16 + 6 + 1) / 2 + (6 - 64) / 2 = 32
    AddText(r, 0, 20, "F1");        // alternative row 121 - 20 - 20 - 41 = 40
    Run(r);
    // F1 alone stamps nothing. F2 then arrives in a batch of its own, so the server has to
    // remember the markers from one batch to the next.
    EXPECT_FALSE(FramesAt(32, 40));
    Text(0, 5, "F2");  // another row: the alternative row is taken
    EXPECT_TRUE(FramesAt(32, 40));
}

TEST_F(StampTest, CancelThenEscapeWithF1F2OnOneRow) {
    SelectFont(2);
    Records r;
    AddText(r, 50, 30, "\x18");  // x = 50 + (6 - 64) / 2 = 21; y = 121 - 20 - 30 - 41 = 30
    AddText(r, 0, 0, "\x1b");
    AddText(r, 0, 30, "F1");
    // Here F3 completes the pair in place of F2.
    AddText(r, 40, 30, "F3");  // same row: the row of the 0x18 text stays
    Run(r);
    EXPECT_TRUE(FramesAt(21, 30));
}

// One case: a description for the failure message, and the texts to send in order, one record
// each.
struct StampCase {
    const char* what;
    std::vector<std::string> texts;
};

// Each sequence breaks one condition for the stamp. Distance is counted in records, so the filler
// texts "a", "b" and "x", "y" push the closing marker to the third record after its partner; the
// stamping tests above have it follow directly.
const StampCase kNoStampCases[] = {
    {"no F1 and F2", {"M+", "M-"}},
    {"escape three records after 0x18", {"\x18", "a", "b", "\x1b", "F1", "F2"}},
    {"M- without M+", {"M-", "F1", "F2"}},
    {"F2 three records after F1", {"M+", "M-", "F1", "x", "y", "F2"}},
};

class NoStampTest : public StampTest, public ::testing::WithParamInterface<StampCase> {};

TEST_P(NoStampTest, NothingIsStamped) {
    SelectFont(2);
    Records r;
    int y = 100;
    for (const std::string& t : GetParam().texts) {
        AddText(r, 10, y, t, 0);
        // Steps of 11 keep the 10-pixel rows apart; the longest case, six texts, runs from y 100
        // down to 45. F1 and F2 therefore lie on different rows, as in the first stamping test.
        y -= 11;
    }
    Run(r);
    // Only text was drawn: count the colour-0 frame pixels the stamp would add.
    int zeros = 0;
    for (int row = 0; row < kFrameHeight; ++row) {
        for (int col = 0; col < kFrameWidth; ++col) {
            // Neither the backdrop (5) nor the text (1) uses colour 0, so a single such pixel
            // means that a stamp was drawn.
            zeros += Frame(col, row) == 0 ? 1 : 0;
        }
    }
    // The parameterised tests are named by index alone, so the description tells which case
    // failed.
    EXPECT_EQ(zeros, 0) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(Markers, NoStampTest, ::testing::ValuesIn(kNoStampCases));

// ---- Through the host's entry points ---------------------------------------------------------

class HostTextTest : public HostPath {
  protected:
    void SetUp() override {
        WriteFontSettings();
        HostPath::SetUp();
    }
};

TEST_F(HostTextTest, HostSelectsAskAndWrites) {
    int16_t w = 0, h = 0;
    // Entry looks the function up by name and takes its signature from the declaration. The query
    // fills w and h before it returns, without a Flush.
    Entry<decltype(&QTXTRES)>("QTXTRES")(1, &w, &h);
    EXPECT_EQ(w, 8);
    EXPECT_EQ(h, 16);
    Entry<decltype(&STXT)>("STXT")(2);
    Entry<decltype(&QTXTRES)>("QTXTRES")(2, &w, &h);
    EXPECT_EQ(w, 6);
    EXPECT_EQ(h, 10);
    // The host's string starts with its length, 3, and has no terminator.
    const uint8_t text[] = {3, 'a', 'b', 'c'};
    Entry<decltype(&TXT)>("TXT")(4, 50, text, 1, 2, 1, 1);
    // The text has to be flushed to the server before the frame is read.
    Flush();
    const int top = kFrameHeight - 50 - 10 + 1;
    for (int i = 0; i < 3; ++i) {
        for (int row = 0; row < 10; ++row) {
            for (int col = 0; col < 6; ++col) {
                const bool ink = Ink(Fonts()[2], 'a' + i, col, row);
                ASSERT_EQ(Frame(4 + 6 * i + col, top + row), ink ? 1 : 2) << i << " " << col;
            }
        }
    }
    EXPECT_EQ(kdx::test::Mismatch(Window(), FrameAsPicture()), "");
}

}  // namespace
}  // namespace kdx::text::test
