// The command buffer: record allocation, the hand-over to the 32-bit side, the
// binding of TAVOTH32 at load and its release, and the adapter's error box.
#include <cstdarg>

#include "adapter_state.h"
#include "kdx/error_box.h"
#include "kdx/tavow2w.h"
#include "kdx/win16.h"

namespace kdx::adapter {
namespace {

constexpr const char* kThunkFile = "tavoth32.dll";
constexpr const char* kThunkMissing = "TAVOW2W: Unable to load TAVOTH32.DLL!";
constexpr uint32_t kDispatchParamCount = 4;
constexpr int16_t kLibraryEntrySuccess = 1;

// This adapter has no local heap, so its start-up never unlocks the segment.
constexpr uint16_t kHeapSize = 0;

void SetBufferEmpty(AdapterState& s) {
    s.writePos = s.commandBuffer.data();
    s.freeBytes = kBufferSize;
    s.recordCount = 0;
}

void BindThunkEntries(AdapterState& s) {
    s.procOpen = win32::GetProcAddress32W(s.thunkModule, "ThunkOpenZentarServer");
    s.procClose = win32::GetProcAddress32W(s.thunkModule, "ThunkCloseZentarServer");
    s.procConfig = win32::GetProcAddress32W(s.thunkModule, "ThunkConfigZentarServer");
    s.procDispatch = win32::GetProcAddress32W(s.thunkModule, "ThunkDispatchZentarEvent");
}

// The library entry of a 16-bit library: run once when the host loads it.
int16_t LibraryEntry(uint16_t instance, uint16_t /*dataSegment*/, uint16_t heapSize,
                     const char* /*commandLine*/) {
    AdapterState& s = Adapter();
    s.moduleInstance = instance;
    // With a local heap, the start-up would unlock the data segment here; the
    // platform never moves or locks segments, and this adapter has no heap.
    static_cast<void>(heapSize);
    s.procOpen = s.procClose = s.procConfig = s.procDispatch = 0;
    s.serverInstance = 0;
    s.flushBusy = 0;
    SetBufferEmpty(s);
    s.thunkModule = win32::LoadLibraryEx32W(kThunkFile, 0, 0);
    if (s.thunkModule == 0) {
        ShowAdapterError("%s", kThunkMissing);
    } else {
        BindThunkEntries(s);
    }
    return kLibraryEntrySuccess;
}

// Everything else of the segment starts as it would in a freshly loaded
// library, even when the loader keeps the file mapped between loads.
void ResetSegment(AdapterState& s) {
    s.rowImagePending = 0;
    s.drawModeLocal = kDrawModeAtInit;
    s.arrowCursor = s.crossCursor = s.previousCursor = 0;
    s.thunkModule = 0;
}

win32::BOOL ModuleEntry(win32::HINSTANCE, win32::DWORD reason, void*) {
    AdapterState& s = Adapter();
    if (reason == win32::DLL_PROCESS_ATTACH) {
        ResetSegment(s);
        s.dataSelector = win32::AllocSelectorFor(&s, sizeof(AdapterState) - 1);
        if (s.dataSelector == 0) {
            return win32::FALSE;
        }
        // A 16-bit library's instance handle is its data segment's selector.
        LibraryEntry(s.dataSelector, s.dataSelector, kHeapSize, "");
        return win32::TRUE;
    }
    if (reason == win32::DLL_PROCESS_DETACH) {
        WEP(0);
        win32::FreeSelectorFor(s.dataSelector);
        s.dataSelector = 0;
    }
    return win32::TRUE;
}

const bool kEntryRegistered = (win32::RegisterModuleEntry(&ModuleEntry), true);

}  // namespace

AdapterState& Adapter() {
    static AdapterState state;
    return state;
}

uint32_t BufferAddress() {
    const AdapterState& s = Adapter();
    return (uint32_t{s.dataSelector} << 16) |
           static_cast<uint32_t>(offsetof(AdapterState, commandBuffer));
}

uint8_t* AllocCommandRecord(int16_t code, int64_t length) {
    AdapterState& s = Adapter();
    if (s.flushBusy != 0 || length > stream::kMaxRecordLength ||
        length < stream::kMinRecordLength) {
        return nullptr;
    }
    if (s.freeBytes < length) {
        FlushCommandBuffer();
    }
    uint8_t* record = s.writePos;
    stream::WriteHeader(record, code, static_cast<int16_t>(length));
    s.freeBytes = static_cast<int16_t>(s.freeBytes - length);
    s.recordCount = static_cast<int16_t>(s.recordCount + 1);
    s.writePos += length;
    return record;
}

void FlushCommandBuffer() {
    AdapterState& s = Adapter();
    // A nested flush could only come from a call during the hand-over, which
    // has appended nothing; the batch being executed stays untouched.
    if (s.writePos == s.commandBuffer.data() || s.flushBusy != 0) {
        return;
    }
    s.flushBusy = 1;
    const auto used = static_cast<uint32_t>(s.writePos - s.commandBuffer.data());
    s.writePos = s.commandBuffer.data();
    // Without the thunk library the batch is dropped.
    if (ThunkBound(s.procDispatch)) {
        const win32::DWORD params[kDispatchParamCount] = {
            s.serverInstance, static_cast<uint32_t>(static_cast<int32_t>(s.recordCount)), used,
            BufferAddress()};
        win32::CallProc32W(params, s.procDispatch, 0, kDispatchParamCount);
    }
    s.freeBytes = kBufferSize;
    s.recordCount = 0;
    s.flushBusy = 0;
}

void ShowAdapterError(const char* format, ...) {
    va_list args;
    va_start(args, format);
    kdx::ShowErrorBoxV(kdx::kHostErrorCaption, format, args);
    va_end(args);
}

win32::HWND HostWindow() {
    const void* gdiInfo = win32::GetHostExport("SWDEVICE", "_GDIINFO");
    if (gdiInfo == nullptr) {
        return 0;
    }
    return stream::ReadU16(gdiInfo, kGdiInfoWindowOffset);
}

uint32_t HostAddressToken(const void* address) {
    const auto value = reinterpret_cast<uintptr_t>(address);
    const auto low = static_cast<uint32_t>(value);
    // The low half alone could be 0 for a non-null address.
    return low != 0 ? low : static_cast<uint32_t>(static_cast<uint64_t>(value) >> 32);
}

}  // namespace kdx::adapter

KDX_EXPORT int16_t WEP(int16_t /*unused*/) {
    auto& s = kdx::adapter::Adapter();
    if (s.thunkModule != 0) {
        win32::FreeLibrary32W(s.thunkModule);
        s.thunkModule = 0;
    }
    return 1;
}
