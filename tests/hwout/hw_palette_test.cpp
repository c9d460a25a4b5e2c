// The colour table: HW_SetPalet and HW_GetPalet, their ranges and byte orders.
#include <climits>
#include <string>

#include "hw_fixture.h"

namespace hwtest {
namespace {

// Checks the colour table by writing entries, reading them back and comparing bytes, with one trip
// through flush to see a colour on the window. SetUp loads all 256 entries with a known palette,
// and reference_ then serves as the baseline for what a call must leave alone. The range suite
// sends one list of first and count pairs through both the setter and the getter, which holds the
// two to the same limits. An entry takes four bytes: red, green, blue and one that reads back as
// zero.
constexpr uint8_t kGuardByte = 0xEE;
constexpr win32::HPALETTE kPalette = 0x0777;

class PaletteTest : public HwTest {
  protected:
    void SetUp() override {
        HwTest::SetUp();
        surface_ = OpenDrawing(window_);
        ASSERT_EQ(Hw().setPalet(surface_, kPalette, 256, 0, reference_.bytes.data()), 0);
    }

    // The whole table as HW_GetPalet gives it.
    Palette ReadBack() const {
        // The ASSERT macros return without a value and cannot be used in a function that returns
        // one, so a failed read is only recorded and the test goes on.
        Palette out;
        EXPECT_EQ(Hw().getPalet(surface_, 256, 0, out.bytes.data()), 0);
        return out;
    }

    TestWindow window_{16, 16};
    HwSurface* surface_ = nullptr;
    Palette reference_ = DistinctPalette();
};

TEST_F(PaletteTest, ColourTableStartsBlack) {
    TestWindow window(8, 8);
    HwInfo info{};
    HwSurface* surface = Hw().open(window.Handle(), 0, &info);
    Palette out;
    // With a non-zero fill, a getter that writes nothing fails the test instead of passing on
    // zeros that were there before.
    out.bytes.fill(0x55);
    ASSERT_EQ(Hw().getPalet(surface, 256, 0, out.bytes.data()), 0);
    for (uint8_t byte : out.bytes) {
        ASSERT_EQ(byte, 0);
    }
}

TEST_F(PaletteTest, EntriesComeBackRedGreenBlueWithAZeroFourthByte) {
    // The fourth bytes, 0xFF and 0x99, must not come back. Because out is filled with the guard
    // byte first, a zero there proves that the getter wrote it.
    uint8_t entries[8] = {0x11, 0x22, 0x33, 0xFF, 0x44, 0x55, 0x66, 0x99};
    ASSERT_EQ(Hw().setPalet(surface_, kPalette, 2, 40, entries), 0);
    uint8_t out[8];
    std::memset(out, kGuardByte, sizeof out);
    ASSERT_EQ(Hw().getPalet(surface_, 2, 40, out), 0);
    const uint8_t expected[8] = {0x11, 0x22, 0x33, 0, 0x44, 0x55, 0x66, 0};
    EXPECT_EQ(std::memcmp(out, expected, sizeof out), 0);
}

TEST_F(PaletteTest, ColourTableDrivesTheWindowInRedGreenBlueOrder) {
    const uint8_t entry[4] = {0x10, 0x80, 0xF0, 0};
    ASSERT_EQ(Hw().setPalet(surface_, kPalette, 1, 33, entry), 0);
    ViewOf(Hw(), surface_).Fill(33);
    ASSERT_EQ(Hw().flush(surface_, nullptr), 0);
    // Red ends up in the high byte: 10 80 F0 becomes 0x1080F0, while swapped red and blue would
    // give 0xF08010.
    EXPECT_EQ(window_.Read()[0], 0x1080F0u);
}

struct RangeCase {
    const char* name;
    int32_t first;
    int32_t count;
    bool accepted;
};

// A range is accepted when first lies in 0 to 256 and count is no more than 256 - first. From 250,
// 6 entries end exactly at the end and 7 go one too far. For HugeCount, the sum 10 + INT_MAX does
// not fit in an int32_t, so a check that adds the two could let it through.
const RangeCase kRanges[] = {
    {"Whole", 0, 256, true},
    {"First250Count6", 250, 6, true},
    {"First250Count7", 250, 7, false},
    {"LastEntry", 255, 1, true},
    {"PastTheEnd", 255, 2, false},
    {"NegativeFirst", -1, 1, false},
    {"CountZero", 10, 0, true},
    {"CountZeroAtTheEnd", 256, 0, true},
    {"FirstPastTheEnd", 257, 0, false},
    {"NegativeCount", 10, -5, true},  // changes nothing
    {"HugeCount", 10, INT_MAX, false},
    {"HugeFirst", INT_MAX, 1, false},
    {"MostNegative", INT_MIN, 5, false},
};

class PaletteRange : public PaletteTest, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(PaletteRange, SetChangesExactlyTheAcceptedEntries) {
    const RangeCase& c = GetParam();
    // Enough entries for any accepted count, with guard bytes behind them.
    std::vector<uint8_t> entries(256 * 4 + 64, 0);
    for (size_t i = 0; i < entries.size(); ++i) {
        // Neighbouring bytes differ, with entry 0 being 7, 20, 33, so a copy that starts at a
        // slightly wrong offset shows.
        entries[i] = static_cast<uint8_t>(i * 13 + 7);
    }
    ClearErrorCode();
    EXPECT_EQ(Hw().setPalet(surface_, 0x0999, c.count, c.first, entries.data()),
              c.accepted ? 0 : 1);
    EXPECT_EQ(Hw().errorCode(), c.accepted ? 0 : kdx::HWE_BAD_REQUEST);
    EXPECT_EQ(Handle(surface_, kdx::HW_HANDLE_PALETTE), 0x0999)
        << "the palette identity is stored before the range check";

