// The exported shape entries on a registered window over a guarded buffer, with the
// library's own line entries beside them: handle checks, the pattern descriptor, the
// pattern-named ellipses, and polylines that agree with the library's lines and share
// their style phase.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "canvas.h"
#include "lib_private.h"
#include "reference.h"
#include "shapes/api.h"

// Calls the library's exported C entries on windows that own a guarded 8-bit buffer, and checks
// both the pixels and the bytes around them. Most comparisons draw the same figure twice, through
// two entries or through an entry and a reference routine, and require equal pictures; the styled
// ones also compare the style mask that carries the phase from call to call. A window has to be
// given its geometry and linked before drawing, and unlinked before its memory goes.
extern "C" void LIB_DrawRect(LibWindow*, int32_t, int32_t, int32_t, int32_t);
// The box entries take width and height first, then the left and top position, which may be
// negative.
extern "C" void LIB_FillRect(LibWindow*, int32_t, int32_t, int32_t, int32_t);
extern "C" void LIB_FrameRect(LibWindow*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t);
extern "C" void LIB_SetPatn(LibWindow*, const kdx::PatternDesc*);
extern "C" void LIB_PatnLine(LibWindow*, int32_t, int32_t, int32_t, int32_t);
extern "C" void LIB_PatnHline(LibWindow*, int32_t, int32_t, int32_t);
extern "C" void LIB_PatnFillRect(LibWindow*, int32_t, int32_t, int32_t, int32_t);
// The count is the number of segments, so the array holds one more coordinate pair than the count.
extern "C" void LIB_DrawPolyline(LibWindow*, int32_t, const int32_t*);
extern "C" void LIB_StyledPolyline(LibWindow*, int32_t, const int32_t*, uint32_t, int32_t);
extern "C" void LIB_DrawOval(LibWindow*, int32_t, int32_t, int32_t, int32_t);
extern "C" void LIB_FillOval(LibWindow*, int32_t, int32_t, int32_t, int32_t);
extern "C" void LIB_FrameOval(LibWindow*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t);
extern "C" void LIB_PatnOval(LibWindow*, int32_t, int32_t, int32_t, int32_t);
extern "C" void LIB_PatnFillOval(LibWindow*, int32_t, int32_t, int32_t, int32_t);
extern "C" void LIB_PatnFrameOval(LibWindow*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t);
extern "C" int32_t LIB_DrawCircle(LibWindow*, int32_t, int32_t, int32_t, uint32_t);
extern "C" LibWindow* LIB_SetPpop(LibWindow*, int32_t);
extern "C" LibWindow* LIB_SetColors(LibWindow*, int32_t, int32_t);
extern "C" LibWindow* LIB_SetWindowing(LibWindow*, int32_t);
extern "C" LibWindow* LIB_SetClipRect(LibWindow*, int32_t, int32_t, int32_t, int32_t);
extern "C" void LIB_DrawLine(LibWindow*, int32_t, int32_t, int32_t, int32_t);
// The last argument restarts the style; with 0 the phase left in the window's styleMask goes on.
extern "C" void LIB_StyledLine(LibWindow*, int32_t, int32_t, int32_t, int32_t, uint32_t, int32_t);

