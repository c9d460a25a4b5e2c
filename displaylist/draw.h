// Turning records into pixels: chain and segment records drawn solid or
// styled through the current view, and the immediate drawing of a finished
// record in its view.
#pragma once

#include <cstdint>

#include "records.h"

namespace kdl {

// Draws a record through the current-view copy; the caller has set the clip.
void DrawRecord(const uint8_t* record);

// Draws a finished record at once in view v and marks its area changed; a
// view that does not exist draws nothing.
void DrawInView(const uint8_t* record, int32_t v);

void SetForeground(int32_t colour);
// The drawing tables again from their sources (at open and after a style
// change): this also undoes an earlier KDL_set_bcolor.
void RebuildDrawingTables();

}  // namespace kdl
