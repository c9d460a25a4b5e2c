// The show and remove commands of the cursors (codes 34 to 41). Host y values
// become frame-buffer rows H - y. Without a cursor state they do nothing.
#include "dispatch.h"
#include "kdx/command_stream.h"
#include "zt_curs.h"

namespace kdx::server {
namespace {

int32_t Word(const Command& command, size_t offset) {
    return stream::ReadI16(command.record.data(), offset);
}

int32_t Row(const Command& command, size_t offset) {
    return command.instance.config.height - Word(command, offset);
}

// Removes the shown cursor, takes the new kind and geometry and draws it.
void Show(Command& command, CursorKind kind, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
          int32_t colour) {
    ServerInstance& instance = command.instance;
    CursorState* state = instance.cursorState;
    if (state == nullptr) {
        return;
    }
    RemoveCursor(instance);
    state->kind = kind;
    state->x1 = x1;
    state->y1 = y1;
    state->x2 = x2;
    state->y2 = y2;
    DrawCursor(instance, colour);
}

void ShowCrosshair(Command& c) {
    Show(c, CursorKind::kCrosshair, Word(c, stream::kChcurX), Row(c, stream::kChcurY),
         Word(c, stream::kChcurWidth), Word(c, stream::kChcurHeight),
         Word(c, stream::kChcurColour));
}

void ShowBox(Command& c) {
    Show(c, CursorKind::kBox, Word(c, stream::kBoxcurX1), Row(c, stream::kBoxcurY2),
         Word(c, stream::kBoxcurX2), Row(c, stream::kBoxcurY1), Word(c, stream::kBoxcurColour));
}

void ShowRubberLine(Command& c) {
    Show(c, CursorKind::kRubberLine, Word(c, stream::kLncurX1), Row(c, stream::kLncurY1),
         Word(c, stream::kLncurX2), Row(c, stream::kLncurY2), Word(c, stream::kLncurColour));
}

void ShowArrow(Command& c) {
    Show(c, CursorKind::kArrow, Word(c, stream::kArrowcurX), Row(c, stream::kArrowcurY),
         kArrowWidth, kArrowHeight, Word(c, stream::kArrowcurColour));
}

// Every remove code removes whatever cursor is shown.
void Remove(Command& c) {
    RemoveCursor(c.instance);
}

const bool kRegistered =
    (RegisterHandler(stream::kCodeChcur, &ShowCrosshair),
     RegisterHandler(stream::kCodeRmchcur, &Remove), RegisterHandler(stream::kCodeBoxcur, &ShowBox),
     RegisterHandler(stream::kCodeRmboxcur, &Remove),
     RegisterHandler(stream::kCodeLncur, &ShowRubberLine),
     RegisterHandler(stream::kCodeRmlncur, &Remove),
     RegisterHandler(stream::kCodeArrowcur, &ShowArrow),
     RegisterHandler(stream::kCodeRmarrowcur, &Remove), true);

}  // namespace
}  // namespace kdx::server
