// Selectors, 16:16 addresses and the WOW address services.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "kdx/win16.h"

namespace {

// The tests put a selector over a byte buffer, build 16:16 addresses with the selector in the high
// word and the offset in the low word, and check how these translate to flat pointers and back.
// The fixture keeps one segment of 100 bytes alive for each of its tests and frees it afterwards.
// Extent checks depend on call order: a flat pointer has an extent only while a translation that
// handed it out is live, so those tests translate first and ask afterwards.
constexpr uint32_t SegmentedOf(uint16_t selector, uint16_t offset) {
    return (uint32_t{selector} << 16) | offset;
}

class SelectorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The second argument is the limit, the offset of the last byte, not the size: 100 bytes
        // give 99.
        selector_ = win32::AllocSelectorFor(memory_.data(), memory_.size() - 1);
        // A fatal failure here keeps the test body from running with selector 0.
        ASSERT_NE(selector_, 0);
    }
    void TearDown() override { win32::FreeSelectorFor(selector_); }

    std::array<uint8_t, 100> memory_{};
    uint16_t selector_ = 0;
};

TEST_F(SelectorTest, SelectorHasTheProtectedModeLowBits) {
    // On x86 these bits are privilege level 3 plus the flag for the local descriptor table.
    EXPECT_EQ(selector_ & 0x7, 0x7);
}

TEST_F(SelectorTest, FlatToSegmentedRoundTrips) {
    const uint32_t vp = win32::FlatToSegmented(memory_.data() + 42);
    EXPECT_EQ(vp, SegmentedOf(selector_, 42));
    EXPECT_EQ(win32::WOWGetVDMPointer(vp, 1, win32::TRUE), memory_.data() + 42);
}

TEST_F(SelectorTest, FlatOutsideEverySegmentHasNoAddress) {
    uint8_t other = 0;
    // A byte on the stack belongs to no allocated selector, so the answer is the null address.
    EXPECT_EQ(win32::FlatToSegmented(&other), 0u);
    EXPECT_EQ(win32::FlatToSegmented(nullptr), 0u);
}

struct LimitCase {
    uint16_t offset;
    uint32_t bytes;
    bool translates;
};

class SelectorLimitTest : public SelectorTest, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(SelectorLimitTest, TranslationStaysWithinTheLimit) {
    const LimitCase c = GetParam();
    void* flat = win32::WOWGetVDMPointer(SegmentedOf(selector_, c.offset), c.bytes, win32::TRUE);
    if (c.translates) {
        EXPECT_EQ(flat, memory_.data() + c.offset);
    } else {
        EXPECT_EQ(flat, nullptr);
    }
}

// The limit check takes offset and length together: 96 + 4 = 100 fits, 97 + 4 = 101 does not.
// Offset 100 is refused even for 0 bytes. In 32 bits 1 + 0xFFFFFFFF wraps to 0, so a plain sum
// would accept the last case.
INSTANTIATE_TEST_SUITE_P(Limits, SelectorLimitTest,
                         ::testing::Values(LimitCase{0, 100, true},      // the whole segment
                                           LimitCase{99, 1, true},       // the last byte
                                           LimitCase{96, 4, true},       // ends at the limit
                                           LimitCase{97, 4, false},      // one byte past
                                           LimitCase{100, 0, false},     // offset past the limit
                                           LimitCase{0, 101, false},     // longer than the segment
                                           LimitCase{0xFFFF, 1, false},  // far past
                                           LimitCase{1, 0xFFFFFFFF, false}));  // no wrap-around

TEST_F(SelectorTest, UnknownSelectorAndRealModeAreRefused) {
    EXPECT_EQ(win32::WOWGetVDMPointer(SegmentedOf(0, 0), 1, win32::TRUE), nullptr);
    // Adding 8 steps to the next descriptor index and keeps the low three bits, so only the index
    // is wrong.
    EXPECT_EQ(win32::WOWGetVDMPointer(SegmentedOf(selector_ + 8, 0), 1, win32::TRUE), nullptr);
    // Here the index is right and only the low bits are missing.
    EXPECT_EQ(win32::WOWGetVDMPointer(SegmentedOf(selector_ & ~0x7, 0), 1, win32::TRUE), nullptr);
    EXPECT_EQ(win32::WOWGetVDMPointer(SegmentedOf(selector_, 0), 1, win32::FALSE), nullptr);
}

