// Display-list and level-3 entry points: each takes one host parameter block,
// turns the named fields into a record, and writes answers back into the block.
#include <cstring>

#include "adapter_state.h"
#include "kdx/tavow2w.h"

namespace st = kdx::stream;
namespace blk = kdx::tavow2w;
using kdx::adapter::AllocCommandRecord;
using kdx::adapter::FlushCommandBuffer;
using kdx::adapter::StoreDwordTo;
using kdx::adapter::StoreWordTo;

namespace {

// Copies `bytes` bytes of the block at `from` into the record at `to`.
void CopyFields(uint8_t* record, size_t to, const void* block, size_t from, size_t bytes) {
    // The block is copied as raw bytes, so its fields need no alignment. Neither pointer is tested
    // here: the callers check both the block and the record first.
    std::memcpy(record + to, static_cast<const uint8_t*>(block) + from, bytes);
}

// A record carrying one word of the block at offset 4 (the block's own offset 4).
void AppendBlockWord(int16_t code, int16_t length, const void* block) {
    // Tested before the allocation, because a record once allocated is counted in the batch and
    // cannot be taken back.
    if (block == nullptr) {
        return;
    }
    uint8_t* record = AllocCommandRecord(code, length);
    if (record != nullptr) {
        // The word is copied now, so the caller may reuse its block at once, while the record
        // itself waits in the buffer for a later flush.
        CopyFields(record, 4, block, blk::kBlockWord4, 2);
    }
}

// A query whose answer word at offset 4 goes back to the block's offset 4.
void QueryBlockWord(int16_t code, int16_t length, void* block) {
    if (block == nullptr) {
        return;
    }
    uint8_t* record = AllocCommandRecord(code, length);
    if (record == nullptr) {
        return;
    }
    FlushCommandBuffer();
    // The flush rewinds the write position but does not clear the buffer, so the answer is still
    // readable through `record`. It has to be fetched before another record is allocated, since
    // that one may overwrite it.
    StoreWordTo(block, blk::kBlockWord4, record, 4);
}

}  // namespace

// Sends two words of the block and flushes at once, but copies no answer back, so the block stays
// as the host filled it.
KDX_EXPORT void DL_OPEN(void* block) {
    if (block == nullptr) {
        return;
    }
    uint8_t* record = AllocCommandRecord(st::kCodeDlOpen, st::kDlOpenLength);
    if (record == nullptr) {
        return;
    }
    CopyFields(record, st::kDlOpenWord1, block, blk::kBlockWord8, 2);
    CopyFields(record, st::kDlOpenWord2, block, blk::kBlockWord10, 2);
    FlushCommandBuffer();
}

// The flush also hands over the display-list records still queued before this one. During a
// hand-over the allocation fails and the call does nothing.
KDX_EXPORT void DL_CLOSE() {
    if (AllocCommandRecord(st::kCodeDlClose, st::kDlCloseLength) != nullptr) {
        FlushCommandBuffer();
    }
}

KDX_EXPORT void DL_STATUS(void* block) {
    if (block == nullptr) {
        return;
    }
    // No input field is filled in after the header; both answer words are read from this record
    // once the flush has returned.
    const uint8_t* record = AllocCommandRecord(st::kCodeDlStatus, st::kDlStatusLength);
    if (record == nullptr) {
        return;
    }
    FlushCommandBuffer();
    StoreWordTo(block, blk::kBlockWord4, record, st::kDlStatusWord1);
    StoreWordTo(block, blk::kBlockWord6, record, st::kDlStatusWord2);
}

// Answers in two places: one word goes into the block itself, and a table goes to the address
// stored in the block. A refused record leaves both untouched.
KDX_EXPORT void DL_QDRVCAP(void* block) {
    if (block == nullptr) {
        return;
    }
    const uint8_t* record = AllocCommandRecord(st::kCodeDlQdrvcap, st::kDlQdrvcapLength);
    if (record == nullptr) {
        return;
    }
    FlushCommandBuffer();
    StoreWordTo(block, blk::kBlockWord4, record, st::kDlQdrvcapWord);
    auto* words =
        const_cast<void*>(kdx::adapter::ReadBlockPointer(block, blk::kDlQdrvcapWordsPointer));
    // A null pointer skips only the table; the word above is already stored. Otherwise the target
    // must have room for `kDlQdrvcapWordCount` words of two bytes, because no size is passed to
    // check against.
    if (words != nullptr) {
        std::memcpy(words, record + st::kDlQdrvcapWords, blk::kDlQdrvcapWordCount * 2);
    }
}

// The answer lands in the same block word that DL_SELECT and DL_CLEAR read, so the host can pass
// the block straight on to them.
KDX_EXPORT void DL_CREATE_DL(void* block) {
    QueryBlockWord(st::kCodeDlCreateDl, st::kDlCreateDlLength, block);
}

KDX_EXPORT void DL_SELECT(void* block) {
    // A negative word sends nothing: -1 is dropped here, while 0 is the lowest value that goes
    // out. The null test has to come first, as the word is read through the pointer.
    if (block != nullptr && st::ReadI16(block, blk::kBlockWord4) >= 0) {
        AppendBlockWord(st::kCodeDlSelect, st::kDlSelectLength, block);
    }
}

