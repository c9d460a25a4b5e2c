// DispatchZentarEvent: the instance check, the palette handshake, the batch
// walk, and the end-of-batch copy of the changed area with the logo.
#include "dispatch.h"

#include <algorithm>
#include <array>

#include "kdx/command_stream.h"
#include "kdx/export.h"
#include "kdx/win16.h"
#include "logo.h"

namespace kdx::server {
namespace {

struct DispatchEntry {
    CommandHandler handler = nullptr;
    int16_t minimumLength = stream::kMinRecordLength;
    bool marksChanged = false;
    bool endsLogo = false;
};

using DispatchTable = std::array<DispatchEntry, stream::kDispatchTableSize>;
static_assert(std::tuple_size_v<DispatchTable> == static_cast<size_t>(stream::kLastCode) + 1,
              "one entry per code from 0 to 122");

// Codes whose handler draws into the frame buffer.
constexpr bool CodeMarksChanged(int16_t code) {
    switch (code) {
        case stream::kCodeGinit:
        case stream::kCodePutbits:
        case stream::kCodeCpybits:
        case stream::kCodePutpix:
        case stream::kCodeTxt:
        case stream::kCodeHln:
        case stream::kCodeBox:
        case stream::kCodeDot:
        case stream::kCodeLn:
        case stream::kCodeBar:
        case stream::kCodeDlWinvwpReplay:
        case stream::kCodeDlPolyline:
        case stream::kCodeDlWinvwpClear:
        case stream::kCodeLev3Zf:
        case stream::kCodeCpymem2scr:
            return true;
        default:
            return false;
    }
}

// Codes that reach a handler doing nothing. Code 47 keeps its place until the
// display-list bridge registers its own handler; it ends the logo either way.
constexpr bool ReachesEmptyHandler(int16_t code) {
    return code == stream::kCodeQtxtn || code == stream::kCodeDlSetPickid ||
           code == stream::kCodeDlWinvwpClear || code == stream::kCodeDlReserved59 ||
           (code >= stream::kCodeDlReservedFirst && code <= stream::kCodeDlReservedLast);
}

constexpr DispatchTable MakeTable() {
    DispatchTable table{};
    for (int16_t code = 0; code <= stream::kLastCode; ++code) {
        DispatchEntry& entry = table[static_cast<size_t>(code)];
        entry.minimumLength = stream::MinimumLength(code);
        entry.marksChanged = CodeMarksChanged(code);
        entry.endsLogo = code == stream::kCodeDlSetPickid;
        entry.handler = ReachesEmptyHandler(code) ? &DoNothing : nullptr;
    }
    return table;
}

// Constant-initialised, so the handlers' static registrations find it ready;
// filled while the module loads and read only afterwards.
constinit DispatchTable gTable = MakeTable();

DispatchTable& Table() {
    return gTable;
}

bool HasTableEntry(int16_t code) {
    return static_cast<uint32_t>(code - 1) <= static_cast<uint32_t>(stream::kLastCode - 1);
}

// Runs one record; true when it marks the batch changed. A code outside the
// table, a code without handler and a record too short for its code's layout
// are skipped.
bool RunRecord(ServerInstance& instance, uint8_t* record, size_t length) {
    const int16_t code = stream::RecordCode(record);
    if (!HasTableEntry(code)) {
        return false;
    }
    const DispatchEntry& entry = Table()[static_cast<size_t>(code)];
    if (entry.handler == nullptr || length < static_cast<size_t>(entry.minimumLength)) {
        return false;
    }
    Command command{instance, std::span<uint8_t>(record, length)};
    entry.handler(command);
    if (entry.endsLogo) {
        Server().logoCountdown = 0;
    }
    return entry.marksChanged || command.changed;
}

// Bytes the walk may read from `records`. Through the thunk layer the batch
// was translated with its full byte count, and the platform knows how far that
// translation reaches. A direct native caller (a test, a tool) has no live
// translation (extent 0): then only the buffer size, the record count and the
// per-record checks bound the walk, and the caller vouches that its records
// lie in memory it owns.
size_t WalkLimit(const void* records) {
    if (records == nullptr) {
        return 0;
    }
    const size_t extent = win32::WOWTranslatedExtent(records);
    return extent == 0 ? stream::kBufferSize : std::min(extent, stream::kBufferSize);
}

// The walk: one record after the other, each advanced past by its length. It
// reads nothing outside the batch: it stops at a header that does not fit, at
// a length below 4 and at a record that runs past the end. It also stops when
// a window message handled inside the batch closed the batch's instance.
bool WalkBatch(ServerToken token, ServerInstance& instance, uint8_t* records, int32_t count) {
    const size_t limit = WalkLimit(records);
    size_t offset = 0;
    bool changed = false;
    for (int32_t index = 0; index < count; ++index) {
        if (limit - offset < stream::kHeaderSize) {
            break;
        }
        uint8_t* record = records + offset;
        const int16_t length = stream::RecordLength(record);
        if (length < stream::kMinRecordLength || static_cast<size_t>(length) > limit - offset) {
            break;
        }
        changed |= RunRecord(instance, record, static_cast<size_t>(length));
        if (FindInstance(token) != &instance) {
            break;
        }
        offset += static_cast<size_t>(length);
    }
    return changed;
}

// Hands the palette focus to the host window before the batch: the window
// procedure takes the foreground, posts itself WM_QUERYNEWPALETTE and gives
// the foreground back.
void PaletteHandshake(ServerInstance& instance) {
    Server().savedForeground = win32::GetForegroundWindow();
    win32::SendMessageA(instance.window, kPaletteHandshakeMessage, instance.window, 0);
}

// Copies the changed area to the window; true when there was one.
bool ShowChangedArea(ServerInstance& instance) {
    const auto get = LibEntry<lib::InvalidAreaGet>(LibIndex("LIB_InvalidAreaGet"));
    if (get == nullptr) {
        return false;
    }
    const intptr_t area = get(instance.libWindow, kAreaMain);
    if (area == kAreaGetNothing) {
        return false;
    }
    if (const auto show = LibEntry<lib::ShowDrawing>(LibIndex("LIB_ShowDrawing"))) {
        // 0 asks for the whole frame buffer; otherwise the library's own rectangle.
        show(instance.libWindow,
             area == kAreaGetEverything ? nullptr : reinterpret_cast<FlushRect*>(area));
    }
    if (const auto reset = LibEntry<lib::InvalidAreaReset>(LibIndex("LIB_InvalidAreaReset"))) {
        reset(instance.libWindow, kAreaMain);
    }
    return true;
}

void EndBatch(ServerInstance& instance) {
    if (instance.libWindow == nullptr || !ShowChangedArea(instance)) {
        return;
    }
    ServerState& state = Server();
    if (state.logoCountdown != 0) {
        --state.logoCountdown;
        ShowLogo(instance);
    }
}

}  // namespace

void RegisterHandler(int16_t code, CommandHandler handler) {
    if (HasTableEntry(code)) {
        Table()[static_cast<size_t>(code)].handler = handler;
    }
}

void DoNothing(Command&) {}

}  // namespace kdx::server

using namespace kdx::server;

// 3 when the token names no valid instance (nothing is executed, nothing
// written); otherwise the batch runs and the result is 0.
KDX_EXPORT int32_t DispatchZentarEvent(kdx::ServerToken token, int32_t count, void* records) {
    ServerInstance* instance = FindInstance(token);
    if (instance == nullptr || !IsValid(*instance)) {
        return kdx::kDispatchBadInstance;
    }
    Server().currentInstance = instance;
    if (instance->paletteRealizePending != 0) {
        PaletteHandshake(*instance);
        if (FindInstance(token) != instance) {
            return kdx::kServerOk;  // closed by a message handled meanwhile
        }
    }
    const bool changed = WalkBatch(token, *instance, static_cast<uint8_t*>(records), count);
    if (changed && FindInstance(token) == instance) {
        EndBatch(*instance);
    }
    return kdx::kServerOk;
}