namespace kdx::lib::shapes::test {
namespace {

constexpr int kWidth = 60;
constexpr int kHeight = 40;
constexpr int kPitch = 72;  // twelve bytes of row padding beyond the picture
constexpr uint8_t kGuardValue = 0xA5;
constexpr size_t kGuardBytes = 512;

// A registered window over a buffer with guards before, after and in every row's padding.
class Window {
  public:
    // The whole block starts as guard bytes and only the 60 picture columns of each row are
    // cleared, which leaves the 12 padding bytes of each row as guards.
    Window()
        : memory_(kGuardBytes * 2 + static_cast<size_t>(kPitch) * kHeight, kGuardValue),
          w_(std::make_unique<LibWindow>()) {
        for (int y = 0; y < kHeight; ++y) {
            std::fill_n(Base() + y * kPitch, kWidth, uint8_t{0});
        }
        decltype(LibWindow::info) info{};
        info.width = kWidth;
        info.height = kHeight;
        info.stride = kPitch;
        info.bitsPerPixel = 8;
        info.screenBitsPerPixel = 8;
        // The library's structure points into memory_, so the vector must keep its size for the
        // window's lifetime. Copying is deleted for the same reason: a copy would share neither
        // the buffer address nor the link.
        info.frameBuffer = Base();
        drawlib::ApplyGeometry(*w_, info);
        w_->windowing = 1;
        // Linking comes before the first drawing call, because the shape entries ignore a window
        // that is not registered.
        drawlib::LinkWindow(w_.get());
        // Both colours have bits above the low byte. Only 0x01 and 0x02 fit an 8-bit pixel, and
        // these are the values the tests look for.
        LIB_SetColors(w_.get(), 0x101, 0x202);
    }
    // The body runs before the members are destroyed, so the window leaves the library's list
    // while its structure still exists.
    ~Window() { drawlib::UnlinkWindow(w_.get()); }
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    LibWindow* w() const { return w_.get(); }
    uint8_t* Base() { return memory_.data() + kGuardBytes; }
    uint8_t Get(int x, int y) const { return memory_[kGuardBytes + y * kPitch + x]; }
    std::vector<uint8_t> Pixels() const {
        std::vector<uint8_t> out;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                out.push_back(Get(x, y));
            }
        }
        return out;
    }
    bool GuardsIntact() const {
        for (size_t i = 0; i < memory_.size(); ++i) {
            // An offset inside the block belongs to the picture when its column is below 60:
            // offset 512 + 59 is the last pixel of row 0, and 512 + 60 is its first padding byte.
            const bool picture = i >= kGuardBytes && i < kGuardBytes + kPitch * kHeight &&
                                 (i - kGuardBytes) % kPitch < kWidth;
            if (!picture && memory_[i] != kGuardValue) {
                return false;
            }
        }
        return true;
    }

  private:
    std::vector<uint8_t> memory_;
    std::unique_ptr<LibWindow> w_;
};

TEST(ShapeExports, NullAndUnknownWindowsAreIgnored) {
    // The structure is zeroed and never linked, so it stands for a pointer the library does not
    // know. It has no frame buffer either, and an entry that skipped the handle check would be
    // working on null.
    LibWindow stranger{};
    const int32_t points[] = {1, 1, 5, 5, 9, 1};
    const uint8_t bits[kPatternBytes] = {0xFF, 0xFF};
    const PatternDesc desc{0, 0, 0, bits};
    for (LibWindow* w : {static_cast<LibWindow*>(nullptr), &stranger}) {
        LIB_DrawRect(w, 5, 5, 1, 1);
        LIB_FillRect(w, 5, 5, 1, 1);
        LIB_FrameRect(w, 5, 5, 1, 1, 1, 1);
        LIB_SetPatn(w, &desc);
        LIB_PatnLine(w, 1, 1, 8, 3);
        LIB_PatnHline(w, 1, 1, 8);
        LIB_PatnFillRect(w, 5, 5, 1, 1);
        LIB_DrawPolyline(w, 2, points);
        LIB_StyledPolyline(w, 2, points, 0xFFFF, 1);
        LIB_DrawOval(w, 5, 5, 1, 1);
        LIB_FillOval(w, 5, 5, 1, 1);
        LIB_FrameOval(w, 5, 5, 1, 1, 1, 1);
        LIB_PatnOval(w, 5, 5, 1, 1);
        LIB_PatnFillOval(w, 5, 5, 1, 1);
        LIB_PatnFrameOval(w, 5, 5, 1, 1, 1, 1);
        EXPECT_EQ(LIB_DrawCircle(w, 3, 5, 5, 0xFFFFFFFF), 0);
    }
    // The descriptor's first bit is set, so a SetPatn that had accepted the stranger would have
    // left 1 in this cell.
    EXPECT_EQ(stranger.pattern[0], 0);
}

