// Line recording: the insert-position protocol. The caller writes a line
// entry at the list's insert position and calls KDL_insert_line, which folds
// it into the list's open chain record (a connected line with equal
// attributes costs one 4-byte point) or moves a lone segment into the list's
// segment record, and hands back where the next entry goes. Records are
// finished, and drawn in their view, when their attributes change, when they
// fill up, at a tag change and at a flush.
#include "recording.h"

#include <algorithm>

#include "draw.h"
#include "kdx/export.h"
#include "store.h"
#include "views.h"

namespace kdl {
namespace {

// A new chain record holds its header, a chain header and two points.
constexpr int32_t kFirstChainLeft =
    kChainRecordSize - kRecordHeaderSize - kChainHeaderSize - 2 * kPointSize;
constexpr int32_t kNewChainCost = kChainHeaderSize + 2 * kPointSize;
constexpr int32_t kSegmentRecordRoom = kSegmentRecordSize - kRecordHeaderSize;
constexpr size_t kChainCountByte = 3;  // the segment count while a chain is built

struct Segment {
    Point16 start;
    Point16 end;
};

Point16 StartOf(const LineEntry& e) {
    return {e.startX, e.startY};
}
Point16 EndOf(const LineEntry& e) {
    return {e.endX, e.endY};
}

bool HasOpenChain(const ListState& list) {
    return list.insertPos != nullptr && list.insertPos != Staging() && list.chainRecord != nullptr;
}
bool HasOpenSegments(const ListState& list) {
    return list.segmentPos != nullptr && list.segmentPos != Staging() &&
           list.segmentRecord != nullptr;
}

uint8_t* TakeFromWork(int32_t size) {
    WorkBlock& work = State().work;
    if (work.space == nullptr || !work.inUse || work.freeBytes < size) {
        return nullptr;
    }
    uint8_t* record = work.space + work.next;
    work.next += size;
    work.freeBytes -= size;
    work.dirty = true;
    return record;
}

// A full work block is committed as a chunk and starts again empty.
void RollOver() {
    DlState& s = State();
    if (s.work.dirty) {
        CloseAllOpenRecords();
        const int32_t n = Compact(s.work.space, kWorkSpace - s.work.freeBytes, s.work.header);
        CommitWork(n);
    }
    StartWorkBlock();
}

// Finishing a record: its size, its box (segment records), its zone mask in
// the view it names, its immediate drawing there, and finally its count in
// place of the view byte. A view that does not exist, or was never set (it
// has no transform yet), counts as none.
void FinishRecord(uint8_t* record, int32_t left) {
    RecordHeader h = LoadHeader(record);
    h.size = h.step - left;
    if (h.size <= kRecordHeaderSize) {
        h.chainsOrZone = 0;
        StoreHeader(record, h);
        return;
    }
    int32_t count = h.chainsOrZone;
    if (h.kind == kKindSegment) {
        count = (h.size - kRecordHeaderSize) / kSegmentSize;
        for (int32_t i = 0; i < count; ++i) {
            const uint8_t* segment = record + kRecordHeaderSize + kSegmentSize * i;
            Grow(h.box, Load<Point16>(segment));
            Grow(h.box, Load<Point16>(segment + kPointSize));
        }
    }
    const int32_t v = h.viewOrCount;
    const ViewRecord* view = v < kdx::dl::kNoViewByte ? DrawableView(v) : nullptr;
    h.chainsOrZone = view != nullptr
                         ? ZoneMaskOfBox(*view, h.box.minX, h.box.minY, h.box.maxX, h.box.maxY)
                         : kAllZones;
    StoreHeader(record, h);
    if (view != nullptr) {
        DrawInView(record, v);
    }
    h.viewOrCount = static_cast<uint8_t>(count);
    StoreHeader(record, h);
}

// The chain header gets the indices of the first extreme points and the
// segment count; the record's box grows by the extremes.
void FinishChain(ListState& list) {
    uint8_t* chain = list.chain;
    const int segments = std::min<int>(chain[kChainCountByte], kMaxChainSegments);
    int minX = 0, minY = 0, maxX = 0, maxY = 0;
    for (int i = 1; i <= segments; ++i) {
        const Point16 p = PointAt(chain, i);
        minX = p.x < PointAt(chain, minX).x ? i : minX;
        maxX = p.x > PointAt(chain, maxX).x ? i : maxX;
        minY = p.y < PointAt(chain, minY).y ? i : minY;
        maxY = p.y > PointAt(chain, maxY).y ? i : maxY;
    }
    const auto count = static_cast<uint8_t>(segments << 4);
    Store(chain, ChainHeader{static_cast<uint8_t>(minX), static_cast<uint8_t>(minY | count),
                             static_cast<uint8_t>(maxX), static_cast<uint8_t>(maxY | count)});
    RecordHeader h = LoadHeader(list.chainRecord);
    for (int i : {minX, minY, maxX, maxY}) {
        Grow(h.box, PointAt(chain, i));
    }
    ++h.chainsOrZone;
    StoreHeader(list.chainRecord, h);
}

void FinishChainRecord(ListState& list) {
    FinishRecord(list.chainRecord, list.chainLeft);
    list.chainRecord = nullptr;
    list.chain = nullptr;
    list.insertPos = Staging();
}

void FinishSegmentRecord(ListState& list) {
    FinishRecord(list.segmentRecord, list.segmentLeft);
    list.segmentRecord = nullptr;
    list.segmentPos = Staging();
}

// A record from the work block. When it is full, the list's open chain (the
// lone chain whose segment is being moved) is taken out of its record, which
// is finished, and the work block is committed and started again;
// chainClosed then tells the caller that the line starts a new chain record.
uint8_t* AllocateRecord(ListState& list, int32_t size, bool& chainClosed) {
    if (uint8_t* record = TakeFromWork(size)) {
        return record;
    }
    if (State().work.space == nullptr) {
        return nullptr;
    }
    if (HasOpenChain(list)) {
        list.chainLeft += kNewChainCost;
        FinishChainRecord(list);
        chainClosed = true;
    }
    RollOver();
    return TakeFromWork(size);
}

void InitRecord(uint8_t* record, int32_t size, uint8_t kind, const LineEntry& attributes,
                uint8_t view) {
    RecordHeader h{};
    h.list = attributes.list;
    h.style = attributes.style;
    h.ppop = attributes.ppop;
    h.colour = attributes.colour;
    h.kind = kind;
    h.viewOrCount = view;
    h.chainsOrZone = 0;
    h.tag = State().currentTag;
    h.step = size;
    h.size = size;
    h.box = kEmptyBox;
    StoreHeader(record, h);
}

// The line's attributes as a record carries them.
LineEntry AttributesOf(const RecordHeader& h) {
    LineEntry e{};
    e.list = h.list;
    e.style = h.style;
    e.ppop = h.ppop;
    e.colour = h.colour;
    return e;
}

uint8_t* StartChainRecord(ListState& list, const LineEntry& e) {
    bool chainClosed = false;
    uint8_t* record = AllocateRecord(list, kChainRecordSize, chainClosed);
    if (record == nullptr) {
        list.insertPos = Staging();  // no room anywhere: the line is dropped
        return Staging();
    }
    InitRecord(record, kChainRecordSize, kKindChain, e, e.view);
    uint8_t* chain = record + kRecordHeaderSize;
    Store(chain, ChainHeader{0, 0, 0, 1});
    Store(chain + kChainHeaderSize, StartOf(e));
    Store(chain + kChainHeaderSize + kPointSize, EndOf(e));
    list.chainRecord = record;
    list.chain = chain;
    list.chainLeft = kFirstChainLeft;
    list.insertPos = chain + kNewChainCost;
    return list.insertPos;
}

// A new chain where the entry lies: its header takes the entry's first four
// bytes (the end point, kept in e), its points follow.
uint8_t* NewChainAt(ListState& list, uint8_t* at, const LineEntry& e) {
    Store(at, ChainHeader{0, 0, 0, 1});
    Store(at + kChainHeaderSize, StartOf(e));
    Store(at + kChainHeaderSize + kPointSize, EndOf(e));
    list.chain = at;
    list.chainLeft -= kNewChainCost;
    list.insertPos = at + kNewChainCost;
    return list.insertPos;
}

uint8_t* OpenSegmentRecord(ListState& list, const LineEntry& attributes, uint8_t view,
                           bool& chainClosed) {
    const bool oldOpen = HasOpenSegments(list);
    uint8_t* record = AllocateRecord(list, kSegmentRecordSize, chainClosed);
    // A roll-over has finished the old record already.
    if (oldOpen && HasOpenSegments(list)) {
        FinishSegmentRecord(list);
    }
    if (record == nullptr) {
        return nullptr;
    }
    InitRecord(record, kSegmentRecordSize, kKindSegment, attributes, view);
    list.segmentRecord = record;
    list.segmentPos = record + kRecordHeaderSize;
    list.segmentLeft = kSegmentRecordRoom;
    return record;
}

// Moves a lone segment into the list's segment record with the given
// attributes; true when the list's chain record was closed on the way.
bool MoveSegment(ListState& list, const Segment& segment, const LineEntry& attributes,
                 uint8_t view) {
    bool chainClosed = false;
    bool open = HasOpenSegments(list);
    if (open) {
        const RecordHeader h = LoadHeader(list.segmentRecord);
        open = Attributes(h) == Attributes(attributes) && list.segmentLeft >= kSegmentSize;
    }
    if (!open && OpenSegmentRecord(list, attributes, view, chainClosed) == nullptr) {
        return chainClosed;
    }
    list.segmentLeft -= kSegmentSize;
    Store(list.segmentPos, segment.start);
    Store(list.segmentPos + kPointSize, segment.end);
    list.segmentPos += kSegmentSize;
    return chainClosed;
}

Segment LoneSegment(const uint8_t* chain) {
    return {PointAt(chain, 0), PointAt(chain, 1)};
}

// The entry continues the open chain record R with equal attributes.
uint8_t* Continue(ListState& list, uint8_t* at, const LineEntry& e) {
    uint8_t* chain = list.chain;
    const int segments = chain[kChainCountByte];
    if (StartOf(e) == Load<Point16>(at - kPointSize)) {
        if (segments < kMaxChainSegments) {
            chain[kChainCountByte] = static_cast<uint8_t>(segments + 1);
            Store(at, EndOf(e));
            list.chainLeft -= kPointSize;
            list.insertPos = at + kPointSize;
            // The next entry always has its 14 bytes inside the record.
            if (list.chainLeft < kLineEntrySize) {
                FinishChain(list);
                FinishChainRecord(list);
            }
            return list.insertPos;
        }
    } else if (segments == 1) {
        const RecordHeader h = LoadHeader(list.chainRecord);
        if (MoveSegment(list, LoneSegment(chain), AttributesOf(h), e.view)) {
            return StartChainRecord(list, e);
        }
        Store(chain + kChainHeaderSize, StartOf(e));
        Store(chain + kChainHeaderSize + kPointSize, EndOf(e));
        list.insertPos = at;
        return at;
    }
    FinishChain(list);
    if (list.chainLeft >= kNewChainRoom) {
        return NewChainAt(list, at, e);
    }
    FinishChainRecord(list);
    return StartChainRecord(list, e);
}

// The entry's attributes differ from the open chain record's.
uint8_t* Change(ListState& list, const LineEntry& e) {
    uint8_t* chain = list.chain;
    if (chain[kChainCountByte] == 1) {
        const Segment lone = LoneSegment(chain);
        const RecordHeader h = LoadHeader(list.chainRecord);
        list.chainLeft += kNewChainCost;  // the record is finished without its lone chain
        FinishChainRecord(list);
        MoveSegment(list, lone, AttributesOf(h), e.view);
        return StartChainRecord(list, e);
    }
    FinishChain(list);
    FinishChainRecord(list);
    return StartChainRecord(list, e);
}

uint8_t* InsertLine(int32_t index) {
    if (!ValidList(index)) {
        return nullptr;
    }
    DlState& s = State();
    ListState& list = s.lists[static_cast<size_t>(index)];
    uint8_t* at = list.insertPos != nullptr ? list.insertPos : Staging();
    LineEntry e = Load<LineEntry>(at);
    if (e.style != 0) {
        e.style |= kStyledBit;
    }
    if (e.record != 0 && list.state == kListOpen) {
        ++list.lineCount;
    } else {
        e.list = kDeadList;
    }
    if (s.work.space == nullptr) {
        // No record space (a failed open, or a closed module): the line is dropped.
        ForgetOpenRecords(list);
        return Staging();
    }
    if (s.flushed) {
        at = Staging();
        StartWorkBlock();
        s.flushed = false;
    }
    if (!HasOpenChain(list) || at == Staging()) {
        return StartChainRecord(list, e);
    }
    const RecordHeader h = LoadHeader(list.chainRecord);
    return Attributes(e) == Attributes(h) ? Continue(list, at, e) : Change(list, e);
}

uint8_t* InsertPosition(int32_t index) {
    if (!ValidList(index)) {
        return nullptr;
    }
    ListState& list = State().lists[static_cast<size_t>(index)];
    if (list.insertPos == nullptr) {
        list.insertPos = Staging();
    }
    return list.insertPos;
}

}  // namespace

void CloseAllOpenRecords() {
    // Every list, not only those up to the highest created one: a list that
    // was never created can still hold open records of unkept lines.
    for (ListState& list : State().lists) {
        if (HasOpenChain(list)) {
            FinishChain(list);
            FinishChainRecord(list);
        }
        list.insertPos = list.insertPos != nullptr ? Staging() : nullptr;
        if (HasOpenSegments(list)) {
            FinishSegmentRecord(list);
        }
        list.segmentPos = list.segmentPos != nullptr ? Staging() : nullptr;
    }
}

void ForgetOpenRecords(ListState& list) {
    list.chainRecord = nullptr;
    list.chain = nullptr;
    list.segmentRecord = nullptr;
    list.insertPos = Staging();
    list.segmentPos = Staging();
}

}  // namespace kdl

using namespace kdl;
using kdx::dl::LineEntry;

KDX_EXPORT LineEntry* KDL_insert_line_get_ptr(int32_t list) {
    return reinterpret_cast<LineEntry*>(InsertPosition(list));
}

KDX_EXPORT LineEntry* KDL_insert_tag(int32_t list, int32_t tag) {
    DlState& s = State();
    if (tag != s.currentTag) {
        CloseAllOpenRecords();
        s.currentTag = tag;
    }
    return ValidList(list)
               ? reinterpret_cast<LineEntry*>(s.lists[static_cast<size_t>(list)].insertPos)
               : nullptr;
}

KDX_EXPORT LineEntry* KDL_insert_line(int32_t list) {
    return reinterpret_cast<LineEntry*>(InsertLine(list));
}

KDX_EXPORT LineEntry* KDL_insert_line_burst(int32_t count, const LineEntry* entries) {
    if (entries == nullptr) {
        return nullptr;
    }
    const int32_t list = entries[0].list;
    uint8_t* at = InsertPosition(list);
    for (int32_t i = 0; i < count && at != nullptr; ++i) {
        Store(at, entries[i]);
        at = InsertLine(list);
    }
    return reinterpret_cast<LineEntry*>(at);
}
