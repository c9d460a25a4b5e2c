// HW_GetHandle: the handles of a surface by selector, and the window form of
// the selectors from 1000 up.
#include <string>

#include "hw_fixture.h"

namespace hwtest {
namespace {

// Opens two surfaces on one window, gives each its own palette value, and then asks for handles in
// two ways: by surface and selector, or by window and a selector from 1000 up. The palette values
// act as markers, since the one that comes back tells which of the two surfaces answered. SetUp
// has to succeed first, because the tests compare against both surfaces. The parameterized suites
// inherit the same state and step through selectors at and beyond the edges of the valid ranges.
constexpr win32::HPALETTE kPaletteOfOlder = 0x0101;
constexpr win32::HPALETTE kPaletteOfNewer = 0x0202;

class HandleTest : public HwTest {
  protected:
    void SetUp() override {
        HwTest::SetUp();
        older_ = OpenDrawing(window_);
        newer_ = OpenDrawing(window_);
        // A count of 0 makes the null entry pointer acceptable, so this stores only the palette
        // handle and leaves the colours alone.
        ASSERT_EQ(Hw().setPalet(older_, kPaletteOfOlder, 0, 0, nullptr), 0);
        ASSERT_EQ(Hw().setPalet(newer_, kPaletteOfNewer, 0, 0, nullptr), 0);
    }

    TestWindow window_{24, 16};
    TestWindow bare_{8, 8};  // a window without a surface
    HwSurface* older_ = nullptr;
    HwSurface* newer_ = nullptr;
};

TEST_F(HandleTest, SurfaceSelectorsNameTheContextTheBufferAndThePalette) {
    const intptr_t dc = Handle(newer_, kdx::HW_HANDLE_DC);
    EXPECT_NE(dc, 0);
    // A handle with its top bit set, such as 0x80000001, must arrive as 2147483649. Sign extension
    // on the way to a 64-bit intptr_t would make it negative.
    EXPECT_GT(dc, 0);
    EXPECT_LE(dc, intptr_t{0xFFFFFFFF}) << "a context is a 32-bit handle";
    EXPECT_EQ(Handle(newer_, kdx::HW_HANDLE_FRAME_BUFFER),
              reinterpret_cast<intptr_t>(ViewOf(Hw(), newer_).pixels));
    EXPECT_EQ(Handle(newer_, kdx::HW_HANDLE_PALETTE), kPaletteOfNewer);
    EXPECT_EQ(Handle(older_, kdx::HW_HANDLE_PALETTE), kPaletteOfOlder);
    EXPECT_NE(Handle(older_, kdx::HW_HANDLE_FRAME_BUFFER),
              Handle(newer_, kdx::HW_HANDLE_FRAME_BUFFER));
}

TEST_F(HandleTest, PaletteHandleIsZeroAfterSetUp) {
    // Both fixture surfaces already have a palette from SetUp, so the zero can only be seen on a
    // new one.
    TestWindow window(10, 10);
    HwSurface* surface = OpenDrawing(window);
    EXPECT_EQ(Handle(surface, kdx::HW_HANDLE_PALETTE), 0);
}

struct SelectorCase {
    int32_t selector;
    bool answers;  // a non-zero handle is expected
};

class OtherSelectors : public HandleTest, public ::testing::WithParamInterface<SelectorCase> {};

TEST_P(OtherSelectors, OnlyOneToThreeAnswer) {
    const SelectorCase c = GetParam();
    // newer_ has a context, a buffer and a palette, so a zero here comes from the selector and not
    // from something the surface lacks.
    EXPECT_EQ(Handle(newer_, c.selector) != 0, c.answers) << "selector " << c.selector;
}

INSTANTIATE_TEST_SUITE_P(Selectors, OtherSelectors,
                         ::testing::Values(SelectorCase{-1, false}, SelectorCase{0, false},
                                           SelectorCase{1, true}, SelectorCase{2, true},
                                           SelectorCase{3, true}, SelectorCase{4, false},
                                           SelectorCase{999, false}));

TEST_F(HandleTest, WindowFormUsesTheNewestSurfaceOfTheWindow) {
    EXPECT_EQ(HandleOfWindow(window_, 1001), Handle(newer_, kdx::HW_HANDLE_DC));
    EXPECT_EQ(HandleOfWindow(window_, 1002), Handle(newer_, kdx::HW_HANDLE_FRAME_BUFFER));
    EXPECT_EQ(HandleOfWindow(window_, 1003), kPaletteOfNewer);
    // With the newer surface gone, the same question must fall back to the older one: 1003 goes
    // from 0x0202 to 0x0101.
    ASSERT_EQ(Hw().close(newer_), 0);
    EXPECT_EQ(HandleOfWindow(window_, 1003), kPaletteOfOlder);
}

struct WindowSelectorCase {
    const char* name;
    int32_t selector;
};

class WindowFormYieldsZero : public HandleTest,
                             public ::testing::WithParamInterface<WindowSelectorCase> {};

TEST_P(WindowFormYieldsZero, ForSelectorsThatNameNothing) {
    const int32_t selector = GetParam().selector;
    EXPECT_EQ(HandleOfWindow(window_, selector), 0);
    EXPECT_EQ(HandleOfWindow(bare_, selector), 0);
}

// 1000 and 1004 lie just outside 1001 to 1003. 2001 would pass as selector 1 if the code took the
// remainder of 1000.
INSTANTIATE_TEST_SUITE_P(Selectors, WindowFormYieldsZero,
                         ::testing::Values(WindowSelectorCase{"S1000", 1000},
                                           WindowSelectorCase{"S1004", 1004},
                                           WindowSelectorCase{"S2001", 2001},
                                           WindowSelectorCase{"S1999", 1999}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HandleTest, WindowFormWithoutASurfaceOfThatWindowYieldsZero) {
    for (int32_t selector : {1001, 1002, 1003}) {
        EXPECT_EQ(HandleOfWindow(bare_, selector), 0) << selector;
        EXPECT_EQ(Hw().getHandle(0, selector), 0) << selector;
        EXPECT_EQ(Hw().getHandle(0x7FFF, selector), 0) << selector;
        EXPECT_EQ(Hw().getHandle(-1, selector), 0) << selector;
        // The low 32 bits of this value are all zero, so cutting it to 32 bits would turn it into
        // a null window.
        EXPECT_EQ(Hw().getHandle(intptr_t{1} << 40, selector), 0) << selector;
    }
}

TEST_F(HandleTest, NullSurfaceYieldsZeroWithoutACode) {
    ClearErrorCode();
    for (int32_t selector : {1, 2, 3}) {
        EXPECT_EQ(Hw().getHandle(0, selector), 0);
    }
    EXPECT_EQ(Hw().errorCode(), 0);
}

}  // namespace
}  // namespace hwtest