    Palette expected = reference_;
    if (c.accepted) {
        // With count -5 the loop does not run and expected stays equal to reference_. The same
        // holds for a refused range, which must not store even the entries that would fit.
        for (int32_t i = 0; i < c.count; ++i) {
            const uint8_t* e = &entries[static_cast<size_t>(i) * 4];
            expected.Set(static_cast<uint8_t>(c.first + i), e[0], e[1], e[2]);
        }
    }
    EXPECT_EQ(ReadBack().bytes, expected.bytes);
}

TEST_P(PaletteRange, GetWritesExactlyTheAcceptedEntries) {
    const RangeCase& c = GetParam();
    std::vector<uint8_t> out(256 * 4 + 64, kGuardByte);
    ClearErrorCode();
    EXPECT_EQ(Hw().getPalet(surface_, c.count, c.first, out.data()), c.accepted ? 0 : 1);
    EXPECT_EQ(Hw().errorCode(), c.accepted ? 0 : kdx::HWE_BAD_REQUEST);
    // The test for a positive count comes before the cast, because -5 as a size_t would be an
    // enormous length.
    const size_t written = c.accepted && c.count > 0 ? static_cast<size_t>(c.count) * 4 : 0;
    for (size_t i = 0; i < written; ++i) {
        const int32_t entry = c.first + static_cast<int32_t>(i / 4);
        // Maps an output byte back to its table entry: with first 250, byte 5 is the green of
        // entry 251.
        const uint8_t want = i % 4 == 3 ? 0 : reference_.bytes[entry * 4 + i % 4];
        ASSERT_EQ(out[i], want) << "byte " << i;
    }
    for (size_t i = written; i < out.size(); ++i) {
        ASSERT_EQ(out[i], kGuardByte) << "byte " << i << " written past the range";
    }
}

INSTANTIATE_TEST_SUITE_P(Ranges, PaletteRange, ::testing::ValuesIn(kRanges),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PaletteTest, NullEntriesAreRefusedWhenEntriesAreNeeded) {
    ClearErrorCode();
    // The pointer matters only when there is something to copy: null fails with count 3 and passes
    // with count 0.
    EXPECT_EQ(Hw().setPalet(surface_, kPalette, 3, 0, nullptr), 1);
    EXPECT_EQ(Hw().errorCode(), kdx::HWE_BAD_REQUEST);
    EXPECT_EQ(Hw().getPalet(surface_, 3, 0, nullptr), 1);
    EXPECT_EQ(Hw().errorCode(), kdx::HWE_BAD_REQUEST);
    EXPECT_EQ(Hw().setPalet(surface_, kPalette, 0, 0, nullptr), 0);
    EXPECT_EQ(Hw().getPalet(surface_, 0, 0, nullptr), 0);
    EXPECT_EQ(ReadBack().bytes, reference_.bytes);
}

TEST_F(PaletteTest, SizeChangeKeepsTheColourTable) {
    ASSERT_TRUE(window_.Resize(20, 9));
    ASSERT_EQ(Hw().checkWinSize(surface_), kdx::HW_SIZE_CHANGED);
    // A size change sets the palette handle back to zero, but the colours outlive it, so a caller
    // need not send them again.
    EXPECT_EQ(ReadBack().bytes, reference_.bytes);
}

TEST_F(PaletteTest, SetWorksOutsideADraw) {
    ASSERT_EQ(Hw().endDraw(surface_), 0);
    const uint8_t entry[4] = {9, 8, 7, 6};
    EXPECT_EQ(Hw().setPalet(surface_, kPalette, 1, 0, entry), 0);
    uint8_t out[4] = {};
    EXPECT_EQ(Hw().getPalet(surface_, 1, 0, out), 0);
    EXPECT_EQ(out[0], 9);
    EXPECT_EQ(out[1], 8);
    EXPECT_EQ(out[2], 7);
    EXPECT_EQ(out[3], 0);
}

}  // namespace
}  // namespace hwtest
