// The sliced redraw of a list in a view and the pick of tags by a box. Both
// walk the store with its read cursor, so one of them is in progress at a
// time: starting one ends the other, and so does a deletion walk.
#include <algorithm>
#include <limits>

#include "dl_state.h"
#include "draw.h"
#include "kdx/export.h"
#include "store.h"
#include "views.h"

namespace kdl {
namespace {

constexpr int kColourMaskBits = 16;
// Box outcodes against a rectangle.
constexpr int kLeft = 8;
constexpr int kRight = 2;
constexpr int kLow = 1;
constexpr int kHigh = 4;

int32_t TotalAnswer(int64_t total) {
    return static_cast<int32_t>(std::min<int64_t>(total, std::numeric_limits<int32_t>::max()));
}

uint16_t RowsColumns(int c0, int c1, int r0, int r1) {
    uint16_t mask = 0;
    for (int row = r0; row <= r1; ++row) {
        for (int column = c0; column <= c1; ++column) {
            mask = static_cast<uint16_t>(mask | 1u << (column + 4 * row));
        }
    }
    return mask;
}

// The zones a window covers, and those among them that it covers only in part
// (plus every zone outside): records wholly in touched zones outside the
// border lie inside the window without a box test.
void WindowMasks(const ViewRecord& view, RedrawState& r) {
    const ViewRect& w = view.geometry.rect;
    const int ca = ZoneColumn(view, 0, w.worldX0);
    const int cb = ZoneColumn(view, 0, w.worldX1);
    const int ra = ZoneColumn(view, 1, w.worldY0);
    const int rb = ZoneColumn(view, 1, w.worldY1);
    const auto xSplit = [&](int i) { return view.splits[static_cast<size_t>(2 * i)]; };
    const auto ySplit = [&](int i) { return view.splits[static_cast<size_t>(2 * i + 1)]; };
    r.touched = RowsColumns(ca, cb, ra, rb);
    uint16_t border = static_cast<uint16_t>(~r.touched);
    if (ra <= rb) {
        if (w.worldX0 != xSplit(ca)) {
            border |= RowsColumns(ca, ca, ra, rb);
        }
        if (w.worldX1 != xSplit(cb + 1)) {
            border |= RowsColumns(cb, cb, ra, rb);
        }
    }
    if (ca <= cb) {
        if (w.worldY0 != ySplit(ra)) {
            border |= RowsColumns(ca, cb, ra, ra);
        }
        if (w.worldY1 != ySplit(rb + 1)) {
            border |= RowsColumns(ca, cb, rb, rb);
        }
    }
    r.border = border;
}

int Outcode(int32_t x, int32_t y, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    return (x < x0 ? kLeft : (x > x1 ? kRight : 0)) | (y < y0 ? kLow : (y > y1 ? kHigh : 0));
}

// The next chunk that holds records becomes current; false at the end.
bool NextChunkWithRecords(uint8_t*& position, uint8_t*& end) {
    DlState& s = State();
    for (;;) {
        const int32_t used = NextChunk();
        if (s.current == nullptr || s.current == s.endChunk) {
            return false;
        }
        if (used > 0) {
            position = s.currentRecords;
            end = s.currentRecords + used;
            return true;
        }
    }
}

// The record at p when its header fits before end; its size, or 0 to end the chunk.
int32_t RecordAt(const uint8_t* p, const uint8_t* end, RecordHeader& h) {
    if (end - p < kRecordHeaderSize) {
        return 0;
    }
    h = LoadHeader(p);
    return h.size >= kRecordHeaderSize && h.size <= end - p ? h.size : 0;
}

bool WantsRecord(const RedrawState& r, const RecordHeader& h) {
    if (h.list != r.list || (h.chainsOrZone & r.touched) == 0) {
        return false;
    }
    if (h.colour >= kColourMaskBits) {
        return true;
    }
    return (r.colourMask & (1u << h.colour)) != 0;
}

bool OutsideWindow(const ViewRecord& view, const RecordHeader& h) {
    const ViewRect& w = view.geometry.rect;
    const int a = Outcode(h.box.minX, h.box.minY, w.worldX0, w.worldY0, w.worldX1, w.worldY1);
    const int b = Outcode(h.box.maxX, h.box.maxY, w.worldX0, w.worldY0, w.worldX1, w.worldY1);
    return (a & b) != 0;
}

// Draws the chunk's wanted records from the redraw position on; false when
// the budget stopped the slice.
bool DrawChunk(RedrawState& r) {
    const ViewRecord& view = State().currentCopy;
    RecordHeader h{};
    while (r.position < r.end) {
        const int32_t size = RecordAt(r.position, r.end, h);
        if (size == 0) {
            break;
        }
        if (WantsRecord(r, h) && !((h.chainsOrZone & r.border) != 0 && OutsideWindow(view, h))) {
            if (r.drawn == r.budget) {
                return false;
            }
            ++r.drawn;
            DrawRecord(r.position);
        }
        r.position += size;
    }
    return true;
}

}  // namespace
}  // namespace kdl

