// The font loader over thousands of mutated font files (a fixed seed, so
// every run sees the same files): each load answers one of its result codes,
// and whatever it loads can be measured, described and drawn without a fault
// (run under the sanitizers, any over-read or wild write stops the test).
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "font_files.h"
#include "module_fixture.h"
#include "scratch.h"

namespace kdx::text::test {
namespace {

using drawlib::test::LibEntries;
using drawlib::test::LibModule;

const bool kEnvironment =
    (::testing::AddGlobalTestEnvironment(new drawlib::test::SystemFolderEnvironment), true);

constexpr uint32_t kSeed = 20261216;
constexpr int kFiles = 3000;

// Offsets worth hitting: the header and the sized fields of each entry.
std::vector<size_t> FieldOffsets(size_t entries) {
    std::vector<size_t> offsets = {0, 2, 4};
    for (size_t i = 0; i < entries; ++i) {
        for (size_t field : {0, 45, 47, 49, 561, 1077, 1085, 1089, 1091, 1095, 1097}) {
            offsets.push_back(EntryAt(i) + field);
        }
    }
    return offsets;
}

std::vector<uint8_t> Mutate(std::vector<uint8_t> b, std::mt19937& rng,
                            const std::vector<size_t>& fields) {
    const int16_t kNasty[] = {0, 1, -1, 2, 7, 8, 9, 255, 256, 0x7FFF, -32768, 1099, 3};
    std::uniform_int_distribution<int> kind(0, 5);
    const int steps = 1 + static_cast<int>(rng() % 3);
    for (int s = 0; s < steps && !b.empty(); ++s) {
        switch (kind(rng)) {
            case 0:  // flip a bit anywhere
                b[rng() % b.size()] ^= static_cast<uint8_t>(1u << (rng() % 8));
                break;
            case 1:  // a field gets an awkward value
            case 2: {
                const size_t at = fields[rng() % fields.size()];
                if (at + 1 < b.size()) {
                    Put16(b, at, kNasty[rng() % std::size(kNasty)]);
                }
                break;
            }
            case 3:  // cut the file short
                b.resize(rng() % b.size());
                break;
            case 4: {  // a glyph offset anywhere, past the end included
                const size_t at = fields[rng() % fields.size()];
                if (at + 3 < b.size()) {
                    Put32(b, at, static_cast<uint32_t>(rng() % (b.size() * 2 + 16)));
                }
                break;
            }
            default:  // random bytes over a stretch
                for (size_t i = rng() % b.size(), n = rng() % 16; n > 0 && i < b.size(); --n, ++i) {
                    b[i] = static_cast<uint8_t>(rng());
                }
                break;
        }
    }
    return b;
}

TEST(FontFuzzTest, EveryMutatedFileGetsItsResultCode) {
    LibModule module;
    ASSERT_TRUE(module.Loaded());
    LibEntries lib{module};
    const auto setFontFile = module.Get<lib::SetFontFile>("LIB_SetFontFile");
    const auto load = module.Get<lib::LoadinstFont>("LIB_LoadinstFont");
    const auto info = module.Get<lib::GetFontInfo>("LIB_GetFontInfo");
    const auto textOut = module.Get<lib::TextOut>("LIB_TextOut");
    const auto textWidth = module.Get<lib::TextWidth>("LIB_TextWidth");
    const uint16_t window = kdx_host_create_window(64, 32, 0);
    LibWindow* w = lib.RegisterWindow(window, 0x10);
    ASSERT_NE(w, nullptr);

    TestFont a;
    a.number = 0;
    a.cellWidth = 9;
    a.height = 5;
    a.first = 30;
    a.last = 90;
    TestFont b = a;
    b.number = 1;
    b.proportional = 1;
    b.widths.fill(4);
    b.offsets.fill(1);
    TestFont c = a;
    c.number = 2;
    c.cellWidth = 3;
    c.rowBytes = 2;
    const std::vector<uint8_t> sound = FontFileBytes({a, b, c});
    const std::vector<size_t> fields = FieldOffsets(3);
    const std::string path = kdx::test::ScratchPath("fuzz.rsc");
    WriteFile(path, sound);
    ASSERT_EQ(setFontFile(w, path.c_str()), 0);

    std::mt19937 rng(kSeed);
    std::string text(40, ' ');
    int loaded = 0;
    for (int file = 0; file < kFiles; ++file) {
        WriteFile(path, Mutate(sound, rng, fields));
        const int n = static_cast<int>(rng() % 7) - 3;  // -3 .. 3, metrics only when negative
        const int r = load(w, n);
        ASSERT_TRUE(r == std::abs(n) || (r >= -5 && r <= 0)) << "file " << file << ": " << r;
        if (r < 0 || (r == 0 && n != 0)) {
            continue;
        }
        ++loaded;
        // Whatever was loaded is measured, described and drawn.
        for (char& ch : text) {
            ch = static_cast<char>(1 + rng() % 255);
        }
        textWidth(w, text.c_str());
        std::vector<uint8_t> record(58);
        info(w, -1, record.data());
        textOut(w, static_cast<int>(rng() % 80) - 10, static_cast<int>(rng() % 40) - 8,
                text.c_str());
    }
    EXPECT_GT(loaded, kFiles / 20);  // the mutations leave many files loadable
    lib.UnregisterWindow(w);
    kdx_host_destroy_window(window);
    std::remove(path.c_str());
}

}  // namespace
}  // namespace kdx::text::test
