/*
 * Turns calls passing through the generic thunk into entries of a recording. Begin writes the
 * header, starts the clock and registers Tap, which passes calls to Before or After by its flag. A
 * dispatch's records are copied on the way in and set against the same memory on the way out, so
 * the server's answers show up as differences. Opens and closes are written on the way out, when
 * their result is known. Open has to succeed before Begin does anything, and Finish takes the tap
 * off before the writer closes its file.
 */
#include "recorder.h"

#include <cstring>
#include <span>
#include <string_view>

namespace kdx::tool {
namespace {

// The thunk layer's exports, as the adapter binds them.
constexpr std::string_view kDispatchProc = "ThunkDispatchZentarEvent";
constexpr std::string_view kOpenProc = "ThunkOpenZentarServer";
constexpr std::string_view kCloseProc = "ThunkCloseZentarServer";

// ThunkDispatchZentarEvent(instance, count, bytes in use, 16:16 address).
enum DispatchParam : uint32_t { kInstance, kCount, kBytes, kAddress, kDispatchParams };
// ThunkOpenZentarServer(window, host instance); ThunkCloseZentarServer(instance).
constexpr uint32_t kOpenParams = 2;
constexpr uint32_t kCloseParams = 1;

}  // namespace

Recorder::~Recorder() {
    Finish();
}

std::string Recorder::Open(const std::string& path) {
    std::string error = writer_.Open(path);
    open_ = error.empty();
    return error;
}

void Recorder::Begin(int windowWidth, int windowHeight) {
    if (!open_ || begun_) {
        return;
    }
    begun_ = true;
    rec::Header header;
    kdx_host_get_screen(&header.screenWidth, &header.screenHeight, &header.screenBits);
    header.windowWidth = windowWidth;
    header.windowHeight = windowHeight;
    writer_.WriteHeader(header);
    // Entry times count from here, so this is set before the tap goes on: a tapped call asks Now
    // for the time straight away.
    start_ = std::chrono::steady_clock::now();
    kdx_host_set_thunk_tap(&Recorder::Tap, this);
}

void Recorder::WindowSized(int width, int height) {
    if (begun_) {
        writer_.WriteWindowSize(Now(), width, height);
    }
}

std::string Recorder::Finish() {
    if (!open_) {
        return {};
    }
    if (begun_) {
        kdx_host_set_thunk_tap(nullptr, nullptr);
    } else {
        Begin(0, 0);  // a run that never made its window: the header alone
        kdx_host_set_thunk_tap(nullptr, nullptr);
    }
    // A second Finish, such as the destructor's after an explicit one, now returns empty and
    // leaves the writer alone.
    open_ = false;
    return writer_.Close();
}

uint64_t Recorder::Now() const {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                     std::chrono::steady_clock::now() - start_)
                                     .count());
}

void Recorder::Tap(void* context, int after, const kdx_host_thunk_call* call) {
    auto* self = static_cast<Recorder*>(context);
    if (after != 0) {
        self->After(*call);
    } else {
        self->Before(*call);
    }
}

void Recorder::Before(const kdx_host_thunk_call& call) {
    if (call.proc_name != kDispatchProc || call.param_count != kDispatchParams) {
        return;
    }
    const uint32_t bytes = call.params[kBytes];
    const auto* records =
        static_cast<const uint8_t*>(kdx_host_segment_bytes(call.params[kAddress], bytes));
    // The time is that of the hand-over, though the entry is written only after the call returns.
    // When the address gives no records, the borrowed buffer may still hold an older batch's
    // bytes; After tests delivered first and never reads them.
    Pending p{Now(), records != nullptr, std::move(spare_)};
    spare_.clear();
    if (records != nullptr) {
        p.before.assign(records, records + bytes);
    }
    pending_.push_back(std::move(p));
}

void Recorder::After(const kdx_host_thunk_call& call) {
    const std::string_view name = call.proc_name;
    if (name == kDispatchProc && call.param_count == kDispatchParams && !pending_.empty()) {
        // The last pending batch belongs to the innermost call, so nested dispatches pair up like
        // brackets. Before pushes under the same name and parameter tests.
        Pending p = std::move(pending_.back());
        pending_.pop_back();
        const uint32_t instance = call.params[kInstance];
        const auto count = static_cast<int32_t>(call.params[kCount]);
        if (!p.delivered) {
            writer_.WriteUndelivered(p.timeNs, instance, count);
            return;
        }
        const auto* records = static_cast<const uint8_t*>(
            kdx_host_segment_bytes(call.params[kAddress], static_cast<uint32_t>(p.before.size())));
        // If the address no longer translates after the call, the copy stands in for both sides
        // and the batch is recorded without answers.
        const std::span<const uint8_t> after =
            records != nullptr ? std::span<const uint8_t>(records, p.before.size())
                               : std::span<const uint8_t>(p.before);
        writer_.WriteBatch(p.timeNs, instance, count, p.before, after);
        spare_ = std::move(p.before);  // its memory serves the next batch
    } else if (name == kOpenProc && call.param_count == kOpenParams) {
        writer_.WriteOpen(Now(), call.params[0], call.params[1], call.result);
    } else if (name == kCloseProc && call.param_count == kCloseParams) {
        writer_.WriteClose(Now(), call.params[0], call.result);
    }
}

}  // namespace kdx::tool