KDX_EXPORT void DL_CLEAR(void* block) {
    if (block == nullptr) {
        return;
    }
    uint8_t* record = AllocCommandRecord(st::kCodeDlClear, st::kDlClearLength);
    if (record == nullptr) {
        return;
    }
    // This word travels both ways: the block's value goes out in it, and after the flush the same
    // field is copied back over the block's value.
    CopyFields(record, st::kDlClearList, block, blk::kBlockWord4, 2);
    FlushCommandBuffer();
    StoreWordTo(block, blk::kBlockWord4, record, st::kDlClearList);
}

// Only queued, so it keeps its place before the records that follow. The result is ignored: a call
// during a hand-over is lost without notice.
KDX_EXPORT void DL_START() {
    AllocCommandRecord(st::kCodeDlStart, st::kDlStartLength);
}
// Queued behind the records it follows, like DL_START; a later flushing call such as DL_CLOSE
// sends it on.
KDX_EXPORT void DL_STOP() {
    AllocCommandRecord(st::kCodeDlStop, st::kDlStopLength);
}

KDX_EXPORT void DL_SET_COLOR(void* block) {
    AppendBlockWord(st::kCodeDlSetColor, st::kDlSetColorLength, block);
}

// Copies four bytes where DL_SET_COLOR copies two, so the upper half of a 32-bit id is kept.
KDX_EXPORT void DL_SET_PICKID(void* block) {
    if (block == nullptr) {
        return;
    }
    uint8_t* record = AllocCommandRecord(st::kCodeDlSetPickid, st::kDlSetPickidLength);
    if (record != nullptr) {
        CopyFields(record, st::kDlSetPickidId, block, blk::kBlockWord4, 4);
    }
}

// Reads the same four block bytes as DL_SET_PICKID, and is likewise only queued.
KDX_EXPORT void DL_DEL_PICKID(void* block) {
    if (block == nullptr) {
        return;
    }
    uint8_t* record = AllocCommandRecord(st::kCodeDlDelPickid, st::kDlDelPickidLength);
    if (record != nullptr) {
        CopyFields(record, st::kDlDelPickidId, block, blk::kBlockWord4, 4);
    }
}

KDX_EXPORT void DL_POLYLINE(void* block) {
    if (block == nullptr) {
        return;
    }
    // Runs before the count and the points are checked, so in exclusive-or mode the cursor is
    // hidden even when no record follows.
    kdx::adapter::HideCursorInXorMode();
    const int16_t n = st::ReadI16(block, blk::kDlPolylineCount);
    const void* points = kdx::adapter::ReadBlockPointer(block, blk::kDlPolylinePointsPointer);
    // A negative count or points that are not there make no record.
    if (n < 0 || (n > 0 && points == nullptr)) {
        return;
    }
    // Computed in 64 bits so that a large count cannot wrap into a small length; a polyline longer
    // than the buffer is then refused by the allocation.
    const int64_t bytes = int64_t{n} * st::kDlPolylinePointSize;
    uint8_t* record = AllocCommandRecord(st::kCodeDlPolyline, st::kDlPolylineMinLength + bytes);
    if (record == nullptr) {
        return;
    }
    st::WriteI16(record, st::kDlPolylineCount, n);
    // The address goes along only as a token. The points themselves are copied below, so the host
    // may change its array as soon as this returns, although nothing has been flushed.
    st::WriteU32(record, st::kDlPolylineAddress, kdx::adapter::HostAddressToken(points));
    // With a count of 0 the points may be null, and memcpy must not be given a null source even
    // for zero bytes.
    if (bytes > 0) {
        std::memcpy(record + st::kDlPolylinePoints, points, static_cast<size_t>(bytes));
    }
}

// Flushes to get its answer, which replaces the block word that the three calls below send.
KDX_EXPORT void DL_CREATE_WINVWP(void* block) {
    QueryBlockWord(st::kCodeDlCreateWinvwp, st::kDlCreateWinvwpLength, block);
}

KDX_EXPORT void DL_WINVWP_ACTIVE(void* block) {
    AppendBlockWord(st::kCodeDlWinvwpActive, st::kDlWinvwpActiveLength, block);
}

KDX_EXPORT void DL_WINVWP_REPLAY(void* block) {
    AppendBlockWord(st::kCodeDlWinvwpReplay, st::kDlWinvwpReplayLength, block);
}

KDX_EXPORT void DL_WINVWP_FROZEN(void* block) {
    AppendBlockWord(st::kCodeDlWinvwpFrozen, st::kDlWinvwpFrozenLength, block);
}

KDX_EXPORT void DL_SET_WINVWP(void* block) {
    if (block == nullptr) {
        return;
    }
    uint8_t* record = AllocCommandRecord(st::kCodeDlSetWinvwp, st::kDlSetWinvwpLength);
    if (record != nullptr) {
        // Copied as one run, so the words must lie in the same order in the block and in the
        // record.
        CopyFields(record, st::kDlSetWinvwpFirst, block, blk::kDlSetWinvwpWords,
                   blk::kDlSetWinvwpWordCount * 2);
    }
}

