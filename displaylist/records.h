// The byte layouts of the store: chunk headers, records, chains and segments,
// with load and store helpers. Records lie back to back with sizes that are
// multiples of 4 from 8-byte aligned starts, but they are still read and
// written through memcpy: the same bytes are line entries to the caller and
// points to the chains.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "kdx/kdx_dl.h"

namespace kdl {

using kdx::dl::LineEntry;

template <typename T>
T Load(const uint8_t* p) {
    T value;
    std::memcpy(&value, p, sizeof value);
    return value;
}
template <typename T>
void Store(uint8_t* p, const T& value) {
    std::memcpy(p, &value, sizeof value);
}

struct Point16 {
    int16_t x;
    int16_t y;
    bool operator==(const Point16&) const = default;
};
static_assert(sizeof(Point16) == 4);

// A bounding box in world units; empty while minimum > maximum.
struct Box16 {
    int16_t minX;
    int16_t minY;
    int16_t maxX;
    int16_t maxY;
};
static_assert(sizeof(Box16) == 8);
constexpr Box16 kEmptyBox{0x7FFF, 0x7FFF, 0, 0};

void Grow(Box16& box, Point16 p);
void Grow(Box16& box, const Box16& other);

// The summary every chunk and the work block carry in front of their records.
struct ChunkHeader {
    int32_t size;  // header + used
    int32_t used;  // bytes of records
    uint16_t zoneMask;
    Box16 box;
};
constexpr int32_t kChunkHeaderSize = 26;  // the size the store counts per chunk

// The 28-byte header of every record.
struct RecordHeader {
    uint8_t list;           // 0..9; 255 not recorded or deleted
    uint8_t style;          // 0 solid, else bit 7 and a style index
    uint8_t ppop;           // raster operation
    uint8_t colour;         // palette index
    uint8_t kind;           // 0 chain record, 1 segment record
    uint8_t viewOrCount;    // open: the view to draw in; finished: chains or segments mod 256
    uint16_t chainsOrZone;  // open chain record: finished chains; finished: zone mask
    int32_t tag;            // pick identifier, -1 none
    int32_t step;           // allocated size in the work block; see compaction
    int32_t size;           // header + payload in use; 28 or less is empty
    Box16 box;
};
static_assert(sizeof(RecordHeader) == 28);
static_assert(offsetof(RecordHeader, kind) == 4);
static_assert(offsetof(RecordHeader, chainsOrZone) == 6);
static_assert(offsetof(RecordHeader, tag) == 8);
static_assert(offsetof(RecordHeader, step) == 12);
static_assert(offsetof(RecordHeader, size) == 16);
static_assert(offsetof(RecordHeader, box) == 20);

constexpr int32_t kRecordHeaderSize = 28;
constexpr uint8_t kDeadList = 255;
constexpr uint8_t kKindChain = 0;
constexpr uint8_t kKindSegment = 1;
constexpr int32_t kNoTag = -1;
constexpr uint16_t kAllZones = 0xFFFF;
constexpr uint8_t kStyledBit = 0x80;
constexpr uint8_t kStyleIndexMask = 0x7F;
// A y with this bit set ends a drawn run of a chain; a segment whose start y
// carries it is not drawn.
constexpr uint16_t kRunEndBit = 0x8000;

// Sizes of the recording protocol.
constexpr int32_t kChainRecordSize = 512;
constexpr int32_t kSegmentRecordSize = 256;
constexpr int32_t kChainHeaderSize = 4;
constexpr int32_t kPointSize = 4;
constexpr int32_t kSegmentSize = 8;
constexpr int32_t kMaxChainSegments = 15;
// Room that a new chain inside an open record needs: a whole chain and the
// entry after it.
constexpr int32_t kNewChainRoom = 90;
constexpr int32_t kLineEntrySize = static_cast<int32_t>(sizeof(LineEntry));

inline RecordHeader LoadHeader(const uint8_t* record) {
    return Load<RecordHeader>(record);
}
inline void StoreHeader(uint8_t* record, const RecordHeader& header) {
    Store(record, header);
}

// A record is live when it holds something and belongs to a list.
inline bool IsLive(const RecordHeader& h) {
    return h.size > kRecordHeaderSize && h.list != kDeadList;
}

// The attribute bytes 0..3 of a record (list, style, raster operation,
// colour), compared with bytes 8..11 of a line entry as one value.
inline uint32_t Attributes(const RecordHeader& h) {
    return static_cast<uint32_t>(h.list) | static_cast<uint32_t>(h.style) << 8 |
           static_cast<uint32_t>(h.ppop) << 16 | static_cast<uint32_t>(h.colour) << 24;
}
inline uint32_t Attributes(const LineEntry& e) {
    return static_cast<uint32_t>(e.list) | static_cast<uint32_t>(e.style) << 8 |
           static_cast<uint32_t>(e.ppop) << 16 | static_cast<uint32_t>(e.colour) << 24;
}

// The finished chain header: indices of the extreme points and the segment
// count in the high nibbles of bytes 1 and 3.
struct ChainHeader {
    uint8_t minXIndex;
    uint8_t minYIndexAndCount;
    uint8_t maxXIndex;
    uint8_t maxYIndexAndCount;
};
static_assert(sizeof(ChainHeader) == 4);

inline int ChainSegments(const ChainHeader& h) {
    return h.maxYIndexAndCount >> 4;
}
inline int ChainPointIndex(uint8_t byte) {
    return byte & 0x0F;
}
// Bytes of a finished chain: header and count + 1 points.
inline int32_t ChainBytes(const ChainHeader& h) {
    return kChainHeaderSize + kPointSize * (ChainSegments(h) + 1);
}

inline Point16 PointAt(const uint8_t* chain, int index) {
    return Load<Point16>(chain + kChainHeaderSize + kPointSize * index);
}

}  // namespace kdl
