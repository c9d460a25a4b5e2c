// The module's lifetime over one drawing window, and the ten lists.
#include <algorithm>
#include <cstring>

#include "dl_state.h"
#include "draw.h"
#include "kdx/export.h"
#include "recording.h"
#include "store.h"
#include "views.h"

namespace kdl {
namespace {

void ResetLists() {
    DlState& s = State();
    for (ListState& list : s.lists) {
        list = ListState{};
        // A fresh ListState has null positions. This sets both to the staging entry, so
        // KDL_insert_tag returns a usable address even for a list that was never created.
        ForgetOpenRecords(list);
    }
    s.highestList = kNoList;
}

// The store again from nothing; the lists, the tag and the views start over.
int32_t Reset() {
    DlState& s = State();
    RequestFlush();
    FreeStore();
    const bool created = CreateStore();
    ResetLists();
    s.currentTag = kNoTag;
    // Makes the next KDL_insert_line start a work block and a new chain record.
    s.flushed = true;
    s.redraw = RedrawState{};
    s.pick = PickState{};
    MarkAllViewsFree();
    return created ? 0 : 1;
}

// The tables are cleared first, so null params mean background 0 and zeroed patterns. Otherwise
// the block must hold 34 + 4 * 20 = 114 bytes.
void ReadParams(const uint8_t* params) {
    DlState& s = State();
    s.openBackground = 0;
    s.pattern.fill(0);
    s.styleSource.fill(0);
    if (params == nullptr) {
        return;
    }
    int16_t background = 0;
    std::memcpy(&background, params + kdx::dl::kParamsBackground, sizeof background);
    s.openBackground = background;
    std::memcpy(s.pattern.data(), params + kdx::dl::kParamsPattern, s.pattern.size());
    std::memcpy(s.styleSource.data(), params + kdx::dl::kParamsStyles,
                sizeof(uint32_t) * s.styleSource.size());
}

// Every list's positions go back to the staging entry; earlier positions
// are no longer valid.
void AllPositionsToStaging() {
    for (ListState& list : State().lists) {
        list.insertPos = Staging();
        list.segmentPos = Staging();
    }
}

void DeleteRecordsOfList(uint8_t list) {
    DlState& s = State();
    StartWalk(true);
    while (NextChunk() > 0) {
        DlChunk* chunk = s.current;
        if (chunk->header.used > s.currentBytes) {
            CommitUpdate(0);
            continue;
        }
        uint8_t* records = chunk->Records();
        const int32_t used = chunk->header.used;
        for (int32_t offset = 0; used - offset >= kRecordHeaderSize;) {
            RecordHeader h = LoadHeader(records + offset);
            // A size of 0 would keep the loop on the same record forever, and one past the used
            // bytes would lead out of the chunk.
            if (h.size < kRecordHeaderSize || h.size > used - offset) {
                break;  // the compaction below stops here as well
            }
            // Records in a chunk lie back to back, so size is also the distance to the next one.
            // Step keeps that distance when size is cut to the bare header: a deleted 300-byte
            // record still has step 300.
            h.step = h.size;
            if (h.list == list) {
                h.size = kRecordHeaderSize;
            }
            StoreHeader(records + offset, h);
            offset += h.step;
        }
        CommitUpdate(Compact(records, used, chunk->header));
    }
}

}  // namespace
}  // namespace kdl

using namespace kdl;

KDX_EXPORT int32_t KDL_modul_open(LibWindow* window, const void* params) {
    DlState& s = State();
    FreeStore();
    s.libWindow = window;
    s.flushed = true;
    ReadParams(static_cast<const uint8_t*>(params));
    // Copies what ReadParams stored, so it has to follow it.
    RebuildDrawingTables();
    s.clipValid = false;
    return Reset();
}

KDX_EXPORT void KDL_modul_close() {
    FreeStore();
    State().flushed = true;
}

KDX_EXPORT int32_t KDL_modul_reset() {
    Reset();
    return 0;
}

KDX_EXPORT int32_t KDL_create_list() {
    DlState& s = State();
    // The lowest free index wins: with lists 0 and 2 in use the result is 1, and highestList stays
    // 2.
    const auto found = std::find_if(s.lists.begin(), s.lists.end(),
                                    [](const ListState& l) { return l.state == kListFree; });
    if (found == s.lists.end()) {
        return -1;
    }
    found->state = kListOpen;
    found->lineCount = 0;
    found->insertPos = Staging();
    found->segmentPos = Staging();
    const auto index = static_cast<int32_t>(found - s.lists.begin());
    s.highestList = std::max(s.highestList, index);
    return index;
}

KDX_EXPORT void KDL_delete_list(int32_t list) {
    DlState& s = State();
    if (list == kdx::dl::kCompactAllLists) {
        CloseAllOpenRecords();
        // Compaction moves records, so a saved position of a half-done tag deletion would no
        // longer point at its record.
        s.resume = DeleteResume{};
    } else if (ValidList(list)) {
        RequestFlush();
    } else {
        return;
    }
    DeleteRecordsOfList(static_cast<uint8_t>(list));
    if (ValidList(list)) {
        ListState& l = s.lists[static_cast<size_t>(list)];
        l.state = kListFree;
        l.lineCount = -1;
    }
    AllPositionsToStaging();
}

KDX_EXPORT int32_t KDL_info_list(int32_t list, int32_t code) {
    DlState& s = State();
    // Reading clears the flag. It belongs to the whole module, so it is answered before the list
    // index is checked.
    if (code == kdx::dl::kInfoChanged) {
        const bool changed = s.changed;
        s.changed = false;
        return changed ? 1 : 0;
    }
    if (!ValidList(list)) {
        return 0;
    }
    ListState& l = s.lists[static_cast<size_t>(list)];
    switch (code) {
        case kdx::dl::kInfoOpen:
            return l.state == kListOpen ? 1 : 0;
        case kdx::dl::kInfoClosed:
            return l.state == kListClosed ? 1 : 0;
        case kdx::dl::kInfoClose:
            // The flush must come before the positions are reset: a record counts as open only
            // while its position differs from the staging entry, so the other order would leave it
            // unfinished.
            RequestFlush();
            s.changed = true;
            l.insertPos = Staging();
            l.segmentPos = Staging();
            // From here on KDL_insert_line no longer counts lines for this list and files them
            // under kDeadList.
            l.state = kListClosed;
            return 1;
        case kdx::dl::kInfoLineCount:
            // After three kept lines this gives 0 while the list is open and 3 once it is closed;
            // a free list gives -1.
            return l.state == kListOpen ? 0 : l.lineCount;
        default:
            return 0;
    }
}

KDX_EXPORT int32_t KDL_sync() {
    RequestFlush();
    return 0;
}