KDX_EXPORT void DL_WINVWP_CLEAR(void* block) {
    if (block == nullptr) {
        return;
    }
    uint8_t* record = AllocCommandRecord(st::kCodeDlWinvwpClear, st::kDlWinvwpClearLength);
    if (record != nullptr) {
        // The two words are copied one by one, so their places in the record do not depend on
        // their being neighbours in the block.
        CopyFields(record, st::kDlWinvwpClearWord1, block, blk::kBlockWord4, 2);
        CopyFields(record, st::kDlWinvwpClearWord2, block, blk::kBlockWord6, 2);
    }
}

KDX_EXPORT void DL_SET_PICKBOX(void* block) {
    if (block == nullptr) {
        return;
    }
    uint8_t* record = AllocCommandRecord(st::kCodeDlSetPickbox, st::kDlSetPickboxLength);
    if (record != nullptr) {
        // Eight bytes are four 16-bit words, moved in one piece in the block's own order.
        CopyFields(record, st::kDlSetPickboxWords, block, blk::kDlSetPickboxWords, 8);
    }
}

KDX_EXPORT void DL_PICK(void* block) {
    if (block == nullptr) {
        return;
    }
    const uint8_t* record = AllocCommandRecord(st::kCodeDlPick, st::kDlPickLength);
    if (record == nullptr) {
        return;
    }
    // The flush also carries a DL_SET_PICKBOX that is still queued, and it stands ahead of this
    // query in the batch.
    FlushCommandBuffer();
    StoreDwordTo(block, blk::kBlockWord4, record, st::kDlPickAnswer);
}

KDX_EXPORT void DL_SET_INTR(void*) {}

KDX_EXPORT void LEV3_INIT(void* block) {
    if (block == nullptr) {
        return;
    }
    uint8_t* record = AllocCommandRecord(st::kCodeLev3Init, st::kLev3InitLength);
    if (record == nullptr) {
        return;
    }
    CopyFields(record, st::kLev3InitWord, block, blk::kLev3Word, 2);
    // The 32-bit value is input and answer at once: it is sent from this field, and the same field
    // overwrites the block's value after the flush.
    CopyFields(record, st::kLev3InitValue, block, blk::kLev3Value, 4);
    FlushCommandBuffer();
    StoreDwordTo(block, blk::kLev3Value, record, st::kLev3InitValue);
}

// Works like LEV3_INIT with two further words sent along; only the 32-bit value is copied back, so
// the three words in the block keep their contents.
KDX_EXPORT void LEV3_INIT_INTER(void* block) {
    if (block == nullptr) {
        return;
    }
    uint8_t* record = AllocCommandRecord(st::kCodeLev3InitInter, st::kLev3InitInterLength);
    if (record == nullptr) {
        return;
    }
    CopyFields(record, st::kLev3InitInterWord1, block, blk::kLev3Word, 2);
    CopyFields(record, st::kLev3InitInterValue, block, blk::kLev3Value, 4);
    CopyFields(record, st::kLev3InitInterWord2, block, blk::kLev3InterWord2, 2);
    CopyFields(record, st::kLev3InitInterWord3, block, blk::kLev3InterWord3, 2);
    FlushCommandBuffer();
    StoreDwordTo(block, blk::kLev3Value, record, st::kLev3InitInterValue);
}

KDX_EXPORT void LEV3_ZF(void* block) {
    if (block == nullptr) {
        return;
    }
    // Read as a full 32-bit unsigned count: 65540 stays 65540, where a 16-bit read would give 4.
    const uint32_t n = st::ReadU32(block, blk::kLev3ZfByteCount);
    const void* data = kdx::adapter::ReadBlockPointer(block, blk::kLev3ZfDataPointer);
    // A count of 0 with a null address is accepted and makes a record without data; only missing
    // data that was announced is refused.
    if (n > 0 && data == nullptr) {
        return;
    }
    // The whole count sizes the record, so a count above 65535 cannot pass as
    // a short record and overrun it; more than the buffer holds is refused.
    uint8_t* record = AllocCommandRecord(st::kCodeLev3Zf, int64_t{st::kLev3ZfMinLength} + n);
    if (record == nullptr) {
        return;
    }
    CopyFields(record, st::kLev3ZfOperation, block, blk::kLev3Word, 2);
    // The buffer keeps the bytes of earlier records, so the answer field is cleared first. If the
    // batch is dropped for want of the thunk library, the host reads 0 and not a leftover.
    st::WriteU32(record, st::kLev3ZfResult, 0);
    st::WriteU32(record, st::kLev3ZfByteCount, n);
    st::WriteU32(record, st::kLev3ZfAddress, kdx::adapter::HostAddressToken(data));
    if (n > 0) {
        std::memcpy(record + st::kLev3ZfData, data, n);
    }
    FlushCommandBuffer();
    // The result goes to the block's value field; the byte count and the data pointer are not
    // written.
    StoreDwordTo(block, blk::kLev3Value, record, st::kLev3ZfResult);
}