TEST(ShapeExports, SetPatnUnpacksTheBitsAndIgnoresNull) {
    Window win;
    const uint8_t bits[kPatternBytes] = {0x80, 0x01};
    const PatternDesc desc{7, 7, 7, bits};
    LIB_SetPatn(win.w(), &desc);
    // The top bit of the first byte lands in cell 0, while the lowest bit of the second byte, the
    // sixteenth bit in reading order, lands in cell 240 and not in cell 15. Set cells hold 1 and
    // the others 0.
    for (int i = 0; i < kPatternCells; ++i) {
        EXPECT_EQ(win.w()->pattern[i], (i == 0 || i == 15 * 16) ? 1 : 0) << i;
    }
    const PatternDesc noBits{0, 0, 0, nullptr};
    LIB_SetPatn(win.w(), &noBits);
    LIB_SetPatn(win.w(), nullptr);
    // Cell 240 still holds the bit from the first call, so neither a descriptor without bits nor a
    // null descriptor clears the pattern.
    EXPECT_EQ(win.w()->pattern[15 * 16], 1);
}

TEST(ShapeExports, UnsetPatternPaintsTheBackground) {
    Window win;
    // Width 10 and height 2 at (3, 3) cover columns 3 to 12 and rows 3 to 4; the two pixels
    // checked are opposite corners of that box.
    LIB_PatnFillRect(win.w(), 10, 2, 3, 3);
    EXPECT_EQ(win.Get(3, 3), 0x02);
    EXPECT_EQ(win.Get(12, 4), 0x02);
}

TEST(ShapeExports, PatternNamedOvalsDrawTheSamePixels) {
    const uint8_t bits[kPatternBytes] = {0xF0, 0x0F, 0x33, 0xCC};
    const PatternDesc desc{0, 0, 0, bits};
    struct Box {
        int32_t w, h, x, y, bw, bh;
    };
    // The boxes include one larger than the buffer that starts at negative coordinates, and a
    // single-pixel one whose halved size for the filled ovals below is 0 by 0.
    for (const Box b : {Box{20, 12, 5, 5, 3, 2}, Box{7, 30, 40, 2, 2, 5},
                        Box{90, 70, -10, -15, 4, 4}, Box{1, 1, 3, 3, 1, 1}}) {
        for (const int32_t ppop : {0, 10}) {
            Window plain;
            Window named;
            // Only one window gets a pattern, and its bits are mixed, so an oval entry that
            // consulted the pattern would make the two pictures differ.
            LIB_SetPatn(named.w(), &desc);
            LIB_SetPpop(plain.w(), ppop);
            LIB_SetPpop(named.w(), ppop);
            LIB_DrawOval(plain.w(), b.w, b.h, b.x, b.y);
            LIB_PatnOval(named.w(), b.w, b.h, b.x, b.y);
            LIB_FillOval(plain.w(), b.w / 2, b.h / 2, b.x + 2, b.y + 1);
            LIB_PatnFillOval(named.w(), b.w / 2, b.h / 2, b.x + 2, b.y + 1);
            LIB_FrameOval(plain.w(), b.w, b.h, b.x + 4, b.y + 3, b.bw, b.bh);
            LIB_PatnFrameOval(named.w(), b.w, b.h, b.x + 4, b.y + 3, b.bw, b.bh);
            EXPECT_EQ(plain.Pixels(), named.Pixels()) << b.w << "x" << b.h << " ppop " << ppop;
            EXPECT_TRUE(named.GuardsIntact());
        }
    }
}

// Under replace and without clipping a polyline covers the same pixels as its
// segments drawn as whole lines by the library's line entry.
TEST(ShapeExports, PolylineAgreesWithTheLibraryLines) {
    // Eight points make seven segments. The second is vertical, and the fourth has no length
    // because (12, 35) is repeated.
    const int32_t points[] = {3, 3, 40, 9, 40, 30, 12, 35, 12, 35, 2, 20, 50, 2, 55, 38};
    constexpr int kSegments = 7;
    Window poly;
    Window lines;
    LIB_DrawPolyline(poly.w(), kSegments, points);
    for (int i = 0; i < kSegments; ++i) {
        LIB_DrawLine(lines.w(), points[2 * i], points[2 * i + 1], points[2 * i + 2],
                     points[2 * i + 3]);
    }
    EXPECT_EQ(poly.Pixels(), lines.Pixels());

    // A single segment has no joints, so under the other ppop value this comparison does not
    // depend on how a pixel shared by two segments is treated.
    Window one;
    Window line;
    LIB_SetPpop(one.w(), 10);
    LIB_SetPpop(line.w(), 10);
    LIB_DrawPolyline(one.w(), 1, points);
    LIB_DrawLine(line.w(), points[0], points[1], points[2], points[3]);
    EXPECT_EQ(one.Pixels(), line.Pixels());
}

