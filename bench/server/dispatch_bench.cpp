// Records per second through DispatchZentarEvent: full 16 KB batches of
// records that reach the do-nothing handler, of records without handler, and
// of line-shaped records; and the same batch carried through the thunk layer
// with its 16:16 translation. The server is loaded from the module directory
// through the platform loader; its instance is not bound to a window, so no
// batch ends with a copy.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "kdx/command_stream.h"
#include "kdx/host.h"
#include "kdx/win16.h"
#include "kdx/zt_serv.h"

namespace {

struct Server {
    void* module = kdx_host_load_module("zt_serv.dll");
    kdx::OpenZentarServerProc open =
        reinterpret_cast<kdx::OpenZentarServerProc>(kdx_host_get_proc(module, "OpenZentarServer"));
    kdx::DispatchZentarEventProc dispatch = reinterpret_cast<kdx::DispatchZentarEventProc>(
        kdx_host_get_proc(module, "DispatchZentarEvent"));
    kdx::ServerToken token = open != nullptr ? open(0x4242, 0, 0) : 0;
    ~Server() { kdx_host_free_module(module); }
};

Server& TheServer() {
    static Server server;
    return server;
}

// A full buffer of records of one code and length; answers the record count.
int32_t FillBuffer(std::vector<uint8_t>& buffer, int16_t code, int16_t length) {
    buffer.assign(kdx::stream::kBufferSize, 0);
    int32_t count = 0;
    for (size_t at = 0; at + static_cast<size_t>(length) <= buffer.size(); at += length) {
        kdx::stream::WriteHeader(buffer.data() + at, code, length);
        ++count;
    }
    return count;
}

void RunBatches(benchmark::State& state, int16_t code, int16_t length) {
    Server& server = TheServer();
    if (server.dispatch == nullptr || server.token == 0) {
        state.SkipWithError("zt_serv.dll could not be loaded");
        return;
    }
    std::vector<uint8_t> buffer;
    const int32_t count = FillBuffer(buffer, code, length);
    for (auto _ : state) {
        benchmark::DoNotOptimize(server.dispatch(server.token, count, buffer.data()));
    }
    state.SetItemsProcessed(state.iterations() * count);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(buffer.size()));
}

void BM_NoOpRecords(benchmark::State& state) {
    RunBatches(state, kdx::stream::kCodeQtxtn, 4);
}
void BM_RecordsWithoutHandler(benchmark::State& state) {
    RunBatches(state, 70, 4);
}
void BM_UnknownCodes(benchmark::State& state) {
    RunBatches(state, 200, 4);
}
void BM_LineShapedRecords(benchmark::State& state) {
    RunBatches(state, kdx::stream::kCodeLn, kdx::stream::kLnLength);
}

// The adapter's path: the batch in a 16-bit segment, through TAVOTH32.
void BM_NoOpRecordsThroughTheThunk(benchmark::State& state) {
    TheServer();  // keep the server loaded between runs
    void* thunk = kdx_host_load_module("tavoth32.dll");
    using Open = uint32_t (*)(uint32_t, uint32_t);
    using Dispatch = uint32_t (*)(uint32_t, uint32_t, uint32_t, uint32_t);
    const auto open = reinterpret_cast<Open>(kdx_host_get_proc(thunk, "ThunkOpenZentarServer"));
    const auto dispatch =
        reinterpret_cast<Dispatch>(kdx_host_get_proc(thunk, "ThunkDispatchZentarEvent"));
    const uint32_t instance = open != nullptr ? open(0, 0) : 0;
    if (dispatch == nullptr || instance == 0) {
        state.SkipWithError("tavoth32.dll has no server");
        kdx_host_free_module(thunk);
        return;
    }
    std::vector<uint8_t> buffer;
    const int32_t count = FillBuffer(buffer, kdx::stream::kCodeQtxtn, 4);
    const win32::WORD selector =
        win32::AllocSelectorFor(buffer.data(), static_cast<win32::DWORD>(buffer.size() - 1));
    const uint32_t address = static_cast<uint32_t>(selector) << 16;
    for (auto _ : state) {
        benchmark::DoNotOptimize(dispatch(instance, static_cast<uint32_t>(count),
                                          static_cast<uint32_t>(buffer.size()), address));
    }
    state.SetItemsProcessed(state.iterations() * count);
    win32::FreeSelectorFor(selector);
    kdx_host_free_module(thunk);
}

BENCHMARK(BM_NoOpRecords);
BENCHMARK(BM_RecordsWithoutHandler);
BENCHMARK(BM_UnknownCodes);
BENCHMARK(BM_LineShapedRecords);
BENCHMARK(BM_NoOpRecordsThroughTheThunk);

}  // namespace

BENCHMARK_MAIN();
