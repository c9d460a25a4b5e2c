// Drawing of chain and segment records, plain and styled, and the attribute
// entries passed on to the drawing library.
#include "draw.h"

#include <algorithm>
#include <array>
#include <limits>

#include "dl_state.h"
#include "kdx/export.h"
#include "lib_calls.h"
#include "views.h"

namespace kdl {
namespace {

constexpr int kMaxChainPoints = kMaxChainSegments + 1;
constexpr int kFixedShift = 16;

bool Fits16(const Pixel& p) {
    constexpr int32_t lo = std::numeric_limits<int16_t>::min();
    constexpr int32_t hi = std::numeric_limits<int16_t>::max();
    return p.x >= lo && p.x <= hi && p.y >= lo && p.y <= hi;
}

// How a record's lines reach the library: plain or with a style pattern.
struct Pen {
    bool styled = false;
    uint32_t pattern = 0;
};

// One line from pixel a to pixel b. The library clips in 16 bits, so a line
// with an end beyond that range is clipped here first, 64 bits wide.
void Line(const Pen& pen, Pixel a, Pixel b) {
    LibWindow* w = State().libWindow;
    if (!Fits16(a) || !Fits16(b)) {
        int32_t line[4] = {a.x, a.y, b.x, b.y};
        if (!ClipLine(State().clip, line)) {
            return;
        }
        a = {line[0], line[1]};
        b = {line[2], line[3]};
    }
    if (pen.styled) {
        lib::StyledLine(w, a.x, a.y, b.x, b.y, pen.pattern);
    } else {
        lib::DrawLine(w, a.x, a.y, b.x, b.y);
    }
}

// One run of a chain, count points of two int32 each. A run with a point
// beyond the 16-bit range is drawn line by line through Line.
void Run(const Pen& pen, const int32_t* points, int count) {
    if (count < 2) {
        return;
    }
    bool fits = true;
    for (int i = 0; i < count && fits; ++i) {
        fits = Fits16(Pixel{points[2 * i], points[2 * i + 1]});
    }
    LibWindow* w = State().libWindow;
    if (fits) {
        if (pen.styled) {
            lib::StyledPolylineCall(w, count - 1, points, pen.pattern);
        } else {
            lib::Polyline(w, count - 1, points);
        }
        return;
    }
    for (int i = 0; i + 1 < count; ++i) {
        Line(pen, Pixel{points[2 * i], points[2 * i + 1]},
             Pixel{points[2 * i + 2], points[2 * i + 3]});
    }
}

// The chain's points in runs: a point whose y carries the run-end bit is the
// last of its run, drawn with that bit cleared; a run of one point is dropped.
void ChainRuns(const Pen& pen, const uint8_t* chain, int segments) {
    const ViewRecord& view = State().currentCopy;
    std::array<int32_t, 2 * kMaxChainPoints> points{};
    int count = 0;
    for (int i = 0; i <= segments; ++i) {
        const Point16 q = PointAt(chain, i);
        const bool endsRun = (static_cast<uint16_t>(q.y) & kRunEndBit) != 0;
        const int32_t y = endsRun ? (static_cast<uint16_t>(q.y) & ~kRunEndBit & 0xFFFF) : q.y;
        const Pixel p = ToScreen(view, q.x, y);
        points[static_cast<size_t>(2 * count)] = p.x;
        points[static_cast<size_t>(2 * count + 1)] = p.y;
        ++count;
        if (endsRun) {
            Run(pen, points.data(), count);
            count = 0;
        }
    }
    Run(pen, points.data(), count);
}

// A styled chain smaller than a pixel in one direction is one line along the
// other; its length, the extent times the scale, is computed 64 bits wide.
void StyledChain(const Pen& pen, const uint8_t* chain, const ChainHeader& header) {
    const ViewRecord& view = State().currentCopy;
    const int segments = ChainSegments(header);
    const Point16 minX = PointAt(chain, ChainPointIndex(header.minXIndex));
    const Point16 maxX = PointAt(chain, ChainPointIndex(header.maxXIndex));
    const Point16 minY = PointAt(chain, ChainPointIndex(header.minYIndexAndCount));
    const Point16 maxY = PointAt(chain, ChainPointIndex(header.maxYIndexAndCount));
    const int32_t width = int32_t{maxX.x} - minX.x;
    const int32_t height = int32_t{maxY.y} - minY.y;
    const int32_t u = view.unitsPerPixel;
    if (width >= u && height >= u) {
        ChainRuns(pen, chain, segments);
        return;
    }
    const int32_t sx = ToScreen(view, minX.x, minX.y).x;
    const int32_t sy = ToScreen(view, maxY.x, maxY.y).y;
    if (height < u) {
        const auto length = static_cast<int32_t>((int64_t{width} * view.scale) >> kFixedShift);
        Line(pen, Pixel{sx, sy}, Pixel{sx + length, sy});
    } else {
        const auto length = static_cast<int32_t>((int64_t{height} * view.scale) >> kFixedShift);
        Line(pen, Pixel{sx, sy}, Pixel{sx, sy + length});
    }
}

void DrawChains(const Pen& pen, const uint8_t* record, const RecordHeader& h) {
    const uint8_t* p = record + kRecordHeaderSize;
    const uint8_t* end = record + h.size;
    while (end - p >= kChainHeaderSize) {
        const auto header = Load<ChainHeader>(p);
        const int32_t bytes = ChainBytes(header);
        if (end - p < bytes) {
            break;
        }
        if (pen.styled) {
            StyledChain(pen, p, header);
        } else {
            ChainRuns(pen, p, ChainSegments(header));
        }
        p += bytes;
    }
}

void DrawSegments(const Pen& pen, const uint8_t* record, const RecordHeader& h) {
    const ViewRecord& view = State().currentCopy;
    const uint8_t* end = record + h.size;
    for (const uint8_t* p = record + kRecordHeaderSize; end - p >= kSegmentSize;
         p += kSegmentSize) {
        const auto start = Load<Point16>(p);
        const auto finish = Load<Point16>(p + kPointSize);
        if ((static_cast<uint16_t>(start.y) & kRunEndBit) != 0) {
            continue;
        }
        Line(pen, ToScreen(view, start.x, start.y), ToScreen(view, finish.x, finish.y));
    }
}

// A style index beyond the table draws solid.
Pen PenFor(const RecordHeader& h) {
    DlState& s = State();
    const size_t index = h.style & kStyleIndexMask;
    if (h.style == 0 || index >= s.styleTable.size()) {
        lib::SetFcolor(s.libWindow, h.colour);
        lib::SetPpop(s.libWindow, h.ppop);
        return Pen{};
    }
    lib::SetPpop(s.libWindow, h.ppop);
    lib::TranspOff(s.libWindow);
    lib::SetFcolor(s.libWindow, h.colour);
    lib::SetBcolor(s.libWindow, s.background);
    return Pen{true, s.styleTable[index]};
}

}  // namespace

void DrawRecord(const uint8_t* record) {
    const RecordHeader h = LoadHeader(record);
    if (h.size <= kRecordHeaderSize) {
        return;
    }
    const Pen pen = PenFor(h);
    if (h.kind == kKindSegment) {
        DrawSegments(pen, record, h);
    } else {
        DrawChains(pen, record, h);
    }
}

void DrawInView(const uint8_t* record, int32_t v) {
    DlState& s = State();
    if (DrawableView(v) == nullptr) {
        return;
    }
    if (v != s.currentView) {
        SetClipRect(v);
    }
    const RecordHeader h = LoadHeader(record);
    const ViewRecord& view = s.views[static_cast<size_t>(v)];
    const Pixel a = ToScreen(view, h.box.minX, h.box.minY);
    const Pixel b = ToScreen(view, h.box.maxX, h.box.maxY);
    // Only the clip can change, so the marked area is cut to it.
    const int32_t x0 = std::max(std::min(a.x, b.x), int32_t{s.clip.x0});
    const int32_t x1 = std::min(std::max(a.x, b.x), int32_t{s.clip.x1});
    const int32_t y0 = std::max(std::min(a.y, b.y), int32_t{s.clip.y0});
    const int32_t y1 = std::min(std::max(a.y, b.y), int32_t{s.clip.y1});
    if (x0 <= x1 && y0 <= y1) {
        lib::InvalidArea(s.libWindow, x0, y0, x1, y1);
    }
    DrawRecord(record);
}

void SetForeground(int32_t colour) {
    lib::SetFcolor(State().libWindow, colour);
}

void RebuildDrawingTables() {
    DlState& s = State();
    s.styleTable = s.styleSource;
    s.background = s.openBackground;
}

}  // namespace kdl

using namespace kdl;

KDX_EXPORT void KDL_set_fcolor(int32_t colour) {
    SetForeground(colour);
}

KDX_EXPORT void KDL_set_bcolor(int32_t colour) {
    lib::SetBcolor(State().libWindow, colour);
    State().background = colour;
}

KDX_EXPORT void KDL_set_colors(int32_t foreground, int32_t background) {
    lib::SetFcolor(State().libWindow, foreground);
    lib::SetBcolor(State().libWindow, background);
}

KDX_EXPORT void KDL_set_ppop(int32_t ppop) {
    lib::SetPpop(State().libWindow, ppop);
}

KDX_EXPORT int32_t KDL_set_linestyle(int32_t index, uint32_t pattern) {
    if (index < 0 || index >= kdx::dl::kStyleCount) {
        return index;
    }
    State().styleSource[static_cast<size_t>(index)] = pattern;
    RebuildDrawingTables();
    return 0;
}

KDX_EXPORT int32_t KDL_set_pattern(void* out) {
    if (out != nullptr) {
        std::copy(State().pattern.begin(), State().pattern.end(), static_cast<uint8_t*>(out));
    }
    RebuildDrawingTables();
    return 0;
}
