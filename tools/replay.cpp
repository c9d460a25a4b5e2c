/*
 * Plays a recorded session into a newly loaded server module, saves what its window shows as a PNG
 * and can compare that with a second PNG. ReplayRecording loads the recording and hands its
 * entries, in recorded order, to a Player, which turns them into calls on the server's open, close
 * and dispatch entries. Start has to succeed before the first Play, since it makes the window,
 * looks up those entries and sizes the batch buffer. Recorded instance tokens mean nothing to the
 * new server, so closes and batches go through a map to the tokens its own opens returned.
 * Failures travel as strings that are empty on success.
 */
#include "replay.h"

#include <png.h>

#include <algorithm>
#include <cstring>

#include "kdx/command_stream.h"
#include "kdx/host.h"

namespace kdx::tool {
namespace {

constexpr const char* kServerFile = "zt_serv.dll";
constexpr uint32_t kClassStyle = 0;
constexpr int32_t kNoHostInstance = 0;
constexpr int kExitDamaged = 2;
constexpr int kExitRunError = 3;
constexpr int kExitDiffers = 5;

// Either error is set and the size stays 0x0, or error is empty and rgb holds width * height
// pixels of three bytes, without padding between rows.
struct Picture {
    std::string error;
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgb;
};

Picture ReadPng(const std::string& path) {
    Picture picture;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
        picture.error = "cannot read the picture '" + path + "': " + image.message;
        return picture;
    }
    // The format must be chosen between the two read calls: PNG_IMAGE_SIZE depends on it, and the
    // second call converts the file's pixels to it. Files with different colour types thus become
    // comparable byte for byte.
    image.format = PNG_FORMAT_RGB;
    picture.rgb.resize(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr) == 0) {
        picture.error = "cannot decode the picture '" + path + "': " + image.message;
        png_image_free(&image);
        return picture;
    }
    picture.width = image.width;
    picture.height = image.height;
    return picture;
}

}  // namespace

// Read errors come back through the same string as differences, so an empty result means that both
// files were decoded and hold the same pixels.
std::string ComparePngFiles(const std::string& a, const std::string& b) {
    const Picture pa = ReadPng(a);
    if (!pa.error.empty()) {
        return pa.error;
    }
    const Picture pb = ReadPng(b);
    if (!pb.error.empty()) {
        return pb.error;
    }
    // The loop below indexes both buffers with one offset, so it relies on this check for pb.rgb
    // being as long as pa.rgb.
    if (pa.width != pb.width || pa.height != pb.height) {
        return "the pictures differ in size: " + std::to_string(pa.width) + "x" +
               std::to_string(pa.height) + " and " + std::to_string(pb.width) + "x" +
               std::to_string(pb.height);
    }
    size_t differing = 0;
    size_t first = 0;
    // i steps over bytes, three to a pixel, so i / 3 is the pixel's number counted row by row.
    for (size_t i = 0; i < pa.rgb.size(); i += 3) {
        if (std::memcmp(&pa.rgb[i], &pb.rgb[i], 3) != 0) {
            if (differing++ == 0) {
                first = i / 3;
            }
        }
    }
    if (differing == 0) {
        return {};
    }
    // The pixel number is split back into column and row: at a width of 960, number 1925 is 2 *
    // 960 + 5 and is reported as (5, 2).
    return std::to_string(differing) + " pixels differ, the first at (" +
           std::to_string(first % pa.width) + ", " + std::to_string(first / pa.width) + ")";
}

// The order matters: close_ points into the server module, so instances are closed before the
// module is freed. After a Start that failed half-way, the map is still empty and the tests below
// skip what was never made.
Player::~Player() {
    // Instances the recording left open are closed, so that a server still
    // loaded by someone else keeps none of this replay's.
    for (const auto& [recorded, token] : instances_) {
        close_(kThunkOwnerKey, token);
    }
    if (server_ != nullptr) {
        kdx_host_free_module(server_);
    }
    if (window_ != 0) {
        kdx_host_destroy_window(window_);
    }
}