TEST_F(SelectorTest, FreedSelectorNoLongerTranslates) {
    const uint32_t vp = SegmentedOf(selector_, 0);
    void* flat = win32::WOWGetVDMPointer(vp, 4, win32::TRUE);
    ASSERT_NE(flat, nullptr);
    win32::FreeSelectorFor(selector_);
    EXPECT_EQ(win32::WOWGetVDMPointer(vp, 4, win32::TRUE), nullptr);
    EXPECT_EQ(win32::WOWTranslatedExtent(flat), 0u);
    // TearDown frees selector_, so it needs a live one again.
    selector_ = win32::AllocSelectorFor(memory_.data(), memory_.size() - 1);
}

TEST(SelectorAlloc, RefusesNullBaseAndLimitsBeyond64K) {
    uint8_t byte = 0;
    EXPECT_EQ(win32::AllocSelectorFor(nullptr, 10), 0);
    // Offsets are 16 bits wide, so 0xFFFF is the highest limit an address can reach.
    EXPECT_EQ(win32::AllocSelectorFor(&byte, 0x10000), 0);
}

TEST(SelectorAlloc, DistinctSegmentsGetDistinctSelectors) {
    std::array<uint8_t, 8> a{};
    std::array<uint8_t, 8> b{};
    const uint16_t sa = win32::AllocSelectorFor(a.data(), 7);
    const uint16_t sb = win32::AllocSelectorFor(b.data(), 7);
    EXPECT_NE(sa, 0);
    EXPECT_NE(sb, 0);
    EXPECT_NE(sa, sb);
    // With both segments live, an address must resolve through its own selector.
    EXPECT_EQ(win32::WOWGetVDMPointer(SegmentedOf(sb, 3), 1, win32::TRUE), b.data() + 3);
    win32::FreeSelectorFor(sa);
    win32::FreeSelectorFor(sb);
}

TEST_F(SelectorTest, ExtentRunsToTheEndOfTheSegment) {
    const uint32_t vp = SegmentedOf(selector_, 10);
    auto* flat = static_cast<uint8_t*>(win32::WOWGetVDMPointer(vp, 4, win32::TRUE));
    ASSERT_NE(flat, nullptr);
    // The extent counts to the segment's end, 100 - 10 = 90, and not just the 4 bytes asked for.
    EXPECT_EQ(win32::WOWTranslatedExtent(flat), 90u);
    EXPECT_EQ(win32::WOWTranslatedExtent(flat + 89), 1u);
    EXPECT_EQ(win32::WOWTranslatedExtent(flat + 90), 0u);       // one past the segment
    EXPECT_EQ(win32::WOWTranslatedExtent(memory_.data()), 0u);  // before the translated range
}

TEST_F(SelectorTest, UnfixEndsTheLiveRange) {
    const uint32_t vp = SegmentedOf(selector_, 0);
    void* flat = win32::WOWGetVDMPointerFix(vp, 4, win32::TRUE);
    ASSERT_EQ(flat, memory_.data());
    EXPECT_EQ(win32::WOWTranslatedExtent(flat), 100u);
    // Unfix takes the 16:16 address, while the extent is asked by flat pointer.
    win32::WOWGetVDMPointerUnfix(vp);
    EXPECT_EQ(win32::WOWTranslatedExtent(flat), 0u);
}

TEST_F(SelectorTest, RefusedTranslationHandsOutNothing) {
    // Offset 99 is valid, but 2 bytes from there end at 101.
    EXPECT_EQ(win32::WOWGetVDMPointer(SegmentedOf(selector_, 99), 2, win32::TRUE), nullptr);
    EXPECT_EQ(win32::WOWTranslatedExtent(memory_.data() + 99), 0u);
}

TEST(TranslatedExtent, NullAndUnknownPointersHaveNone) {
    uint8_t byte = 0;
    EXPECT_EQ(win32::WOWTranslatedExtent(nullptr), 0u);
    EXPECT_EQ(win32::WOWTranslatedExtent(&byte), 0u);
}

}  // namespace
