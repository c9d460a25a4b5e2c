// TAVOW2W's module-wide state (its 16-bit data segment) and the command
// buffer's services shared by the entry-point files.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "kdx/command_stream.h"
#include "kdx/win32.h"

namespace kdx::adapter {

constexpr int16_t kBufferSize = static_cast<int16_t>(stream::kBufferSize);
constexpr int16_t kDrawModeAtInit = 42;
constexpr int16_t kStatusFailed = -1;
constexpr uint32_t kGdiInfoWindowOffset = 2;  // the host window's word in _GDIINFO

// The data segment of the adapter: one instance, registered as a selector at
// load so that the batch crosses as a genuine 16:16 address.
struct AdapterState {
    uint8_t* writePos = nullptr;  // where the next record goes
    int16_t freeBytes = kBufferSize;
    int16_t recordCount = 0;
    uint32_t serverInstance = 0;  // as the 32-bit side returned it; 0 = none
    uint16_t moduleInstance = 0;
    uint16_t dataSelector = 0;
    uint32_t thunkModule = 0;  // 32-bit token of TAVOTH32; 0 = not loaded
    uint32_t procOpen = 0;
    uint32_t procClose = 0;
    uint32_t procConfig = 0;  // bound, never called
    uint32_t procDispatch = 0;
    int16_t flushBusy = 0;
    int16_t rowImagePending = 0;

    int16_t drawModeLocal = kDrawModeAtInit;
    win32::HCURSOR arrowCursor = 0;
    win32::HCURSOR crossCursor = 0;
    win32::HCURSOR previousCursor = 0;

    // Last, so that the segment ends where the buffer ends: a translation of
    // the buffer's address hands out exactly the buffer.
    alignas(8) std::array<uint8_t, stream::kBufferSize> commandBuffer{};
};
static_assert(sizeof(AdapterState) == offsetof(AdapterState, commandBuffer) + stream::kBufferSize,
              "the segment must end with the command buffer");
static_assert(sizeof(AdapterState) <= 0x10000, "the data segment must fit one selector");

AdapterState& Adapter();

// The 16:16 address of the buffer's first byte.
uint32_t BufferAddress();

// A new record of `code` and `length` bytes with its header written, or null
// (nothing written) during a hand-over or when the record is longer than the
// buffer. `length` is the true size, never wrapped to 16 bits; callers never
// ask for less than a header.
uint8_t* AllocCommandRecord(int16_t code, int64_t length);
// Hands every record written so far to the server; returns once it ran them.
void FlushCommandBuffer();
// Message box "tavoERROR message" with the text formatted into 256 bytes.
void ShowAdapterError(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Whether the generic thunk bound TAVOTH32 with the entry of `proc`.
inline bool ThunkBound(uint32_t proc) {
    return Adapter().thunkModule != 0 && proc != 0;
}
// The host's drawing window: the word at offset 2 of SWDEVICE's _GDIINFO, 0
// when the host published none.
win32::HWND HostWindow();
// The 4-byte token carried for a host address: non-zero exactly when the
// address is; nothing ever turns it back into a pointer.
uint32_t HostAddressToken(const void* address);

// In exclusive-or mode (drawing mode 1) lines hide the mouse cursor first.
void HideCursorInXorMode();

// Answer fields copied out after a flush; a null output is left alone.
inline void StoreWord(int16_t* out, const uint8_t* record, size_t offset) {
    if (out != nullptr) {
        *out = stream::ReadI16(record, offset);
    }
}
inline void StoreWordTo(void* block, size_t blockOffset, const uint8_t* record, size_t offset) {
    stream::WriteU16(block, blockOffset, stream::ReadU16(record, offset));
}
inline void StoreDwordTo(void* block, size_t blockOffset, const uint8_t* record, size_t offset) {
    stream::WriteU32(block, blockOffset, stream::ReadU32(record, offset));
}
inline const void* ReadBlockPointer(const void* block, size_t offset) {
    const void* pointer = nullptr;
    std::memcpy(&pointer, static_cast<const uint8_t*>(block) + offset, sizeof pointer);
    return pointer;
}

}  // namespace kdx::adapter
