/*
 * Brings up what a script's calls run against and takes it down again: a host window, a _GDIINFO
 * block holding that window's number, and the adapter module. Start does this on demand and does
 * nothing once the adapter is loaded; both save methods call it first, so they work before any
 * script call. Screen mode is settled before the window exists, while the window size may change
 * at any time. Failures come back as text, and an empty string means success.
 */
#include "session.h"

#include <cstdio>
#include <memory>
#include <vector>

#include "kdx/host.h"
#include "kdx/hw.h"
#include "recorder.h"

namespace kdx::tool {
namespace {

constexpr const char* kAdapterFile = "tavow2w.dll";
constexpr const char* kHwFile = "kdx_hw.dll";
// Byte offset into gdiInfo_, not a word index; the number takes this byte and the next.
constexpr size_t kGdiInfoWindow = 2;
constexpr uint32_t kClassStyle = 0;

// unique_ptr skips its deleter when it holds null, so a failed fopen never reaches fclose.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

// Undoes Start in reverse: the adapter goes first, then the published block that names the window,
// then the window itself.
Session::~Session() {
    if (adapter_ != nullptr) {
        kdx_host_free_module(adapter_);
    }
    if (window_ != 0) {
        kdx_host_export("SWDEVICE", "_GDIINFO", nullptr);
        kdx_host_destroy_window(window_);
    }
}

std::string Session::SetScreen(int width, int height, int bitsPerPixel) {
    if (window_ != 0) {
        return "@screen must come before the first call";
    }
    if (kdx_host_set_screen(width, height, bitsPerPixel) != 0) {
        return "the platform refused the screen mode " + std::to_string(width) + "x" +
               std::to_string(height) + "x" + std::to_string(bitsPerPixel);
    }
    return {};
}

std::string Session::SetWindowSize(int width, int height) {
    // Kept even without a window, because Start creates the window from these fields.
    width_ = width;
    height_ = height;
    if (window_ != 0 && kdx_host_resize_window(window_, width, height) != 0) {
        return "the window could not be resized to " + std::to_string(width) + "x" +
               std::to_string(height);
    }
    if (window_ != 0 && recorder_ != nullptr) {
        recorder_->WindowSized(width, height);
    }
    return {};
}

std::string Session::Start() {
    if (adapter_ != nullptr) {
        return {};
    }
    // A window left by an earlier Start whose adapter load failed is reused, so the recorder's
    // Begin is not repeated.
    if (window_ == 0) {
        window_ = kdx_host_create_window(width_, height_, kClassStyle);
        if (window_ == 0) {
            return "the drawing window could not be created";
        }
        // Low byte first: window 0x1234 is stored as 0x34, 0x12.
        gdiInfo_[kGdiInfoWindow] = static_cast<uint8_t>(window_);
        gdiInfo_[kGdiInfoWindow + 1] = static_cast<uint8_t>(window_ >> 8);
        kdx_host_export("SWDEVICE", "_GDIINFO", gdiInfo_.data());
        if (recorder_ != nullptr) {
            recorder_->Begin(width_, height_);
        }
    }
    adapter_ = kdx_host_load_module(kAdapterFile);
    if (adapter_ == nullptr) {
        return "the adapter tavow2w.dll could not be loaded (is KDX_MODULE_DIR right?)";
    }
    return {};
}

void* Session::Proc(std::string_view name) const {
    if (adapter_ == nullptr) {
        return nullptr;
    }
    // A string_view need not end in a NUL, so a copy supplies one.
    return kdx_host_get_proc(adapter_, std::string(name).c_str());
}

std::string Session::SavePng(const std::string& path) {
    if (auto error = Start(); !error.empty()) {
        return error;
    }
    if (kdx_host_save_png(window_, path.c_str()) != 0) {
        return "could not save the window as '" + path + "'";
    }
    return {};
}

// The frame buffer belongs to the hardware output module; its size comes from
// the server through the page query, and its rows are padded to 4 bytes.
std::string Session::SaveRaw(const std::string& path) {
    if (auto error = Start(); !error.empty()) {
        return error;
    }
    // Maxima of -1 give a size of 0 if the query leaves them alone, which ends in the error below;
    // 639 gives 640.
    int16_t x0 = 0, y0 = 0, xMax = -1, yMax = -1;
    Entry<void (*)(int16_t, int16_t*, int16_t*, int16_t*, int16_t*)>("QPGRES")(0, &x0, &y0, &xMax,
                                                                               &yMax);
    const int width = xMax + 1;
    const int height = yMax + 1;
    void* hw = kdx_host_load_module(kHwFile);
    if (hw == nullptr) {
        return "the hardware output kdx_hw.dll could not be loaded";
    }
    auto getHandle = reinterpret_cast<HwGetHandleProc>(kdx_host_get_proc(hw, "HW_GetHandle"));
    const auto* frame = getHandle == nullptr
                            ? nullptr
                            : reinterpret_cast<const uint8_t*>(
                                  getHandle(window_, HW_HANDLE_BY_WINDOW + HW_HANDLE_FRAME_BUFFER));
    std::string error;
    if (frame == nullptr || width <= 0 || height <= 0) {
        error = "no frame buffer to save (GINIT first)";
    } else {
        // Rounds up to a multiple of 4: 641 becomes 644, 640 stays. Only width bytes of each row
        // are written, so the padding stays out of the file.
        const size_t stride = (static_cast<size_t>(width) + 3) & ~size_t{3};
        std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
        bool written = file != nullptr;
        for (int row = 0; written && row < height; ++row) {
            written = std::fwrite(frame + row * stride, 1, static_cast<size_t>(width),
                                  file.get()) == static_cast<size_t>(width);
        }
        if (!written) {
            error = "could not write '" + path + "'";
        } else {
            out_ << "@raw " << path << " " << width << "x" << height << "\n";
        }
    }
    // Failures above set error instead of returning, so the module is released on those paths too,
    // after the last read of frame.
    kdx_host_free_module(hw);
    return error;
}

}  // namespace kdx::tool
