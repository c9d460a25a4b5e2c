// kdx replay: a recording played into a fresh server, without host and
// adapter: the batches go straight to DispatchZentarEvent, as the thunk layer
// handed them over when they were recorded.
#pragma once

#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "kdx/zt_serv.h"
#include "recording.h"

namespace kdx::tool {

class Player {
  public:
    Player() = default;
    ~Player();
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    // Sets the recorded screen, makes the window and loads the server; empty
    // on success.
    std::string Start(const rec::Header& header);
    void Play(const rec::Entry& entry);
    uint16_t Window() const { return window_; }

  private:
    void Dispatch(const rec::Entry& entry);

    uint16_t window_ = 0;
    void* server_ = nullptr;
    OpenZentarServerProc open_ = nullptr;
    CloseZentarServerProc close_ = nullptr;
    DispatchZentarEventProc dispatch_ = nullptr;
    std::map<uint32_t, ServerToken> instances_;  // recorded token -> this server's
    // A whole command buffer: the server never reads past a batch's records,
    // and a short batch is followed by zeros, where the walk stops.
    std::vector<uint8_t> buffer_;
};

// Plays the recording at `path` and saves the window as `outPng`; with
// `checkPng`, compares the two pictures. The exit code: 0 done (and equal),
// 2 the recording is damaged or unusable, 3 the run failed, 5 the pictures differ.
int ReplayRecording(const std::string& path, const std::string& outPng, const std::string& checkPng,
                    std::ostream& out, std::ostream& err);

// Compares two PNG files pixel by pixel; empty when they are equal.
std::string ComparePngFiles(const std::string& a, const std::string& b);

}  // namespace kdx::tool
