// Bit-block reads, writes and copies (codes 13 to 17). The pixels travel in
// the record itself, w bytes per row, from offset 16.
#include <algorithm>
#include <cstdlib>
#include <limits>

#include "library_calls.h"

namespace kdx::server::commands2d {
namespace {

// Written into the host-address field: the pixels are this many bytes into
// the record. Non-zero, as the field must be exactly when the pixels exist.
constexpr uint32_t kPixelsToken = stream::kGetbitsPixels;
constexpr size_t kShortBlockRecord = 16;  // this long or shorter: no pixels

static_assert(stream::kGetbitsPixels == stream::kPutbitsPixels &&
              stream::kGetbitsAddress == stream::kPutbitsAddress);

struct Block {
    int32_t x1;
    int32_t y1;
    int32_t x2;
    int32_t y2;
    int32_t width;
    int32_t height;
};

Block ReadBlock(const Command& c, size_t x1, size_t y1, size_t x2, size_t y2) {
    Block block{Word(c, x1), Word(c, y1), Word(c, x2), Word(c, y2), 0, 0};
    block.width = std::abs(block.x2 - block.x1) + 1;
    block.height = std::abs(block.y2 - block.y1) + 1;
    return block;
}

// The rows of the block that the record's pixel bytes hold: a record shorter
// than its block moves only its whole rows and never reads or writes past its
// end.
int32_t RowsInRecord(const Command& c, const Block& block) {
    const size_t bytes = c.record.size() - stream::kGetbitsPixels;
    const size_t rows = bytes / static_cast<size_t>(block.width);
    return static_cast<int32_t>(std::min<size_t>(rows, static_cast<size_t>(block.height)));
}

void GetBits(Command& c) {
    if (c.record.size() <= kShortBlockRecord) {
        return;
    }
    const ServerInstance& instance = c.instance;
    const Block block = ReadBlock(c, stream::kGetbitsX1, stream::kGetbitsY1, stream::kGetbitsX2,
                                  stream::kGetbitsY2);
    stream::WriteU32(c.record.data(), stream::kGetbitsAddress, kPixelsToken);
    RestoreViewClip(instance);
    const int32_t rows = RowsInRecord(c, block);
    if (rows == 0) {
        return;
    }
    CallLib<entry::Gsp2HostXY>(LibIndex("LIB_Gsp2HostXY"), instance.libWindow, 0u,
                               instance.bytesPerRow, c.record.data() + stream::kGetbitsPixels,
                               block.width, block.x1, instance.config.height - block.y1, 0, 0,
                               block.width, rows, instance.config.bitsPerPixel, kHostTranslate);
}

// PUTBITS and PUTPIX.
void PutBits(Command& c) {
    if (c.record.size() <= kShortBlockRecord ||
        stream::ReadU32(c.record.data(), stream::kPutbitsAddress) == 0) {
        return;
    }
    const ServerInstance& instance = c.instance;
    const Block block = ReadBlock(c, stream::kPutbitsX1, stream::kPutbitsY1, stream::kPutbitsX2,
                                  stream::kPutbitsY2);
    stream::WriteU32(c.record.data(), stream::kPutbitsAddress, kPixelsToken);
    RestoreViewClip(instance);
    const int32_t rows = RowsInRecord(c, block);
    const int32_t height = instance.config.height;
    if (rows > 0) {
        CallLib<entry::Host2GspXY>(
            LibIndex("LIB_Host2GspXY"), instance.libWindow,
            static_cast<const void*>(c.record.data() + stream::kPutbitsPixels), block.width, 0,
            instance.bytesPerRow, 0, 0, block.x1, height - block.y1, block.width, rows,
            instance.config.bitsPerPixel, kHostTranslate);
    }
    // The rectangle actually written: the block goes right and down from
    // (x1, H - y1), also when the host gives its corners the other way round.
    if (rows > 0) {
        CallLib<entry::InvalidArea>(LibIndex("LIB_InvalidArea"), instance.libWindow, kAreaMain,
                                    block.x1, height - block.y1, block.x1 + block.width - 1,
                                    height - block.y1 + rows - 1);
    }
}

// w x h as a dword; a block of 65536 x 65536 answers the largest dword.
void CalcBits(Command& c) {
    const Block block = ReadBlock(c, stream::kCalcbitsX1, stream::kCalcbitsY1, stream::kCalcbitsX2,
                                  stream::kCalcbitsY2);
    const uint64_t size =
        uint64_t{static_cast<uint32_t>(block.width)} * static_cast<uint32_t>(block.height);
    stream::WriteU32(
        c.record.data(), stream::kCalcbitsSize,
        static_cast<uint32_t>(std::min<uint64_t>(size, std::numeric_limits<uint32_t>::max())));
}

// A copy between the pages; there is only one, so a copy onto the same page
// number does nothing.
void CopyBits(Command& c) {
    if (Word(c, stream::kCpybitsSourcePage) == Word(c, stream::kCpybitsDestinationPage)) {
        return;
    }
    const ServerInstance& instance = c.instance;
    const Block block = ReadBlock(c, stream::kCpybitsX1, stream::kCpybitsY1, stream::kCpybitsX2,
                                  stream::kCpybitsY2);
    const int32_t dx = Word(c, stream::kCpybitsDestinationX);
    const int32_t dy = Word(c, stream::kCpybitsDestinationY);
    const int32_t height = instance.config.height;
    LibWindow* lw = instance.libWindow;
    RestoreViewClip(instance);
    CallLib<entry::SetPpop>(LibIndex("LIB_SetPpop"), lw, 0);
    CallLib<entry::Bitblt>(LibIndex("LIB_Bitblt"), lw, block.width, block.height, block.x1,
                           height - block.y2, dx, height - dy - block.height + 1);
    CallLib<entry::SetPpop>(LibIndex("LIB_SetPpop"), lw, instance.drawMode);
    CallLib<entry::InvalidArea>(LibIndex("LIB_InvalidArea"), lw, kAreaMain, dx, height - dy,
                                dx + block.width, height - dy - block.height);
}

const bool kRegistered = (RegisterHandler(stream::kCodeGetbits, &GetBits),
                          RegisterHandler(stream::kCodePutbits, &PutBits),
                          RegisterHandler(stream::kCodePutpix, &PutBits),
                          RegisterHandler(stream::kCodeCalcbits, &CalcBits),
                          RegisterHandler(stream::kCodeCpybits, &CopyBits), true);

}  // namespace
}  // namespace kdx::server::commands2d
