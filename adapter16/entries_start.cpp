// Start and end, palette, screen refresh and page entry points.
#include "adapter_state.h"
#include "kdx/tavow2w.h"
#include "kdx/win16.h"

namespace st = kdx::stream;
using kdx::adapter::Adapter;
using kdx::adapter::AllocCommandRecord;
using kdx::adapter::FlushCommandBuffer;
using kdx::adapter::StoreWord;

namespace {

// Fixed answers that the query entries below give without asking the server.
constexpr int16_t kPaletteIndexAnswer = 1;
constexpr int16_t kPageCountAnswer = 1;
constexpr int16_t kPageCapsAnswer = 0;

// True from the moment GINIT has opened the server until GCLOSE clears the value.
bool HasInstance() {
    return Adapter().serverInstance != 0;
}

void SetIfPresent(int16_t* out, int16_t value) {
    if (out != nullptr) {
        *out = value;
    }
}

// Appends a record of only a header and hands the buffer over.
void SendAndFlush(int16_t code, int16_t length) {
    // A refused record means a hand-over is in progress, so there is nothing new to flush.
    if (AllocCommandRecord(code, length) != nullptr) {
        FlushCommandBuffer();
    }
}

uint32_t OpenServerInstance() {
    auto& s = Adapter();
    // The order is window first, then module, and the 2 in the call must match the array. The
    // window is 0 when the host has published none; the call is made all the same.
    const win32::DWORD params[] = {kdx::adapter::HostWindow(), s.moduleInstance};
    return win32::CallProc32W(params, s.procOpen, 0, 2);
}

// The system cursors take over from the window class, which would otherwise
// reset the cursor at every mouse move.
void TakeOverCursor() {
    auto& s = Adapter();
    s.arrowCursor = win32::LoadCursorA(nullptr, win32::IDC_ARROW());
    s.crossCursor = win32::LoadCursorA(nullptr, win32::IDC_CROSS());
    // SetCursor returns the cursor it replaces, which GiveBackCursor needs later. A second GINIT
    // is refused while an instance is open, so the saved handle is not overwritten with our own
    // arrow.
    s.previousCursor = win32::SetCursor(s.arrowCursor);
    win32::SetClassLongA(kdx::adapter::HostWindow(), win32::GCL_HCURSOR, 0);
}

void GiveBackCursor() {
    auto& s = Adapter();
    win32::SetCursor(s.previousCursor);
    // The class gets the saved cursor too, because its own entry was set to 0 and would otherwise
    // leave the window without one.
    win32::SetClassLongA(kdx::adapter::HostWindow(), win32::GCL_HCURSOR,
                         static_cast<win32::LONG>(s.previousCursor));
    // System cursors are shared and never destroyed.
    s.arrowCursor = 0;
    s.crossCursor = 0;
}

}  // namespace

KDX_EXPORT void GINIT(int16_t mode, int16_t p2, int16_t p3, int16_t p4, int16_t p5, int16_t* status,
                      char* text) {
    auto& s = Adapter();
    // A GINIT from a window message during a hand-over must not clear the busy
    // flag under the batch being executed: it fails like any nested call.
    if (s.flushBusy != 0) {
        SetIfPresent(status, kdx::adapter::kStatusFailed);
        return;
    }
    // Done before the checks below, so a repeated GINIT that fails also puts the local mode back
    // to 42.
    s.drawModeLocal = kdx::adapter::kDrawModeAtInit;
    // An instance that is already open has to be closed by GCLOSE first; opening another would
    // lose the token of the first.
    if (s.serverInstance != 0 || !kdx::adapter::ThunkBound(s.procOpen)) {
        SetIfPresent(status, kdx::adapter::kStatusFailed);
        return;
    }
    // Stored before the record is flushed, because the hand-over passes this value to the server
    // along with the batch.
    s.serverInstance = OpenServerInstance();
    if (s.serverInstance == 0) {
        SetIfPresent(status, kdx::adapter::kStatusFailed);
        return;
    }
    uint8_t* record = AllocCommandRecord(st::kCodeGinit, st::kGinitLength);
    if (record == nullptr) {
        SetIfPresent(status, kdx::adapter::kStatusFailed);
        return;
    }
    st::WriteI16(record, st::kGinitMode, mode);
    // The status is input as well as answer: the caller's value goes out, or 0 if there is no
    // pointer, and the same field is read back after the flush.
    st::WriteI16(record, st::kGinitStatus, status != nullptr ? *status : 0);
    st::WriteI16(record, st::kGinitArg2, p2);
    st::WriteI16(record, st::kGinitArg3, p3);
    st::WriteI16(record, st::kGinitArg4, p4);
    st::WriteI16(record, st::kGinitArg5, p5);
    FlushCommandBuffer();
    StoreWord(status, record, st::kGinitStatus);
    if (text != nullptr) {
        // One byte is written, so the caller gets an empty string and the rest of its buffer is
        // unchanged.
        text[0] = '\0';
    }
    // Comes last, so the failing paths above leave the cursor and the window class as they were.
    TakeOverCursor();
}

