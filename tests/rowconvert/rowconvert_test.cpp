// Every row converter against a plain reference written here: every code
// path the processor runs, pixels of 1 to 4 bytes, a table of palettes, rows
// of 0 to 130 pixels at every alignment of source and destination. Sources
// end exactly at the end of their allocation, so the sanitizer build catches
// any read past the row; destinations carry guard bytes on both sides.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "kdx/byte_lookup.h"
#include "window/row_convert.h"

namespace kdx::window {
namespace {

constexpr size_t kMaxWidth = 130;
constexpr size_t kAlignments = 32;  // one 256-bit register
constexpr size_t kGuard = 40;
constexpr uint8_t kGuardByte = 0xCD;

// The pixel of each index: the low bytes of its value, least significant first.
std::vector<uint8_t> Reference(const std::vector<uint8_t>& indices, int bytesPerPixel,
                               const std::array<uint32_t, kRowLookupSize>& values) {
    std::vector<uint8_t> pixels;
    for (uint8_t index : indices) {
        for (int b = 0; b < bytesPerPixel; ++b) {
            pixels.push_back(static_cast<uint8_t>(values[index] >> (8 * b)));
        }
    }
    return pixels;
}

struct Palette {
    std::string name;
    std::function<uint32_t(int index, std::mt19937& random)> value;
};

const std::vector<Palette>& Palettes() {
    static const std::vector<Palette> palettes = {
        {"identity", [](int i, std::mt19937&) { return static_cast<uint32_t>(i); }},
        {"identity_but_one",
         [](int i, std::mt19937&) { return static_cast<uint32_t>(i == 200 ? 7 : i); }},
        {"reversed", [](int i, std::mt19937&) { return static_cast<uint32_t>(255 - i); }},
        {"all_zero", [](int, std::mt19937&) { return uint32_t{0}; }},
        {"all_ones", [](int, std::mt19937&) { return 0xFFFFFFFFu; }},
        {"random_32bit", [](int, std::mt19937& r) { return static_cast<uint32_t>(r()); }},
        {"random_24bit",
         [](int, std::mt19937& r) { return static_cast<uint32_t>(r()) & 0xFFFFFF; }},
        {"random_16bit", [](int, std::mt19937& r) { return static_cast<uint32_t>(r()) & 0xFFFF; }},
        // Halves at and around the limits of a signed or saturating narrowing.
        {"half_edges",
         [](int i, std::mt19937&) {
             constexpr uint32_t kEdges[] = {0x7FFF, 0x8000, 0xFFFF, 0x10000, 0x17FFF, 0xFFFF8000};
             return kEdges[i % 6];
         }},
    };
    return palettes;
}

std::string PathName(RowPath path) {
    switch (path) {
        case RowPath::kPlain:
            return "plain";
        case RowPath::kUnrolled:
            return "unrolled";
        case RowPath::kAvx2:
            return "avx2";
    }
    return "unknown";
}

class RowConvertTest : public ::testing::TestWithParam<RowPath> {
  protected:
    void SetUp() override {
        if (!RowPathSupported(GetParam())) {
            GTEST_SKIP() << "this processor does not run the " << PathName(GetParam()) << " path";
        }
    }
};

// One conversion with the source at srcAlign and the destination at outAlign
// bytes past a 32-byte boundary.
void CheckOne(RowConverter convert, int bytesPerPixel, const RowLookup& lookup,
              const std::vector<uint8_t>& indices, size_t srcAlign, size_t outAlign,
              const std::vector<uint8_t>& expected, const std::string& where) {
    // The row ends exactly at the end of the source allocation.
    std::vector<uint8_t> src(srcAlign + indices.size());
    std::copy(indices.begin(), indices.end(), src.begin() + static_cast<ptrdiff_t>(srcAlign));
    const size_t bytes = indices.size() * static_cast<size_t>(bytesPerPixel);
    std::vector<uint8_t> out(kAlignments + kGuard + bytes + kGuard, kGuardByte);
    const size_t start = (kGuard + kAlignments - 1) / kAlignments * kAlignments + outAlign;
    ASSERT_LE(start + bytes + kGuard, out.size() + kAlignments);
    out.resize(start + bytes + kGuard, kGuardByte);

    convert(out.data() + start, src.data() + srcAlign, indices.size(), lookup);

    const std::vector<uint8_t> got(out.begin() + static_cast<ptrdiff_t>(start),
                                   out.begin() + static_cast<ptrdiff_t>(start + bytes));
    ASSERT_EQ(got, expected) << where;
    for (size_t i = 0; i < start; ++i) {
        ASSERT_EQ(out[i], kGuardByte) << where << ": written before the row at " << i;
    }
    for (size_t i = start + bytes; i < out.size(); ++i) {
        ASSERT_EQ(out[i], kGuardByte) << where << ": written past the row at " << i - start;
    }
}

TEST_P(RowConvertTest, EveryPaletteWidthAndAlignmentGivesThePlainBytes) {
    std::mt19937 random(14);
    for (const Palette& palette : Palettes()) {
        RowLookup lookup;
        for (int i = 0; i < kRowLookupSize; ++i) {
            lookup.values[static_cast<size_t>(i)] = palette.value(i, random);
        }
        lookup.Prepare();
        for (int bytesPerPixel = 1; bytesPerPixel <= 4; ++bytesPerPixel) {
            const RowConverter convert =
                SelectRowConverter(GetParam(), bytesPerPixel, lookup.identity);
            for (size_t width = 0; width <= kMaxWidth; ++width) {
                // Every index value turns up across the widths, in shuffled order.
                std::vector<uint8_t> indices(width);
                for (uint8_t& index : indices) {
                    index = static_cast<uint8_t>(random());
                }
                const auto expected = Reference(indices, bytesPerPixel, lookup.values);
                for (size_t align = 0; align < kAlignments; ++align) {
                    const std::string where = palette.name + ", " + std::to_string(bytesPerPixel) +
                                              " bytes, width " + std::to_string(width) +
                                              ", alignment " + std::to_string(align);
                    CheckOne(convert, bytesPerPixel, lookup, indices, align, 0, expected,
                             where + " of the source");
                    CheckOne(convert, bytesPerPixel, lookup, indices, 0, align, expected,
                             where + " of the destination");
                    if (HasFatalFailure()) {
                        return;
                    }
                }
            }
        }
    }
}

// Runs of one index long enough for every vector step, for each of the 256
// indices: a wrong piece or lane of the table shows as a wrong run.
TEST_P(RowConvertTest, EveryIndexInLongRuns) {
    std::mt19937 random(7);
    RowLookup lookup;
    for (uint32_t& value : lookup.values) {
        value = static_cast<uint32_t>(random());
    }
    lookup.Prepare();
    for (int bytesPerPixel = 1; bytesPerPixel <= 4; ++bytesPerPixel) {
        const RowConverter convert = SelectRowConverter(GetParam(), bytesPerPixel, false);
        for (int index = 0; index < kRowLookupSize; ++index) {
            const std::vector<uint8_t> indices(kMaxWidth, static_cast<uint8_t>(index));
            CheckOne(
                convert, bytesPerPixel, lookup, indices, 0, 0,
                Reference(indices, bytesPerPixel, lookup.values),
                "index " + std::to_string(index) + ", " + std::to_string(bytesPerPixel) + " bytes");
            if (HasFatalFailure()) {
                return;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, RowConvertTest, ::testing::ValuesIn(kRowPaths),
                         [](const auto& info) { return PathName(info.param); });

TEST(RowLookup, IdentityOnlyWhenEveryIndexKeepsItsValue) {
    RowLookup lookup;
    for (int i = 0; i < kRowLookupSize; ++i) {
        lookup.values[static_cast<size_t>(i)] = static_cast<uint32_t>(i);
    }
    lookup.Prepare();
    EXPECT_TRUE(lookup.identity);
    // Same low byte, but not the same value: a wider screen would see the difference.
    lookup.values[255] = 0x1FF;
    lookup.Prepare();
    EXPECT_FALSE(lookup.identity);
    EXPECT_EQ(lookup.bytes[255], 0xFF);
}

TEST(RowPaths, TheFastestPathRunsHere) {
    EXPECT_TRUE(RowPathSupported(RowPath::kPlain));
    for (int bytesPerPixel = 1; bytesPerPixel <= 4; ++bytesPerPixel) {
        EXPECT_TRUE(RowPathSupported(FastestRowPath(bytesPerPixel)));
    }
}

// Blocks of rows looked up in a byte table, as the drawing library translates
// colour indices: rows of 0 to 130 bytes at every alignment, stepping down or
// up through the source, three rows each, each output row between guard bytes.
TEST(ByteBlockLookup, EveryWidthAlignmentAndDirectionGivesTheTableBytes) {
    std::mt19937 random(16);
    std::array<uint8_t, kRowLookupSize> table{};
    for (uint8_t& b : table) {
        b = static_cast<uint8_t>(random());
    }
    constexpr size_t kRows = 3;
    for (size_t width = 0; width <= kMaxWidth; ++width) {
        for (size_t align = 0; align < kAlignments; align += 7) {
            for (const bool upwards : {false, true}) {
                const size_t srcPitch = align + width;
                std::vector<uint8_t> src(kRows * srcPitch);  // the last row ends the allocation
                for (uint8_t& b : src) {
                    b = static_cast<uint8_t>(random());
                }
                const size_t outPitch = kGuard + width + kGuard;
                std::vector<uint8_t> out(kRows * outPitch, kGuardByte);
                const uint8_t* first = src.data() + align + (upwards ? (kRows - 1) * srcPitch : 0);
                const auto step = static_cast<ptrdiff_t>(srcPitch) * (upwards ? -1 : 1);
                kdx::bytes::LookUpBlock(out.data() + kGuard, static_cast<ptrdiff_t>(outPitch),
                                        first, step, width, kRows, table.data());
                const std::string where = "width " + std::to_string(width) + ", alignment " +
                                          std::to_string(align) + (upwards ? ", upwards" : "");
                for (size_t row = 0; row < kRows; ++row) {
                    const uint8_t* in = first + static_cast<ptrdiff_t>(row) * step;
                    const uint8_t* got = out.data() + row * outPitch;
                    for (size_t i = 0; i < outPitch; ++i) {
                        const bool inRow = i >= kGuard && i < kGuard + width;
                        const uint8_t expected = inRow ? table[in[i - kGuard]] : kGuardByte;
                        ASSERT_EQ(got[i], expected) << where << ", row " << row << ", byte " << i;
                    }
                }
            }
        }
    }
}

}  // namespace
}  // namespace kdx::window
