// The ten views, their transforms and zone grids, the module's clip and the
// line clipper.
#include "views.h"

#include <algorithm>
#include <limits>

#include "dl_state.h"
#include "draw.h"
#include "kdx/export.h"
#include "lib_calls.h"

namespace kdl {
namespace {

// The largest int16_t value. The longer side of a new view's world gets this extent and the other
// side is scaled down from it, so both fit their 16-bit fields.
constexpr int32_t kWorldExtent = 32767;
constexpr int64_t kFixedOne = 65536;
constexpr int kFixedShift = 16;
// Screen coordinates stay well inside 32 bits, so sums of two never wrap.
constexpr int64_t kScreenLimit = int64_t{1} << 30;
// Cohen-Sutherland outcodes.
constexpr int kBelowY1 = 1;  // y > y1
constexpr int kRightX1 = 2;  // x > x1
constexpr int kAboveY0 = 4;  // y < y0
constexpr int kLeftX0 = 8;   // x < x0
// The clipper settles a line in at most four moves; the bound only guards.
constexpr int kMaxClipMoves = 8;

// Clamps before narrowing, so a far-off point ends at the limit with its sign kept instead of
// wrapping to the other side of the screen.
int32_t ClampScreen(int64_t value) {
    return static_cast<int32_t>(std::clamp(value, -kScreenLimit, kScreenLimit));
}

int16_t Saturate16(int32_t value) {
    return static_cast<int16_t>(std::clamp<int32_t>(value, std::numeric_limits<int16_t>::min(),
                                                    std::numeric_limits<int16_t>::max()));
}

// Fills the zone grid's split points, with x at the even indices and y at the odd ones. Three
// quarters is taken as the whole less a quarter, so the sums stay inside 16 bits: an extent of
// 32767 gives 0, 8191, 16383, 24576 and 32767.
void ComputeSplits(ViewRecord& view) {
    const int16_t w = view.geometry.worldWidth;
    const int16_t h = view.geometry.worldHeight;
    const int16_t xs[5] = {0, static_cast<int16_t>(w >> 2), static_cast<int16_t>(w >> 1),
                           static_cast<int16_t>(w - (w >> 2)), w};
    const int16_t ys[5] = {0, static_cast<int16_t>(h >> 2), static_cast<int16_t>(h >> 1),
                           static_cast<int16_t>(h - (h >> 2)), h};
    for (int i = 0; i < 5; ++i) {
        view.splits[static_cast<size_t>(2 * i)] = xs[i];
        view.splits[static_cast<size_t>(2 * i + 1)] = ys[i];
    }
}

// A window whose right edge equals its left edge, or a viewport no wider
// than one pixel, has no transform: the scale would divide by zero or be 0.
bool HasTransform(const ViewRect& r) {
    return r.worldX1 != r.worldX0 && r.viewX1 > r.viewX0;
}

// Needs a rectangle that passed HasTransform, since worldDx is a divisor. One scale, taken from
// the x edges, serves both axes; worldY1 plays no part. It must run again after each change of the
// geometry, because the scale, offsets and splits are all derived from it.
void ComputeTransform(ViewRecord& view) {
    const ViewRect& r = view.geometry.rect;
    const uint32_t viewDx = static_cast<uint32_t>(r.viewX1 - r.viewX0);
    const uint32_t worldDx = static_cast<uint32_t>(r.worldX1 - r.worldX0);
    // Computes one bit more than 16.16 holds, then adds 1 and halves, which rounds to the nearest.
    // With viewDx 639 and worldDx 32767 the quotient is 2556 and the scale 1278.
    view.scale = ((viewDx << 17) / worldDx + 1) >> 1;
    const uint32_t worldSpan = static_cast<uint32_t>(r.worldX1 - r.worldX0 + 1);
    const uint32_t viewSpan = static_cast<uint32_t>(r.viewX1 - r.viewX0 + 1);
    view.unitsPerPixel = static_cast<int16_t>(worldSpan / viewSpan);
    view.xOffset = r.viewX0 * kFixedOne - int64_t{r.worldX0} * view.scale;
    // World y grows upward and pixels grow downward, so worldY0 is tied to the viewport's bottom
    // edge viewY1 and ToScreen subtracts y * scale.
    view.yOffset = r.viewY1 * kFixedOne + int64_t{r.worldY0} * view.scale;
    ComputeSplits(view);
}

// currentCopy is a snapshot: later changes to the view do not reach it until this runs again. Code
// that changes the current view has to refresh the copy or patch it, as KDL_view_frozen does.
void MakeCurrentCopy(int32_t v) {
    DlState& s = State();
    s.currentCopy = s.views[static_cast<size_t>(v)];
}

// The current view, when active, steps back to set (a frozen one stays).
void DemoteActive() {
    DlState& s = State();
    if (ViewRecord* current = LiveView(s.currentView); current && current->state == kViewActive) {
        current->state = kViewSet;
    }
}

// The order matters. The old current view must be demoted before SetClipRect moves currentView on,
// and the state must be set before the copy is taken. The copy is made here as well because
// SetClipRect returns early when v is already current with a valid clip.
void Activate(int32_t v) {
    DemoteActive();
    State().views[static_cast<size_t>(v)].state = kViewActive;
    MakeCurrentCopy(v);
    SetClipRect(v);
}

// Points on an edge count as inside, as the rectangle is inclusive. A normal rectangle yields at
// most one horizontal and one vertical bit.
int Outcode(const Rect16& r, int64_t x, int64_t y) {
    int code = x > r.x1 ? kRightX1 : (x < r.x0 ? kLeftX0 : 0);
    code |= y > r.y1 ? kBelowY1 : (y < r.y0 ? kAboveY0 : 0);
    return code;
}

}  // namespace

// The shift rounds down, also for negative values. With scale 1278, a window starting at 0, 0 and
// a viewport of 0..639 by 0..479, the world point (16384, 16384) gives 319.5 and 159.5, hence
// pixel (319, 159).
Pixel ToScreen(const ViewRecord& view, int32_t x, int32_t y) {
    const int64_t sx = (int64_t{x} * view.scale + view.xOffset) >> kFixedShift;
    const int64_t sy = (view.yOffset - int64_t{y} * view.scale) >> kFixedShift;
    return {ClampScreen(sx), ClampScreen(sy)};
}

// Compared with the splits, a coordinate always lands in one of four columns,
// whatever the world extents: points outside fall into the edge zones.
int ZoneColumn(const ViewRecord& view, int axis, int32_t value) {
    const auto split = [&](int i) {
        return int32_t{view.splits[static_cast<size_t>(2 * i + axis)]};
    };
    // Only the three inner splits are compared. A value equal to a split belongs to the higher
    // column: with extent 32767, 8190 is in column 0 and 8191 in column 1.
    if (value < split(1)) {
        return 0;
    }
    if (value < split(2)) {
        return 1;
    }
    return value < split(3) ? 2 : 3;
}

int ZoneOf(const ViewRecord& view, int32_t x, int32_t y) {
    return ZoneColumn(view, 0, x) + 4 * ZoneColumn(view, 1, y);
}

// Bit column + 4 * row is set for each zone in the range; columns 1..2 and rows 0..1 give 0x66.
// The order is judged by zone and not by coordinate: reversed corners inside one zone still set
// its bit, and the mask is 0 only when a column or row range runs backwards.
uint16_t ZoneMaskOfBox(const ViewRecord& view, int32_t ax, int32_t ay, int32_t bx, int32_t by) {
    const int ca = ZoneColumn(view, 0, ax);
    const int cb = ZoneColumn(view, 0, bx);
    const int ra = ZoneColumn(view, 1, ay);
    const int rb = ZoneColumn(view, 1, by);
    uint16_t mask = 0;
    for (int row = ra; row <= rb; ++row) {
        for (int column = ca; column <= cb; ++column) {
            mask = static_cast<uint16_t>(mask | 1u << (column + 4 * row));
        }
    }
    return mask;
}

// The products are taken 64 bits wide: two 16-bit differences multiplied can
// pass 2^31.
bool ClipLine(const Rect16& r, int32_t line[4]) {
    int64_t x1 = line[0], y1 = line[1], x2 = line[2], y2 = line[3];
    int c1 = Outcode(r, x1, y1);
    int c2 = Outcode(r, x2, y2);
    // The differences of the original line are kept for all moves, so the slope does not drift as
    // the ends are rounded to whole units.
    const int64_t dx = x2 - x1;
    const int64_t dy = y2 - y1;
    bool visible = false;
    for (int moves = 0; moves <= kMaxClipMoves; ++moves) {
        if ((c1 | c2) == 0) {
            visible = true;
            break;
        }
        // Both ends lie beyond the same edge, so no part can be visible. This test also protects
        // the divisions below: a line with dx 0 has both ends on the same side in x and is
        // rejected here before dx could divide; the same holds for dy.
        if ((c1 & c2) != 0) {
            break;
        }
        const int c = c1 != 0 ? c1 : c2;
        int64_t x = 0;
        int64_t y = 0;
        // Every intersection is measured from the first end, even when the second end is moved, as
        // both lie on the same line. For the rectangle 0..10 by 0..10, the line (-5, 0) to (15,
        // 20) moves to (0, 5) first, then its other end to (10, 15) and on to (5, 10).
        if (c & kLeftX0) {
            x = r.x0;
            y = y1 + (r.x0 - x1) * dy / dx;
        } else if (c & kRightX1) {
            x = r.x1;
            y = y1 + (r.x1 - x1) * dy / dx;
        } else if (c & kAboveY0) {
            y = r.y0;
            x = x1 + (r.y0 - y1) * dx / dy;
        } else {
            y = r.y1;
            x = x1 + (r.y1 - y1) * dx / dy;
        }
        // The second end is only chosen when c1 is 0 and c is not, so equality identifies the
        // first end.
        if (c == c1) {
            x1 = x;
            y1 = y;
            c1 = Outcode(r, x1, y1);
        } else {
            x2 = x;
            y2 = y;
            c2 = Outcode(r, x2, y2);
        }
    }
    // A rejected line is left as the caller passed it.
    if (visible) {
        line[0] = static_cast<int32_t>(x1);
        line[1] = static_cast<int32_t>(y1);
        line[2] = static_cast<int32_t>(x2);
        line[3] = static_cast<int32_t>(y2);
    }
    return visible;
}

// The range check also turns kNoView into null, so currentView can be passed without a test.
ViewRecord* LiveView(int32_t v) {
    if (v < 0 || v >= kViewCount) {
        return nullptr;
    }
    ViewRecord& view = State().views[static_cast<size_t>(v)];
    return view.state == kViewFree ? nullptr : &view;
}

ViewRecord* DrawableView(int32_t v) {
    ViewRecord* view = LiveView(v);
    return view != nullptr && view->state != kViewCreated ? view : nullptr;
}

// A negative v forces the clip to be set again: -1 means view 0 and -3 means view 2. The result -1
// is ambiguous: it stands for a bad or free view, for a clip that was already in place, and for no
// previous view.
int32_t SetClipRect(int32_t v) {
    DlState& s = State();
    if (v >= kViewCount) {
        return -1;
    }
    if (v < 0) {
        s.clipValid = false;
        v = -1 - v;
        if (v >= kViewCount) {
            return -1;
        }
    }
    // A free view has no geometry to clip to.
    const ViewRecord* view = LiveView(v);
    if (view == nullptr) {
        return -1;
    }
    // The shortcut that saves the library call. Whoever changes a view's viewport or subClip must
    // clear clipValid first, or the old clip stays in force here.
    if (v == s.currentView && s.clipValid) {
        return -1;
    }
    const ViewRect& r = view->geometry.rect;
    s.clip = view->subClip.x0 >= 0 ? view->subClip : Rect16{r.viewX0, r.viewY0, r.viewX1, r.viewY1};
    MakeCurrentCopy(v);
    // Edges are inclusive, hence the + 1: columns 0..639 are passed as a width of 640.
    lib::SetClipRect(s.libWindow, s.clip.x1 - s.clip.x0 + 1, s.clip.y1 - s.clip.y0 + 1, s.clip.x0,
                     s.clip.y0);
    s.clipValid = true;
    const int32_t previous = s.currentView;
    s.currentView = v;
    return previous;
}

void MarkAllViewsFree() {
    DlState& s = State();
    for (ViewRecord& view : s.views) {
        view.state = kViewFree;
    }
    s.currentView = kNoView;
    s.clipValid = false;
}

}  // namespace kdl