KDX_EXPORT void GCLOSE() {
    auto& s = Adapter();
    // Without an instance no record is made. During a hand-over the allocation fails and the
    // instance stays open, so a later GCLOSE can still end it.
    if (!HasInstance() || AllocCommandRecord(st::kCodeGclose, st::kGcloseLength) == nullptr) {
        return;
    }
    // The queued drawing and the close record have to go out before the instance is closed, while
    // its token is still valid.
    FlushCommandBuffer();
    if (kdx::adapter::ThunkBound(s.procClose)) {
        const win32::DWORD params[] = {s.serverInstance};
        win32::CallProc32W(params, s.procClose, 0, 1);
    }
    // Cleared only after the flush and the close call, which both use it. From here on GINIT may
    // open a new instance.
    s.serverInstance = 0;
    GiveBackCursor();
}

KDX_EXPORT void QPALCAP(int16_t* a, int16_t* b, int16_t* c, int16_t* d, int16_t* e) {
    const uint8_t* record = AllocCommandRecord(st::kCodeQpalcap, st::kQpalcapLength);
    if (record == nullptr) {
        return;
    }
    FlushCommandBuffer();
    // All five answers are read from the same record, and a null output skips just its own field.
    StoreWord(a, record, st::kQpalcapKind);
    StoreWord(b, record, st::kQpalcapDefined);
    StoreWord(c, record, st::kQpalcapMaxRed);
    StoreWord(d, record, st::kQpalcapMaxGreen);
    StoreWord(e, record, st::kQpalcapMaxBlue);
}

// Only queued; the new colour reaches the server with the next flush.
KDX_EXPORT void SPALRGB(int16_t index, int16_t red, int16_t green, int16_t blue) {
    uint8_t* record = AllocCommandRecord(st::kCodeSpalrgb, st::kSpalrgbLength);
    if (record == nullptr) {
        return;
    }
    st::WriteI16(record, st::kSpalrgbIndex, index);
    st::WriteI16(record, st::kSpalrgbRed, red);
    st::WriteI16(record, st::kSpalrgbGreen, green);
    st::WriteI16(record, st::kSpalrgbBlue, blue);
}

KDX_EXPORT void QPALRGB(int16_t index, int16_t* red, int16_t* green, int16_t* blue) {
    uint8_t* record = AllocCommandRecord(st::kCodeQpalrgb, st::kQpalrgbLength);
    if (record == nullptr) {
        return;
    }
    st::WriteI16(record, st::kQpalrgbIndex, index);
    // A SPALRGB still in the buffer goes out in the same batch ahead of this query.
    FlushCommandBuffer();
    StoreWord(red, record, st::kQpalrgbRed);
    StoreWord(green, record, st::kQpalrgbGreen);
    StoreWord(blue, record, st::kQpalrgbBlue);
}

// The colour arguments are ignored: the answer is 1 for whatever is asked.
KDX_EXPORT void QPALIDX(int16_t* out, int16_t, int16_t, int16_t) {
    SetIfPresent(out, kPaletteIndexAnswer);
}

KDX_EXPORT void REALIZEPAL() {
    if (!HasInstance() || Adapter().flushBusy != 0) {
        return;
    }
    if (AllocCommandRecord(st::kCodeRealizepal, st::kRealizepalLength) != nullptr) {
        // CPYMEM2SCR appends its own record behind the palette record and flushes, so one
        // hand-over carries both when the buffer has room. Without it the palette record would
        // stay queued.
        CPYMEM2SCR();
    }
}

KDX_EXPORT void UPDATECOL() {
    if (HasInstance()) {
        SendAndFlush(st::kCodeUpdatecol, st::kUpdatecolLength);
    }
}

KDX_EXPORT void CPYMEM2SCR() {
    // Without an open instance nothing is queued, so the buffer keeps what it holds.
    if (HasInstance()) {
        SendAndFlush(st::kCodeCpymem2scr, st::kCpymem2scrLength);
    }
}

KDX_EXPORT void QPGN(int16_t* n) {
    SetIfPresent(n, kPageCountAnswer);
}

KDX_EXPORT void QPGRES(int16_t page, int16_t* xmin, int16_t* ymin, int16_t* xmax, int16_t* ymax) {
    uint8_t* record = AllocCommandRecord(st::kCodeQpgres, st::kQpgresLength);
    if (record == nullptr) {
        return;
    }
    st::WriteI16(record, st::kQpgresPage, page);
    // The page number has to be in the record before this call, since the server reads it during
    // the hand-over.
    FlushCommandBuffer();
    StoreWord(xmin, record, st::kQpgresX0);
    StoreWord(ymin, record, st::kQpgresY0);
    StoreWord(xmax, record, st::kQpgresXMax);
    StoreWord(ymax, record, st::kQpgresYMax);
}

KDX_EXPORT void QPGCAP(int16_t* out) {
    SetIfPresent(out, kPageCapsAnswer);
}

// No page is saved: every output that is present gets 0, and null ones are skipped.
KDX_EXPORT void PGSAVE(int16_t* a, int16_t* b, int16_t* c, int16_t* d, int16_t* e) {
    for (int16_t* out : {a, b, c, d, e}) {
        SetIfPresent(out, 0);
    }
}

// These three accept their arguments and do nothing, so PGREST does not alter the screen after a
// PGSAVE.
KDX_EXPORT void PGREST(int16_t, int16_t) {}
KDX_EXPORT void GPORT(int16_t) {}
KDX_EXPORT void GADDR(int16_t) {}
