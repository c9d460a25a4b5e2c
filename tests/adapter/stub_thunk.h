// A stand-in for TAVOTH32 in the adapter tests: it records every call the
// adapter makes through the generic thunk, keeps a copy of every batch as it
// arrived, and lets the test answer the records in place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace stub {

struct Batch {
    uint32_t instance = 0;
    int32_t count = 0;
    uint32_t bytes = 0;
    uint32_t address = 0;       // the 16:16 address the adapter handed over
    size_t extent = 0;          // bytes the translation made reachable from the first record
    std::vector<uint8_t> data;  // the batch as it arrived
};

// Runs during a hand-over, on the translated records (answers go there).
using DispatchHook = void (*)(uint8_t* records, const Batch& batch, void* context);

struct Log {
    uint32_t openResult = 0x5150;  // the instance ThunkOpenZentarServer answers
    std::vector<uint32_t> openWindows;
    std::vector<uint32_t> openModuleInstances;
    std::vector<uint32_t> closedInstances;
    std::vector<Batch> batches;
    DispatchHook hook = nullptr;
    void* context = nullptr;
};

using LogEntry = Log* (*)();

}  // namespace stub
