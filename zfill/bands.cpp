// The band fillers: normal (flat and shaded spans), mark, unmark and screen
// door. Each walks the band's rows by addition and works on one row's run of
// pixels, from floor(left) up to, not including, floor(left + width).
#include <algorithm>

#include "scan.h"
#include "writers.h"

namespace kzf {
namespace {

using kdx::zf::ZP_MARK;
using kdx::zf::ZP_SCREEN_DOOR;
using kdx::zf::ZP_UNMARK;

// One row's run after it was cut to the area fills can reach: columns xmin to
// xmax - 1 and rows ymin to ymax - 1. Depth and shade are those of its first
// pixel.
struct RowRun {
    int32_t row;
    int32_t x;
    int32_t count;
    uint32_t depth;
    uint32_t shade;
};

// Calls `fn` for every row of the band that has pixels. The cut changes
// nothing for a polygon inside the clip rectangle (its last row and column are
// never drawn); for a polygon that is not what its flags claim it keeps every
// cell inside the depth buffer.
//
// The depth cells of the row after next are asked for ahead: the rows of a
// small polygon lie a whole depth row apart, and waiting for each row's cells
// to arrive from memory costs more than drawing them.
template <typename RowFn>
void ForEachRow(const ZfTrapezoid& b, RowFn fn) {
    const ZfState& s = State();
    const ClipRect& c = s.clip;
    constexpr int32_t kAhead = 2;
    int64_t left = b.x;
    int64_t width = b.width;
    int64_t z = b.z;
    int64_t shade = b.shade;
    auto prefetch = [&](int32_t k) {
        const int64_t row = int64_t{b.top} + k;
        const int64_t x = (b.x + k * b.dx) >> 16;
        if (k < b.rows && row >= c.ymin && row < c.ymax && x >= c.xmin && x < c.xmax) {
            __builtin_prefetch(DepthCell(s, static_cast<int32_t>(x), static_cast<int32_t>(row)), 1);
        }
    };
    for (int32_t k = 0; k < kAhead; ++k) {
        prefetch(k);
    }
    for (int32_t k = 0; k < b.rows; ++k) {
        const int64_t row = int64_t{b.top} + k;
        prefetch(k + kAhead);
        if (row >= c.ymin && row < c.ymax) {
            const int64_t xs = left >> 16;
            const int64_t xe = (left + width) >> 16;
            const int64_t from = std::max<int64_t>(xs, c.xmin);
            const int64_t to = std::min<int64_t>(xe, c.xmax);
            if (to > from) {
                const int64_t skip = from - xs;
                fn(RowRun{static_cast<int32_t>(row), static_cast<int32_t>(from),
                          static_cast<int32_t>(to - from), static_cast<uint32_t>(z + skip * b.dzdx),
                          static_cast<uint32_t>(shade + skip * b.dshadedx)});
            }
        }
        left += b.dx;
        width += b.dwidth;
        z += b.dz;
        shade += b.dshade;
    }
}

void NormalFiller(const ZfTrapezoid& b, bool shaded) {
    ZfState& s = State();
    const ZfWriterTable& w = *s.writers;
    if (!shaded) {
        w.setColour(static_cast<uint32_t>(b.shade));
        const auto dz = static_cast<uint32_t>(b.dzdx);
        ForEachRow(b, [&](const RowRun& r) {
            FlatDepthSpan(r.count, r.x, r.row, r.depth, dz, DepthCell(s, r.x, r.row));
        });
        return;
    }
    ForEachRow(b, [&](const RowRun& r) {
        w.shadedSpan(ShadedSpan{r.count, r.x, r.row, r.depth, static_cast<uint32_t>(b.dzdx),
                                r.shade, static_cast<uint32_t>(b.dshadedx),
                                DitherWord(s, r.x, r.row)});
    });
}

void MarkFiller(const ZfTrapezoid& b, bool) {
    const ZfState& s = State();
    ForEachRow(b, [&](const RowRun& r) {
        uint16_t* cell = DepthCell(s, r.x, r.row);
        for (int32_t i = 0; i < r.count; ++i) {
            cell[i] = static_cast<uint16_t>(cell[i] | kMarkBit);
        }
    });
}

void UnmarkFiller(const ZfTrapezoid& b, bool) {
    const ZfState& s = State();
    ForEachRow(b, [&](const RowRun& r) {
        uint16_t* cell = DepthCell(s, r.x, r.row);
        for (int32_t i = 0; i < r.count; ++i) {
            cell[i] = static_cast<uint16_t>(cell[i] & ~kMarkBit);
        }
    });
}

// A pixel is tried only where its dither threshold is at most the limit, so a
// level t leaves out t of every 16 pixels.
void ScreenDoorFiller(const ZfTrapezoid& b, bool shaded) {
    ZfState& s = State();
    const ZfWriterTable& w = *s.writers;
    if (!shaded) {
        w.setColour(static_cast<uint32_t>(b.shade));
    }
    const uint32_t limit = s.screenDoorLimit;
    const auto dz = static_cast<uint32_t>(b.dzdx);
    const auto ds = static_cast<uint32_t>(b.dshadedx);
    ForEachRow(b, [&](const RowRun& r) {
        uint16_t* cell = DepthCell(s, r.x, r.row);
        uint32_t depth = r.depth;
        uint32_t shade = r.shade;
        uint32_t dither = DitherWord(s, r.x, r.row);
        for (int32_t i = 0; i < r.count; ++i) {
            const uint32_t threshold = dither & 0xFF;
            const auto z = static_cast<uint16_t>(depth >> 16);
            if (limit >= threshold && cell[i] <= z) {
                cell[i] = z;
                if (shaded) {
                    w.setColour(ShadeColour(shade, threshold));
                }
                w.point(r.x + i, r.row);
            }
            depth += dz;
            shade += ds;
            dither = std::rotl(dither, 8);
        }
    });
}

}  // namespace

BandFiller ChooseBandFiller(uint32_t flags) {
    if ((flags & ZP_SCREEN_DOOR) != 0) {
        return &ScreenDoorFiller;
    }
    if ((flags & ZP_MARK) != 0) {
        return &MarkFiller;
    }
    if ((flags & ZP_UNMARK) != 0) {
        return &UnmarkFiller;
    }
    return &NormalFiller;
}

}  // namespace kzf