// One-segment polylines are the library's lines, clipped or not, pixel for pixel.
TEST(ShapeExports, OneSegmentPolylinesMatchLinesEverywhere) {
    // The fixed seed repeats the same sequence on each run, so the iteration number printed on
    // failure can be reproduced with the same standard library.
    std::mt19937 rng(7);
    auto coord = [&](int lo, int hi) {
        return std::uniform_int_distribution<int32_t>(lo, hi)(rng);
    };
    // Both windows live through all iterations, so pictures and style phase build up and later
    // cases start from whatever the earlier ones left.
    Window poly;
    Window line;
    for (int i = 0; i < 2000; ++i) {
        const int32_t windowing = coord(0, 2) != 0;
        const int32_t ppop = coord(0, 1) * 10;
        // Width or height can come out as 0 and the position can be negative, so empty and partly
        // outside clip rectangles are among the cases.
        const int32_t cw = coord(0, 50), ch = coord(0, 40), cx = coord(-5, 40), cy = coord(-5, 30);
        const int32_t p[] = {coord(-90, 150), coord(-90, 130), coord(-90, 150), coord(-90, 130)};
        const uint32_t style = static_cast<uint32_t>(rng());
        // About one call in four restarts the style; the others continue from the phase already in
        // the window.
        const int32_t restart = coord(0, 3) == 0;
        for (LibWindow* w : {poly.w(), line.w()}) {
            LIB_SetWindowing(w, windowing);
            LIB_SetPpop(w, ppop);
            LIB_SetClipRect(w, cw, ch, cx, cy);
            LIB_SetColors(w, coord(0, 255), coord(0, 255));
        }
        // The loop above drew random colours separately for each window. The comparison needs
        // equal ones, so the line window takes over those of the polyline window.
        LIB_SetColors(line.w(), poly.w()->fcolor, poly.w()->bcolor);
        if (i % 2 == 0) {
            LIB_DrawPolyline(poly.w(), 1, p);
            LIB_DrawLine(line.w(), p[0], p[1], p[2], p[3]);
        } else {
            LIB_StyledPolyline(poly.w(), 1, p, style, restart);
            LIB_StyledLine(line.w(), p[0], p[1], p[2], p[3], style, restart);
        }
        ASSERT_EQ(poly.Pixels(), line.Pixels()) << i;
        // Equal pixels could hide a phase that ended at different places, for example when a line
        // is clipped away; the mask shows it before the next styled call depends on it.
        ASSERT_EQ(poly.w()->styleMask, line.w()->styleMask) << i;
    }
    EXPECT_TRUE(poly.GuardsIntact());
}

TEST(ShapeExports, StyledPolylineSharesTheStylePhaseWithStyledLines) {
    const int32_t single[] = {2, 30, 45, 12};
    const int32_t chain[] = {5, 5, 30, 5, 30, 20, 2, 38};
    const uint32_t style = 0x3C0FF00F;
    Window shapes;
    Window lines;
    LIB_StyledPolyline(shapes.w(), 1, single, style, 1);
    LIB_StyledLine(lines.w(), 2, 30, 45, 12, style, 1);
    EXPECT_EQ(shapes.Pixels(), lines.Pixels());
    EXPECT_EQ(shapes.w()->styleMask, lines.w()->styleMask);

    // A styled line after the polyline continues its phase, and the other way round.
    Window mixed;
    // The image receives the reference pixels, while the canvas only supplies the view: clip,
    // colours and ppop. Its own pixels are not compared.
    Image img{kWidth, kHeight};
    Canvas view{kWidth, kHeight};
    view.view.fcolor = 0x101;
    view.view.bcolor = 0x202;
    // The reference routines share this variable as their phase, just as the library calls share
    // the window's styleMask. Each reference call must therefore follow the same order as its
    // library counterpart.
    uint32_t mask = 0;
    LIB_StyledLine(mixed.w(), 50, 35, 58, 20, style, 1);
    ref::StyledLine(img, view.view, ref::Ends{50, 35, 58, 20}, style, true, mask);
    // Restart is 0 here and in the last line, so the chain takes up the phase of the first line
    // and hands its own on.
    LIB_StyledPolyline(mixed.w(), 3, chain, style, 0);
    ref::StyledPolyline(img, view.view, 3, chain, style, false, mask);
    LIB_StyledLine(mixed.w(), 0, 0, 20, 0, style, 0);
    ref::StyledLine(img, view.view, ref::Ends{0, 0, 20, 0}, style, false, mask);
    EXPECT_EQ(mixed.Pixels(), img.pixels);
    EXPECT_EQ(mixed.w()->styleMask, mask);
}

