// The stub thunk module: the four entries the adapter binds, over a log.
#include "stub_thunk.h"

#include <cstring>

#include "kdx/export.h"
#include "kdx/win16.h"

namespace {
// Holds the one log that the stub entries write to and that a test reaches through StubThunkLog().
// Opens, closes and batches are added in call order, and the open result and dispatch hook are
// read from the same object, so a test sets them before the call they should affect.
stub::Log& TheLog() {
    static stub::Log log;
    return log;
}
}  // namespace

KDX_EXPORT stub::Log* StubThunkLog() {
    return &TheLog();
}

KDX_EXPORT uint32_t ThunkOpenZentarServer(uint32_t window, uint32_t moduleInstance) {
    TheLog().openWindows.push_back(window);
    TheLog().openModuleInstances.push_back(moduleInstance);
    return TheLog().openResult;
}

KDX_EXPORT uint32_t ThunkCloseZentarServer(uint32_t instance) {
    TheLog().closedInstances.push_back(instance);
    return 0;
}

KDX_EXPORT uint32_t ThunkConfigZentarServer(uint32_t, uint32_t, uint32_t) {
    return 1;
}

KDX_EXPORT uint32_t ThunkDispatchZentarEvent(uint32_t instance, uint32_t count, uint32_t bytes,
                                             uint32_t address) {
    stub::Batch batch;
    batch.instance = instance;
    batch.count = static_cast<int32_t>(count);
    batch.bytes = bytes;
    batch.address = address;
    auto* records = static_cast<uint8_t*>(win32::WOWGetVDMPointer(address, bytes, win32::TRUE));
    if (records != nullptr) {
        batch.extent = win32::WOWTranslatedExtent(records);
        batch.data.assign(records, records + bytes);
    }
    stub::Log& log = TheLog();
    // The batch is logged before the hook runs, and its data is a copy, so answers written by the
    // hook don't show in it. An address that can't be translated is logged too, with no data and
    // no hook call.
    log.batches.push_back(batch);
    if (records != nullptr && log.hook != nullptr) {
        log.hook(records, log.batches.back(), log.context);
    }
    return 0;
}