std::string Player::Start(const rec::Header& header) {
    // Tested before the host is touched, so a recording without a window leaves the screen mode as
    // it was.
    if (header.windowWidth <= 0 || header.windowHeight <= 0) {
        return "the recording holds no drawing window (size " + std::to_string(header.windowWidth) +
               "x" + std::to_string(header.windowHeight) + ")";
    }
    // The screen mode can be set only before the first window; a process that
    // already runs in the recorded mode goes on in it.
    int width = 0, height = 0, bits = 0;
    const bool sameMode = kdx_host_get_screen(&width, &height, &bits) == 0 &&
                          width == header.screenWidth && height == header.screenHeight &&
                          bits == header.screenBits;
    if (!sameMode &&
        kdx_host_set_screen(header.screenWidth, header.screenHeight, header.screenBits) != 0) {
        return "the platform refused the recorded screen mode " +
               std::to_string(header.screenWidth) + "x" + std::to_string(header.screenHeight) +
               "x" + std::to_string(header.screenBits);
    }
    window_ = kdx_host_create_window(header.windowWidth, header.windowHeight, kClassStyle);
    if (window_ == 0) {
        return "the window of " + std::to_string(header.windowWidth) + "x" +
               std::to_string(header.windowHeight) + " could not be created";
    }
    server_ = kdx_host_load_module(kServerFile);
    if (server_ == nullptr) {
        return "the server zt_serv.dll could not be loaded (is KDX_MODULE_DIR right?)";
    }
    open_ = reinterpret_cast<OpenZentarServerProc>(kdx_host_get_proc(server_, "OpenZentarServer"));
    close_ =
        reinterpret_cast<CloseZentarServerProc>(kdx_host_get_proc(server_, "CloseZentarServer"));
    dispatch_ = reinterpret_cast<DispatchZentarEventProc>(
        kdx_host_get_proc(server_, "DispatchZentarEvent"));
    // All three entries are required here, which lets Play and Dispatch call them without testing
    // for null.
    if (open_ == nullptr || close_ == nullptr || dispatch_ == nullptr) {
        return "the server lacks an entry it must export";
    }
    buffer_.assign(stream::kBufferSize, 0);
    return {};
}

void Player::Play(const rec::Entry& entry) {
    switch (entry.kind) {
        case rec::EntryKind::kOpen:
            // A failed open (0) names no instance, here as when it was recorded.
            if (entry.instance != kNoServerInstance) {
                // The server may number its instances differently from the recorded run. If
                // recorded token 3 is answered with 1 here, later entries for 3 are sent to 1.
                instances_[entry.instance] = open_(kThunkOwnerKey, window_, kNoHostInstance);
            }
            return;
        case rec::EntryKind::kClose: {
            const auto it = instances_.find(entry.instance);
            // A close of an unknown instance is still passed on, with the "none" token, so the
            // server sees the call as it did in the recording.
            close_(kThunkOwnerKey, it != instances_.end() ? it->second : kNoServerInstance);
            if (it != instances_.end()) {
                // Forgetting the token keeps the destructor from closing the same instance a
                // second time.
                instances_.erase(it);
            }
            return;
        }
        case rec::EntryKind::kWindowSize:
            kdx_host_resize_window(window_, entry.width, entry.height);
            return;
        case rec::EntryKind::kBatch:
            Dispatch(entry);
            return;
    }
}

// The records go into a zeroed command buffer, as the thunk layer hands the
// adapter's buffer over; an instance the recording never opened is passed as
// none, which the server refuses as it refused the unknown one.
void Player::Dispatch(const rec::Entry& entry) {
    if (entry.flags & rec::kFlagNotDelivered) {
        return;  // the thunk layer never handed it over
    }
    const auto it = instances_.find(entry.instance);
    const ServerToken token = it != instances_.end() ? it->second : kNoServerInstance;
    const size_t n = std::min(entry.records.size(), buffer_.size());
    std::copy_n(entry.records.begin(), n, buffer_.begin());
    // The buffer is reused from batch to batch, so its tail has to be cleared: after a batch of
    // 100 bytes, one of 40 would otherwise be followed by 60 stale bytes.
    std::fill(buffer_.begin() + static_cast<ptrdiff_t>(n), buffer_.end(), uint8_t{0});
    dispatch_(token, entry.count, buffer_.data());
}

int ReplayRecording(const std::string& path, const std::string& outPng, const std::string& checkPng,
                    std::ostream& out, std::ostream& err) {
    const rec::Recording recording = rec::Load(path);
    if (recording.damage) {
        err << "kdx: " << path << ": damaged at offset " << recording.damage->offset << ": "
            << recording.damage->message << " (nothing replayed)\n";
        return kExitDamaged;
    }
    size_t batches = 0;
    {
        // The inner block ends the player's life before the comparison: the window is saved while
        // it exists, then instances, server and window are released, on the early returns too.
        Player player;
        if (auto error = player.Start(recording.header); !error.empty()) {
            err << "kdx: " << path << ": " << error << '\n';
            return kExitDamaged;
        }
        for (const rec::Entry& e : recording.entries) {
            player.Play(e);
            batches += e.kind == rec::EntryKind::kBatch ? 1 : 0;
        }
        if (kdx_host_save_png(player.Window(), outPng.c_str()) != 0) {
            err << "kdx: could not save the window as '" << outPng << "'\n";
            return kExitRunError;
        }
    }
    out << "replayed " << batches << " batches from " << path << ", saved " << outPng << '\n';
    if (checkPng.empty()) {
        return 0;
    }
    if (auto difference = ComparePngFiles(outPng, checkPng); !difference.empty()) {
        err << "kdx: " << outPng << " and " << checkPng << ": " << difference << '\n';
        return kExitDiffers;
    }
    out << "identical to " << checkPng << '\n';
    return 0;
}

}  // namespace kdx::tool