using namespace kdl;

KDX_EXPORT int32_t KDL_view_create(LibWindow* window) {
    DlState& s = State();
    const auto found = std::find_if(s.views.begin(), s.views.end(),
                                    [](const ViewRecord& v) { return v.state == kViewFree; });
    if (found == s.views.end()) {
        return -1;
    }
    kdx::ModeInfo info{};
    lib::GetModeinfo(window, &info);
    // The info starts zeroed, so a mode query that fills nothing in is also refused here, before
    // the free slot is touched.
    if (info.pitch == 0) {
        return -1;
    }
    ViewRecord view{};
    view.libWindow = window;
    view.width = info.width;
    view.height = info.height;
    view.state = kViewCreated;
    const auto w16 = static_cast<int16_t>(info.width);
    const auto h16 = static_cast<int16_t>(info.height);
    view.geometry.rect = ViewRect{0, 0, w16, h16, 0, 0, w16, h16};
    const int64_t w1 = int64_t{info.width} + 1;
    const int64_t h1 = int64_t{info.height} + 1;
    // The longer side gets the full extent, so the quotient for the other cannot exceed it. A
    // window of 640 by 480 gets the world height 481 * 32767 / 641 = 24588.
    if (info.width >= info.height) {
        view.geometry.worldWidth = kWorldExtent;
        view.geometry.worldHeight = static_cast<int16_t>(h1 * kWorldExtent / w1);
    } else {
        view.geometry.worldHeight = kWorldExtent;
        view.geometry.worldWidth = static_cast<int16_t>(w1 * kWorldExtent / h1);
    }
    *found = view;
    return static_cast<int32_t>(found - s.views.begin());
}

