// Recording and replay speed. The whole host path (adapter, thunk, server)
// drawing dots and lines, with and without the recorder on the generic
// thunk; and the same records replayed straight into the server, in records
// per second beside the live path.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bench_host.h"
#include "kdx/command_stream.h"
#include "recorder.h"
#include "recording.h"
#include "replay.h"

namespace {

namespace s = kdx::stream;

constexpr int kWindowWidth = 640;
constexpr int kWindowHeight = 480;
constexpr int kReplayRecords = 1 << 16;

// The underlying type is int64_t because the scenes travel as benchmark arguments and are cast
// back from state.range(0).
enum Scene : int64_t { kDots, kLines };

// The process id in the name keeps two benchmark processes running at once from writing the same
// file.
std::string ScratchFile(const char* name) {
    return (std::filesystem::temp_directory_path() /
            ("kdx-bench-" + std::to_string(getpid()) + "-" + name))
        .string();
}

// ---- Replay: no host, no adapter; the server alone ----------------------------------

// The batches the adapter would send for the scene: full buffers of records.
std::vector<kdx::tool::rec::Entry> SceneBatches(Scene scene) {
    using kdx::tool::rec::Entry;
    using kdx::tool::rec::EntryKind;
    // The order is a contract with BM_Replay: entries 0 to 2 are the one-time set-up (open, GINIT,
    // pick identifier) and everything from index 3 on is a drawing batch. Another set-up entry
    // means changing the indices there too.
    std::vector<Entry> entries;
    Entry open;
    open.kind = EntryKind::kOpen;
    open.instance = 1;
    entries.push_back(open);
    Entry init;
    init.count = 1;
    init.instance = 1;
    // resize fills with zeros, so the fields after the header are all zero.
    init.records.resize(s::kGinitLength);
    s::WriteHeader(init.records.data(), s::kCodeGinit, s::kGinitLength);
    entries.push_back(init);
    Entry pick;
    pick.count = 1;
    pick.instance = 1;
    pick.records.resize(s::kDlSetPickidLength);
    s::WriteHeader(pick.records.data(), s::kCodeDlSetPickid, s::kDlSetPickidLength);
    entries.push_back(pick);

    const size_t length = scene == kDots ? s::kDotLength : s::kLnLength;
    Entry batch;
    batch.instance = 1;
    for (int i = 0; i < kReplayRecords; ++i) {
        // A record is never split: when the next one would pass kBufferSize, the batch is stored
        // as a copy and the same object is emptied for reuse. The kind and instance stay set; only
        // the records and the count start again.
        if (batch.records.size() + length > s::kBufferSize) {
            entries.push_back(batch);
            batch.records.clear();
            batch.count = 0;
        }
        const size_t at = batch.records.size();
        batch.records.resize(at + length);
        // Taken after the resize, which may move the bytes.
        uint8_t* r = batch.records.data() + at;
        const auto x = static_cast<int16_t>(i % kWindowWidth);
        if (scene == kDots) {
            s::WriteHeader(r, s::kCodeDot, s::kDotLength);
            s::WriteI16(r, s::kDotX, x);
            s::WriteI16(r, s::kDotY, 100);
            s::WriteI16(r, s::kDotColour, 1);
        } else {
            s::WriteHeader(r, s::kCodeLn, s::kLnLength);
            s::WriteI16(r, s::kLnX1, x);
            s::WriteI16(r, s::kLnY1, 10);
            // The second end mirrors the first: x = 0 draws to 639, x = 639 draws to 0.
            s::WriteI16(r, s::kLnX2, static_cast<int16_t>(kWindowWidth - 1 - x));
            s::WriteI16(r, s::kLnY2, 400);
            s::WriteI16(r, s::kLnColour, 2);
        }
        ++batch.count;
    }
    // The loop stores a batch only when another record does not fit, so the last one, full or not,
    // is still pending here and never empty.
    entries.push_back(batch);
    return entries;
}

// Registered first: the replay's server instance is closed before the live
// host opens its own with the same owner key.
void BM_Replay(benchmark::State& state) {
    const auto scene = static_cast<Scene>(state.range(0));
    const auto entries = SceneBatches(scene);
    kdx::tool::Player player;
    kdx::tool::rec::Header header;
    kdx_host_get_screen(&header.screenWidth, &header.screenHeight, &header.screenBits);
    header.windowWidth = kWindowWidth;
    header.windowHeight = kWindowHeight;
    // An empty string means success; otherwise the text becomes the skip message.
    if (auto error = player.Start(header); !error.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    // The set-up is played once, outside the timed loop; each iteration then repeats only the
    // drawing batches in the same server instance.
    player.Play(entries[0]);
    player.Play(entries[1]);
    player.Play(entries[2]);
    for (auto _ : state) {
        for (size_t i = 3; i < entries.size(); ++i) {
            player.Play(entries[i]);
        }
    }
    state.SetItemsProcessed(state.iterations() * kReplayRecords);
    state.SetLabel(scene == kDots ? "dots" : "lines");
}
BENCHMARK(BM_Replay)->Arg(kDots)->Arg(kLines)->Unit(benchmark::kMillisecond);

// ---- The live path, with and without the recorder -----------------------------------

using Host = kdx::bench::BenchHost;

Host& TheHost() {
    // Built on the first call and kept until the process ends, so the scene and recorder variants
    // share one open instance. Building it at namespace scope would open it before BM_Replay runs.
    static Host host(kWindowWidth, kWindowHeight, true);
    return host;
}

void BM_Live(benchmark::State& state) {
    const auto scene = static_cast<Scene>(state.range(0));
    const bool record = state.range(1) != 0;
    Host& host = TheHost();
    if (!host.Ready()) {
        state.SkipWithError("the host path is not available");
        return;
    }
    kdx::tool::Recorder recorder;
    const std::string path = ScratchFile("live.kdxrec");
    if (record) {
        // Opened and begun before the timed loop, so creating the file is not measured. Without
        // recording, the recorder is constructed but never opened.
        if (auto error = recorder.Open(path); !error.empty()) {
            state.SkipWithError(error.c_str());
            return;
        }
        recorder.Begin(kWindowWidth, kWindowHeight);
    }
    auto dot = host.Entry<decltype(&DOT)>("DOT");
    auto ln = host.Entry<decltype(&LN)>("LN");
    auto flush = host.Entry<decltype(&ARROWCUR)>("ARROWCUR");
    for (auto _ : state) {
        for (int i = 0; i < kReplayRecords; ++i) {
            const auto x = static_cast<int16_t>(i % kWindowWidth);
            if (scene == kDots) {
                dot(x, 100, 1);
            } else {
                // The same coordinates and colours as in SceneBatches, so that live and replayed
                // rates describe the same drawing.
                ln(x, 10, static_cast<int16_t>(kWindowWidth - 1 - x), 400, 2);
            }
        }
        // One call after each 65536 records. Its time is measured, but it is not counted as an
        // item.
        flush(0, 0, 0);
    }
    if (record) {
        recorder.Finish();
        // Read after Finish and before the file is removed. The size covers all iterations of this
        // run, so it grows with the iteration count and is not a size per iteration.
        state.counters["file_bytes"] = static_cast<double>(std::filesystem::file_size(path));
        std::filesystem::remove(path);
    }
    state.SetItemsProcessed(state.iterations() * kReplayRecords);
    state.SetLabel(std::string(scene == kDots ? "dots" : "lines") +
                   (record ? ", recorded" : ", not recorded"));
}
BENCHMARK(BM_Live)->ArgsProduct({{kDots, kLines}, {0, 1}})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
