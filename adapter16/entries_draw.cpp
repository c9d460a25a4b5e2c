// Text, 2-D drawing, drawing mode and cursor entry points.
#include <cstring>

#include "adapter_state.h"
#include "kdx/tavow2w.h"

namespace st = kdx::stream;
using kdx::adapter::Adapter;
using kdx::adapter::AllocCommandRecord;
using kdx::adapter::FlushCommandBuffer;

namespace {

// Of the host's flush argument only bit 0 counts: for a longer text, 3 gives 1 and asks for a
// flush, while 2 gives 0 and does not.
constexpr uint16_t kFlushRequestBit = 0x1;

// A record of four words after the header: two corners and a colour.
void AppendCornersAndColour(int16_t code, int16_t length, int16_t x1, int16_t y1, int16_t x2,
                            int16_t y2, int16_t colour) {
    uint8_t* record = AllocCommandRecord(code, length);
    if (record == nullptr) {
        return;
    }
    // Five 16-bit words are written at the box offsets whatever the code is, so each record type
    // sent through here must share that layout.
    st::WriteI16(record, st::kBoxX1, x1);
    st::WriteI16(record, st::kBoxY1, y1);
    st::WriteI16(record, st::kBoxX2, x2);
    st::WriteI16(record, st::kBoxY2, y2);
    st::WriteI16(record, st::kBoxColour, colour);
}
// These checks stop the build when the first corner or the colour of a record type moves away from
// the box layout that the helper above writes.
static_assert(st::kLnX1 == st::kBoxX1 && st::kLnColour == st::kBoxColour);
static_assert(st::kBarX1 == st::kBoxX1 && st::kBarColour == st::kBoxColour);
static_assert(st::kBoxcurX1 == st::kBoxX1 && st::kBoxcurColour == st::kBoxColour);
static_assert(st::kLncurX1 == st::kBoxX1 && st::kLncurColour == st::kBoxColour);

// The result is dropped on purpose of form: there is no field to fill, and a refused record is
// simply not sent.
void AppendHeaderOnly(int16_t code, int16_t length) {
    AllocCommandRecord(code, length);
}

}  // namespace

namespace kdx::adapter {
// In exclusive-or mode the mouse cursor would be drawn over by lines.
void HideCursorInXorMode() {
    // The test uses the adapter's own copy of the mode, so no query to the server is needed. After
    // SDRWMODE(1) the cursor is hidden; with the initial 42 it is left alone. Nothing here shows
    // it again.
    if (Adapter().drawModeLocal == stream::kDrawModeXor) {
        win32::SetCursor(0);
    }
}
}  // namespace kdx::adapter

KDX_EXPORT void TXT(int16_t x, int16_t y, const uint8_t* text, int16_t foreground,
                    int16_t background, int16_t opaque, int16_t flush) {
    if (text == nullptr) {
        return;  // no length byte to read
    }
    // The text starts with its length byte, so 0 to 255 characters follow and no terminator is
    // looked for.
    const uint8_t n = text[0];
    uint8_t* record = AllocCommandRecord(st::kCodeTxt, int64_t{st::kTxtMinLength} + n);
    if (record == nullptr) {
        return;
    }
    // A single character never asks for a flush.
    const int16_t flushRequest =
        n > 1 ? static_cast<int16_t>(static_cast<uint16_t>(flush) & kFlushRequestBit) : 0;
    st::WriteI16(record, st::kTxtX, x);
    st::WriteI16(record, st::kTxtY, y);
    st::WriteU32(record, st::kTxtAddress, kdx::adapter::HostAddressToken(text));
    st::WriteI16(record, st::kTxtForeground, foreground);
    st::WriteI16(record, st::kTxtBackground, background);
    st::WriteI16(record, st::kTxtOpaque, opaque);
    st::WriteI16(record, st::kTxtFlushRequest, flushRequest);
    std::memcpy(record + st::kTxtCharacters, text + 1, n);
    // The zero is added after the copied characters, for "AB" at index 2. The minimum record
    // length has to include this byte.
    record[st::kTxtCharacters + n] = 0;
    auto& s = Adapter();
    // PUTBITS sets the pending mark for an image of more than one row, and the next text then
    // flushes even if it is a single character. The mark is cleared here, so one image forces one
    // flush.
    if (flushRequest != 0 || s.rowImagePending != 0) {
        s.rowImagePending = 0;
        FlushCommandBuffer();
    }
}

// Answered locally with 1, without a record or a flush.
KDX_EXPORT void QTXTN(int16_t* n) {
    if (n != nullptr) {
        *n = 1;
    }
}

// Only queued, so it stands ahead of the TXT records that follow it in the stream.
KDX_EXPORT void STXT(int16_t font) {
    uint8_t* record = AllocCommandRecord(st::kCodeStxt, st::kStxtLength);
    if (record != nullptr) {
        st::WriteI16(record, st::kStxtFont, font);
    }
}

KDX_EXPORT void QTXTRES(int16_t font, int16_t* width, int16_t* height) {
    uint8_t* record = AllocCommandRecord(st::kCodeQtxtres, st::kQtxtresLength);
    if (record == nullptr) {
        return;
    }
    st::WriteI16(record, st::kQtxtresFont, font);
    // The cell size comes from the server, so the flush must return before the record is read.
    // Either output may be null and is then skipped.
    FlushCommandBuffer();
    kdx::adapter::StoreWord(width, record, st::kQtxtresCellWidth);
    kdx::adapter::StoreWord(height, record, st::kQtxtresCellHeight);
}

