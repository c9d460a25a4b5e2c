// DL_POLYLINE (code 49): host polylines become line entries written at the
// module's insert position; in exclusive-or mode outside recording they are
// drawn at once, into the frame buffer and onto the window.
#include <algorithm>

#include "../commands2d/library_calls.h"
#include "../cursors/zt_curs.h"
#include "bridge.h"

namespace kdx::server::displaylist {
namespace {

using commands2d::CallLib;
namespace entry = commands2d::entry;

struct Point {
    int16_t x;
    int16_t y;
};

Point PointAt(const Command& c, int32_t i) {
    const size_t at =
        stream::kDlPolylinePoints + stream::kDlPolylinePointSize * static_cast<size_t>(i);
    return {Word(c, at), Word(c, at + 2)};
}

// The point count is trusted only as far as the record holds the points; a
// record that claims more than it carries is not drawn at all.
bool CountFits(const Command& c, int32_t n) {
    const size_t payload = c.record.size() - stream::kDlPolylinePoints;
    return n <= 0 || static_cast<size_t>(n) <= payload / stream::kDlPolylinePointSize;
}

// Writes one entry and inserts it; false when there is no position left.
bool InsertLine(Point start, Point end, int32_t ppop) {
    DlBridgeState& b = Bridge();
    if (b.insertPos == nullptr) {
        return false;
    }
    *b.insertPos = dl::LineEntry{end.x,
                                 end.y,
                                 start.x,
                                 start.y,
                                 static_cast<uint8_t>(b.currentList),
                                 0,
                                 static_cast<uint8_t>(ppop),
                                 static_cast<uint8_t>(b.currentColour),
                                 static_cast<uint8_t>(b.recording),
                                 static_cast<uint8_t>(b.currentView)};
    b.insertPos =
        CallDl<dl::InsertLine>(DlIndex("KDL_insert_line"), static_cast<dl::LineEntry*>(nullptr),
                               std::max<int32_t>(b.currentList, 0));
    return b.insertPos != nullptr;
}

// The window's line stops short of its end point and the library's does
// not: a one-pixel step adds the end, so the window shows what the frame
// buffer holds.
void XorSegments(const Command& c, int32_t n) {
    const ServerInstance& instance = c.instance;
    const DlBridgeState& b = Bridge();
    commands2d::RestoreViewClip(instance);
    for (int32_t i = 0; i + 1 < n; ++i) {
        const Point a = PointAt(c, i);
        const Point e = PointAt(c, i + 1);
        int16_t points[4] = {a.x, a.y, e.x, e.y};
        CallDlVoid<dl::View2Screen>(DlIndex("KDL_view2screen"), int32_t{b.currentView}, points,
                                    int32_t{2});
        CallLib<entry::SetFcolorExt>(LibIndex("LIB_SetFcolorExt"), instance.libWindow,
                                     int32_t{b.currentColour});
        CallLib<entry::SetPpop>(LibIndex("LIB_SetPpop"), instance.libWindow, instance.drawMode);
        CallLib<entry::DrawLine>(LibIndex("LIB_DrawLine"), instance.libWindow, int32_t{points[0]},
                                 int32_t{points[1]}, int32_t{points[2]}, int32_t{points[3]});
        ZT_XorLine(b.currentColour, points[0], points[1], points[2], points[3]);
        ZT_XorLine(b.currentColour, points[2], points[3], points[2] + 1, points[3]);
    }
}

void Polyline(Command& c) {
    if (!Server().dlLoaded) {
        return;
    }
    const int32_t n = Word(c, stream::kDlPolylineCount);
    if (!CountFits(c, n)) {
        return;
    }
    DlBridgeState& b = Bridge();
    // A fresh position carries the current pick identifier, so that recorded
    // lines keep it.
    if (b.insertPos == nullptr) {
        b.insertPos =
            CallDl<dl::InsertTag>(DlIndex("KDL_insert_tag"), static_cast<dl::LineEntry*>(nullptr),
                                  int32_t{b.currentList}, b.currentPickId);
        if (b.insertPos == nullptr) {
            return;
        }
    }
    if (n <= 0) {
        return;
    }
    const int32_t ppop = c.instance.drawMode;
    if (n == 1) {
        InsertLine(PointAt(c, 0), PointAt(c, 0), ppop);
    } else if (ppop == kPpopXor && b.recording == 0) {
        XorSegments(c, n);
    } else {
        for (int32_t i = 0; i + 1 < n && InsertLine(PointAt(c, i), PointAt(c, i + 1), ppop); ++i) {
        }
    }
    if (b.recording == 0) {
        CallDl<dl::Sync>(DlIndex("KDL_sync"), 0);
        ForgetPositions();
    }
}

const bool kRegistered = (RegisterHandler(stream::kCodeDlPolyline, &Polyline), true);

}  // namespace
}  // namespace kdx::server::displaylist
