// The module-wide state of the display-list module.
#pragma once

#include <array>
#include <cstdint>

#include "bound_entries.h"
#include "records.h"
#include "views.h"

struct LibWindow;

namespace kdl {

using kdx::dl::kListCount;
// The highest list index ever created, while none has been.
constexpr int32_t kNoList = -1;

// List states.
constexpr int16_t kListFree = 0;
constexpr int16_t kListOpen = 1;
constexpr int16_t kListClosed = 2;

// Record space of the work block: 32,512 bytes behind its 26-byte header.
constexpr int32_t kWorkSpace = 0x7F00;
constexpr int32_t kStagingSize = 512;

// One committed block of records. The header is followed directly by the
// records, at an 8-byte aligned start.
struct DlChunk {
    ChunkHeader header{};
    DlChunk* previous = nullptr;
    DlChunk* next = nullptr;
    uint8_t* Records() { return reinterpret_cast<uint8_t*>(this + 1); }
};

struct WorkBlock {
    ChunkHeader header{};
    uint8_t* space = nullptr;  // kWorkSpace bytes; null when the store has no room
    int32_t freeBytes = 0;
    int32_t next = 0;    // offset of the next free byte
    bool dirty = false;  // a record was allocated since the last flush
    bool inUse = false;  // receives records; cleared by a flush
};

struct ListState {
    int16_t state = kListFree;
    int32_t lineCount = -1;
    uint8_t* chainRecord = nullptr;
    int32_t chainLeft = 0;
    uint8_t* chain = nullptr;
    uint8_t* segmentRecord = nullptr;
    int32_t segmentLeft = 0;
    // The staging entry while no chain record (segment record) is open; null
    // until the list is first used.
    uint8_t* insertPos = nullptr;
    uint8_t* segmentPos = nullptr;
};

// Where a tag deletion stopped: the record it goes on from and the bytes of
// the chunk that holds it.
struct DeleteResume {
    uint8_t* record = nullptr;
    DlChunk* chunk = nullptr;
    int32_t chunkBytes = 0;
    uint64_t epoch = 0;
};

struct RedrawState {
    int32_t list = 0;
    uint16_t colourMask = 0;
    int32_t budget = -1;
    int32_t view = kNoView;
    uint16_t touched = 0;
    uint16_t border = 0;
    int32_t drawn = 0;
    uint8_t* position = nullptr;
    uint8_t* end = nullptr;
    bool nextChunk = false;
    bool finished = true;
    uint64_t epoch = 0;
};

struct PickState {
    Box16 box{};  // world units, as given
    uint16_t zoneMask = 0;
    int32_t lastTag = kNoTag;
    uint8_t* position = nullptr;
    uint8_t* end = nullptr;
    bool restart = false;
    bool ended = true;  // no pick box yet, or the store was walked to its end
    uint64_t epoch = 0;
};

struct DlState {
    // Process attaches not yet matched by a detach: the module starts at the
    // first one and cleans up at the last one.
    int32_t attachCount = 0;
    int32_t highestList = kNoList;
    std::array<ListState, kListCount> lists{};

    // The store.
    DlChunk* head = nullptr;
    DlChunk* endChunk = nullptr;
    WorkBlock work{};
    int64_t total = 0;  // used bytes of all chunks
    DlChunk* readCursor = nullptr;
    DlChunk* current = nullptr;
    uint8_t* currentRecords = nullptr;
    int32_t currentBytes = 0;
    DlChunk* updateCursor = nullptr;
    // Counts every release of chunk memory, so that a redraw, pick or tag
    // deletion that was left half way never goes on in freed memory.
    uint64_t epoch = 0;
    // Bytes the store holds, and the most it may hold (KDX_DL_STORE_LIMIT).
    int64_t storeBytes = 0;
    int64_t storeLimit = 0;
    alignas(8) std::array<uint8_t, kStagingSize> staging{};
    int32_t currentTag = kNoTag;
    bool flushed = true;
    bool changed = false;
    DeleteResume resume{};

    // Views, the current view and its copy, the clip.
    std::array<ViewRecord, kViewCount> views{};
    int32_t currentView = kNoView;
    ViewRecord currentCopy{};
    Rect16 clip{};
    bool clipValid = false;

    // Drawing tables.
    std::array<uint32_t, kdx::dl::kStyleCount> styleTable{};
    std::array<uint32_t, kdx::dl::kStyleCount> styleSource{};
    int32_t openBackground = 0;
    int32_t background = 0;
    std::array<uint8_t, kdx::dl::kPatternBytes> pattern{};

    RedrawState redraw{};
    PickState pick{};

    LibWindow* libWindow = nullptr;
    // Addresses taken from KDX_HW and KDX_LIB when they were bound.
    BoundEntries bound{};
};

DlState& State();

inline uint8_t* Staging() {
    return State().staging.data();
}

inline bool ValidList(int32_t list) {
    return list >= 0 && list < kListCount;
}

}  // namespace kdl