// Windowing off: shapes that reach far outside keep to the buffer and its rows.
TEST(ShapeExports, WithoutWindowingNothingLeavesTheBuffer) {
    Window win;
    LIB_SetWindowing(win.w(), 0);
    const int32_t points[] = {-50, -50, 100, 20, 20, 100, -30, 10, 70, 39};
    // At 100 by 100 from (-20, -20) the box spans -20 to 79 both ways, so its whole outline lies
    // outside the 60 by 40 buffer.
    LIB_DrawRect(win.w(), 100, 100, -20, -20);
    // This box covers columns 50 to 79 and rows 30 to 59, so it reaches past both the right edge
    // and the bottom. Its visible part includes (59, 39), the pixel checked at the end.
    LIB_FillRect(win.w(), 30, 30, 50, 30);
    LIB_FrameRect(win.w(), 90, 90, -10, -10, 15, 15);
    LIB_PatnLine(win.w(), -100, 5, 200, 25);
    LIB_PatnHline(win.w(), -5, 10, 100);
    LIB_PatnFillRect(win.w(), 100, 100, -20, 30);
    LIB_DrawPolyline(win.w(), 4, points);
    LIB_StyledPolyline(win.w(), 4, points, 0x0F0F0F0F, 1);
    LIB_DrawOval(win.w(), 100, 70, -20, -10);
    LIB_FillOval(win.w(), 100, 70, 10, 10);
    LIB_FrameOval(win.w(), 100, 70, -5, -5, 3, 3);
    EXPECT_EQ(LIB_DrawCircle(win.w(), 45, 30, 20, 0xFFFFFFFF), 0);
    EXPECT_EQ(LIB_DrawCircle(win.w(), 45, 30, 20, 0x0000FFFF), 0);
    EXPECT_TRUE(win.GuardsIntact());
    EXPECT_NE(win.Get(59, 39), 0);  // the in-buffer parts are drawn
}

TEST(ShapeExports, ClipRectangleAppliesToFills) {
    Window win;
    LIB_SetClipRect(win.w(), 10, 10, 20, 5);  // columns 20..29, rows 5..14
    // The rectangle runs from -5 to 94 both ways and covers the entire buffer, so the clip alone
    // decides which pixels change.
    LIB_FillRect(win.w(), 100, 100, -5, -5);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const bool inside = x >= 20 && x <= 29 && y >= 5 && y <= 14;
            EXPECT_EQ(win.Get(x, y), inside ? 0x01 : 0) << x << "," << y;
        }
    }
}

TEST(ShapeExports, CircleResults) {
    Window win;
    // A negative radius, a drawn circle and one outside the window all return 0, so the result
    // does not tell whether pixels were written; the pixel check for radius 0 does.
    EXPECT_EQ(LIB_DrawCircle(win.w(), -4, 30, 20, 0xFFFFFFFF), 0);
    EXPECT_EQ(LIB_DrawCircle(win.w(), 0, 30, 20, 0xFFFFFFFF), 0);
    EXPECT_EQ(win.Get(30, 20), 0x01);
    EXPECT_EQ(LIB_DrawCircle(win.w(), 5, 300, 20, 0xFFFFFFFF), 0);  // wholly outside
    EXPECT_TRUE(win.GuardsIntact());
}

}  // namespace
}  // namespace kdx::lib::shapes::test
