// Tag deletion: every record of a list with a given tag is covered in colour 0
// in view 0 and marked deleted; a chunk whose records all died is removed.
//
// A tag's records can lie in several places: in the work block and in
// chunks (a flush came between its lines), or in groups apart (the tag was
// set again after another). A deletion therefore always searches the work
// block and the whole store; it never stops after the first group.
#include <cstdint>

#include "draw.h"
#include "kdx/export.h"
#include "recording.h"
#include "store.h"

namespace kdl {
namespace {

constexpr int32_t kEraseView = 0;
constexpr uint8_t kEraseColour = 0;

struct TagSearch {
    uint8_t list;
    int32_t tag;
};

bool Matches(const RecordHeader& h, const TagSearch& search) {
    return h.list == search.list && h.tag == search.tag;
}

// Covers the record's lines in colour 0 in view 0 (marking their area
// changed), then takes it out of its list; in the work block it also becomes
// empty, so that the next compaction drops it.
void Erase(uint8_t* record, bool inWorkBlock) {
    RecordHeader h = LoadHeader(record);
    h.colour = kEraseColour;
    h.viewOrCount = 0;
    StoreHeader(record, h);
    DrawInView(record, kEraseView);
    h.tag = kNoTag;
    h.list = kDeadList;
    if (inWorkBlock) {
        h.size = kRecordHeaderSize;
    }
    StoreHeader(record, h);
}

void EraseInWorkBlock(const TagSearch& search) {
    WorkBlock& work = State().work;
    const int32_t used = kWorkSpace - work.freeBytes;
    for (int32_t offset = 0; used - offset >= kRecordHeaderSize;) {
        uint8_t* record = work.space + offset;
        const RecordHeader h = LoadHeader(record);
        if (h.step < kRecordHeaderSize) {
            break;
        }
        if (Matches(h, search) && h.size > kRecordHeaderSize) {
            Erase(record, true);
        }
        offset += h.step;
    }
}

// Erases the chunk's matching records; the bytes to commit: 0 when every
// record of the chunk is dead (the commit removes it), else its used bytes
// (it stays; dead records wait for a list deletion or a compaction).
int32_t ScanChunk(DlChunk* chunk, const TagSearch& search) {
    uint8_t* records = chunk->Records();
    const int32_t used = chunk->header.used;
    int32_t dead = 0;
    for (int32_t offset = 0; used - offset >= kRecordHeaderSize;) {
        uint8_t* record = records + offset;
        const RecordHeader h = LoadHeader(record);
        if (h.size < kRecordHeaderSize || h.size > used - offset) {
            break;
        }
        if (Matches(h, search)) {
            Erase(record, false);
        }
        if (LoadHeader(record).list == kDeadList) {
            dead += h.size;
        }
        offset += h.size;
    }
    return dead >= used ? 0 : used;
}

void DeleteTag(int32_t list, int32_t tag) {
    DlState& s = State();
    if (!ValidList(list) || s.lists[static_cast<size_t>(list)].state != kListOpen) {
        return;
    }
    const TagSearch search{static_cast<uint8_t>(list), tag};
    s.resume = DeleteResume{};
    if (!s.flushed && s.work.inUse) {
        CloseAllOpenRecords();
        if (s.work.dirty) {
            EraseInWorkBlock(search);
        }
    }
    StartWalk(true);
    while (NextChunk() > 0) {
        CommitUpdate(ScanChunk(s.current, search));
    }
}

}  // namespace
}  // namespace kdl

using namespace kdl;

KDX_EXPORT void KDL_delete_tag(int32_t list, int32_t tag) {
    DeleteTag(list, tag);
}

KDX_EXPORT void KDL_delete_tag_burst(int32_t count, int32_t list, const int32_t* tags) {
    if (tags == nullptr) {
        return;
    }
    for (int32_t i = 0; i < count; ++i) {
        DeleteTag(list, tags[i]);
    }
}