KDX_EXPORT int32_t KDL_view_delete(int32_t v) {
    DlState& s = State();
    ViewRecord* view = LiveView(v);
    if (view == nullptr) {
        return 0;
    }
    // Freed before the fallback below, so that deleting view 0 while it is current finds no view 0
    // and leaves none current.
    view->state = kViewFree;
    if (v == s.currentView) {
        s.currentView = kNoView;
        s.clipValid = false;
        if (LiveView(0) != nullptr) {
            Activate(0);
        }
    }
    return 0;
}

// A frozen view becomes active again this way, since Activate does not look at the old state of v.
KDX_EXPORT void KDL_view_active(int32_t v) {
    if (LiveView(v) != nullptr) {
        Activate(v);
    }
}

// Success returns v itself, which is 0 for the first view, so callers must test for a negative
// result.
KDX_EXPORT int32_t KDL_view_get(int32_t v, ViewGeometry* out) {
    const ViewRecord* view = LiveView(v);
    if (view == nullptr || out == nullptr) {
        return -1;
    }
    *out = view->geometry;
    return v;
}

// The first set of a view takes its world height from the viewport's aspect;
// later sets keep the world extents. A rectangle without a transform is
// refused and leaves the view as it was.
KDX_EXPORT void KDL_view_set(int32_t v, const ViewRect* rect) {
    ViewRecord* view = LiveView(v);
    if (view == nullptr || rect == nullptr || !HasTransform(*rect)) {
        return;
    }
    view->geometry.rect = *rect;
    // For a viewport of 640 by 480 pixels the world height becomes 480 * 32767 / 640 = 24575.
    if (view->state == kViewCreated) {
        const int64_t viewHeight = int64_t{rect->viewY1} - rect->viewY0 + 1;
        const int64_t viewWidth = int64_t{rect->viewX1} - rect->viewX0 + 1;
        view->geometry.worldWidth = kWorldExtent;
        view->geometry.worldHeight = static_cast<int16_t>(viewHeight * kWorldExtent / viewWidth);
        view->state = kViewSet;
    }
    // Without this, SetClipRect would take its shortcut when v is already current and keep the
    // clip of the old viewport. The transform is computed before Activate because Activate copies
    // the whole view.
    State().clipValid = false;
    view->subClip.x0 = -1;
    ComputeTransform(*view);
    Activate(v);
}

