// The store's memory: chunks, the work block, compaction, commits, walks,
// flush requests and the out-of-memory path.
#include "store.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "error_message.h"
#include "kdx/heap.h"
#include "recording.h"

namespace kdl {
namespace {

constexpr const char* kLimitVariable = "KDX_DL_STORE_LIMIT";

// The most bytes the store may hold: KDX_DL_STORE_LIMIT when it is a positive
// number, else no limit of its own.
int64_t ReadStoreLimit() {
    const char* text = std::getenv(kLimitVariable);
    if (text == nullptr) {
        return 0;
    }
    char* end = nullptr;
    const long long value = std::strtoll(text, &end, 10);
    // The whole text must be a number: 4096 is taken, while 4096k, an empty text, 0 and -1 all
    // give 0, which Allocate reads as no limit.
    return end != text && *end == '\0' && value > 0 ? value : 0;
}

// Store memory within the limit; null when it is reached or memory runs out.
void* Allocate(size_t bytes) {
    DlState& s = State();
    // A request that lands exactly on the limit still passes: with 900 of 1000 bytes held, 100
    // more are granted and 101 are not.
    if (s.storeLimit > 0 && s.storeBytes + static_cast<int64_t>(bytes) > s.storeLimit) {
        return nullptr;
    }
    if (kdx::heap::RefuseNext()) {  // counted, and refusable, as every module allocation is
        return nullptr;
    }
    void* memory = ::operator new (bytes, std::align_val_t{alignof(DlChunk)}, std::nothrow);
    if (memory != nullptr) {
        s.storeBytes += static_cast<int64_t>(bytes);
    }
    return memory;
}

// The byte count must be the one given to Allocate, or storeBytes drifts and the limit check with
// it.
void Release(void* memory, size_t bytes) {
    if (memory != nullptr) {
        State().storeBytes -= static_cast<int64_t>(bytes);
        ::operator delete (memory, std::align_val_t{alignof(DlChunk)});
    }
}

size_t ChunkAllocation(int32_t used) {
    return sizeof(DlChunk) + static_cast<size_t>(used);
}

// Copies the first n bytes of records into a new, unlinked chunk. Size and used are set from n
// over whatever the given header holds: n of 100 gives a size of 126.
DlChunk* NewChunk(const ChunkHeader& header, const uint8_t* records, int32_t n) {
    void* memory = Allocate(ChunkAllocation(n));
    if (memory == nullptr) {
        return nullptr;
    }
    auto* chunk = new (memory) DlChunk{};
    chunk->header = header;
    chunk->header.size = kChunkHeaderSize + n;
    chunk->header.used = n;
    if (n > 0) {
        std::memcpy(chunk->Records(), records, static_cast<size_t>(n));
    }
    return chunk;
}

void FreeChunk(DlChunk* chunk) {
    if (chunk != nullptr) {
        // Taken before the destructor runs, since used lives in the chunk. It must still be the
        // count the chunk was allocated with.
        const size_t bytes = ChunkAllocation(chunk->header.used);
        chunk->~DlChunk();
        Release(chunk, bytes);
    }
}

// Chunk memory goes away: walks left half way must not go on in it.
void ChunksReleased() {
    DlState& s = State();
    // Redraws and picks keep the epoch they started with and stop once it differs, so their saved
    // positions are not followed into freed memory.
    ++s.epoch;
    s.resume = DeleteResume{};
}

void Unlink(DlChunk* chunk) {
    DlState& s = State();
    if (chunk->previous != nullptr) {
        chunk->previous->next = chunk->next;
    } else {
        s.head = chunk->next;
    }
    if (chunk->next != nullptr) {
        chunk->next->previous = chunk->previous;
    }
}

void Replace(DlChunk* old, DlChunk* copy) {
    DlState& s = State();
    copy->previous = old->previous;
    copy->next = old->next;
    if (old->previous != nullptr) {
        old->previous->next = copy;
    } else {
        s.head = copy;
    }
    if (old->next != nullptr) {
        old->next->previous = copy;
    }
}

// Every recorded line is lost and the store is left with its end chunk
// alone. (The end chunk is kept rather than the head: it needs no memory of
// its own, and the result is the same empty store.)
void OutOfMemory() {
    DlState& s = State();
    ShowErrorMessage("%s", kOutOfMemory);
    for (ListState& list : s.lists) {
        if (list.state != kListFree) {
            list.lineCount = 0;
        }
    }
    DlChunk* chunk = s.head;
    while (chunk != nullptr) {
        DlChunk* next = chunk->next;
        if (chunk != s.endChunk) {
            FreeChunk(chunk);
        }
        chunk = next;
    }
    s.head = s.endChunk;
    if (s.head != nullptr) {
        s.head->previous = nullptr;
        s.head->next = nullptr;
    }
    s.readCursor = s.head;
    s.updateCursor = s.head;
    s.current = nullptr;
    s.total = 0;
    ChunksReleased();
}

}  // namespace

bool CreateStore() {
    DlState& s = State();
    s.storeLimit = ReadStoreLimit();
    s.total = 0;
    s.current = nullptr;
    s.work = WorkBlock{};
    // The first chunk holds no records and serves as the end chunk; commits go in front of it, so
    // it stays last.
    s.head = NewChunk(ChunkHeader{kChunkHeaderSize, 0, 0, kEmptyBox}, nullptr, 0);
    s.endChunk = s.head;
    s.readCursor = s.head;
    s.updateCursor = s.head;
    if (s.head != nullptr) {
        s.work.space = static_cast<uint8_t*>(Allocate(kWorkSpace));
    }
    if (s.head == nullptr || s.work.space == nullptr) {
        ShowErrorMessage("%s", kOutOfMemory);
        s.work.freeBytes = 0;
        s.work.inUse = false;
        return false;
    }
    StartWorkBlock();
    return true;
}

// Also fits a store that CreateStore left half built, since a null head and a null work space are
// passed over.
void FreeStore() {
    DlState& s = State();
    DlChunk* chunk = s.head;
    while (chunk != nullptr) {
        DlChunk* next = chunk->next;
        FreeChunk(chunk);
        chunk = next;
    }
    Release(s.work.space, kWorkSpace);
    s.work = WorkBlock{};
    s.head = s.endChunk = s.readCursor = s.updateCursor = s.current = nullptr;
    s.total = 0;
    ChunksReleased();
    // The lists' open records lived in the work block.
    for (ListState& list : s.lists) {
        ForgetOpenRecords(list);
    }
}

void StartWorkBlock() {
    WorkBlock& work = State().work;
    if (work.space == nullptr) {
        return;
    }
    work.freeBytes = kWorkSpace;
    work.next = 0;
    work.dirty = false;
    work.inUse = true;
}

// Packs live records to the front and returns their bytes. With steps 512, 256, 512 and sizes 60,
// 28, 100, the second is empty, the third moves to offset 60 and the result is 160. Records must
// be finished first, because chainsOrZone is merged as a zone mask.
int32_t Compact(uint8_t* records, int32_t n, ChunkHeader& header) {
    uint16_t mask = 0;
    Box16 box = kEmptyBox;
    int32_t live = 0;
    int32_t previousSize = 0;
    int32_t offset = 0;
    while (n - offset >= kRecordHeaderSize) {
        uint8_t* record = records + offset;
        RecordHeader h = LoadHeader(record);
        // A step shorter than a header or past the block ends the walk.
        const int32_t step = h.step;
        if (step < kRecordHeaderSize || step > n - offset) {
            break;
        }
        // A size within the step keeps the write position from passing the read position, so a
        // move cannot overwrite a record not yet visited.
        if (IsLive(h) && h.size <= step) {
            // From here step holds the size of the record before, 0 for the first. A second
            // Compact over the packed records would stop at once on that 0.
            h.step = previousSize;
            StoreHeader(record, h);
            if (record != records + live) {
                std::memmove(records + live, record, static_cast<size_t>(h.size));
            }
            previousSize = h.size;
            live += h.size;
            mask = static_cast<uint16_t>(mask | h.chainsOrZone);
            Grow(box, h.box);
        }
        offset += step;
    }
    header.zoneMask = mask;
    header.box = box;
    return live;
}

// Puts the first n bytes of the work block in a chunk just before the end chunk, so recording
// order is kept. If memory runs out, the earlier chunks are lost too.
void CommitWork(int32_t n) {
    DlState& s = State();
    if (s.endChunk == nullptr || !s.work.inUse || n <= 0) {
        return;
    }
    DlChunk* chunk = NewChunk(s.work.header, s.work.space, n);
    if (chunk == nullptr) {
        OutOfMemory();
        return;
    }
    s.total += n;
    DlChunk* end = s.endChunk;
    chunk->previous = end->previous;
    chunk->next = end;
    if (end->previous != nullptr) {
        end->previous->next = chunk;
    } else {
        s.head = chunk;
    }
    end->previous = chunk;
}

// Keeps the first n bytes of the chunk at the update cursor and steps past it; n must not exceed
// the used bytes. With 160 used, 160 changes nothing, 100 puts a shorter copy in its place and
// lowers the total by 60, and 0 removes the chunk.
void CommitUpdate(int32_t n) {
    DlState& s = State();
    DlChunk* target = s.updateCursor;
    // The end chunk stays whatever is committed to it.
    if (target == nullptr || target == s.endChunk) {
        return;
    }
    DlChunk* after = target->next;
    const int32_t used = target->header.used;
    if (n == used) {
        s.updateCursor = after;
        return;
    }
    if (n <= 0) {
        s.total -= used;
        Unlink(target);
        FreeChunk(target);
        ChunksReleased();
        s.updateCursor = after;
        return;
    }
    DlChunk* copy = NewChunk(target->header, target->Records(), n);
    if (copy == nullptr) {
        OutOfMemory();
        return;
    }
    s.total += n - used;
    Replace(target, copy);
    // A walk standing on this chunk is moved to the copy before the old memory goes.
    if (s.current == target) {
        s.current = copy;
        s.currentRecords = copy->Records();
    }
    FreeChunk(target);
    ChunksReleased();
    s.updateCursor = after;
}

int64_t StartWalk(bool deletion) {
    DlState& s = State();
    s.readCursor = s.head;
    s.current = nullptr;
    // Both cursors start at the head, so CommitUpdate meets the chunks in the order NextChunk
    // hands them out.
    if (deletion) {
        s.updateCursor = s.head;
        // A deletion moves and frees chunks under a redraw or a pick.
        s.redraw.finished = true;
        s.pick.ended = true;
    }
    return s.total;
}

// Returns 0 for the end chunk and again past it. Callers tell the end from a chunk without records
// by s.current, which is the end chunk first and null on the next call.
int32_t NextChunk() {
    DlState& s = State();
    DlChunk* chunk = s.readCursor;
    if (chunk == nullptr) {
        s.current = nullptr;
        s.currentRecords = nullptr;
        s.currentBytes = 0;
        return 0;
    }
    s.current = chunk;
    s.currentRecords = chunk->Records();
    s.currentBytes = chunk->header.size - kChunkHeaderSize;
    s.readCursor = chunk->next;
    return chunk == s.endChunk ? 0 : chunk->header.used;
}

// Closing turns open records into finished ones, which Compact needs, and CommitWork does nothing
// once inUse is false, so the order matters. Repeated calls only drop a half-done deletion and set
// changed.
void RequestFlush() {
    DlState& s = State();
    if (!s.flushed) {
        if (s.work.dirty) {
            CloseAllOpenRecords();
            const int32_t n = Compact(s.work.space, kWorkSpace - s.work.freeBytes, s.work.header);
            CommitWork(n);
            s.work.dirty = false;
        }
        s.work.inUse = false;
        s.flushed = true;
    }
    s.resume = DeleteResume{};
    s.changed = true;
}

}  // namespace kdl
