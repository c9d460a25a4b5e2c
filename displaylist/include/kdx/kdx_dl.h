// The display-list module's interface for the modules that bind it by name:
// the records that cross the module border (the line entry the caller writes
// at an insert position, the view rectangles, the open parameters) and the
// types of its entries.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kdx/binding.h"

struct LibWindow;

namespace kdx::dl {

// A line written by the caller at an insert position. The end point comes
// first, so an entry written right after a chain's last point puts its end
// point exactly where the chain's next point belongs.
struct LineEntry {
    int16_t endX;
    int16_t endY;
    int16_t startX;
    int16_t startY;
    uint8_t list;    // 0..9
    uint8_t style;   // 0 solid, else an index into the line-style table
    uint8_t ppop;    // raster operation, as LIB_SetPpop takes it
    uint8_t colour;  // palette index
    uint8_t record;  // non-zero keeps the line in an open list
    uint8_t view;    // drawn in this view when its record is finished; 10 or more: none
};
static_assert(sizeof(LineEntry) == 14);
static_assert(offsetof(LineEntry, startX) == 4);
static_assert(offsetof(LineEntry, list) == 8);
static_assert(offsetof(LineEntry, colour) == 11);
static_assert(offsetof(LineEntry, record) == 12);
static_assert(offsetof(LineEntry, view) == 13);

constexpr uint8_t kNoViewByte = 10;
constexpr int32_t kListCount = 10;
constexpr int32_t kViewCount = 10;
// KDL_delete_list's argument that compacts the store without deleting a list.
constexpr int32_t kCompactAllLists = 255;

// Viewport (pixels, y down) and window (world units, y up), inclusive.
struct ViewRect {
    int16_t viewX0;
    int16_t viewY0;
    int16_t viewX1;
    int16_t viewY1;
    int16_t worldX0;
    int16_t worldY0;
    int16_t worldX1;
    int16_t worldY1;
};
static_assert(sizeof(ViewRect) == 16);

struct ViewGeometry {
    ViewRect rect;
    int16_t worldWidth;
    int16_t worldHeight;
};
static_assert(sizeof(ViewGeometry) == 20);
static_assert(offsetof(ViewGeometry, worldWidth) == 16);

// The parameter block of KDL_modul_open, read by offset (the style table
// starts at an unaligned offset).
constexpr size_t kParamsBackground = 0;  // int16
constexpr size_t kParamsPattern = 2;     // 32 bytes
constexpr size_t kParamsStyles = 34;     // 20 x uint32
constexpr size_t kPatternBytes = 32;
constexpr int32_t kStyleCount = 20;
constexpr size_t kParamsSize = kParamsStyles + 4 * kStyleCount;

// KDL_info_list codes.
constexpr int32_t kInfoOpen = 0;
constexpr int32_t kInfoClosed = 1;
constexpr int32_t kInfoClose = 2;
constexpr int32_t kInfoChanged = 3;
constexpr int32_t kInfoLineCount = 4;

// ---- Entry types, as taken by name ----------------------------------------------------
using GetVersionInfo = int32_t (*)(VersionInfo* info);
using ModulOpen = int32_t (*)(LibWindow* window, const void* params);
using ModulClose = void (*)();
using ModulReset = int32_t (*)();
using CreateList = int32_t (*)();
using DeleteList = void (*)(int32_t list);
using InfoList = int32_t (*)(int32_t list, int32_t code);
using Sync = int32_t (*)();
using InsertLineGetPtr = LineEntry* (*)(int32_t list);
using InsertTag = LineEntry* (*)(int32_t list, int32_t tag);
using InsertLine = LineEntry* (*)(int32_t list);
using InsertLineBurst = LineEntry* (*)(int32_t count, const LineEntry* entries);
using DeleteTag = void (*)(int32_t list, int32_t tag);
using DeleteTagBurst = void (*)(int32_t count, int32_t list, const int32_t* tags);
using ViewCreate = int32_t (*)(LibWindow* window);
using ViewDelete = int32_t (*)(int32_t view);
using ViewActive = void (*)(int32_t view);
using ViewGet = int32_t (*)(int32_t view, ViewGeometry* out);
using ViewSet = void (*)(int32_t view, const ViewRect* rect);
using ViewSetDirect = int32_t (*)(int32_t view, const ViewGeometry* geometry);
using ViewSetClip = int32_t (*)(int32_t view, int32_t x0, int32_t y0, int32_t x1, int32_t y1);
using ViewFrozen = int32_t (*)(int32_t view);
using ViewClear = int32_t (*)(int32_t view, int32_t colour);
using ViewClip = int32_t (*)(int32_t view, int16_t* line, int32_t mode);
using View2Screen = void (*)(int32_t view, int16_t* points, int32_t count);
using Screen2View = void (*)(int32_t view, int16_t* points, int32_t count);
using SetCliprect = int32_t (*)(int32_t view);
using RedrawSetup = int32_t (*)(int32_t budget, int32_t colourMask, int32_t list, int32_t view);
using Redraw = int32_t (*)();
using PickSetBox = int32_t (*)(int32_t view, int32_t x0, int32_t y0, int32_t x1, int32_t y1);
using PickTag = int32_t (*)(int32_t list);
using SetFcolor = void (*)(int32_t colour);
using SetBcolor = void (*)(int32_t colour);
using SetColors = void (*)(int32_t foreground, int32_t background);
using SetPpop = void (*)(int32_t ppop);
using SetLinestyle = int32_t (*)(int32_t index, uint32_t pattern);
using SetPattern = int32_t (*)(void* out);

}  // namespace kdx::dl