// A geometry without a transform is refused with -1, as a free view is.
KDX_EXPORT int32_t KDL_view_set_direct(int32_t v, const ViewGeometry* geometry) {
    ViewRecord* view = LiveView(v);
    if (view == nullptr || geometry == nullptr || !HasTransform(geometry->rect)) {
        return -1;
    }
    // Unlike KDL_view_set, this does not activate the view, and an active one steps back to set.
    // The current copy and the library's clip follow only when SetClipRect next takes the view.
    State().clipValid = false;
    view->geometry = *geometry;
    view->state = kViewSet;
    view->subClip.x0 = -1;
    ComputeTransform(*view);
    return 0;
}

KDX_EXPORT int32_t KDL_view_set_clip(int32_t v, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    DlState& s = State();
    ViewRecord* view = LiveView(v);
    if (view == nullptr) {
        return -1;
    }
    s.clipValid = false;
    view->subClip.x0 = -1;
    // Only the low 16 bits count, so 65535 reads as -1. A negative x0 removes the sub-clip and the
    // whole viewport applies again.
    if (static_cast<int16_t>(x0) >= 0) {
        const ViewRect& r = view->geometry.rect;
        int32_t line[4] = {static_cast<int16_t>(x0), static_cast<int16_t>(y0),
                           static_cast<int16_t>(x1), static_cast<int16_t>(y1)};
        if (ClipLine(Rect16{r.viewX0, r.viewY0, r.viewX1, r.viewY1}, line)) {
            view->subClip = Rect16{static_cast<int16_t>(line[0]), static_cast<int16_t>(line[1]),
                                   static_cast<int16_t>(line[2]), static_cast<int16_t>(line[3])};
        }
    }
    // The clip is set at once only for the active view; clearing clipValid above is what lets the
    // call through.
    if (view->state == kViewActive) {
        MakeCurrentCopy(v);
        SetClipRect(v);
    }
    return 0;
}

