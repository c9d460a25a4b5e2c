// The recorder: taps the generic thunk while a host runs and writes every
// server open, batch (with the answers the server wrote into it) and close to
// a recording.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "kdx/host_tap.h"
#include "recording.h"

namespace kdx::tool {

class Recorder {
  public:
    Recorder() = default;
    ~Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    // Creates the file; empty on success.
    std::string Open(const std::string& path);
    // Writes the header and starts listening; later calls do nothing.
    void Begin(int windowWidth, int windowHeight);
    void WindowSized(int width, int height);
    // Stops listening and closes the file; empty when everything was written.
    std::string Finish();

  private:
    static void Tap(void* context, int after, const kdx_host_thunk_call* call);
    void Before(const kdx_host_thunk_call& call);
    void After(const kdx_host_thunk_call& call);
    uint64_t Now() const;

    rec::Writer writer_;
    bool open_ = false;
    bool begun_ = false;
    std::chrono::steady_clock::time_point start_;
    // Batches in flight: a nested hand-over is refused by the adapter, but the
    // tap does not rely on it.
    struct Pending {
        uint64_t timeNs;
        bool delivered;
        std::vector<uint8_t> before;
    };
    std::vector<Pending> pending_;
    std::vector<uint8_t> spare_;
};

}  // namespace kdx::tool