// Takes both x values before the single y, unlike LN and BOX. PUTBITS also ends up here when a
// one-row block has a single colour.
KDX_EXPORT void HLN(int16_t x1, int16_t x2, int16_t y, int16_t colour) {
    uint8_t* record = AllocCommandRecord(st::kCodeHln, st::kHlnLength);
    if (record == nullptr) {
        return;
    }
    st::WriteI16(record, st::kHlnX1, x1);
    st::WriteI16(record, st::kHlnX2, x2);
    st::WriteI16(record, st::kHlnY, y);
    st::WriteI16(record, st::kHlnColour, colour);
}

KDX_EXPORT void BOX(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour) {
    AppendCornersAndColour(st::kCodeBox, st::kBoxLength, x1, y1, x2, y2, colour);
}

KDX_EXPORT void DOT(int16_t x, int16_t y, int16_t colour) {
    uint8_t* record = AllocCommandRecord(st::kCodeDot, st::kDotLength);
    if (record == nullptr) {
        return;
    }
    st::WriteI16(record, st::kDotX, x);
    st::WriteI16(record, st::kDotY, y);
    st::WriteI16(record, st::kDotColour, colour);
}

KDX_EXPORT void LN(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour) {
    // The cursor is hidden before the line is queued; BOX, BAR, DOT and HLN do not do this.
    kdx::adapter::HideCursorInXorMode();
    AppendCornersAndColour(st::kCodeLn, st::kLnLength, x1, y1, x2, y2, colour);
}

KDX_EXPORT void BAR(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour) {
    AppendCornersAndColour(st::kCodeBar, st::kBarLength, x1, y1, x2, y2, colour);
}

KDX_EXPORT void SDRWMODE(int16_t mode) {
    // Stored before the record is allocated, so QDRWMODE and the cursor test follow the new mode
    // even when the record is refused.
    Adapter().drawModeLocal = mode;
    uint8_t* record = AllocCommandRecord(st::kCodeSdrwmode, st::kSdrwmodeLength);
    if (record == nullptr) {
        return;
    }
    st::WriteI16(record, st::kSdrwmodeMode, mode);
    FlushCommandBuffer();
}

// Answers from the local copy without a flush: 42 after GINIT, then the last value given to
// SDRWMODE.
KDX_EXPORT void QDRWMODE(int16_t* mode) {
    if (mode != nullptr) {
        *mode = Adapter().drawModeLocal;
    }
}

// These entries send no record and change no state. QPOLYGNCAP leaves its outputs unwritten, and
// SETDRAWMODE, unlike SDRWMODE, does not touch the stored mode.
KDX_EXPORT void HLNDTH(int16_t, int16_t, int16_t) {}
KDX_EXPORT void DEFDTH(int16_t, int16_t, int16_t) {}
KDX_EXPORT void QPOLYGNCAP(int16_t*, int16_t*) {}
KDX_EXPORT void POLYGN(int16_t, int16_t, int16_t, int16_t, int16_t, int16_t, int16_t) {}
KDX_EXPORT void SETDRAWMODE(int16_t) {}
KDX_EXPORT void SETDC2PRN(int16_t) {}
KDX_EXPORT void BLITBITS() {}
KDX_EXPORT void CPYSCR2MEM() {}
KDX_EXPORT void SETDC2SCR() {}
KDX_EXPORT void SETDC2MEM() {}

KDX_EXPORT void CHCUR(int16_t, int16_t, int16_t, int16_t, int16_t, int16_t, int16_t, int16_t,
                      int16_t, int16_t) {
    // The ten arguments are ignored. The handle is the one GINIT loaded, and no record is queued.
    win32::SetCursor(Adapter().crossCursor);
}

KDX_EXPORT void RMCHCUR() {}

KDX_EXPORT void BOXCUR(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour) {
    AppendCornersAndColour(st::kCodeBoxcur, st::kBoxcurLength, x1, y1, x2, y2, colour);
    // Flushed at once so that the box does not wait for later drawing.
    FlushCommandBuffer();
}

// Not flushed: the removal waits in the buffer and goes out ahead of the next BOXCUR.
KDX_EXPORT void RMBOXCUR() {
    AppendHeaderOnly(st::kCodeRmboxcur, st::kRmboxcurLength);
}

KDX_EXPORT void LNCUR(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour) {
    AppendCornersAndColour(st::kCodeLncur, st::kLncurLength, x1, y1, x2, y2, colour);
    FlushCommandBuffer();
}

// Queued like RMBOXCUR, so a following LNCUR sends the removal first and then the new line.
KDX_EXPORT void RMLNCUR() {
    AppendHeaderOnly(st::kCodeRmlncur, st::kRmlncurLength);
}

KDX_EXPORT void ARROWCUR(int16_t, int16_t, int16_t) {
    win32::SetCursor(Adapter().arrowCursor);
    // No record is made here; the flush sends whatever drawing was queued before the call.
    FlushCommandBuffer();
}

KDX_EXPORT void RMARROWCUR() {}