KDX_EXPORT int32_t KDL_view_frozen(int32_t v) {
    DlState& s = State();
    if (ViewRecord* view = LiveView(v)) {
        view->state = kViewFrozen;
        // Only the state is patched in the copy; the rest of the snapshot stays as it was.
        if (v == s.currentView) {
            s.currentCopy.state = kViewFrozen;
        }
    }
    return v;
}

KDX_EXPORT int32_t KDL_view_clear(int32_t v, int32_t colour) {
    DlState& s = State();
    const int32_t before = s.currentView;
    if (const ViewRecord* view = LiveView(v)) {
        SetForeground(colour);
        SetClipRect(v);
        const ViewRect& r = view->geometry.rect;
        lib::FillRect(view->libWindow, r.viewX1 - r.viewX0 + 1, r.viewY1 - r.viewY0 + 1, r.viewX0,
                      r.viewY0);
        lib::InvalidArea(view->libWindow, r.viewX0, r.viewY0, r.viewX1, r.viewY1);
    }
    // SetClipRect above made v current, so the earlier view is put back in the forced form: 2
    // becomes -3. With no earlier view, view 0 is taken. This also runs when v is not a live view.
    SetClipRect(-1 - (before >= 0 ? before : 0));
    return 0;
}

KDX_EXPORT int32_t KDL_view_clip(int32_t v, int16_t* line, int32_t mode) {
    const ViewRecord* view = LiveView(v);
    if (view == nullptr || line == nullptr) {
        return 0;
    }
    const ViewRect& r = view->geometry.rect;
    Rect16 rect{r.viewX0, r.viewY0, r.viewX1, r.viewY1};
    // A nonzero mode clips world coordinates to the window; mode 0 clips pixels to the sub-clip,
    // or to the viewport when there is none.
    if (mode != 0) {
        rect = Rect16{r.worldX0, r.worldY0, r.worldX1, r.worldY1};
    } else if (view->subClip.x0 >= 0) {
        rect = view->subClip;
    }
    int32_t wide[4] = {line[0], line[1], line[2], line[3]};
    if (!ClipLine(rect, wide)) {
        return 0;
    }
    // Visible ends lie inside a rectangle of 16-bit edges, so narrowing them loses nothing.
    for (int i = 0; i < 4; ++i) {
        line[i] = static_cast<int16_t>(wide[i]);
    }
    return 1;
}

// Pixels beyond the 16-bit range saturate instead of wrapping round.
KDX_EXPORT void KDL_view2screen(int32_t v, int16_t* points, int32_t count) {
    const ViewRecord* view = LiveView(v);
    if (view == nullptr || points == nullptr) {
        return;
    }
    // Points are x, y pairs converted in place; both coordinates are read before either is
    // overwritten. A count of 0 or less does nothing.
    for (int32_t i = 0; i < count; ++i) {
        int16_t* p = points + 2 * static_cast<ptrdiff_t>(i);
        const Pixel pixel = ToScreen(*view, p[0], p[1]);
        p[0] = Saturate16(pixel.x);
        p[1] = Saturate16(pixel.y);
    }
}

// The numerators are taken as unsigned 32-bit values, so points that map to
// negative world coordinates do not come back; a view with scale 0 leaves
// the points alone.
KDX_EXPORT void KDL_screen2view(int32_t v, int16_t* points, int32_t count) {
    const ViewRecord* view = LiveView(v);
    if (view == nullptr || points == nullptr || view->scale == 0) {
        return;
    }
    // The inverse of ToScreen, worked modulo 2^32 with truncating division, so a round trip loses
    // the fraction of a pixel: with scale 1278 and offset 0, world x 16384 shows at pixel 319,
    // which comes back as 16358.
    const auto xOffset = static_cast<uint32_t>(view->xOffset);
    const auto yOffset = static_cast<uint32_t>(view->yOffset);
    for (int32_t i = 0; i < count; ++i) {
        int16_t* p = points + 2 * static_cast<ptrdiff_t>(i);
        const uint32_t nx = static_cast<uint32_t>(p[0]) * 65536u - xOffset;
        const uint32_t ny = yOffset - static_cast<uint32_t>(p[1]) * 65536u;
        p[0] = static_cast<int16_t>(nx / view->scale);
        p[1] = static_cast<int16_t>(ny / view->scale);
    }
}

KDX_EXPORT int32_t KDL_set_cliprect(int32_t v) {
    return SetClipRect(v);
}