using namespace kdl;

KDX_EXPORT int32_t KDL_redraw_setup(int32_t budget, int32_t colourMask, int32_t list,
                                    int32_t view) {
    DlState& s = State();
    const auto list16 = static_cast<int16_t>(list);
    const auto view16 = static_cast<int16_t>(view);
    // A free list, and a view that does not exist, leave the earlier redraw.
    if (!ValidList(list16) || s.lists[static_cast<size_t>(list16)].state == kListFree ||
        DrawableView(view16) == nullptr) {
        return 0;
    }
    RequestFlush();
    s.currentCopy = s.views[static_cast<size_t>(view16)];
    RedrawState& r = s.redraw;
    r = RedrawState{};
    r.list = list16;
    r.colourMask = static_cast<uint16_t>(colourMask);
    r.budget = budget;
    r.view = view16;
    WindowMasks(s.currentCopy, r);
    r.nextChunk = true;
    r.finished = false;
    r.epoch = s.epoch;
    s.pick.ended = true;
    SetClipRect(view16);
    return TotalAnswer(StartWalk(false));
}

KDX_EXPORT int32_t KDL_redraw() {
    DlState& s = State();
    RedrawState& r = s.redraw;
    // Chunks freed or the view gone since the last slice: nothing is left to draw.
    if (!r.finished && (r.epoch != s.epoch || DrawableView(r.view) == nullptr)) {
        r.finished = true;
    }
    if (r.finished) {
        return 1;
    }
    // Other drawing may have moved the clip between slices.
    SetClipRect(r.view);
    for (;;) {
        if (r.nextChunk) {
            r.nextChunk = false;
            if (!NextChunkWithRecords(r.position, r.end)) {
                r.finished = true;
                break;
            }
        }
        if (!DrawChunk(r)) {
            break;
        }
        r.nextChunk = true;
        if (r.drawn == r.budget) {
            break;
        }
    }
    r.drawn = 0;
    return r.finished ? 1 : 0;
}

KDX_EXPORT int32_t KDL_pick_set_box(int32_t view, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    DlState& s = State();
    PickState& p = s.pick;
    p = PickState{};
    const ViewRecord* v = DrawableView(view);
    if (v == nullptr) {
        return 0;  // no box: picks answer -1
    }
    p.box = Box16{static_cast<int16_t>(x0), static_cast<int16_t>(y0), static_cast<int16_t>(x1),
                  static_cast<int16_t>(y1)};
    p.zoneMask = ZoneMaskOfBox(*v, p.box.minX, p.box.minY, p.box.maxX, p.box.maxY);
    p.lastTag = kNoTag;
    p.restart = true;
    RequestFlush();
    p.ended = false;
    p.epoch = s.epoch;
    s.redraw.finished = true;
    return TotalAnswer(StartWalk(false));
}

KDX_EXPORT int32_t KDL_pick_tag(int32_t list) {
    DlState& s = State();
    PickState& p = s.pick;
    if (!ValidList(list) || s.lists[static_cast<size_t>(list)].state != kListOpen) {
        return kNoTag;
    }
    if (p.ended || p.epoch != s.epoch) {
        p.ended = true;
        return kNoTag;
    }
    RecordHeader h{};
    for (;;) {
        if (p.restart) {
            p.restart = false;
            if (!NextChunkWithRecords(p.position, p.end)) {
                p.ended = true;
                return kNoTag;
            }
        }
        while (p.position < p.end) {
            const int32_t size = RecordAt(p.position, p.end, h);
            if (size == 0) {
                break;
            }
            p.position += size;
            if (h.list != list || (h.chainsOrZone & p.zoneMask) == 0 || h.tag == kNoTag ||
                h.tag == p.lastTag) {
                continue;
            }
            const int a =
                Outcode(p.box.minX, p.box.minY, h.box.minX, h.box.minY, h.box.maxX, h.box.maxY);
            const int b =
                Outcode(p.box.maxX, p.box.maxY, h.box.minX, h.box.minY, h.box.maxX, h.box.maxY);
            if (a == 0 || b == 0 || (a & b) == 0) {
                p.lastTag = h.tag;
                return h.tag;
            }
        }
        p.restart = true;
    }
}
