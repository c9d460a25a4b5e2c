// Views: transforms, their inverse, the zone grid, clip and sub-clip, the
// line clipper and the current view.
#include <array>
#include <limits>

#include "fixture.h"

namespace kdl::test {
namespace {

using ViewTest = DlTest;

struct TransformCase {
    // The viewport's two corners come first, then the window's in world units; both corners are
    // inclusive pixels or units.
    ViewRect rect;
    uint32_t scale;
    int16_t unitsPerPixel;
    std::array<int16_t, 4> world;  // two points
    std::array<int16_t, 4> screen;
};

// The scale is the viewport's extent over the window's in 16.16 fixed point, rounded down: 639 *
// 65536 / 1279 gives 32742, or 0x7FE6. Y is flipped, so the window's bottom edge lands on the
// viewport's last row. In the third row world x 1279 becomes 1279 * 32742 / 65536, just under 639,
// and so pixel 638.
TEST_F(ViewTest, TransformsOfTheTable) {
    const TransformCase cases[] = {
        {{0, 0, 639, 479, 0, 0, 639, 479}, 0x10000, 1, {0, 0, 10, 20}, {0, 479, 10, 459}},
        {{0, 0, 640, 480, 0, 0, 1280, 960}, 0x8000, 1, {1280, 0, 0, 960}, {640, 480, 0, 0}},
        {{0, 0, 639, 479, 0, 0, 1279, 959}, 0x7FE6, 2, {1279, 0, 0, 0}, {638, 479, 0, 479}},
        // A zoomed window far from the origin: the products pass 2^31.
        {{0, 0, 99, 99, 30000, 30000, 30009, 30009},
         0xB0000,
         0,
         {30000, 30000, 30009, 30009},
         {0, 99, 99, 0}},
    };
    for (const TransformCase& c : cases) {
        const int v = KDL_view_create(w_);
        ASSERT_GE(v, 0);
        KDL_view_set(v, &c.rect);
        const ViewRecord& view = State().views[static_cast<size_t>(v)];
        EXPECT_EQ(view.scale, c.scale) << c.rect.worldX1;
        EXPECT_EQ(view.unitsPerPixel, c.unitsPerPixel) << c.rect.worldX1;
        // The transform overwrites its points in place, so it works on a copy; the 2 passed to it
        // counts points, not array elements.
        std::array<int16_t, 4> points = c.world;
        KDL_view2screen(v, points.data(), 2);
        EXPECT_EQ(points, c.screen) << c.rect.worldX1;
        KDL_view_delete(v);
    }
}

TEST_F(ViewTest, ScreenToViewTakesAPixelBack) {
    const int v = KDL_view_create(w_);
    const ViewRect rect{0, 0, 640, 480, 0, 0, 1280, 960};
    KDL_view_set(v, &rect);
    int16_t p[2] = {640, 0};
    // At half a pixel per unit, x is 640 * 2 = 1280, and row 0 lies 480 pixels above the bottom
    // row, giving y 960.
    KDL_screen2view(v, p, 1);
    EXPECT_EQ(p[0], 1280);
    EXPECT_EQ(p[1], 960);
}

// Pixels beyond the 16-bit range saturate instead of wrapping to the other side.
TEST_F(ViewTest, FarPointsSaturate) {
    const int v = KDL_view_create(w_);
    const ViewRect rect{0, 0, 99, 99, 0, 0, 9, 9};  // ten pixels a unit
    KDL_view_set(v, &rect);
    // 99 pixels over 9 units scale by 11, so 32767 would become 360437. The y flip swaps the
    // signs: world -32768 saturates at the largest row and 32767 at the smallest.
    int16_t p[4] = {32767, -32768, -32768, 32767};
    KDL_view2screen(v, p, 2);
    EXPECT_EQ(p[0], 32767);
    EXPECT_EQ(p[1], 32767);
    EXPECT_EQ(p[2], -32768);
    EXPECT_EQ(p[3], -32768);
}

TEST_F(ViewTest, DegenerateGeometryIsRefused) {
    const int v = KDL_view_create(w_);
    const ViewGeometry good{{0, 0, 99, 99, 0, 0, 99, 99}, 32767, 32767};
    // A valid geometry goes in first, so that the loop can tell a refused change from a view that
    // never had a transform.
    ASSERT_EQ(KDL_view_set_direct(v, &good), 0);
    const ViewGeometry bad[] = {
        {{0, 0, 99, 99, 5, 0, 5, 99}, 32767, 32767},    // window of no width
        {{10, 0, 10, 99, 0, 0, 99, 99}, 32767, 32767},  // viewport of one pixel
        {{10, 0, 5, 99, 0, 0, 99, 99}, 32767, 32767},   // viewport inverted
    };
    for (const ViewGeometry& g : bad) {
        EXPECT_EQ(KDL_view_set_direct(v, &g), -1);
        // The result of this setter is not looked at; the refusal shows in the scale, which must
        // still be the 1:1 value of the good geometry.
        KDL_view_set(v, &g.rect);
        EXPECT_EQ(State().views[static_cast<size_t>(v)].scale, 0x10000u);
    }
}

TEST_F(ViewTest, IndexesOutsideTheTableAreIgnored) {
    // The table takes indexes 0 to 9, so 10 is the first one past its end.
    for (int bad : {-5, -1, 10, 1000}) {
        ViewGeometry g{};
        EXPECT_EQ(KDL_view_get(bad, &g), -1);
        int16_t p[2] = {3, 4};
        KDL_view2screen(bad, p, 1);
        EXPECT_EQ(p[0], 3);
        EXPECT_EQ(KDL_view_set_clip(bad, 0, 0, 1, 1), -1);
        int16_t line[4] = {0, 0, 5, 5};
        EXPECT_EQ(KDL_view_clip(bad, line, 0), 0);
        EXPECT_EQ(KDL_redraw_setup(-1, 0xFFFF, 0, bad), 0);
    }
    // Negative arguments are left out of the loop for this call, because here they name a view to
    // be forced: -1 stands for view 0 and -5 for view 4.
    EXPECT_EQ(KDL_set_cliprect(10), -1);
}

// World extents of the zone grid at their limits: every point still lands in
// one of the sixteen zones.
TEST_F(ViewTest, ZonesStayInsideTheGrid) {
    for (int16_t extent : {int16_t{32767}, int16_t{1}, int16_t{0}, int16_t{-32768}}) {
        const ViewGeometry g{{0, 0, 9, 9, 0, 0, 9, 9}, extent, extent};
        const int v = KDL_view_create(w_);
        KDL_view_set_direct(v, &g);
        const ViewRecord& r = State().views[static_cast<size_t>(v)];
        // 8191, 16383 and 24575 are one, two and three quarters of the extent 32767, rounded down,
        // so they probe the borders between zones.
        for (int x : {-32768, -1, 0, 1, 8191, 16383, 24575, 32767}) {
            for (int y : {-32768, 0, 32767}) {
                const int zone = ZoneOf(r, x, y);
                EXPECT_GE(zone, 0);
                EXPECT_LT(zone, 16);
            }
        }
        // A box with its corners reversed may give an empty mask, but must not report a zone that
        // the ordered box does not touch.
        EXPECT_EQ(ZoneMaskOfBox(r, 10, 10, 0, 0) & ~ZoneMaskOfBox(r, 0, 0, 10, 10), 0);
        KDL_view_delete(v);
    }
}

TEST_F(ViewTest, ZoneMasksOfBoxes) {
    const int v = KDL_view_create(w_);
    const ViewGeometry g{{0, 0, 99, 99, 0, 0, 99, 99}, 400, 400};  // splits 100, 200, 300
    KDL_view_set_direct(v, &g);
    const ViewRecord& r = State().views[static_cast<size_t>(v)];
    struct Case {
        int ax, ay, bx, by;
        uint16_t mask;
    };
    // The bit number is column + 4 * row. The box 99..100 straddles the first split both ways and
    // sets bits 0, 1, 4 and 5, which is 0x0033. Coordinates outside the extents count to the
    // outermost zone: x -50..-10 is column 0 and y 350..9999 is row 3, so bit 12. A box with x0
    // above x1 gives no zones.
    for (const Case& c :
         {Case{0, 0, 0, 0, 0x0001}, Case{99, 99, 100, 100, 0x0033}, Case{0, 0, 400, 400, 0xFFFF},
          Case{-50, 350, -10, 9999, 0x1000}, Case{300, 0, 100, 0, 0x0000}}) {
        EXPECT_EQ(ZoneMaskOfBox(r, c.ax, c.ay, c.bx, c.by), c.mask) << c.ax << "," << c.bx;
    }
}

struct ClipCase {
    // The clipper rewrites these four values in place, so the expected result also pins down that
    // a rejected line keeps its end points.
    std::array<int16_t, 4> line;
    int visible;
    std::array<int16_t, 4> result;
};

TEST_F(ViewTest, LineClipperCases) {
    const int v = KDL_view_create(w_);
    const ViewRect rect{10, 10, 50, 40, 0, 0, 40, 30};
    KDL_view_set(v, &rect);
    // The viewport spans x 10..50 and y 10..40. The diagonal from 0 to 60 leaves through y 40
    // before it reaches x 50, hence the end at 40,40. In the last row, moving x from -32768 to 10
    // multiplies 32778 by 65535, more than a signed 32-bit product can hold.
    const ClipCase cases[] = {
        {{-5, 15, 5, 30}, 0, {-5, 15, 5, 30}},                  // wholly left: unchanged
        {{20, 20, 30, 30}, 1, {20, 20, 30, 30}},                // inside
        {{0, 20, 60, 20}, 1, {10, 20, 50, 20}},                 // through both sides
        {{30, 0, 30, 100}, 1, {30, 10, 30, 40}},                // through top and bottom
        {{0, 0, 60, 60}, 1, {10, 10, 40, 40}},                  // diagonal
        {{-32768, -32768, 32767, 32767}, 1, {10, 10, 40, 40}},  // products beyond 2^31
    };
    for (const ClipCase& c : cases) {
        std::array<int16_t, 4> line = c.line;
        EXPECT_EQ(KDL_view_clip(v, line.data(), 0), c.visible) << c.line[0] << "," << c.line[2];
        EXPECT_EQ(line, c.result) << c.line[0] << "," << c.line[2];
    }
    // Mode 1 clips to the window in world units.
    std::array<int16_t, 4> line{-10, 5, 100, 5};
    EXPECT_EQ(KDL_view_clip(v, line.data(), 1), 1);
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(line, (std::array<int16_t, 4>{0, 5, 40, 5}));
}

TEST_F(ViewTest, SubClipAndItsRemoval) {
    const int v = OneToOneView();
    KDL_view_set_clip(v, 10, 10, 30, 20);
    EXPECT_EQ(State().clip.x0, 10);
    EXPECT_EQ(State().clip.y1, 20);
    // An x0 of -1 drops the sub-clip whatever the other values are here, and the clip goes back to
    // the view's full width.
    KDL_view_set_clip(v, -1, 0, 0, 0);
    EXPECT_EQ(State().clip.x0, 0);
    EXPECT_EQ(State().clip.x1, mode_.width - 1);
}

TEST_F(ViewTest, DeletingTheCurrentViewActivatesViewZero) {
    const int zero = OneToOneView();
    const int one = OneToOneView();
    EXPECT_EQ(State().currentView, one);
    KDL_view_delete(one);
    EXPECT_EQ(State().currentView, zero);
    EXPECT_EQ(State().views[0].state, kViewActive);
    // Without view 0 the clip stays as it was.
    const int two = OneToOneView();
    // View 0 goes while the other view is current, so the second deletion finds nothing to fall
    // back on and leaves no current view.
    KDL_view_delete(zero);
    KDL_view_delete(two);
    EXPECT_EQ(State().currentView, kNoView);
}

int g_clipCalls = 0;
// The replacement is a plain function and cannot capture anything, so the counter and the real
// entry live in globals. This one must be filled before the slot is redirected, as CountingSetClip
// calls through it without a check.
kdx::lib::SetClipRect g_realSetClip = nullptr;
LibWindow* CountingSetClip(LibWindow* w, int32_t width, int32_t height, int32_t x, int32_t y) {
    ++g_clipCalls;
    return g_realSetClip(w, width, height, x, y);
}

TEST_F(ViewTest, SetClipTwiceCallsTheLibraryOnceUnlessForced) {
    const int v = OneToOneView();
    // A reference into the bound library table: assigning to it redirects later calls made through
    // that entry.
    void*& slot = State().bound.lib[kdx::EntryIndex(kLibEntryNames, "LIB_SetClipRect")];
    g_realSetClip = reinterpret_cast<kdx::lib::SetClipRect>(slot);
    slot = reinterpret_cast<void*>(&CountingSetClip);
    g_clipCalls = 0;
    KDL_set_cliprect(v);
    KDL_set_cliprect(v);
    EXPECT_EQ(g_clipCalls, 0);  // the view's clip was set when it was made active
    // -1 - v asks for view v with the clip set even if unchanged. The offset of one gives view 0 a
    // forced form as well, which plain negation could not.
    KDL_set_cliprect(-1 - v);
    EXPECT_EQ(g_clipCalls, 1);
    // The checks above use EXPECT, which carries on after a failure, so the real entry is put back
    // either way.
    slot = reinterpret_cast<void*>(g_realSetClip);
}

TEST_F(ViewTest, ClearFillsTheViewportAndRestoresTheClip) {
    const int full = OneToOneView();
    const int small = KDL_view_create(w_);
    const ViewRect rect{10, 10, 19, 14, 0, 0, 9, 4};
    KDL_view_set(small, &rect);
    KDL_view_active(full);
    KDL_view_clear(small, 5);
    // Both corners are inclusive: columns 10..19 by rows 10..14 make 10 * 5 = 50 pixels.
    EXPECT_EQ(PixelsOf(5).size(), 50u);
    EXPECT_EQ(Pixel(10, 10), 5);
    EXPECT_EQ(Pixel(19, 14), 5);
    EXPECT_EQ(State().currentView, full);
}

// A view that was created but never set has no transform: nothing is drawn
// through it, and a redraw or a pick in it is refused.
TEST_F(ViewTest, ViewNeverSetDrawsNothing) {
    const int v = KDL_view_create(w_);
    const int list = KDL_create_list();
    Insert(list, {1, 1, 50, 50, 1, v});
    KDL_sync();
    EXPECT_TRUE(PixelsOf(1).empty());
    EXPECT_EQ(KDL_redraw_setup(-1, 0xFFFF, list, v), 0);
    // The box is refused with 0, which leaves the pick without a hit to report, so it answers -1.
    EXPECT_EQ(KDL_pick_set_box(v, 0, 0, 100, 100), 0);
    EXPECT_EQ(KDL_pick_tag(list), -1);
}

TEST_F(ViewTest, FrozenViewKeepsItsState) {
    const int a = OneToOneView();
    // The freeze has to come before the second view takes over as the active one, since that
    // change is what must not touch the frozen state.
    KDL_view_frozen(a);
    const int b = OneToOneView();
    EXPECT_EQ(State().views[static_cast<size_t>(a)].state, kViewFrozen);
    EXPECT_EQ(State().views[static_cast<size_t>(b)].state, kViewActive);
}

}  // namespace
}  // namespace kdl::test
